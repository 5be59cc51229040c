/*
 * Text helpers of the manager: printf-style formatting into a std::string, turning errno values
 * into lower-case reasons and ErrorCodes, and splitting paths on '/'.
 */
#include "components/filemgr/src/Text.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace apm::impl {

std::string textf(const char* pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    va_list copy;
    va_copy(copy, args);
    // A first pass with a null buffer only measures; it consumes a va_list, hence the copy. A
    // length of 0, or a negative one on a format error, yields an empty string.
    const int length = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // One extra byte for the terminator vsnprintf writes, which is then left out of the
        // string.
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), pattern, args);
        text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}

std::string systemReason(int error)
{
    switch (error) {
    case ENOENT: return "it does not exist";
    case ENOTDIR: return "a part of the path is not a folder";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the disk is read-only";
    case ENOSPC:
    case EDQUOT: return "there is not enough space on the disk";
    case EFBIG: return "the file would be larger than the disk or the user's file size limit allows";
    case EISDIR: return "it is a folder";
    case EWOULDBLOCK: return "it is in use by another program";
    case EIO: return "the disk reported an input/output error";
    case ENAMETOOLONG: return "the name is too long";
    default: {
        char buffer[256];
        // The GNU form of strerror_r, which returns a pointer that may be the buffer or a static
        // string.
        const char* text = strerror_r(error, buffer, sizeof buffer);
        std::string reason = text ? text : "unknown error";
        // The first letter is lowered so the reason reads inside a sentence, as in "cannot be
        // created: permission denied".
        if (!reason.empty())
            reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        return reason;
    }
    }
}

ErrorCode errorCodeOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return Error_NotFound;
    case EACCES:
    case EPERM:
    case EROFS: return Error_AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Error_DiskFull;
    case EISDIR: return Error_IsFolder;
    case EWOULDBLOCK: return Error_InUse;
    // Any errno not listed counts as a write failure.
    default: return Error_WriteFailed;
    }
}

std::string fileNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // The slash is kept: "a/b/c.wav" gives "a/b/", while "c.wav" gives "./".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string lowerExtension(const std::string& path)
{
    const std::string name = fileNameOf(path);
    // Only the name is searched, so "my.dir/file" gives "" and "song.tar.GZ" gives "gz".
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace apm::impl
