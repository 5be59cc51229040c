// The wave output player over a device of the tests' own: what reaches the device, the ring
// that makes the feeder wait, the meter slots and the peak query.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "editor/audio/SampleConverter.h"
#include "editor/devices/WaveOutPlayer.h"
#include "tests/editor/devices/FakeSound.h"

namespace quen::devices {
namespace {

using test::FakeDriver;

TEST(WaveOutPlayer, PlaysTheSharedConvertersBytesForEveryDepth)
{
    // Edge values of every depth, then a ramp: the device gets exactly what the shared
    // converter makes of the blocks, block after block.
    std::vector<float> samples = {-1.0f, 1.0f, 0.0f, -0.5f, 0.25f, 1.5f, -1.5f, 0.999f};
    for (int i = 0; i < 1000; ++i)
        samples.push_back(static_cast<float>(i % 200) / 100.0f - 1.0f);
    for (const int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        FakeDriver driver;
        CWaveOutPlayer player(&driver);
        player.SetDither(false);
        player.SetNoiseShaping(false);
        ASSERT_TRUE(player.Open(44100, 2, bits, -1, 4));
        const std::int32_t frames = static_cast<std::int32_t>(samples.size() / 2);
        ASSERT_EQ(player.Write(samples.data(), frames / 2), 0);
        ASSERT_EQ(player.Write(samples.data() + frames, frames - frames / 2), 0);
        while (driver.last.load()->Complete()) {
        }
        audio::SampleConverter converter;
        std::vector<std::uint8_t> expected(samples.size() * std::size_t(bits / 8));
        converter.ConvertFrames(expected.data(), samples.data(), std::size_t(frames), unsigned(bits), 2);
        EXPECT_EQ(driver.last.load()->bytes, expected);
        EXPECT_EQ(player.GetPosition(), frames);
        EXPECT_EQ(player.GetTotalQueued(), std::int64_t(samples.size()) * 4);
        EXPECT_TRUE(player.IsDrained());
        player.Close();
        EXPECT_TRUE(player.IsClosed());
    }
}

TEST(WaveOutPlayer, EdgeSamplesAtEightAndSixteenBits)
{
    struct Case {
        int bits;
        float in;
        std::int32_t out;
    };
    const Case cases[] = {{16, -1.0f, -32767}, {16, 1.0f, 32767}, {8, 0.0f, 128}, {8, -1.0f, 1}, {8, 1.0f, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.in);
        FakeDriver driver;
        CWaveOutPlayer player(&driver);
        player.SetDither(false);
        ASSERT_TRUE(player.Open(8000, 1, c.bits, -1, 2));
        player.Write(&c.in, 1);
        ASSERT_TRUE(driver.last.load()->Complete());
        const auto& bytes = driver.last.load()->bytes;
        const std::int32_t value = c.bits == 8 ? bytes.at(0) : std::int16_t(bytes.at(0) | (bytes.at(1) << 8));
        EXPECT_EQ(value, c.out);
    }
}

TEST(WaveOutPlayer, RefusedDeviceAndEmptyBlocks)
{
    FakeDriver driver;
    driver.refuse = true;
    CWaveOutPlayer player(&driver);
    EXPECT_FALSE(player.Open(44100, 2, 16, -1, 32));
    EXPECT_TRUE(player.IsClosed());
    EXPECT_EQ(player.GetCurrentBlock(), nullptr);
    EXPECT_FALSE(player.Open(44100, 2, 12, -1, 32)) << "an unsupported depth";
    driver.refuse = false;
    ASSERT_TRUE(player.Open(44100, 2, 16, -1, 32));
    const float sample[2] = {0.5f, 0.5f};
    EXPECT_EQ(player.Write(sample, 0), 0);
    EXPECT_EQ(player.Queued(), 0) << "an empty block does not advance the ring";
    EXPECT_EQ(driver.last.load()->QueuedCount(), 0u);
    EXPECT_TRUE(player.IsDrained());
    player.Close();
    player.Close();
}

TEST(WaveOutPlayer, FeederWaitsOnceTheRingHoldsAllButOneBuffer)
{
    FakeDriver driver;
    CWaveOutPlayer player(&driver);
    ASSERT_TRUE(player.Open(44100, 2, 16, -1, 32));
    std::vector<float> block(2 * 100, 0.1f);
    for (int i = 0; i < 31; ++i)
        player.Write(block.data(), 100);
    EXPECT_EQ(player.Queued(), 31);
    EXPECT_FALSE(player.IsDrained());

    std::atomic<bool> written{false};
    std::thread feeder([&] {
        player.Write(block.data(), 100);
        written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(written.load()) << "the 32nd block waits for a buffer to come back";
    ASSERT_TRUE(driver.last.load()->Complete());
    feeder.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(player.Queued(), 31);
    while (driver.last.load()->Complete()) {
    }
    EXPECT_TRUE(player.IsDrained());
    EXPECT_EQ(player.GetPosition(), 32 * 100);
}

TEST(WaveOutPlayer, MeterSlotsAndPeaks)
{
    // Blocks over 256 frames leave their first 256 frames in their slot; shorter blocks leave
    // the slot as it was. Peaks are magnitudes: a block of negative samples is not silent.
    FakeDriver driver;
    CWaveOutPlayer player(&driver);
    ASSERT_TRUE(player.Open(44100, 2, 16, -1, 4));
    EXPECT_EQ(player.GetPeak(0), 0.0f);
    std::vector<float> loud(2 * 257);
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = i % 2 == 0 ? -0.75f : 0.25f;
    player.Write(loud.data(), 257); // slot 0
    EXPECT_FLOAT_EQ(player.GetPeak(0), 0.75f);
    EXPECT_FLOAT_EQ(player.GetPeak(1), 0.25f);
    const float* block = player.GetCurrentBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], -0.75f);
    EXPECT_EQ(block[511], 0.25f);

    std::vector<float> quiet(2 * 256, 0.5f);
    player.Write(quiet.data(), 256); // slot 1 stays silent: 256 frames are no more than a slot
    ASSERT_TRUE(driver.last.load()->Complete()); // the device now plays slot 1
    EXPECT_EQ(player.GetPeak(0), 0.0f);
    std::vector<float> more(2 * 300, -0.5f);
    player.Write(more.data(), 300); // slot 2
    ASSERT_TRUE(driver.last.load()->Complete());
    EXPECT_FLOAT_EQ(player.GetPeak(1), 0.5f);
}

TEST(WaveOutPlayer, MonoAnswersChannelZeroForBoth)
{
    FakeDriver driver;
    CWaveOutPlayer player(&driver);
    ASSERT_TRUE(player.Open(44100, 1, 16, -1, 4));
    std::vector<float> block(300, -0.3f);
    player.Write(block.data(), 300);
    EXPECT_FLOAT_EQ(player.GetPeak(0), 0.3f);
    EXPECT_FLOAT_EQ(player.GetPeak(1), 0.3f);
}

} // namespace
} // namespace quen::devices
