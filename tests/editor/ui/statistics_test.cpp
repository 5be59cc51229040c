// The statistics figures measured from float blocks, and the measuring task rendering a
// document through its pieces and effects.

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/audio/PCMAudio.h"
#include "editor/audio/Renderer.h"
#include "editor/ui/tools/SignalStatistics.h"
#include "editor/ui/tools/StatisticsDialog.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/editor/ui/FakeStream.h"
#include "tests/support/TempFolder.h"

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

// Loudness and loudness range as libebur128 measures them (exact gating, no histogram).
std::pair<double, double> referenceLoudness(const std::vector<float>& samples, int channels, std::uint32_t rate)
{
    ebur128_state* state = ebur128_init(static_cast<unsigned>(channels), rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
    EXPECT_NE(state, nullptr);
    ebur128_add_frames_float(state, samples.data(), samples.size() / static_cast<std::size_t>(channels));
    double lufs = 0.0, range = 0.0;
    EXPECT_EQ(ebur128_loudness_global(state, &lufs), EBUR128_SUCCESS);
    EXPECT_EQ(ebur128_loudness_range(state, &range), EBUR128_SUCCESS);
    ebur128_destroy(&state);
    return {lufs, range};
}

TEST(SignalStatistics, LoudnessAgreesWithLibebur128)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    // Noise whose level steps every few seconds (a loudness range), tones low and high
    // (the filter's two stages), silence between loud and quiet parts (the gates), and six
    // channels with the surround weights and the left-out fourth one. Long enough to take
    // several chunks and lanes.
    struct Case {
        const char* name;
        int channels;
        std::uint32_t rate;
        double seconds;
        std::function<float(std::int64_t, int)> signal;
    } cases[] = {
        {"stepped noise", 2, 44'100, 70, [&](std::int64_t f, int) {
             const double db = -10.0 - 5.0 * static_cast<double>((f / (44'100 * 4)) % 5);
             return static_cast<float>(std::pow(10.0, db / 20.0)) * 0.3f * noise(random);
         }},
        {"tones", 1, 48'000, 40, [](std::int64_t f, int) {
             const double hz = f < 48'000 * 15 ? 40.0 : f < 48'000 * 30 ? 5'000.0 : 300.0;
             return sine(0.3, hz, 48'000, f);
         }},
        {"gated parts", 2, 32'000, 45, [&](std::int64_t f, int c) {
             const std::int64_t s = f / 32'000;
             const float level = s < 15 ? 0.5f : s < 25 ? 1e-5f : 0.02f;
             return level * (c == 0 ? noise(random) : sine(1.0, 1'000, 32'000, f));
         }},
        {"six channels", 6, 22'050, 30, [&](std::int64_t f, int c) {
             return sine(0.05 * (c + 1), 200.0 * (c + 1), 22'050, f) + 0.01f * noise(random);
         }},
    };
    for (const auto& c : cases) {
        const auto samples = make(static_cast<std::int64_t>(c.seconds * c.rate), c.channels, c.signal);
        const auto [lufs, range] = referenceLoudness(samples, c.channels, c.rate);
        for (const std::int64_t block : {std::int64_t{4096}, std::int64_t{c.rate} * 30}) {
            const SignalFigures figures = measure(samples, c.channels, c.rate, block);
            EXPECT_NEAR(figures.loudnessLufs, lufs, 0.05) << c.name << ", blocks of " << block;
            EXPECT_NEAR(figures.loudnessRangeLu, range, 0.05) << c.name << ", blocks of " << block;
        }
    }
}

// The figures of samples measured in two parts cut at frame cut, the second part primed
// with the half second before it, and appended.
SignalFigures measureInParts(const std::vector<float>& samples, int channels, std::uint32_t rate, std::int64_t cut)
{
    const std::int64_t frames = static_cast<std::int64_t>(samples.size()) / channels;
    CSignalStatistics first(channels, rate);
    CSignalStatistics second(channels, rate);
    first.Add(samples.data(), cut);
    const std::int64_t primed = std::min<std::int64_t>(cut, rate / 2);
    second.Prime(samples.data() + (cut - primed) * channels, primed);
    second.Add(samples.data() + cut * channels, frames - cut);
    EXPECT_TRUE(first.Append(second));
    return first.Figures();
}

TEST(SignalStatistics, PartsMeasuredApartAddUpToTheWhole)
{
    constexpr std::uint32_t rate = 44'100;
    // Half a minute of a tone rising in level, with its loudest frame and a clipped run in
    // the second part; cut within the first chunk's lanes and after it.
    const auto samples = make(30 * rate, 2, [](std::int64_t f, int c) {
        if (f >= 20 * rate && f < 20 * rate + 3)
            return c == 0 ? 1.0f : -1.0f;
        const double level = 0.05 + 0.5 * static_cast<double>(f) / (30.0 * rate);
        return sine(level, 440.0 + 100.0 * c, rate, f);
    });
    const SignalFigures whole = measure(samples, 2, rate);
    for (const std::int64_t cut : {std::int64_t{rate} * 3 / 10, std::int64_t{rate} * 27}) {
        const SignalFigures parts = measureInParts(samples, 2, rate, cut);
        EXPECT_EQ(parts.frames, whole.frames);
        for (std::size_t c = 0; c < 2; ++c) {
            EXPECT_EQ(parts.channels[c].peakFrame, whole.channels[c].peakFrame) << "cut at " << cut;
            EXPECT_DOUBLE_EQ(parts.channels[c].peakDb, whole.channels[c].peakDb);
            EXPECT_NEAR(parts.channels[c].rmsDb, whole.channels[c].rmsDb, 1e-6); // float sums: rounding
            EXPECT_NEAR(parts.channels[c].dcPercent, whole.channels[c].dcPercent, 1e-6);
            EXPECT_EQ(parts.channels[c].clippedSamples, 3);
        }
        EXPECT_NEAR(parts.loudnessLufs, whole.loudnessLufs, 1e-4) << "cut at " << cut;
        EXPECT_NEAR(parts.loudnessRangeLu, whole.loudnessRangeLu, 1e-4) << "cut at " << cut;
    }

    // Runs of full-scale samples that meet at the cut (frame 800 of 8 kHz) count as one.
    struct Seam {
        const char* name;
        std::vector<float> around; // frames 797 .. 797 + size
        std::int64_t clipped;
    } seams[] = {
        {"one sample each side", {0, 0, 1, 1, 0, 0}, 2},
        {"two before, one after", {0, 1, 1, 1, 0, 0}, 3},
        {"opposite signs", {0, 0, 1, -1, 0, 0}, 0},
        {"one before only", {0, 0, 1, 0, 0, 0}, 0},
        {"a run over the whole second part", {0, 0, 1, 1, 1, 1}, 4 + 797},
    };
    for (const auto& s : seams) {
        std::vector<float> mono(1600, 0.0f);
        std::copy(s.around.begin(), s.around.end(), mono.begin() + 797);
        if (s.clipped > 4)
            std::fill(mono.begin() + 800, mono.end(), 1.0f);
        EXPECT_EQ(measureInParts(mono, 1, 8000, 800).channels[0].clippedSamples, s.clipped) << s.name;
        EXPECT_EQ(measure(mono, 1, 8000).channels[0].clippedSamples, s.clipped) << s.name;
    }
    // Parts cut inside a loudness block cannot be put together.
    CSignalStatistics first(1, 8000);
    CSignalStatistics second(1, 8000);
    first.Add(samples.data(), 799);
    EXPECT_FALSE(first.Append(second));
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

TEST(StatisticsTask, APlainDocumentMeasuredOnTwoThreadsGivesTheFiguresOfOnePass)
{
    // 20 s of 16-bit stereo at 8 kHz in a file, in two pieces: long enough to be measured in
    // two halves. The loudest sample and a clipped run lie in the second half.
    constexpr int rate = 8000;
    constexpr int frames = 20 * rate;
    test::TempFolder files;
    test::Bytes pcm;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) {
            const double level = f < 10 * rate ? 0.1 : 0.4;
            const int clip = f >= 15 * rate && f < 15 * rate + 3 ? 32767 : 0;
            test::put16(pcm, static_cast<std::int16_t>(clip ? clip : f == 17 * rate ? -32000
                : 32767 * sine(level, 300 + 200 * c, rate, f)));
        }
    const std::string path = files.path() + "/source.raw";
    test::writeAll(path, pcm);
    auto io = audio::FileIO::Open(path, platform::File::Read, 0);
    io->format = audio::WaveFormat::Pcm(rate, 16, 2);
    audio::SourceServices services;
    services.peakFolder = files.path() + "/";
    services.tempFolder = files.path() + "/";
    auto source = audio::CPCMAudio::Create(services);
    ASSERT_TRUE(source->Attach(std::move(io)));
    const auto document = [&] {
        audio::CEditState state;
        state.format = audio::WaveFormat::Pcm(rate, 16, 2);
        state.AddSource(source);
        state.pieces.emplace_back(source.get(), audio::FrameRange{0, 12 * rate});
        state.pieces.emplace_back(source.get(), audio::FrameRange{12 * rate, frames});
        return state;
    };
    const audio::FrameRange range{rate / 2, frames};

    // One pass over the rendered samples, for comparison.
    const audio::CEditState rendered = document();
    audio::CRenderer renderer(rendered);
    ASSERT_TRUE(renderer.Begin(range, 4096));
    std::vector<float> samples(range.Length() * 2);
    for (std::size_t at = 0; at < samples.size();)
        at += static_cast<std::size_t>(renderer.Next(samples.data() + at, 4096)) * 2;
    const SignalFigures expected = measure(samples, 2, static_cast<std::uint32_t>(rate));

    CStatisticsTask task(document(), range, static_cast<std::uint32_t>(rate));
    ASSERT_EQ(task.run(), platform::ProgressTask::Outcome::Completed);
    const SignalFigures& got = task.Figures();
    EXPECT_EQ(got.frames, expected.frames);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(got.channels[c].peakFrame, expected.channels[c].peakFrame);
        EXPECT_DOUBLE_EQ(got.channels[c].peakDb, expected.channels[c].peakDb);
        EXPECT_EQ(got.channels[c].clippedSamples, 3);
        EXPECT_NEAR(got.channels[c].rmsDb, expected.channels[c].rmsDb, 1e-6);
    }
    EXPECT_NEAR(got.loudnessLufs, expected.loudnessLufs, 1e-4);
    EXPECT_NEAR(got.loudnessRangeLu, expected.loudnessRangeLu, 1e-4);
    EXPECT_DOUBLE_EQ(task.progress(), 1.0);

    CStatisticsTask cancelled(document(), range, static_cast<std::uint32_t>(rate));
    cancelled.requestCancel();
    EXPECT_EQ(cancelled.run(), platform::ProgressTask::Outcome::Cancelled);
}

} // namespace
} // namespace quen::ui::tools
