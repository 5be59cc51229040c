#include "platform/sound/virtual/InputSource.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sound/virtual/SampleCodec.h"

namespace quen::sound {
namespace {

constexpr double kSineHz = 1000.0;
constexpr double kSineDbfs = -12.0;

class SineSource final : public InputSource {
public:
    explicit SineSource(const PcmFormat& format)
        : m_format(format),
          m_step(2.0 * std::numbers::pi * kSineHz / format.sampleRate),
          m_amplitude(std::pow(10.0, kSineDbfs / 20.0))
    {
    }

    void Fill(std::uint8_t* out, std::uint32_t frames) override
    {
        const unsigned bytes = m_format.bitsPerSample / 8u;
        for (std::uint32_t f = 0; f < frames; ++f) {
            const std::int32_t sample = SampleFromDouble(m_amplitude * std::sin(m_phase));
            for (unsigned c = 0; c < m_format.channels; ++c, out += bytes)
                WriteSample(out, m_format.bitsPerSample, sample);
            m_phase += m_step;
            if (m_phase >= 2.0 * std::numbers::pi)
                m_phase = std::fmod(m_phase, 2.0 * std::numbers::pi);
        }
    }

private:
    const PcmFormat m_format;
    const double m_step;
    const double m_amplitude;
    double m_phase = 0.0;
};

// The layout of a WAV file's samples, as read from its header.
struct WavLayout {
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    bool isFloat = false;
    std::uint32_t blockAlign = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t frames = 0;
};

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | (std::uint32_t{Get16(p + 2)} << 16); }

bool ReadAt(int fd, std::uint8_t* out, std::size_t length, std::uint64_t offset)
{
    while (length > 0) {
        const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        length -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Walks the RIFF chunks for "fmt " and "data"; every size is checked against the file.
// Returns what is wrong, or null.
const char* ReadLayout(int fd, std::uint64_t fileSize, WavLayout& layout)
{
    std::uint8_t head[12];
    if (fileSize < 12 || !ReadAt(fd, head, 12, 0))
        return "too short for a WAV file";
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return "not a RIFF WAVE file";
    bool haveFormat = false;
    std::uint64_t offset = 12;
    while (offset + 8 <= fileSize) {
        std::uint8_t chunk[8];
        if (!ReadAt(fd, chunk, 8, offset))
            return "unreadable";
        const std::uint32_t size = Get32(chunk + 4);
        const std::uint64_t body = offset + 8;
        const std::uint64_t available = fileSize - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            std::uint8_t fmt[40] = {};
            if (size < 16 || size > available)
                return "bad format chunk";
            if (!ReadAt(fd, fmt, std::min<std::uint32_t>(size, sizeof fmt), body))
                return "unreadable";
            std::uint16_t tag = Get16(fmt);
            // WAVE_FORMAT_EXTENSIBLE names the real format in the first word of its GUID.
            if (tag == 0xFFFE && size >= 40)
                tag = Get16(fmt + 24);
            layout.channels = Get16(fmt + 2);
            layout.blockAlign = Get16(fmt + 12);
            layout.bits = Get16(fmt + 14);
            layout.isFloat = tag == 3;
            if (tag != 1 && tag != 3)
                return "not PCM or float samples";
            if (layout.isFloat ? layout.bits != 32 : (layout.bits % 8 != 0 || layout.bits < 8 || layout.bits > 32))
                return "unsupported sample size";
            if (layout.channels == 0 || layout.blockAlign != layout.channels * (layout.bits / 8u))
                return "bad channel count or block size";
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return "data before format";
            // A size past the end (a file that was never finished) counts what is there.
            const std::uint64_t bytes = std::min<std::uint64_t>(size, available);
            layout.dataOffset = body;
            layout.frames = bytes / layout.blockAlign;
            return layout.frames == 0 ? "no samples" : nullptr;
        }
        offset = body + size + (size & 1u);
    }
    return haveFormat ? "no data chunk" : "no format chunk";
}

class WavFileSource final : public InputSource {
public:
    WavFileSource(int fd, const WavLayout& layout, const PcmFormat& format)
        : m_fd(fd), m_layout(layout), m_format(format),
          m_scratch(std::max<std::size_t>(kScratchBytes, layout.blockAlign))
    {
    }
    ~WavFileSource() override { ::close(m_fd); }

    void Fill(std::uint8_t* out, std::uint32_t frames) override
    {
        const std::size_t framesPerRead = m_scratch.size() / m_layout.blockAlign;
        while (frames > 0) {
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>({frames, framesPerRead, m_layout.frames - m_cursor}));
            // A file cut short since it was opened records silence where it ends.
            if (!ReadAt(m_fd, m_scratch.data(), n * m_layout.blockAlign,
                    m_layout.dataOffset + m_cursor * m_layout.blockAlign))
                std::memset(m_scratch.data(), m_layout.isFloat ? 0 : (m_layout.bits == 8 ? 0x80 : 0),
                    n * m_layout.blockAlign);
            for (std::size_t f = 0; f < n; ++f)
                out = ConvertFrame(m_scratch.data() + f * m_layout.blockAlign, out);
            frames -= static_cast<std::uint32_t>(n);
            m_cursor = (m_cursor + n) % m_layout.frames;
        }
    }

private:
    static constexpr std::size_t kScratchBytes = 64 * 1024;

    std::int32_t Sample(const std::uint8_t* frame, unsigned channel) const
    {
        const std::uint8_t* p = frame + channel * (m_layout.bits / 8u);
        if (m_layout.isFloat)
            return ReadFloatSample(p);
        return ReadSample(p, m_layout.bits);
    }

    // One frame of the file into the opened channel count: the same channels where both
    // have them, a mono file on every channel, several channels averaged into mono, and
    // the file's channels repeated over any further ones.
    std::uint8_t* ConvertFrame(const std::uint8_t* frame, std::uint8_t* out) const
    {
        const unsigned bytes = m_format.bitsPerSample / 8u;
        const unsigned sourceChannels = m_layout.channels;
        if (m_format.channels == 1 && sourceChannels > 1) {
            std::int64_t sum = 0;
            for (unsigned c = 0; c < sourceChannels; ++c)
                sum += Sample(frame, c);
            WriteSample(out, m_format.bitsPerSample, static_cast<std::int32_t>(sum / sourceChannels));
            return out + bytes;
        }
        for (unsigned c = 0; c < m_format.channels; ++c, out += bytes)
            WriteSample(out, m_format.bitsPerSample, Sample(frame, c % sourceChannels));
        return out;
    }

    const int m_fd;
    const WavLayout m_layout;
    const PcmFormat m_format;
    std::vector<std::uint8_t> m_scratch;
    std::uint64_t m_cursor = 0;
};

} // namespace

std::unique_ptr<InputSource> MakeInputSource(const std::string& path, const PcmFormat& format)
{
    if (path.empty())
        return std::make_unique<SineSource>(format);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const char* problem = nullptr;
    if (fd < 0) {
        problem = std::strerror(errno);
    } else {
        struct stat info {};
        WavLayout layout;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            problem = "not a regular file";
        else
            problem = ReadLayout(fd, static_cast<std::uint64_t>(info.st_size), layout);
        if (problem == nullptr)
            return std::make_unique<WavFileSource>(fd, layout, format);
        ::close(fd);
    }
    std::fprintf(stderr, "quen sound: cannot record from %s (%s); recording a 1 kHz sine instead\n", path.c_str(),
        problem);
    return std::make_unique<SineSource>(format);
}

} // namespace quen::sound
