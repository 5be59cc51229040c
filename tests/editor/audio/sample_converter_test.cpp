/*
 * Tests for SampleConverter, which turns float samples into little-endian integer PCM at 8, 16, 24
 * or 32 bits. The tests cover the rounding and clamping at each depth, and dither that adds zero
 * or one LSB only below 24 bits. They also cover noise shaping that carries each channel's
 * quantisation error into its next sample, including across calls. convertOne decodes a single
 * converted sample, and convert16 runs an interleaved buffer through a converter the caller keeps,
 * so error state can build up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "editor/audio/SampleConverter.h"

using namespace quen::audio;

namespace {

// One converted sample as a signed value (8-bit stays unsigned).
std::int64_t convertOne(float x, unsigned bits, bool dither, bool shaping)
{
    // A fresh converter for each sample means no error state from earlier cases leaks into the
    // result.
    SampleConverter converter;
    converter.SetDither(dither);
    converter.SetNoiseShaping(shaping);
    // Four zeroed bytes fit the widest depth, and the bytes a narrower depth does not write stay
    // zero.
    unsigned char out[4] = {};
    EXPECT_TRUE(converter.ConvertFrames(out, &x, 1, bits, 1));
    switch (bits) {
    case 8:
        // 8-bit output is offset unsigned, so silence decodes as 128, not 0.
        return out[0];
    case 16:
        return static_cast<std::int16_t>(out[0] | (out[1] << 8));
    case 24:
        // The three bytes go into the top of a 32-bit word and an arithmetic shift right by 8
        // sign-extends bit 23, so bytes 01 00 80 give 0x800001 and then -8388607.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(out[0] | (out[1] << 8) | (out[2] << 16)) << 8) >> 8;
    default: {
        std::uint32_t v = 0;
        std::memcpy(&v, out, 4);
        return static_cast<std::int32_t>(v);
    }
    }
}

// The frame count is in.size() / channels, so the input must hold whole frames. The same converter
// across calls keeps its per-channel error.
std::vector<std::int16_t> convert16(SampleConverter& converter, const std::vector<float>& in, unsigned channels)
{
    std::vector<std::int16_t> out(in.size());
    EXPECT_TRUE(converter.ConvertFrames(out.data(), in.data(), in.size() / channels, 16, channels));
    return out;
}

} // namespace

TEST(SampleConverter, RoundsAndClampsEachDepth)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        unsigned bits;
        float x;
        bool ditherAndShaping; // must not change the first sample of 24- and 32-bit output
        std::int64_t expected;
    };
    // 8 and 16 bits round half away from zero on a scale of 2^(n-1)-1, so 0.5 at 16 bits gives
    // 16383.5 and then 16384. 24 bits truncates, so 0.5 gives 4194303.5 and then 4194303, and -2.0
    // reaches -8388608. NaN gives 0.
    const Case cases[] = {
        {8, 0.0f, false, 128},
        {8, -1.0f, false, 1},
        {8, 1.0f, false, 255},
        {8, 0.5f, false, 192}, // 63.5 + 128.5
        {8, 3.0f, false, 255},
        {8, -3.0f, false, 0},
        {16, 0.0f, false, 0},
        {16, -1.0f, false, -32767},
        {16, 1.0f, false, 32767},
        {16, 0.5f, false, 16384},   // 16383.5 rounds away from zero
        {16, -0.5f, false, -16384},
        {16, 0.25f, false, 8192},   // 8191.75
        {16, -2.0f, false, -32767}, // never -32768
        {16, 2.0f, false, 32767},
        {24, 1.0f, false, 8388607},
        {24, -1.0f, false, -8388607},
        {24, 0.5f, false, 4194303}, // truncated, not rounded
        {24, -0.5f, false, -4194303},
        {24, -2.0f, false, -8388608},
        {24, 2.0f, true, 8388607},
        {24, 0.5f, true, 4194303},
        {24, nan, false, 0},
        {32, 1.0f, false, 2147483647},
        {32, -1.0f, false, -2147483647},
        {32, 0.5f, true, 1073741824},
        {32, -0.25f, true, -536870912},
        {32, -4.0f, false, -2147483647},
        {32, 1e30f, false, 2147483647},
        {32, nan, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, x = " << c.x);
        // One flag switches on both dither and shaping, so the cases marked true check that
        // neither touches 24- or 32-bit output.
        EXPECT_EQ(convertOne(c.x, c.bits, c.ditherAndShaping, c.ditherAndShaping), c.expected);
    }

    SampleConverter converter;
    unsigned char out[4];
    const float x = 0.0f;
    // A depth outside 8, 16, 24 and 32, or a channel count of zero, makes the conversion fail.
    EXPECT_FALSE(converter.ConvertFrames(out, &x, 1, 12, 1));
    EXPECT_FALSE(converter.ConvertFrames(out, &x, 1, 16, 0));
}

TEST(SampleConverter, DitherAddsZeroOrOneLsbOnlyBelow24Bits)
{
    // 4096 samples make the one-third to two-thirds bound below safe for a dither that raises
    // about half of them.
    constexpr std::size_t count = 4096;
    const std::vector<float> silence(count, 0.0f);
    const std::vector<float> quarter(count, 0.25f);
    struct Case {
        unsigned bits;
        const std::vector<float>& in;
        std::int64_t low;  // the value without dither
        std::int64_t high; // the value with one LSB added
    };
    const Case cases[] = {
        {8, silence, 128, 129},
        {16, silence, 0, 1},
        {16, quarter, 8192, 8193},
        {24, quarter, 2097151, 2097151},
        {32, quarter, 536870912, 536870912},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits");
        SampleConverter converter;
        converter.SetDither(true);
        std::vector<unsigned char> out(count * 4);
        ASSERT_TRUE(converter.ConvertFrames(out.data(), c.in.data(), count, c.bits, 1));
        std::size_t raised = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::int64_t v = 0;
            if (c.bits == 8)
                v = out[i];
            else if (c.bits == 16)
                v = static_cast<std::int16_t>(out[2 * i] | (out[2 * i + 1] << 8));
            else if (c.bits == 24)
                v = out[3 * i] | (out[3 * i + 1] << 8) | (out[3 * i + 2] << 16);
            else
                v = static_cast<std::int32_t>(out[4 * i] | (out[4 * i + 1] << 8) | (out[4 * i + 2] << 16)
                    | (static_cast<std::uint32_t>(out[4 * i + 3]) << 24));
            // ASSERT ends this case at the first stray value, so one bad run reports one sample,
            // not thousands.
            ASSERT_TRUE(v == c.low || v == c.high) << "sample " << i << " = " << v;
            raised += v != c.low;
        }
        // The ratio is checked only where dither can change the value.
        if (c.low != c.high) {
            // About half the samples get the extra LSB.
            EXPECT_GT(raised, count / 3);
            EXPECT_LT(raised, count * 2 / 3);
        }
    }
}

TEST(SampleConverter, NoiseShapingFeedsEachChannelsErrorBack)
{
    SampleConverter converter;
    converter.SetNoiseShaping(true);
    // Left 0.25 (8192.25 after rounding), right -0.25, a third channel at 0.25 without
    // error state. The last frame clips, which clears the errors.
    std::vector<float> in;
    // Five frames of 0.25, -0.25 and 0.25, then a full-scale frame that clips. The expected values
    // show the error building by 0.25 each frame until 8193.0 comes out exact.
    for (int f = 0; f < 5; ++f)
        in.insert(in.end(), {0.25f, -0.25f, 0.25f});
    in.insert(in.end(), {1.0f, -1.0f, 1.0f});
    const auto out = convert16(converter, in, 3);
    const std::vector<std::int16_t> expected = {
        8192, -8192, 8192,  // errors -0.25 / +0.25
        8192, -8192, 8192,  // 8192.5: -0.5 / +0.5
        8192, -8192, 8192,  // 8192.75: -0.75 / +0.75
        8193, -8193, 8192,  // 8193.0 exactly: errors 0
        8192, -8192, 8192,  // starts over
        32767, -32767, 32767,
    };
    EXPECT_EQ(out, expected);
    // The clipping frame leaves both shaped channels with zero error.
    EXPECT_EQ(converter.Error(0), 0.0f);
    EXPECT_EQ(converter.Error(1), 0.0f);

    // The error of the last quantisation is kept across calls (and recorded even while
    // shaping is off, so switching it on continues from there).
    SampleConverter split;
    split.SetNoiseShaping(true);
    const std::vector<float> quarter = {0.25f, 0.25f, 0.25f, 0.25f};
    std::vector<std::int16_t> pieces;
    // One sample per call gives the same 8192, 8192, 8192, 8193 run as one call, so the error
    // survives between calls.
    for (float x : quarter)
        pieces.push_back(convert16(split, {x}, 1)[0]);
    EXPECT_EQ(pieces, (std::vector<std::int16_t>{8192, 8192, 8192, 8193}));
    SampleConverter plain;
    convert16(plain, {0.25f}, 1);
    EXPECT_EQ(plain.Error(0), -0.25f);
}

// Converters own their error and dither state: two converters on two threads, fed in
// blocks, give exactly what one converter gives alone in one call.
TEST(SampleConverter, ConvertersOnTwoThreadsMatchOneAlone)
{
    // The signal differs each run, and the seed is recorded so a failing run can be repeated.
    const unsigned seed = std::random_device{}();
    RecordProperty("seed", static_cast<int>(seed));
    SCOPED_TRACE(testing::Message() << "signal seed " << seed);
    std::mt19937 random(seed);
    // Levels reach past ±1 so that some samples clip and clear the shaping error.
    std::uniform_real_distribution<float> level(-1.1f, 1.1f);
    std::vector<float> signal(2 * 48000);
    for (float& x : signal)
        x = level(random);

    auto run = [&signal](unsigned bits, std::size_t blockFrames) {
        // A fixed dither seed makes the two runs of each depth comparable byte for byte.
        SampleConverter converter(1234);
        converter.SetDither(true);
        converter.SetNoiseShaping(true);
        const std::size_t frames = signal.size() / 2;
        std::vector<unsigned char> out(signal.size() * (bits / 8));
        for (std::size_t f = 0; f < frames; f += blockFrames) {
            const std::size_t n = std::min(blockFrames, frames - f);
            // Each block starts f frames in, which is f × 2 channels × bytes per sample into the
            // output.
            converter.ConvertFrames(out.data() + f * 2 * (bits / 8), signal.data() + f * 2, n, bits, 2);
        }
        return out;
    };
    const auto alone16 = run(16, signal.size());
    const auto alone8 = run(8, signal.size());
    std::vector<unsigned char> threaded16, threaded8;
    // 37 does not divide 48000, so the last block holds 11 frames. 1000 divides it evenly.
    std::thread a([&] { threaded16 = run(16, 37); });
    std::thread b([&] { threaded8 = run(8, 1000); });
    a.join();
    b.join();
    EXPECT_EQ(threaded16, alone16);
    EXPECT_EQ(threaded8, alone8);
}

// The plain conversion for writing files gives what a converter without dither and shaping
// gives, every 16-bit value included, and the edges: clipping, ±1, NaN.
TEST(SampleConverter, PlainConversionMatchesTheConverterWithoutShaping)
{
    // These cover signed zeros and clipping. 0.49 and -0.51 of one 16-bit LSB round to 0 and -1.
    // NaN and both infinities are included too.
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -7.0f, 0.49f / 32767.0f, -0.51f / 32767.0f,
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()};
    // This includes -32768 / 32767, just below -1, which must clamp.
    for (int v = -32768; v <= 32767; ++v)
        values.push_back(static_cast<float>(v) * (1.0f / 32767.0f));
    for (unsigned bits : {8u, 16u, 24u, 32u}) {
        SCOPED_TRACE(bits);
        SampleConverter converter;
        // Four bytes per value fit the widest depth. The unwritten tail stays zero in both
        // buffers, so comparing whole vectors is fair.
        std::vector<unsigned char> expected(values.size() * 4);
        std::vector<unsigned char> plain(values.size() * 4);
        ASSERT_TRUE(converter.ConvertFrames(expected.data(), values.data(), values.size(), bits, 1));
        ASSERT_TRUE(SampleConverter::ConvertPlain(plain.data(), values.data(), values.size(), bits));
        EXPECT_EQ(plain, expected);
    }
    unsigned char out[4];
    // ConvertPlain rejects a depth of 12 bits just as the converter does.
    EXPECT_FALSE(SampleConverter::ConvertPlain(out, values.data(), 1, 12));
}
