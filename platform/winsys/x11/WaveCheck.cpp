// Checks a RIFF/WAVE image taken from another program before anyone reads it.

#include <cstring>
#include <string>

#include "platform/winsys/x11/X11.h"

namespace quen::winsys::x11 {
namespace {

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::string chunkName(const std::uint8_t* p)
{
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    return name;
}

} // namespace

bool checkWaveImage(const std::uint8_t* data, std::size_t size, std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!data || size < 12)
        return fail("not a WAV image: " + std::to_string(size) + " bytes, shorter than a RIFF header");
    if (std::memcmp(data, "RIFF", 4) != 0)
        return fail("not a WAV image: it does not start with \"RIFF\"");
    if (std::memcmp(data + 8, "WAVE", 4) != 0)
        return fail("not a WAV image: the RIFF form is \"" + chunkName(data + 8) + "\", not \"WAVE\"");
    const std::uint64_t riffEnd = 8ull + le32(data + 4);
    if (riffEnd < 12)
        return fail("not a WAV image: the RIFF size is too small");
    if (riffEnd > size)
        return fail("a damaged WAV image: the RIFF header claims " + std::to_string(riffEnd) + " bytes, only " +
                    std::to_string(size) + " are there");
    const std::size_t end = static_cast<std::size_t>(riffEnd);
    bool haveFormat = false;
    bool haveData = false;
    std::size_t pos = 12;
    while (pos + 8 <= end) {
        const std::uint8_t* header = data + pos;
        const std::uint32_t chunkSize = le32(header + 4);
        pos += 8;
        if (chunkSize > end - pos)
            return fail("a damaged WAV image: the \"" + chunkName(header) + "\" chunk at byte " +
                        std::to_string(pos - 8) + " claims " + std::to_string(chunkSize) + " bytes, only " +
                        std::to_string(end - pos) + " follow");
        const std::uint8_t* body = data + pos;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (chunkSize < 16)
                return fail("a damaged WAV image: the \"fmt \" chunk has " + std::to_string(chunkSize) +
                            " bytes, fewer than 16");
            const std::uint16_t channels = le16(body + 2);
            const std::uint32_t rate = le32(body + 4);
            const std::uint16_t blockAlign = le16(body + 12);
            const std::uint16_t bits = le16(body + 14);
            if (channels == 0 || rate == 0 || blockAlign == 0 || bits == 0)
                return fail("a damaged WAV image: the format has " + std::to_string(channels) + " channels, " +
                            std::to_string(rate) + " samples per second, " + std::to_string(bits) +
                            " bits, block size " + std::to_string(blockAlign));
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat)
                return fail("a damaged WAV image: the \"data\" chunk comes before the \"fmt \" chunk");
            haveData = true;
        }
        pos += chunkSize;
        if (chunkSize & 1)
            ++pos; // chunks are padded to an even size
    }
    if (!haveFormat)
        return fail("not a WAV image: it has no \"fmt \" chunk");
    if (!haveData)
        return fail("not a WAV image: it has no \"data\" chunk");
    return true;
}

} // namespace quen::winsys::x11
