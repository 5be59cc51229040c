// Preset files: the layout written (names zero-padded in their 255-byte field), the file
// name from the class key, and damaged files, of which nothing is used.

#include <gtest/gtest.h>

#include <cstring>

#include "editor/processing/PluginPresets.h"

namespace quen::processing {
namespace {

std::vector<std::uint8_t> sample()
{
    // The last state is 9, 8, 7; "Shipped" is not a user preset and is left out of the file.
    return SerializePresetFile(std::vector<std::uint8_t>{9, 8, 7},
        {{"One", {1, 2}, true}, {"Shipped", {5}, false}, {"Two", {}, true}});
}

TEST(PluginPresets, WritesLastThenTheUsersPresetsZeroPadded)
{
    const std::vector<std::uint8_t> bytes = sample();
    // Last: 255-byte name field, 4-byte size and 3 state bytes; then the 4-byte count; then "One"
    // with 2 state bytes and "Two" with none.
    ASSERT_EQ(bytes.size(), (255 + 4 + 3) + 4 + (255 + 4 + 2) + (255 + 4));
    // Seven bytes compare "(last)" together with its terminating zero.
    EXPECT_EQ(std::memcmp(bytes.data(), "(last)", 7), 0);
    for (std::size_t i = 6; i < 255; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    // Byte 255 is the first byte of the last state's 4-byte size, here 3.
    EXPECT_EQ(bytes[255], 3);
    // 262 is 255 + 4 + 3, just past the last state; two presets are counted.
    EXPECT_EQ(bytes[262], 2); // the count: the program's preset is not written

    // The second argument sets the user flag on every parsed preset, as the false case below
    // shows.
    const auto content = ParsePresetFile(bytes, true);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->last, (std::vector<std::uint8_t>{9, 8, 7}));
    ASSERT_EQ(content->presets.size(), 2u);
    EXPECT_EQ(content->presets[0].name, "One");
    EXPECT_EQ(content->presets[0].state, (std::vector<std::uint8_t>{1, 2}));
    // Entry 1 is "Two", stored with an empty state.
    EXPECT_TRUE(content->presets[1].user);
    EXPECT_TRUE(content->presets[1].state.empty());
    EXPECT_FALSE(ParsePresetFile(bytes, false)->presets[0].user);
}

TEST(PluginPresets, LongNamesAreCutInsideTheirField)
{
    std::string name;
    // 200 two-byte characters give 400 bytes, far past the field.
    for (int i = 0; i < 200; ++i)
        name += "\xD0\xB9"; // two bytes each
    const auto bytes = SerializePresetFile({}, {{name, {}, true}});
    const auto content = ParsePresetFile(bytes, true);
    ASSERT_TRUE(content);
    const std::string& read = content->presets[0].name;
    // 254 bytes are kept, leaving the field's last byte for the zero.
    EXPECT_EQ(read.size(), 254u);
    EXPECT_EQ(read, name.substr(0, 254));
}

TEST(PluginPresets, DamagedFilesGiveNothing)
{
    const std::vector<std::uint8_t> good = sample();
    const auto put = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
        // Overwrites four bytes at the given offset in native byte order.
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    std::vector<std::uint8_t> noZero = good;
    // 266 is 262 + 4, where the first preset's name begins; filling all 255 bytes with 'x' removes
    // its zero.
    std::memset(noZero.data() + 266, 'x', 255);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"cut in the first name", std::vector<std::uint8_t>(good.begin(), good.begin() + 100)},
        {"cut before the count", std::vector<std::uint8_t>(good.begin(), good.begin() + 262)},
        {"cut in the last record", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"bytes left over", [&] { auto b = good; b.push_back(0); return b; }()},
        {"negative state size", put(good, 255, 0x80000000u)},
        {"state size past the end", put(good, 255, 1u << 20)},
        {"negative count", put(good, 262, 0xFFFFFFFFu)},
        {"count past what is left", put(good, 262, 3)},
        {"huge count", put(good, 262, 0x7FFFFFFFu)},
        {"name without its zero", noZero},
    };
    // Offset 255 is the last state's size and 262 the count; each damage must make the whole parse
    // fail.
    for (const auto& c : cases)
        EXPECT_FALSE(ParsePresetFile(c.bytes, true)) << c.what;
}

TEST(PluginPresets, FileNameIsTheClassKeyInHex)
{
    // Each of the four 32-bit words is written in lowercase hex without leading zeros, joined by
    // dashes, with ".pre" appended.
    EXPECT_EQ(PresetFileName(CcClassKey{{0xAC92B519u, 0x53B641D6u, 0x89C2BA98u, 0x44554B2Cu}}),
        "ac92b519-53b641d6-89c2ba98-44554b2c.pre");
    EXPECT_EQ(PresetFileName(CcClassKey{{1, 0, 0xF, 0x10}}), "1-0-f-10.pre");
}

} // namespace
} // namespace quen::processing
