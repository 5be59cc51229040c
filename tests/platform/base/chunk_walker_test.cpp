// The chunk walk shared by the WAV image reader, the clipboard check and the audio file
// manager: sizes are held to the parent, pad bytes follow the rules, the walk is bounded.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/ChunkWalker.h"

namespace quen::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes chunks(const std::vector<std::pair<std::string, std::uint32_t>>& list, std::size_t bodyBytes)
{
    Bytes out;
    for (const auto& [id, size] : list) {
        out.insert(out.end(), id.begin(), id.end());
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        out.insert(out.end(), std::min<std::size_t>(size, bodyBytes), 'x');
    }
    return out;
}

std::string walk(const Bytes& bytes, std::uint32_t align, int maxChunks = 100)
{
    const ChunkReader read = [&](std::uint64_t offset, void* out, std::size_t count) {
        if (offset > bytes.size() || count > bytes.size() - offset)
            return false;
        std::memcpy(out, bytes.data() + offset, count);
        return true;
    };
    ChunkRules rules;
    rules.align = align;
    rules.maxChunks = maxChunks;
    ChunkWalker walker(read, rules, 0, bytes.size());
    std::string seen;
    Chunk chunk;
    while (walker.Next(chunk))
        seen += chunk.Name() + "@" + std::to_string(chunk.header) + ":" + std::to_string(chunk.size)
            + (chunk.Fits() ? " " : "! ");
    const char* stops[] = {"none", "end", "cut", "too-many", "unreadable", "overrun"};
    return seen + stops[static_cast<int>(walker.Stopped())];
}

TEST(ChunkWalker, SizesAreHeldToTheParentAndTheWalkIsBounded)
{
    const struct {
        const char* name;
        Bytes bytes;
        std::uint32_t align;
        int maxChunks;
        std::string expected;
    } cases[] = {
        {"odd size, pad byte", {'a', 'a', 'a', 'a', 3, 0, 0, 0, 'x', 'x', 'x', 0, 'b', 'b', 'b', 'b', 0, 0, 0, 0}, 2, 100,
         "aaaa@0:3 bbbb@12:0 end"},
        {"odd size, no pad byte", chunks({{"aaaa", 3}, {"bbbb", 0}}, 3), 1, 100, "aaaa@0:3 bbbb@11:0 end"},
        {"size past the end", chunks({{"aaaa", 2}, {"bbbb", 0xFFFFFFF4}}, 4), 2, 100, "aaaa@0:2 bbbb@10:4! overrun"},
        {"partial header", chunks({{"aaaa", 2}, {"bb", 0}}, 2), 2, 100, "aaaa@0:2 cut"},
        {"too many", chunks({{"aaaa", 0}, {"bbbb", 0}, {"cccc", 0}}, 0), 2, 2, "aaaa@0:0 bbbb@8:0 too-many"},
        {"missing final pad byte", chunks({{"aaaa", 3}}, 3), 2, 100, "aaaa@0:3 end"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(walk(c.bytes, c.align, c.maxChunks), c.expected) << c.name;
}

TEST(ChunkWalker, Rf64SizesComeFromTheDs64Chunk)
{
    Bytes file = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E', 'd', 's', '6', '4', 28, 0, 0, 0};
    const std::uint64_t sizes[3] = {0, 6, 3}; // RIFF, data, sample count
    for (std::uint64_t size : sizes)
        for (int i = 0; i < 8; ++i)
            file.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    file.insert(file.end(), 4, 0); // no table
    const Bytes fmt = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
    file.insert(file.end(), fmt.begin(), fmt.end());
    const Bytes data = {'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 2, 0, 3, 0, 'J', 'U', 'N', 'K', 0, 0, 0, 0};
    file.insert(file.end(), data.begin(), data.end());
    const ChunkReader read = [&](std::uint64_t offset, void* out, std::size_t count) {
        if (offset > file.size() || count > file.size() - offset)
            return false;
        std::memcpy(out, file.data() + offset, count);
        return true;
    };
    const AudioStructure structure = CheckAudioStructure(read, file.size());
    EXPECT_EQ(structure.kind, "RF64 WAVE");
    EXPECT_EQ(structure.refusal, "");
    EXPECT_EQ(structure.dataDeclared, 6u);
    EXPECT_EQ(structure.framesPresent, 3u);
    EXPECT_TRUE(structure.damaged.empty());
}

} // namespace
} // namespace quen::platform
