/*
 * Checks the WaveFormat record and the helpers around it: the 18-byte packed layout and its round
 * trip, the float view derived from a PCM format, frame and byte arithmetic, duration and
 * description text, and integer-to-float sample scaling. Formats come from WaveFormat::Pcm, so the
 * derived fields checked here are the ones that factory computes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "editor/audio/WaveFormat.h"

using namespace quen::audio;

TEST(WaveFormat, RecordIsEighteenPackedLittleEndianBytes)
{
    // For 16-bit stereo the block is 2 channels × 2 bytes = 4, and the byte rate is 44100 × 4 =
    // 176400.
    const WaveFormat f = WaveFormat::Pcm(44100, 16, 2);
    EXPECT_EQ(sizeof(WaveFormat), 18u);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.avgBytesPerSec, 176400u);
    unsigned char bytes[18];
    f.ToBytes(bytes);
    const unsigned char expected[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 18), 0);
    EXPECT_EQ(WaveFormat::FromBytes(bytes), f);
}

TEST(WaveFormat, FloatViewHasTagThreeAndFourBytesPerSample)
{
    // FloatView keeps rate and channels but switches to 32-bit float samples, so blockAlign is 2 ×
    // 4 = 8 even though the source was 24-bit.
    const WaveFormat f = WaveFormat::Pcm(48000, 24, 2).FloatView();
    EXPECT_EQ(f.formatTag, 3);
    EXPECT_EQ(f.bitsPerSample, 32);
    EXPECT_EQ(f.blockAlign, 8);
    EXPECT_EQ(f.avgBytesPerSec, 48000u * 8);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.extraSize, 0);
}

TEST(WaveFormat, RangesAndByteConversions)
{
    const FrameRange r{10, 25};
    EXPECT_EQ(r.Length(), 15);
    // A 24-bit stereo frame is 6 bytes, so 10 frames take 60 bytes, and 65 bytes hold 10 whole
    // frames with 5 bytes left over.
    const WaveFormat f = WaveFormat::Pcm(8000, 24, 2);
    EXPECT_EQ(FramesToBytes(10, f), 60);
    EXPECT_EQ(BytesToFrames(65, f), 10); // truncated
}

TEST(WaveFormat, DurationText)
{
    // Milliseconds are truncated, not rounded: 44099 frames at 44100 Hz are 999.97 ms, which is
    // shown as 999.
    EXPECT_EQ(FormatDuration(44100, 44100), "00:00:01:000");
    EXPECT_EQ(FormatDuration(44099, 44100), "00:00:00:999");
    EXPECT_EQ(FormatDuration(0, 44100), "00:00:00:000");
    // Hours do not wrap; minutes and seconds do.
    EXPECT_EQ(FormatDuration(std::int64_t{8000} * (100 * 3600 + 61 * 60 + 61) + 4, 8000), "101:02:01:000");
    // Milliseconds computed in 64 bits: frames × 1000 passes 32 bits.
    EXPECT_EQ(FormatDuration(2147483647, 48000), "12:25:39:242");
    // A zero rate returns kEmptyDuration instead of a computed time.
    EXPECT_EQ(FormatDuration(5, 0), std::string(kEmptyDuration));
    EXPECT_EQ(kEmptyDuration, "00:00:00:000");
    EXPECT_EQ(kEmptyFormat, "-");
}

TEST(WaveFormat, FormatDescriptionUsesMessage214Or215)
{
    const WaveFormat stereo = WaveFormat::Pcm(48000, 16, 2);
    // The message number follows the channel count: two channels give 215 and one channel gives
    // 214.
    EXPECT_EQ(FormatDescriptionMessage(stereo), 215);
    EXPECT_EQ(FormatDescription(stereo), "48.0 кГц, 16 бит, стерео");
    const WaveFormat mono = WaveFormat::Pcm(44100, 8, 1);
    EXPECT_EQ(FormatDescriptionMessage(mono), 214);
    EXPECT_EQ(FormatDescription(mono), "44.1 кГц, 8 бит, моно");
    // A translated pattern with the same conversions.
    EXPECT_EQ(FormatDescription(stereo, "%.1f kHz, %d bit, stereo"), "48.0 kHz, 16 bit, stereo");
    // A pattern never reaches printf: stray conversions stay text.
    EXPECT_EQ(FormatDescription(stereo, "%s %.1f %d %n"), "%s 48.0 16 %n");
}

TEST(WaveFormat, MultipliersHaveTheSystemsBitPatterns)
{
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kScale8), 0x3C010204u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kScale16), 0x38000100u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kScale24), 0x34000001u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kScale32), 0x30000000u);
}

TEST(WaveFormat, IntegerToFloatConversion)
{
    // 8-bit samples are unsigned around 128 and scaled so that 255 maps to 1.0, which puts 0 at
    // -128/127 ≈ -1.0079. 16-bit scales the same way, so -32768 gives -32768/32767.
    EXPECT_FLOAT_EQ(SampleToFloat8(255), 1.0f);
    EXPECT_NEAR(SampleToFloat8(0), -1.0079f, 1e-4);
    EXPECT_EQ(SampleToFloat8(128), 0.0f);
    EXPECT_NEAR(SampleToFloat16(32767), 1.0f, 1e-6);
    EXPECT_NEAR(SampleToFloat16(-32768), -1.0000305f, 1e-6);

    // Sample24Value sign-extends three little-endian bytes, and its minimum, as with 8 and 16
    // bits, maps just below -1.0.
    const unsigned char min24[3] = {0x00, 0x00, 0x80};
    EXPECT_EQ(Sample24Value(min24), -8388608);
    EXPECT_NEAR(SampleToFloat24(min24), -1.0000001f, 1e-7);
    EXPECT_LT(SampleToFloat24(min24), -1.0f);
    const unsigned char max24[3] = {0xFF, 0xFF, 0x7F};
    EXPECT_EQ(Sample24Value(max24), 8388607);
    const unsigned char minusOne[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Sample24Value(minusOne), -1);
    // Unlike the narrower widths, the 32-bit minimum maps to exactly -1.0.
    EXPECT_EQ(SampleToFloat32(INT32_MIN), -1.0f);

    const unsigned char pcm16[4] = {0xFF, 0x7F, 0x00, 0x80};
    float out[2];
    // The count is in samples, not frames: two 16-bit samples are read from four bytes. A width
    // the converter does not handle, such as 12, returns false.
    ASSERT_TRUE(ConvertToFloat(pcm16, out, 2, 16));
    EXPECT_EQ(out[0], SampleToFloat16(32767));
    EXPECT_EQ(out[1], SampleToFloat16(-32768));
    EXPECT_FALSE(ConvertToFloat(pcm16, out, 1, 12));
}
