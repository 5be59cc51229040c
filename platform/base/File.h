#pragma once
// A binary file with seek, read, write and length. Errors raise FileError.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quen::platform {

class File {
public:
    enum OpenFlags : unsigned {
        Read = 0x01,        // read only
        ReadWrite = 0x02,   // read and write
        Create = 0x04,      // create the file, truncating one that is there
        NoTruncate = 0x08,  // with Create: keep the content of an existing file
        CreateNew = 0x10,   // create the file; fail with AlreadyExists when it is there
        Exclusive = 0x20,   // hold an exclusive advisory lock for as long as the file is
                            // open: a second Exclusive open fails with SharingViolation
        // Without Exclusive there is no sharing restriction.
    };
    enum SeekOrigin { Begin, Current, End };

    File() = default;
    File(const std::string& path, unsigned flags) { open(path, flags); }
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    void open(const std::string& path, unsigned flags);
    // A new, empty, read-write file that lives in memory only (for data that has no room on
    // the disk); it has no path and is gone when closed. name only labels it for debugging.
    void openInMemory(const std::string& name);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Reads up to count bytes; fewer only at the end of the file.
    std::size_t read(void* buffer, std::size_t count);
    // Reads exactly count bytes or raises EndOfFile.
    void readExact(void* buffer, std::size_t count);
    // Writes all count bytes or raises (DiskFull, AccessDenied ...).
    void write(const void* buffer, std::size_t count);
    std::int64_t seek(std::int64_t offset, SeekOrigin origin = Begin);
    std::int64_t position() const;
    std::int64_t length() const;
    void setLength(std::int64_t length);
    // Pushes written data to the disk.
    void flush();
    // Sets the file's last-write time (nanoseconds since 1970, UTC).
    void setLastWriteTime(std::int64_t ns);

    const std::string& path() const { return m_path; }

private:
    void requireOpen(const char* operation) const;

    int m_fd = -1;
    std::string m_path;
};

} // namespace quen::platform
