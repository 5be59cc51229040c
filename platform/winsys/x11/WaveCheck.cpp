// Checks a RIFF/WAVE image taken from another program before anyone reads it, with the
// chunk rules the audio file manager applies to WAV files. An image in memory is whole: a
// size that reaches past its end, or a damaged chunk anywhere in it, refuses it.

#include <cstring>
#include <string>

#include "platform/base/ChunkWalker.h"
#include "platform/winsys/x11/X11.h"

namespace quen::winsys::x11 {
namespace {

// The most channels an image may have (as many as the audio file manager reads).
constexpr std::uint32_t kMaxChannels = 64;

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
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

    const platform::ChunkReader read = [&](std::uint64_t offset, void* out, std::size_t count) {
        if (offset > riffEnd || count > riffEnd - offset)
            return false;
        std::memcpy(out, data + offset, count);
        return true;
    };
    const platform::AudioStructure structure = platform::CheckAudioStructure(read, riffEnd);
    if (!structure.refusal.empty())
        return fail("a damaged WAV image: " + structure.refusal);
    if (!structure.damaged.empty())
        return fail("a damaged WAV image: " + structure.damaged.front().reason);
    if (structure.dataDeclared > structure.dataPresent)
        return fail("a damaged WAV image: the \"data\" chunk at byte " + std::to_string(structure.dataOffset - 8) +
                    " claims " + std::to_string(structure.dataDeclared) + " bytes, only " +
                    std::to_string(structure.dataPresent) + " follow");
    // The paste command reads images without pad bytes after odd-sized chunks and looks at
    // no more than 100 chunks: an image it would read otherwise than the rules above is
    // refused here, not misread there.
    platform::ChunkRules pasteRules;
    pasteRules.align = 1;
    pasteRules.maxChunks = 100;
    platform::ChunkWalker paste(read, pasteRules, 12, riffEnd);
    platform::Chunk chunk;
    std::uint64_t pasteFormat = 0;
    std::uint64_t pasteData = 0;
    while ((!pasteFormat || !pasteData) && paste.Next(chunk)) {
        if (chunk.Is("fmt ") && !pasteFormat)
            pasteFormat = chunk.body;
        if (chunk.Is("data") && !pasteData)
            pasteData = chunk.body;
    }
    if (pasteFormat != structure.formatOffset || pasteData != structure.dataOffset)
        return fail("a WAV image that cannot be pasted: an odd-sized chunk without a pad byte, or more than 100 chunks, "
                    "comes before its format or data");
    if (structure.channels > kMaxChannels)
        return fail("a WAV image of " + std::to_string(structure.channels) + " channels; at most " +
                    std::to_string(kMaxChannels) + " can be pasted");
    return true;
}

} // namespace quen::winsys::x11
