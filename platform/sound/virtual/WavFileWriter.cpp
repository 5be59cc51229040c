#include "platform/sound/virtual/WavFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace quen::sound {
namespace {

constexpr std::size_t kHeaderBytes = 44;
// The RIFF size (file length − 8) must fit 32 bits, with room for a pad byte.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8) - 1;

std::mutex g_pathsMutex;
std::set<std::string>& PathsInUse()
{
    static std::set<std::string> paths;
    return paths;
}

void Put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

bool PutAt(int fd, const std::uint8_t* data, std::size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, length, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

} // namespace

std::unique_ptr<WavFileWriter> WavFileWriter::Create(const std::string& path, const PcmFormat& format)
{
    {
        std::lock_guard lock(g_pathsMutex);
        if (!PathsInUse().insert(path).second) {
            std::fprintf(stderr, "quen sound: %s is being written by another virtual output; this one plays without it\n",
                path.c_str());
            return nullptr;
        }
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "quen sound: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        std::lock_guard lock(g_pathsMutex);
        PathsInUse().erase(path);
        return nullptr;
    }
    std::unique_ptr<WavFileWriter> writer(new WavFileWriter(fd, path));

    std::uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, kHeaderBytes - 8);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1); // PCM
    Put16(header + 22, format.channels);
    Put32(header + 24, format.sampleRate);
    Put32(header + 28, format.sampleRate * format.BlockAlign());
    Put16(header + 32, format.BlockAlign());
    Put16(header + 34, format.bitsPerSample);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, 0);
    if (!writer->WriteAll(header, sizeof header)) {
        std::fprintf(stderr, "quen sound: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        writer->m_failed = true;
    }
    return writer;
}

WavFileWriter::WavFileWriter(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}

WavFileWriter::~WavFileWriter()
{
    Finish();
    ::close(m_fd);
    std::lock_guard lock(g_pathsMutex);
    PathsInUse().erase(m_path);
}

bool WavFileWriter::WriteAll(const std::uint8_t* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(m_fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

void WavFileWriter::Append(const std::uint8_t* data, std::size_t length)
{
    if (m_failed || length == 0)
        return;
    if (m_dataBytes + length > kMaxDataBytes) {
        std::fprintf(stderr, "quen sound: %s is full; the rest is not written\n", m_path.c_str());
        m_failed = true;
        return;
    }
    if (!WriteAll(data, length)) {
        std::fprintf(stderr, "quen sound: cannot write %s: %s\n", m_path.c_str(), std::strerror(errno));
        m_failed = true;
        // Whatever part of the block went out is dropped from the file's sizes.
        if (::ftruncate(m_fd, static_cast<off_t>(kHeaderBytes + m_dataBytes)) != 0) {
            // The sizes written at the end still name only the whole blocks.
        }
        return;
    }
    m_dataBytes += length;
}

void WavFileWriter::Finish()
{
    // RIFF chunks are word aligned: an odd data size is followed by one pad byte.
    const bool pad = (m_dataBytes & 1) != 0;
    if (pad) {
        const std::uint8_t zero = 0;
        PutAt(m_fd, &zero, 1, static_cast<off_t>(kHeaderBytes + m_dataBytes));
    }
    std::uint8_t size[4];
    Put32(size, static_cast<std::uint32_t>(kHeaderBytes - 8 + m_dataBytes + (pad ? 1 : 0)));
    PutAt(m_fd, size, 4, 4);
    Put32(size, static_cast<std::uint32_t>(m_dataBytes));
    PutAt(m_fd, size, 4, 40);
}

} // namespace quen::sound
