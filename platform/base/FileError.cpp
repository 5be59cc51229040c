#include "platform/base/FileError.h"

#include <cerrno>
#include <cstring>

namespace quen::platform {

namespace {

std::string describe(int systemError, const std::string& operation, const std::string& path)
{
    std::string text = operation + " \"" + path + "\" failed";
    if (systemError != 0)
        text += std::string(": ") + std::strerror(systemError);
    return text;
}

} // namespace

FileError::FileError(Cause cause, int systemError, const std::string& operation, const std::string& path)
    : std::runtime_error(describe(systemError, operation, path))
    , m_cause(cause)
    , m_systemError(systemError)
    , m_path(path)
{
}

FileError::Cause FileError::causeOf(int systemError)
{
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
        return NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return AccessDenied;
    case EEXIST:
        return AlreadyExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DiskFull;
    case EWOULDBLOCK:
        return SharingViolation;
    case EINVAL:
    case ESPIPE:
        return BadSeek;
    default:
        return Generic;
    }
}

void throwFileError(const std::string& operation, const std::string& path)
{
    const int error = errno;
    throw FileError(FileError::causeOf(error), error, operation, path);
}

} // namespace quen::platform
