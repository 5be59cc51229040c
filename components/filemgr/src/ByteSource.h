#pragma once
// What libsndfile reads from and writes to: a file descriptor or a block of memory, reached
// through libsndfile's virtual I/O so that the same decoder serves files, tests and fuzzing.

#include <sndfile.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace apm::impl {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::int64_t length() = 0;
    // Reads up to count bytes at offset; the count read (0 at the end), -1 on an error.
    virtual std::int64_t readAt(void* buffer, std::int64_t count, std::int64_t offset) = 0;
    // Writes all count bytes at offset; false on an error (lastError() says which).
    virtual bool writeAt(const void*, std::int64_t, std::int64_t) { m_error = EBADF; return false; }
    int lastError() const { return m_error; }

    // The position libsndfile works at, and the callbacks that use it.
    std::int64_t position = 0;
    static SF_VIRTUAL_IO* virtualIo();

    // A watch over what libsndfile does through the callbacks: once armed, reads that would
    // move more than bytes in all, and any read or seek after the deadline, fail. A decoder
    // that loops far beyond what the file can explain is stopped this way wherever it still
    // reads or seeks; tripped() tells that it happened.
    void arm(std::int64_t bytes, std::chrono::steady_clock::time_point deadline);
    void disarm() { m_armed = false; }
    bool tripped() const { return m_tripped; }
    // Whether the callbacks may go on, counting count bytes against the budget.
    bool allow(std::int64_t count);

protected:
    int m_error = 0;

private:
    bool m_armed = false;
    bool m_tripped = false;
    std::int64_t m_budget = 0;
    std::chrono::steady_clock::time_point m_deadline;
};

// A file opened by the caller; the source owns the descriptor.
class FileSource : public ByteSource {
public:
    explicit FileSource(int fd) : m_fd(fd) {}
    ~FileSource() override;
    std::int64_t length() override;
    std::int64_t readAt(void* buffer, std::int64_t count, std::int64_t offset) override;
    bool writeAt(const void* data, std::int64_t count, std::int64_t offset) override;
    int fd() const { return m_fd; }

private:
    static constexpr std::int64_t kFlushStep = std::int64_t{8} << 20;
    int m_fd;
    std::int64_t m_length = 0;  // grows with writes
    std::int64_t m_flushed = 0; // written back to the disk up to here (started, at least)
};

// Bytes held elsewhere (not copied, not owned).
class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size)
        : m_data(static_cast<const std::uint8_t*>(data)), m_size(size) {}
    std::int64_t length() override { return static_cast<std::int64_t>(m_size); }
    std::int64_t readAt(void* buffer, std::int64_t count, std::int64_t offset) override;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// Another source seen through patches: byte ranges that read as the patch bytes instead of
// the source's own. Damaged metadata chunks are handed to libsndfile as padding this way,
// without touching the file.
class PatchedSource : public ByteSource {
public:
    explicit PatchedSource(std::unique_ptr<ByteSource> inner) : m_inner(std::move(inner)) {}
    void patch(std::int64_t offset, std::vector<std::uint8_t> bytes);
    std::int64_t length() override { return m_inner->length(); }
    std::int64_t readAt(void* buffer, std::int64_t count, std::int64_t offset) override;

private:
    std::unique_ptr<ByteSource> m_inner;
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> m_patches;
};

} // namespace apm::impl
