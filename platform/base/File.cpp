#include "platform/base/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/base/FileError.h"

namespace quen::platform {

File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

File::File(File&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

void File::open(const std::string& path, unsigned flags)
{
    close();
    int mode = (flags & (ReadWrite | Create | CreateNew)) ? O_RDWR : O_RDONLY;
    if (flags & CreateNew)
        mode |= O_CREAT | O_EXCL;
    else if (flags & Create)
        mode |= O_CREAT | ((flags & NoTruncate) ? 0 : O_TRUNC);
    // Truncating before the lock is taken would destroy a file another holder has locked:
    // open without O_TRUNC, lock, then truncate.
    const bool truncateAfterLock = (mode & O_TRUNC) && (flags & Exclusive);
    if (truncateAfterLock)
        mode &= ~O_TRUNC;

    // Only regular files are opened. O_NONBLOCK keeps the open of a FIFO (or a device) from
    // waiting for a writer that never comes; it is cleared again once the file is known to be
    // regular. Without write access a FIFO would only be refused after a truncation, which a
    // FIFO ignores, so nothing is lost by checking after the open.
    int fd;
    do {
        fd = ::open(path.c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENXIO) // a FIFO opened for writing without a reader
            throw FileError(FileError::AccessDenied, ENXIO, "Opening (not a regular file)", path);
        throwFileError("Opening", path);
    }

    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileError(FileError::causeOf(error), error, "Opening", path);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw FileError(FileError::AccessDenied, EISDIR, "Opening", path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileError(FileError::AccessDenied, 0, "Opening (not a regular file: a pipe, device or socket)", path);
    }
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileError(FileError::causeOf(error), error, "Opening", path);
    }
    if (flags & Exclusive) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            throw FileError(error == EWOULDBLOCK ? FileError::SharingViolation : FileError::causeOf(error),
                error, "Locking", path);
        }
        if (truncateAfterLock && ::ftruncate(fd, 0) != 0) {
            const int error = errno;
            ::close(fd);
            throw FileError(FileError::causeOf(error), error, "Truncating", path);
        }
    }
    m_fd = fd;
    m_path = path;
}

void File::setLastWriteTime(std::int64_t ns)
{
    requireOpen("Setting the time of");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)}};
    if (::futimens(m_fd, times) != 0)
        throwFileError("Setting the time of", m_path);
}

void File::openInMemory(const std::string& name)
{
    close();
    const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
    if (fd < 0)
        throwFileError("Creating in memory", name);
    m_fd = fd;
    m_path.clear();
}

void File::close()
{
    if (m_fd < 0)
        return;
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && errno != EINTR)
        throwFileError("Closing", m_path);
}

void File::requireOpen(const char* operation) const
{
    if (m_fd < 0)
        throw FileError(FileError::Generic, EBADF, operation, m_path);
}

std::size_t File::read(void* buffer, std::size_t count)
{
    requireOpen("Reading");
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(m_fd, out + done, count - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Reading", m_path);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void File::readExact(void* buffer, std::size_t count)
{
    if (read(buffer, count) != count)
        throw FileError(FileError::EndOfFile, 0, "Reading past the end of", m_path);
}

void File::write(const void* buffer, std::size_t count)
{
    requireOpen("Writing");
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(m_fd, in + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Writing", m_path);
        }
        if (put == 0)
            throw FileError(FileError::DiskFull, ENOSPC, "Writing", m_path);
        done += static_cast<std::size_t>(put);
    }
}

std::int64_t File::seek(std::int64_t offset, SeekOrigin origin)
{
    requireOpen("Seeking in");
    const int whence = origin == Begin ? SEEK_SET : origin == Current ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (pos < 0)
        throwFileError("Seeking in", m_path);
    return pos;
}

std::int64_t File::position() const
{
    requireOpen("Seeking in");
    const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        throwFileError("Seeking in", m_path);
    return pos;
}

std::int64_t File::length() const
{
    requireOpen("Measuring");
    struct stat st{};
    if (::fstat(m_fd, &st) != 0)
        throwFileError("Measuring", m_path);
    return st.st_size;
}

void File::setLength(std::int64_t length)
{
    requireOpen("Resizing");
    if (length < 0)
        throw FileError(FileError::BadSeek, EINVAL, "Resizing", m_path);
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        throwFileError("Resizing", m_path);
}

void File::flush()
{
    requireOpen("Flushing");
    if (::fdatasync(m_fd) != 0 && errno != EINVAL)
        throwFileError("Flushing", m_path);
}

} // namespace quen::platform
