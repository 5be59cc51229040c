#pragma once
// The error a file operation raises. The stream layer catches it and turns it into a false
// result; the message names the operation, the path and the system's reason.

#include <stdexcept>
#include <string>

namespace quen::platform {

class FileError : public std::runtime_error {
public:
    enum Cause {
        Generic,
        NotFound,         // the file or a folder on its path does not exist
        AccessDenied,     // permissions, or a read-only file opened for writing
        SharingViolation, // another holder has the file open exclusively
        AlreadyExists,    // a create-new open found the file there
        DiskFull,
        BadSeek,
        EndOfFile,        // an exact read ran past the end
    };

    FileError(Cause cause, int systemError, const std::string& operation, const std::string& path);

    Cause cause() const { return m_cause; }
    int systemError() const { return m_systemError; }
    const std::string& path() const { return m_path; }

    // The cause for a failed system call's errno.
    static Cause causeOf(int systemError);

private:
    Cause m_cause;
    int m_systemError;
    std::string m_path;
};

// Raises a FileError for the current errno.
[[noreturn]] void throwFileError(const std::string& operation, const std::string& path);

} // namespace quen::platform
