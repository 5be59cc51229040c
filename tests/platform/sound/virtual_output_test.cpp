// The virtual output: buffers come back in order on the driver's thread, the file holds
// exactly what was played, the position follows the device's clock, and reset, pause and
// close hand back what is queued.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "platform/sound/Sound.h"
#include "tests/platform/sound/SoundTestSupport.h"
#include "tests/support/TempFolder.h"

namespace quen::sound::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kFast = 1000.0;

std::unique_ptr<WaveOut> OpenOutput(const VirtualOptions& options, const PcmFormat& format, Sink& sink)
{
    std::unique_ptr<WaveOut> out;
    EXPECT_EQ(MakeVirtualDriver(options)->OpenOutput(kDefaultDevice, format, sink.Callback(), out), Result::Ok);
    return out;
}

std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t length)
{
    std::vector<std::uint8_t> bytes(length);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

struct FormatCase {
    std::uint16_t bits;
    std::uint16_t channels;
    std::uint32_t rate;
};

class VirtualOutputFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(VirtualOutputFormats, PlaysBuffersInOrderIntoTheFile)
{
    const FormatCase c = GetParam();
    const PcmFormat format{c.rate, c.channels, c.bits};
    const std::uint32_t blockAlign = format.BlockAlign();
    quen::test::TempFolder folder;
    const std::string path = folder / "out.wav";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    // Buffers of odd frame counts, shorter and longer than a 10 ms step, and an empty one.
    Buffers buffers;
    std::vector<std::uint8_t> expected;
    std::int64_t frames = 0;
    for (std::uint32_t count : {441u, 1u, 0u, 3001u, 97u, 1500u}) {
        WaveBuffer& buffer = buffers.Add(RandomBytes(random, std::size_t{count} * blockAlign));
        expected.insert(expected.end(), buffer.data, buffer.data + buffer.length);
        frames += count;
    }
    Sink sink;
    {
        auto out = OpenOutput({kFast, path, ""}, format, sink);
        ASSERT_TRUE(out);
        // Queued while paused, so that the device cannot run dry between two writes.
        ASSERT_EQ(out->Pause(), Result::Ok);
        for (WaveBuffer* buffer : buffers.All())
            ASSERT_EQ(out->Write(*buffer), Result::Ok);
        ASSERT_EQ(out->Restart(), Result::Ok);
        ASSERT_TRUE(sink.WaitFor(6));
        EXPECT_EQ(sink.Returned(), buffers.All());
        EXPECT_TRUE(sink.AllDone());
        EXPECT_TRUE(sink.NoneOnThisThread());
        EXPECT_EQ(out->Position(), frames);
        EXPECT_EQ(out->Queued(), 0u);
        EXPECT_EQ(out->Underruns(), 0u);
    }
    const WavContents wav = ReadWav(path);
    EXPECT_EQ(wav.tag, 1);
    EXPECT_EQ(wav.channels, c.channels);
    EXPECT_EQ(wav.rate, c.rate);
    EXPECT_EQ(wav.bits, c.bits);
    EXPECT_EQ(wav.blockAlign, blockAlign);
    EXPECT_EQ(wav.byteRate, c.rate * blockAlign);
    EXPECT_TRUE(wav.data == expected) << "file holds " << wav.data.size() << " bytes, played " << expected.size();
}

INSTANTIATE_TEST_SUITE_P(Bits, VirtualOutputFormats,
    ::testing::Values(FormatCase{8, 1, 8000}, FormatCase{16, 2, 44100}, FormatCase{24, 2, 48000},
        FormatCase{32, 1, 22050}),
    [](const auto& info) {
        return std::to_string(info.param.bits) + "bit" + std::to_string(info.param.channels) + "ch";
    });

// A buffer length that is not a whole number of frames: the part frame is not played.
TEST(VirtualOutput, PlaysWholeFramesOnly)
{
    quen::test::TempFolder folder;
    const std::string path = folder / "out.wav";
    Buffers buffers;
    WaveBuffer& buffer = buffers.Add({1, 2, 3, 4, 5, 6, 7});
    Sink sink;
    {
        auto out = OpenOutput({kFast, path, ""}, PcmFormat{44100, 2, 16}, sink);
        ASSERT_EQ(out->Write(buffer), Result::Ok);
        ASSERT_TRUE(sink.WaitFor(1));
        EXPECT_EQ(out->Position(), 1);
    }
    EXPECT_EQ(ReadWav(path).data, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

struct PaceCase {
    double speed;
    int audioMs;
};

class VirtualOutputPace : public ::testing::TestWithParam<PaceCase> {};

// The clock runs at the rate times the speed: both cases take about 200 ms of wall time.
// The position moves within a buffer, never backwards, and ends at the frames played.
TEST_P(VirtualOutputPace, TakesTheTimeOfTheAudio)
{
    const PaceCase c = GetParam();
    const PcmFormat format{8000, 1, 16};
    const std::uint32_t frames = 8000u * static_cast<std::uint32_t>(c.audioMs) / 1000u;
    Buffers buffers;
    for (int i = 0; i < 4; ++i)
        buffers.AddZeroed(frames / 4 * 2);
    Sink sink;
    auto out = OpenOutput({c.speed, "", ""}, format, sink);
    const auto start = Clock::now();
    for (WaveBuffer* buffer : buffers.All())
        ASSERT_EQ(out->Write(*buffer), Result::Ok);
    std::int64_t last = 0;
    bool sawInsideFirstBuffer = false;
    while (sink.Count() < 4 && Clock::now() - start < 5s) {
        const std::int64_t position = out->Position();
        ASSERT_GE(position, last);
        sawInsideFirstBuffer |= position > 0 && position < frames / 4;
        last = position;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(sink.WaitFor(4));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(elapsed, 150);
    EXPECT_LE(elapsed, 600);
    EXPECT_TRUE(sawInsideFirstBuffer);
    EXPECT_EQ(out->Position(), frames / 4 * 4);
}

INSTANTIATE_TEST_SUITE_P(Speeds, VirtualOutputPace, ::testing::Values(PaceCase{1.0, 200}, PaceCase{10.0, 2000}),
    [](const auto& info) { return "speed" + std::to_string(static_cast<int>(info.param.speed)); });

// Reset hands back every queued buffer, in order and done, before it returns, and sets the
// position back to 0; the file keeps what had been played. Playing goes on afterwards, and
// closing hands back what is still queued.
TEST(VirtualOutput, ResetAndCloseHandBackWhatIsQueued)
{
    quen::test::TempFolder folder;
    const std::string path = folder / "out.wav";
    const PcmFormat format{8000, 1, 16};
    Buffers buffers;
    for (int i = 0; i < 10; ++i)
        buffers.Add(std::vector<std::uint8_t>(1600, static_cast<std::uint8_t>(i + 1))); // 100 ms each
    WaveBuffer& after = buffers.Add(std::vector<std::uint8_t>(160, 0xAA));
    WaveBuffer& atClose = buffers.Add(std::vector<std::uint8_t>(16000, 0xBB));
    std::vector<WaveBuffer*> ten = buffers.All();
    ten.resize(10);

    Sink sink;
    {
        auto out = OpenOutput({1.0, path, ""}, format, sink);
        for (WaveBuffer* buffer : ten)
            ASSERT_EQ(out->Write(*buffer), Result::Ok);
        while (out->Position() == 0)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(out->Reset(), Result::Ok);
        EXPECT_EQ(sink.Returned(), ten);
        EXPECT_TRUE(sink.AllDone());
        EXPECT_EQ(out->Queued(), 0u);
        EXPECT_EQ(out->Position(), 0);

        ASSERT_EQ(out->Write(after), Result::Ok);
        ASSERT_TRUE(sink.WaitFor(11));
        EXPECT_EQ(out->Position(), 80);
        ASSERT_EQ(out->Write(atClose), Result::Ok);
    }
    ASSERT_EQ(sink.Count(), 12u);
    EXPECT_EQ(sink.Returned().back(), &atClose);
    EXPECT_TRUE(sink.AllDone());

    // Whole 10 ms steps (160 bytes) of the first buffer, the short buffer, and whatever
    // steps of the last one were played before closing.
    const std::vector<std::uint8_t> data = ReadWav(path).data;
    const auto firstEnd = std::find_if(data.begin(), data.end(), [](auto b) { return b != 1; });
    const auto fromFirst = firstEnd - data.begin();
    EXPECT_GT(fromFirst, 0);
    EXPECT_LT(fromFirst, 1600);
    EXPECT_EQ(fromFirst % 160, 0);
    ASSERT_GE(data.end() - firstEnd, 160);
    EXPECT_TRUE(std::all_of(firstEnd, firstEnd + 160, [](auto b) { return b == 0xAA; }));
    EXPECT_TRUE(std::all_of(firstEnd + 160, data.end(), [](auto b) { return b == 0xBB; }));
    EXPECT_EQ((data.end() - firstEnd) % 160, 0);
}

// Paused, the device plays nothing and keeps its position; restarted, it plays the rest.
// Buffers written after the queue ran dry are a gap, counted as an underrun.
TEST(VirtualOutput, PauseHoldsAndAGapCountsAsUnderrun)
{
    Buffers buffers;
    WaveBuffer& first = buffers.AddZeroed(3200);  // 200 ms at 8000 Hz
    WaveBuffer& second = buffers.AddZeroed(3200);
    Sink sink;
    auto out = OpenOutput({1.0, "", ""}, PcmFormat{8000, 1, 16}, sink);
    ASSERT_EQ(out->Write(first), Result::Ok);
    while (out->Position() == 0)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(out->Pause(), Result::Ok);
    const std::int64_t paused = out->Position();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(out->Position(), paused);
    EXPECT_EQ(sink.Count(), 0u);
    ASSERT_EQ(out->Restart(), Result::Ok);
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_EQ(out->Underruns(), 0u);

    ASSERT_EQ(out->Write(second), Result::Ok);
    ASSERT_TRUE(sink.WaitFor(2));
    EXPECT_EQ(out->Position(), 3200);
    EXPECT_EQ(out->Underruns(), 1u);
}

// The callback may ask the device for its position and queue; a reset from inside the
// callback, which would wait for the very thread it runs on, is refused.
TEST(VirtualOutput, CallbackQueriesTheDeviceAndCannotResetIt)
{
    Buffers buffers;
    WaveBuffer& buffer = buffers.AddZeroed(400);
    std::unique_ptr<WaveOut> out;
    std::atomic<std::int64_t> position{-1};
    std::atomic<int> reset{-1};
    std::atomic<bool> called{false};
    ASSERT_EQ(MakeVirtualDriver({kFast, "", ""})
                  ->OpenOutput(kDefaultDevice, PcmFormat{8000, 1, 16},
                      [&](WaveBuffer&) {
                          position = out->Position();
                          reset = static_cast<int>(out->Reset());
                          called = true;
                      },
                      out),
        Result::Ok);
    ASSERT_EQ(out->Write(buffer), Result::Ok);
    const auto start = Clock::now();
    while (!called && Clock::now() - start < 10s)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(called);
    EXPECT_EQ(position, 200);
    EXPECT_EQ(reset, static_cast<int>(Result::Error));
}

// Two outputs open at once with the same file: the first one writes it, the second plays
// without it, so the file is not a mix of both.
TEST(VirtualOutput, SecondOutputDoesNotWriteTheSameFile)
{
    quen::test::TempFolder folder;
    const std::string path = folder / "out.wav";
    Buffers buffers;
    WaveBuffer& one = buffers.Add(std::vector<std::uint8_t>(800, 0x11));
    WaveBuffer& two = buffers.Add(std::vector<std::uint8_t>(800, 0x22));
    Sink sinkOne, sinkTwo;
    {
        auto first = OpenOutput({kFast, path, ""}, PcmFormat{8000, 1, 16}, sinkOne);
        testing::internal::CaptureStderr();
        auto second = OpenOutput({kFast, path, ""}, PcmFormat{8000, 1, 16}, sinkTwo);
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(second->Write(two), Result::Ok);
        ASSERT_EQ(first->Write(one), Result::Ok);
        ASSERT_TRUE(sinkOne.WaitFor(1));
        ASSERT_TRUE(sinkTwo.WaitFor(1));
    }
    EXPECT_EQ(ReadWav(path).data, std::vector<std::uint8_t>(800, 0x11));
}

// What the device plays is scaled by the mixer's volume: even channels by the left half,
// odd ones by the right half (a mono device by the left), rounded to the format's step.
TEST(VirtualOutput, MixerVolumeScalesWhatItPlays)
{
    struct Case {
        const char* what;
        PcmFormat format;
        std::uint32_t volume;
        std::vector<std::uint8_t> frame;    // one frame, played 300 times
        std::vector<std::uint8_t> expected; // the frame as the file holds it
    };
    const Case cases[] = {
        // 10000 and -20000 at half left, silent right.
        {"16-bit stereo", {8000, 2, 16}, 0x00008000u, {0x10, 0x27, 0xE0, 0xB1}, {0x88, 0x13, 0x00, 0x00}},
        // A third channel follows the left half; -20000 at half right is -10000.
        {"16-bit three channels", {8000, 3, 16}, 0x8000FFFFu, {0x10, 0x27, 0xE0, 0xB1, 0x10, 0x27},
            {0x10, 0x27, 0xF0, 0xD8, 0x10, 0x27}},
        // Unsigned 8 bits: +64 (0xC0) at half is +32 (0xA0); silence stays at the midpoint.
        {"8-bit mono", {8000, 1, 8}, 0x00008000u, {0xC0}, {0xA0}},
        {"8-bit mono silenced", {8000, 1, 8}, 0xFFFF0000u, {0xC0}, {0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quen::test::TempFolder folder;
        const std::string path = folder / "out.wav";
        std::vector<std::uint8_t> bytes, expected;
        for (int i = 0; i < 300; ++i) {
            bytes.insert(bytes.end(), c.frame.begin(), c.frame.end());
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        }
        Buffers buffers;
        WaveBuffer& buffer = buffers.Add(bytes);
        Sink sink;
        auto mixer = MakeVirtualDriver({})->OpenMixer(kDefaultDevice, false);
        ASSERT_TRUE(mixer);
        ASSERT_TRUE(mixer->SetOutputVolume(c.volume));
        {
            auto out = OpenOutput({kFast, path, ""}, c.format, sink);
            ASSERT_TRUE(out);
            ASSERT_EQ(out->Write(buffer), Result::Ok);
            ASSERT_TRUE(sink.WaitFor(1));
        }
        ASSERT_TRUE(mixer->SetOutputVolume(0xFFFFFFFFu));
        EXPECT_EQ(ReadWav(path).data, expected);
        EXPECT_EQ(buffers.Bytes(0), bytes) << "the caller's buffer is left as it was";
    }
}

} // namespace
} // namespace quen::sound::test
