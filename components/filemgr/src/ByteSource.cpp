/*
 * Implements the byte sources that libsndfile reads and writes through its virtual I/O. The static
 * callbacks cast libsndfile's user pointer back to a ByteSource and work at that source's shared
 * position field. Reads and seeks first ask allow, so an armed watch can stop them; writes are not
 * watched. FileSource reads and writes a descriptor with pread and pwrite, retrying on EINTR and
 * keeping the first error. MemorySource copies from borrowed bytes, and PatchedSource reads its
 * inner source and then lays the patch bytes over the range actually read.
 */
#include "components/filemgr/src/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace apm::impl {

namespace {

ByteSource& self(void* user) { return *static_cast<ByteSource*>(user); }

sf_count_t vioLength(void* user) { return self(user).length(); }

// The base comes from whence, and SEEK_SET keeps 0. A negative target is refused and leaves the
// position alone: at 100, SEEK_CUR with -200 gives -100 and returns -1. A target past the end is
// accepted. allow(0) charges nothing but still fails once the watch has tripped or its deadline
// has passed.
sf_count_t vioSeek(sf_count_t offset, int whence, void* user)
{
    ByteSource& source = self(user);
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
        base = source.position;
    else if (whence == SEEK_END)
        base = source.length();
    const std::int64_t target = base + offset;
    if (target < 0 || !source.allow(0))
        return -1;
    source.position = target;
    return target;
}

// The whole requested count is charged to the budget before reading, not the count delivered. End
// of data and a read error both return 0 to libsndfile; only lastError() tells them apart.
sf_count_t vioRead(void* buffer, sf_count_t count, void* user)
{
    ByteSource& source = self(user);
    if (count <= 0 || !source.allow(count))
        return 0;
    const std::int64_t got = source.readAt(buffer, count, source.position);
    if (got <= 0)
        return 0;
    source.position += got;
    return got;
}

// The position advances by the full count only when writeAt wrote every byte.
sf_count_t vioWrite(const void* data, sf_count_t count, void* user)
{
    ByteSource& source = self(user);
    if (count <= 0)
        return 0;
    if (!source.writeAt(data, count, source.position))
        return 0;
    source.position += count;
    return count;
}

sf_count_t vioTell(void* user) { return self(user).position; }

} // namespace

// One table serves every source; the user pointer passed to sf_open_virtual tells the sources
// apart.
SF_VIRTUAL_IO* ByteSource::virtualIo()
{
    static SF_VIRTUAL_IO io = {vioLength, vioSeek, vioRead, vioWrite, vioTell};
    return &io;
}

void ByteSource::arm(std::int64_t bytes, std::chrono::steady_clock::time_point deadline)
{
    m_armed = true;
    m_tripped = false;
    m_budget = bytes;
    m_deadline = deadline;
}

// Once tripped, every later call fails until arm runs again. With a budget of 100, allow(60)
// passes and leaves 40, then allow(50) fails and trips the watch.
bool ByteSource::allow(std::int64_t count)
{
    if (!m_armed)
        return true;
    if (m_tripped || count > m_budget || std::chrono::steady_clock::now() > m_deadline) {
        m_tripped = true;
        return false;
    }
    m_budget -= count;
    return true;
}

FileSource::~FileSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Returns the larger of the length seen so far and fstat's size, so the reported length never
// shrinks. When fstat fails, the last known length is returned.
std::int64_t FileSource::length()
{
    struct stat info {};
    if (::fstat(m_fd, &info) == 0)
        m_length = std::max<std::int64_t>(m_length, info.st_size);
    return m_length;
}

// Loops until count bytes are read, the file ends (pread gives 0) or an error occurs. Bytes read
// before an error are still returned as a short count, and the error is kept in m_error.
std::int64_t FileSource::readAt(void* buffer, std::int64_t count, std::int64_t offset)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        const ssize_t got = ::pread(m_fd, out + total, static_cast<std::size_t>(count - total), offset + total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return total > 0 ? total : -1;
        }
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

bool FileSource::writeAt(const void* data, std::int64_t count, std::int64_t offset)
{
    // After one failure every later write fails too: a file with a hole in it is no use.
    if (m_error != 0)
        return false;
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::int64_t total = 0;
    while (total < count) {
        const ssize_t put = ::pwrite(m_fd, in + total, static_cast<std::size_t>(count - total), offset + total);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return false;
        }
        // A write that makes no progress would loop forever, so it is treated as a full disk.
        if (put == 0) {
            m_error = ENOSPC;
            return false;
        }
        total += put;
    }
    m_length = std::max(m_length, offset + count);
    // Written data goes to the disk while more is made: the sync that ends the file then
    // has little left to wait for. Only a hint: errors show at that sync.
    if (m_length - m_flushed >= kFlushStep) {
        ::sync_file_range(m_fd, m_flushed, m_length - m_flushed, SYNC_FILE_RANGE_WRITE);
        // The mark moves on as soon as write-back is started. For example, once 9 MiB have been
        // written, the range 0 to 9 MiB is started and the next hint comes at 17 MiB.
        m_flushed = m_length;
    }
    return true;
}

// An offset at or past the end reads as end of data (0), and the count is clipped to what remains.
// With 10 bytes, a read of 5 at offset 8 copies 2.
std::int64_t MemorySource::readAt(void* buffer, std::int64_t count, std::int64_t offset)
{
    if (offset < 0)
        return -1;
    if (offset >= static_cast<std::int64_t>(m_size))
        return 0;
    const std::int64_t n = std::min<std::int64_t>(count, static_cast<std::int64_t>(m_size) - offset);
    std::memcpy(buffer, m_data + offset, static_cast<std::size_t>(n));
    return n;
}

void PatchedSource::patch(std::int64_t offset, std::vector<std::uint8_t> bytes)
{
    m_patches.emplace_back(offset, std::move(bytes));
}

// Each patch covers the intersection of its range [at, at+size) with the bytes actually read
// [offset, offset+got). A patch of 8 bytes at 100, read with offset 96 and got 16, overwrites
// out[4..11]. Where patches overlap, the later one wins. The inner error is copied so that
// lastError() reports it.
std::int64_t PatchedSource::readAt(void* buffer, std::int64_t count, std::int64_t offset)
{
    const std::int64_t got = m_inner->readAt(buffer, count, offset);
    m_error = m_inner->lastError();
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (const auto& [at, bytes] : m_patches) {
        const std::int64_t from = std::max(at, offset);
        const std::int64_t to = std::min(at + static_cast<std::int64_t>(bytes.size()), offset + std::max<std::int64_t>(got, 0));
        for (std::int64_t i = from; i < to; ++i)
            out[i - offset] = bytes[static_cast<std::size_t>(i - at)];
    }
    return got;
}

} // namespace apm::impl
