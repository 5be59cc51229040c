// Playback runs through the virtual sound device at a fast clock: what reaches the device's
// file is the rendered document converted by the shared converter, loops play their count,
// stop is prompt, block boundaries leave no clicks, and an effect piece plays on its own
// instances while the document is rendered on another thread.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "editor/audio/EditStateSnapshot.h"
#include "editor/audio/Renderer.h"
#include "editor/audio/SampleConverter.h"
#include "editor/devices/Playback.h"
#include "tests/editor/audio/EditTestSupport.h"
#include "tests/editor/ui/FakeStream.h"
#include "tests/support/TempFolder.h"

namespace quen::devices {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The data chunk of a WAV file the virtual output wrote.
std::vector<std::uint8_t> wavData(const std::string& path, std::uint16_t* bits = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 12;
    while (file.size() >= 12 && at + 8 <= file.size()) {
        const std::uint32_t size = std::uint32_t(file[at + 4]) | std::uint32_t(file[at + 5]) << 8
            | std::uint32_t(file[at + 6]) << 16 | std::uint32_t(file[at + 7]) << 24;
        if (std::memcmp(&file[at], "fmt ", 4) == 0 && bits && at + 8 + 16 <= file.size())
            *bits = std::uint16_t(file[at + 8 + 14] | file[at + 8 + 15] << 8);
        if (std::memcmp(&file[at], "data", 4) == 0) {
            const std::size_t end = std::min<std::size_t>(file.size(), at + 8 + size);
            return {file.begin() + static_cast<std::ptrdiff_t>(at + 8), file.begin() + static_cast<std::ptrdiff_t>(end)};
        }
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk in " << path;
    return {};
}

audio::CEditState documentOf(std::shared_ptr<audio::CMediaStream> source)
{
    audio::CEditState state;
    state.format = source->GetSourceFormat();
    state.pieces.emplace_back(source.get(), audio::FrameRange{0, source->GetLength()});
    state.AddSource(source);
    return state;
}

std::shared_ptr<test::FakeStream> sine(audio::FramePos length, double hz, float level)
{
    return std::make_shared<test::FakeStream>(length, 2, [hz, level](std::int64_t f, int c) {
        return level * static_cast<float>(std::sin(2.0 * kPi * hz * double(f) / 44100.0 + c * 0.5));
    });
}

class PlaybackTest : public testing::Test {
protected:
    std::unique_ptr<sound::Driver> driver(double speed)
    {
        sound::VirtualOptions options;
        options.speed = speed;
        options.outputFile = out;
        return sound::MakeVirtualDriver(options);
    }
    static void waitEnd(CPlayback& playback)
    {
        for (int i = 0; i < 3000 && playback.IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(playback.IsRunning());
        playback.Stop();
    }

    test::TempFolder folder;
    std::string out = folder / "played.wav";
};

TEST_F(PlaybackTest, ThreeSecondsArriveAsTheRenderedDocumentForEveryDepth)
{
    const auto source = sine(3 * 44100, 440.0, 0.8f);
    for (const int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        auto device = driver(100.0);
        CPlayback playback(device.get());
        PlaybackSettings settings;
        settings.bits = bits;
        settings.dither = false;
        settings.noiseShaping = false;
        ASSERT_TRUE(playback.Start(documentOf(source), {0, 3 * 44100}, false, settings));
        waitEnd(playback);
        EXPECT_FALSE(playback.OpenFailed());

        const audio::CEditState reference = documentOf(source);
        const std::vector<float> rendered = audio::RenderRange(reference, {0, 3 * 44100}, 2205);
        std::vector<std::uint8_t> expected(rendered.size() * std::size_t(bits / 8));
        audio::SampleConverter converter;
        converter.ConvertFrames(expected.data(), rendered.data(), rendered.size() / 2, unsigned(bits), 2);
        std::uint16_t fileBits = 0;
        const std::vector<std::uint8_t> played = wavData(out, &fileBits);
        EXPECT_EQ(fileBits, bits);
        ASSERT_EQ(played.size(), expected.size());
        EXPECT_TRUE(played == expected) << "the device got other bytes than the converter makes";
    }
}

TEST_F(PlaybackTest, LoopPlaysItsRangeTheCountedNumberOfTimes)
{
    const auto source = sine(44100, 440.0, 0.5f);
    auto device = driver(50.0);
    CPlayback playback(device.get());
    const audio::FrameRange range{11025, 11025 + 22050};
    ASSERT_TRUE(playback.Start(documentOf(source), range, true, PlaybackSettings{}));
    for (int i = 0; i < 2000 && playback.Passes() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    playback.SetLoop(false); // ends with the pass under way
    waitEnd(playback);
    const std::int64_t passes = playback.Passes();
    EXPECT_GE(passes, 3);
    EXPECT_EQ(std::int64_t(wavData(out).size()), passes * range.Length() * 4);
}

TEST_F(PlaybackTest, StopEndsARunPromptly)
{
    const auto source = sine(10 * 44100, 440.0, 0.5f);
    auto device = driver(1.0);
    CPlayback playback(device.get());
    ASSERT_TRUE(playback.Start(documentOf(source), {0, 10 * 44100}, false, PlaybackSettings{}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const audio::FramePos position = playback.Position();
    EXPECT_GT(position, 0);
    EXPECT_LT(position, 44100);
    const auto before = std::chrono::steady_clock::now();
    playback.Stop();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_FALSE(playback.IsRunning());
    // A buffer of 50 ms may be under way; the whole ring is never waited for.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 500);
    EXPECT_LT(wavData(out).size(), std::size_t(2 * 44100 * 4));
}

TEST_F(PlaybackTest, SineHasNoClicksAtBlockBoundaries)
{
    // A 1 kHz sine at 0.5 moves at most 2π × 1000 / 44100 × 0.5 × 32767 ≈ 2335 per sample at
    // 16 bits; a lost, doubled or reordered block would jump much further.
    const auto source = std::make_shared<test::FakeStream>(2 * 44100, 2, [](std::int64_t f, int) {
        return 0.5f * static_cast<float>(std::sin(2.0 * kPi * 1000.0 * double(f) / 44100.0));
    });
    auto device = driver(50.0);
    CPlayback playback(device.get());
    ASSERT_TRUE(playback.Start(documentOf(source), {0, 2 * 44100}, false, PlaybackSettings{}));
    waitEnd(playback);
    const std::vector<std::uint8_t> data = wavData(out);
    ASSERT_EQ(data.size(), std::size_t(2 * 44100 * 4));
    int worst = 0;
    for (std::size_t i = 4; i + 4 <= data.size(); i += 4) {
        const int a = std::int16_t(data[i - 4] | data[i - 3] << 8);
        const int b = std::int16_t(data[i] | data[i + 1] << 8);
        worst = std::max(worst, std::abs(b - a));
    }
    EXPECT_LT(worst, 2400);
}

TEST_F(PlaybackTest, EffectPiecePlaysOnItsOwnInstancesWhileTheDocumentRenders)
{
    test::EffectServers servers;
    ASSERT_TRUE(servers.loaded);
    const auto source = sine(2 * 44100, 300.0, 0.4f);
    audio::CEditState state = documentOf(source);
    const CcClassKey echoKey{{0x51E7A004u, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}};
    state.ApplyEffect({0, 2 * 44100}, servers.Make(echoKey, state.format));
    const std::vector<float> expected = audio::RenderRange(state, {0, 2 * 44100}, 2205);

    auto device = driver(20.0);
    CPlayback playback(device.get());
    PlaybackSettings settings;
    settings.bits = 32;
    settings.dither = settings.noiseShaping = false;
    ASSERT_TRUE(playback.Start(audio::CopyWithOwnEffects(state, &servers.servers), {0, 2 * 44100}, false, settings));
    // The view's paints render the same document meanwhile.
    while (playback.IsRunning()) {
        const std::vector<float> painted = audio::RenderRange(state, {0, 44100}, 4096);
        ASSERT_EQ(painted.size(), std::size_t(2 * 44100));
    }
    playback.Stop();
    const std::vector<std::uint8_t> data = wavData(out);
    std::vector<std::uint8_t> bytes(expected.size() * 4);
    audio::SampleConverter converter;
    converter.ConvertFrames(bytes.data(), expected.data(), expected.size() / 2, 32, 2);
    EXPECT_TRUE(data == bytes) << "playback rendered the echo differently from the document";
}

} // namespace
} // namespace quen::devices
