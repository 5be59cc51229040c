// The statistics figures measured from float blocks, and the measuring task rendering a
// document through its pieces and effects.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/ui/tools/SignalStatistics.h"
#include "editor/ui/tools/StatisticsDialog.h"
#include "tests/editor/ui/FakeStream.h"

namespace quen::ui::tools {
namespace {

// frames × channels interleaved samples of a function of frame and channel.
std::vector<float> make(std::int64_t frames, int channels, const std::function<float(std::int64_t, int)>& signal)
{
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(f * channels + c)] = signal(f, c);
    return samples;
}

SignalFigures measure(const std::vector<float>& samples, int channels, std::uint32_t rate, std::int64_t block = 4096)
{
    CSignalStatistics statistics(channels, rate);
    EXPECT_TRUE(statistics.Valid());
    const std::int64_t frames = static_cast<std::int64_t>(samples.size()) / channels;
    for (std::int64_t at = 0; at < frames; at += block)
        statistics.Add(samples.data() + at * channels, std::min(block, frames - at));
    return statistics.Figures();
}

float sine(double amplitude, double frequency, std::uint32_t rate, std::int64_t frame)
{
    return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(frame) / rate));
}

TEST(SignalStatistics, LevelsAndOffsetOfKnownSignals)
{
    struct Case {
        const char* name;
        std::function<float(std::int64_t, int)> signal;
        double peakDb, rmsDb, dcPercent;
    } cases[] = {
        {"full-scale sine", [](std::int64_t f, int) { return sine(1.0, 1000, 48'000, f); }, 0.0, -3.01, 0.0},
        {"half-scale sine", [](std::int64_t f, int) { return sine(0.5, 1000, 48'000, f); }, -6.02, -9.03, 0.0},
        {"constant", [](std::int64_t, int) { return 0.25f; }, -12.04, -12.04, 25.0},
        {"negative constant", [](std::int64_t, int) { return -0.1f; }, -20.0, -20.0, -10.0},
        {"sine on an offset", [](std::int64_t f, int) { return 0.1f + sine(0.5, 1000, 48'000, f); }, -4.44, -8.70, 10.0},
        {"silence", [](std::int64_t, int) { return 0.0f; }, SilenceDb, SilenceDb, 0.0},
    };
    for (const auto& c : cases) {
        const SignalFigures figures = measure(make(48'000, 1, c.signal), 1, 48'000);
        ASSERT_EQ(figures.channels.size(), 1u);
        EXPECT_NEAR(figures.channels[0].peakDb, c.peakDb, 0.05) << c.name;
        EXPECT_NEAR(figures.channels[0].rmsDb, c.rmsDb, 0.05) << c.name;
        EXPECT_NEAR(figures.channels[0].dcPercent, c.dcPercent, 0.01) << c.name;
        EXPECT_EQ(figures.channels[0].clippedSamples, 0) << c.name;
    }
}

TEST(SignalStatistics, ChannelsAreMeasuredApartAndTogether)
{
    // Left: a quiet tone with its peak at frame 300; right: a louder constant.
    const auto samples = make(1000, 2, [](std::int64_t f, int c) {
        if (c == 1)
            return -0.5f;
        return f == 300 ? 0.25f : f == 700 ? -0.25f : 0.1f;
    });
    const SignalFigures figures = measure(samples, 2, 44'100, 128);
    ASSERT_EQ(figures.channels.size(), 2u);
    EXPECT_EQ(figures.frames, 1000);
    EXPECT_NEAR(figures.channels[0].peakDb, -12.04, 0.01);
    EXPECT_EQ(figures.channels[0].peakFrame, 300) << "the first frame at the peak";
    EXPECT_NEAR(figures.channels[1].peakDb, -6.02, 0.01);
    EXPECT_EQ(figures.channels[1].peakFrame, 0);
    EXPECT_NEAR(figures.all.peakDb, -6.02, 0.01);
    EXPECT_NEAR(figures.all.dcPercent, (figures.channels[0].dcPercent + figures.channels[1].dcPercent) / 2, 1e-9);
    const double meanSquare = (std::pow(10.0, figures.channels[0].rmsDb / 10) + std::pow(10.0, figures.channels[1].rmsDb / 10)) / 2;
    EXPECT_NEAR(figures.all.rmsDb, 10 * std::log10(meanSquare), 1e-6);
}

TEST(SignalStatistics, ClippedSamplesAreRunsAtFullScaleAcrossBlocks)
{
    // Runs of one sign: 3 at +1 (clipped), a single +1 (a peak), 2 at −1 and then 2 at +1
    // (two runs), and 16-bit negative full scale (−32768 / 32767) in a run of 2.
    const std::vector<float> samples = {0.5f, 1.0f, 1.0f, 1.0f, 0.2f, 1.0f, 0.3f, -1.0f, -1.0f, 1.0f, 1.0f,
        0.0f, -1.0000305f, -1.0000305f, 0.99f, 0.99f};
    for (const std::int64_t block : {1, 2, 3, 16}) {
        const SignalFigures figures = measure(samples, 1, 8000, block);
        EXPECT_EQ(figures.channels[0].clippedSamples, 3 + 2 + 2 + 2) << "blocks of " << block;
    }
    // In stereo the channels' runs are apart: left clips, right only touches full scale.
    const auto stereo = make(10, 2, [](std::int64_t f, int c) { return c == 0 ? (f < 4 ? -1.0f : 0.0f) : (f % 2 ? 1.0f : 0.0f); });
    const SignalFigures figures = measure(stereo, 2, 8000, 3);
    EXPECT_EQ(figures.channels[0].clippedSamples, 4);
    EXPECT_EQ(figures.channels[1].clippedSamples, 0);
    EXPECT_EQ(figures.all.clippedSamples, 4);
}

TEST(SignalStatistics, LoudnessOfReferenceTones)
{
    constexpr std::uint32_t rate = 48'000;
    const double minus23 = std::pow(10.0, -23.0 / 20.0);
    // A stereo 1 kHz sine at −23 dBFS in both channels reads −23 LUFS (the K-weighting's gain
    // at 1 kHz makes up the −0.691 of the loudness formula), with no loudness range.
    const SignalFigures tone = measure(make(20 * rate, 2, [&](std::int64_t f, int) { return sine(minus23, 1000, rate, f); }), 2, rate);
    EXPECT_NEAR(tone.loudnessLufs, -23.0, 0.1);
    EXPECT_NEAR(tone.loudnessRangeLu, 0.0, 0.1);
    // The same tone in one channel only is 3 LU quieter.
    const SignalFigures mono = measure(make(20 * rate, 1, [&](std::int64_t f, int) { return sine(minus23, 1000, rate, f); }), 1, rate);
    EXPECT_NEAR(mono.loudnessLufs, -26.0, 0.1);
    // 10 s at −20 dBFS then 10 s at −30 dBFS: a range of 10 LU.
    const SignalFigures steps = measure(make(20 * rate, 2, [&](std::int64_t f, int) {
        return sine(std::pow(10.0, (f < 10 * rate ? -20.0 : -30.0) / 20.0), 1000, rate, f);
    }), 2, rate);
    EXPECT_NEAR(steps.loudnessRangeLu, 10.0, 0.5);
    // Silence, and anything shorter than one 400 ms gating block, has no loudness.
    EXPECT_TRUE(std::isinf(measure(make(rate, 2, [](std::int64_t, int) { return 0.0f; }), 2, rate).loudnessLufs));
    EXPECT_TRUE(std::isinf(measure(make(rate / 4, 2, [&](std::int64_t f, int) { return sine(0.5, 1000, rate, f); }), 2, rate).loudnessLufs));
}

TEST(SignalStatistics, RefusesWhatCannotBeMeasured)
{
    EXPECT_FALSE(CSignalStatistics(0, 44'100).Valid());
    EXPECT_FALSE(CSignalStatistics(2, 0).Valid());
}

// An effect of the test's own that inverts stereo samples in place.
std::int32_t invertCall(CcComponentRef*, std::int32_t method, void* data, std::int32_t size)
{
    switch (method) {
    case QP_LENGTH_RATIO: {
        const double ratio = 1.0;
        std::memcpy(data, &ratio, sizeof ratio);
        return CC_OK;
    }
    case QP_SET_SECTION_LENGTH:
    case QP_RESET:
        return CC_OK;
    case QP_PROCESS: {
        QpProcessData block;
        if (size != sizeof block)
            return CC_WRONG_SIZE;
        std::memcpy(&block, data, sizeof block);
        for (std::int32_t i = 0; i < block.frames * 2; ++i)
            block.output[i] = -block.input[i];
        return CC_OK;
    }
    default:
        return CC_UNKNOWN_METHOD;
    }
}

TEST(StatisticsTask, MeasuresTheRangeAsRenderedThroughTheEffects)
{
    // A constant 0.25 in two pieces, the second inverted: the document's mean is zero, and
    // a range within the second piece reads −25 %.
    auto source = std::make_shared<test::FakeStream>(100'000, 2, [](std::int64_t, int) { return 0.25f; });
    const auto makeDocument = [&] {
        audio::CEditState state;
        state.AddSource(source);
        state.pieces.emplace_back(source.get(), audio::FrameRange{0, 50'000});
        state.pieces.emplace_back(source.get(), audio::FrameRange{50'000, 100'000});
        static int object = 0;
        auto invert = audio::CEffectInstance::Create(
            processing::ComponentHolder(CcComponentRef{&object, {}, &invertCall, nullptr}));
        state.ApplyEffect({50'000, 100'000}, invert);
        return state;
    };
    struct Case {
        audio::FrameRange range;
        double dcPercent;
        std::int64_t frames;
    } cases[] = {{{0, 100'000}, 0.0, 100'000}, {{60'000, 70'000}, -25.0, 10'000}, {{40'000, 60'000}, 0.0, 20'000}};
    for (const auto& c : cases) {
        CStatisticsTask task(makeDocument(), c.range, 44'100);
        ASSERT_EQ(task.run(), platform::ProgressTask::Outcome::Completed);
        EXPECT_FALSE(task.RenderFailed());
        EXPECT_EQ(task.Figures().frames, c.frames);
        EXPECT_NEAR(task.Figures().all.dcPercent, c.dcPercent, 1e-6) << c.range.start;
        EXPECT_NEAR(task.Figures().all.peakDb, -12.04, 0.01);
        EXPECT_DOUBLE_EQ(task.progress(), 1.0);
    }
    CStatisticsTask cancelled(makeDocument(), {0, 100'000}, 44'100);
    cancelled.requestCancel();
    EXPECT_EQ(cancelled.run(), platform::ProgressTask::Outcome::Cancelled);
}

} // namespace
} // namespace quen::ui::tools
