// Sample format conversion: the rate converter keeps a tone's frequency and level at every
// quality, the precise filter rejects what lies above the stop-band, channels are mixed as
// averages and copies; the conversion task writes a store source of the target format and
// length, and stops or fails without leaving a result.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "editor/audio/EditHistoryRecords.h"
#include "editor/audio/FormatConversion.h"
#include "editor/audio/PCMAudio.h"
#include "editor/audio/RateConverter.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/editor/ui/FakeStream.h"
#include "tests/support/TempFolder.h"

namespace quen::test {
namespace {

using audio::CRateConverter;
using audio::WaveFormat;
using Outcome = platform::ProgressTask::Outcome;

WaveFormat floats(std::uint32_t rate, std::uint16_t channels)
{
    return WaveFormat::Pcm(rate, 16, channels).FloatView();
}

std::vector<float> tone(double hz, double amplitude, std::uint32_t rate, std::size_t frames, int channels)
{
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[f * channels + c] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * f / rate));
    return out;
}

// Everything the converter gives for input, fed in blocks of block frames, and flushed.
std::vector<float> convertAll(CRateConverter& converter, const std::vector<float>& input, std::size_t block)
{
    std::vector<float> out;
    const CRateConverter::Sink sink = [&](const float* samples, std::size_t frames) {
        out.insert(out.end(), samples, samples + frames * converter.OutputChannels());
        return true;
    };
    const std::size_t frames = input.size() / converter.InputChannels();
    for (std::size_t at = 0; at < frames; at += block)
        EXPECT_TRUE(converter.Convert(input.data() + at * converter.InputChannels(), std::min(block, frames - at), sink));
    EXPECT_TRUE(converter.Flush(sink));
    return out;
}

std::vector<float> channel(const std::vector<float>& samples, int channels, int which, std::size_t from, std::size_t to)
{
    std::vector<float> out;
    for (std::size_t f = from; f < to; ++f)
        out.push_back(samples[f * channels + which]);
    return out;
}

double rms(const std::vector<float>& x)
{
    double sum = 0;
    for (float v : x)
        sum += double{v} * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// The frequency from the first and the last rising zero crossing (interpolated).
double frequency(const std::vector<float>& x, std::uint32_t rate)
{
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings < 2 ? 0 : (crossings - 1) * rate / (last - first);
}

struct ToneCase {
    std::uint32_t from;
    std::uint32_t to;
    std::uint16_t inChannels;
    std::uint16_t outChannels;
};

TEST(RateConverterTest, ToneKeepsItsFrequencyAndLevelAtEveryQuality)
{
    const ToneCase cases[] = {
        {44100, 48000, 2, 2}, {48000, 44100, 1, 1}, {44100, 22050, 2, 1}, {22050, 44100, 1, 2}, {8000, 96000, 1, 1}};
    for (const int quality : {10, 30, 50}) {
        for (const ToneCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "quality " << quality << ", " << c.from << " Hz x" << c.inChannels
                                            << " -> " << c.to << " Hz x" << c.outChannels);
            CRateConverter converter;
            ASSERT_TRUE(converter.Create(floats(c.from, c.inChannels), floats(c.to, c.outChannels), 3, quality, 4096));
            // Blocks of an odd size, so block bounds fall everywhere in the tone's period.
            const auto out = convertAll(converter, tone(1000, 0.5, c.from, c.from, c.inChannels), 1001);
            const std::size_t frames = out.size() / c.outChannels;
            EXPECT_NEAR(static_cast<double>(frames), c.to, 2.0);
            for (int ch = 0; ch < c.outChannels; ++ch) {
                // The middle, away from the filter's start and end.
                const auto middle = channel(out, c.outChannels, ch, frames / 5, frames * 4 / 5);
                EXPECT_NEAR(frequency(middle, c.to), 1000.0, 0.05);
                EXPECT_NEAR(20 * std::log10(rms(middle) * std::sqrt(2.0) / 0.5), 0.0, 0.1);
            }
        }
    }
}

TEST(RateConverterTest, PreciseStopBandRejectsA21kHzToneFrom48kTo44k1By140dB)
{
    CRateConverter converter;
    ASSERT_TRUE(converter.Create(floats(48000, 1), floats(44100, 1), 3, 50));
    const auto out = convertAll(converter, tone(21000, 1.0, 48000, 48000, 1), 16384);
    const auto middle = channel(out, 1, 0, out.size() / 5, out.size() * 4 / 5);
    const double level = 20 * std::log10(std::max(rms(middle) * std::sqrt(2.0), 1e-30));
    EXPECT_LE(level, -140.0);
    // The medium filter's transition band still passes it: the tone is there to reject.
    CRateConverter medium;
    ASSERT_TRUE(medium.Create(floats(48000, 1), floats(44100, 1), 3, 30));
    const auto passed = convertAll(medium, tone(21000, 1.0, 48000, 48000, 1), 16384);
    EXPECT_GT(rms(channel(passed, 1, 0, passed.size() / 5, passed.size() * 4 / 5)), 1e-5);
}

TEST(RateConverterTest, ChannelsAreAveragedAndCopied)
{
    // At one rate nothing is filtered: the mixing is exact.
    const std::vector<float> stereo = {0.5f, -0.25f, 1.0f, 1.0f, -1.0f, 0.0f};
    CRateConverter down;
    ASSERT_TRUE(down.Create(floats(44100, 2), floats(44100, 1), 3, 30));
    EXPECT_FALSE(down.Resamples());
    EXPECT_EQ(convertAll(down, stereo, 2), (std::vector<float>{0.125f, 1.0f, -0.5f}));
    CRateConverter up;
    ASSERT_TRUE(up.Create(floats(44100, 1), floats(44100, 2), 3, 30));
    EXPECT_EQ(convertAll(up, {0.5f, -0.75f}, 2), (std::vector<float>{0.5f, 0.5f, -0.75f, -0.75f}));
    // Through the filter: opposite channels cancel in the average.
    std::vector<float> opposite = tone(1000, 0.5, 44100, 44100, 2);
    for (std::size_t i = 1; i < opposite.size(); i += 2)
        opposite[i] = -opposite[i];
    CRateConverter filtered;
    ASSERT_TRUE(filtered.Create(floats(44100, 2), floats(48000, 1), 3, 30));
    EXPECT_LT(rms(convertAll(filtered, opposite, 4096)), 1e-6);
}

TEST(RateConverterTest, RefusesWhatItCannotConvert)
{
    struct Case {
        WaveFormat from;
        WaveFormat to;
        int mode;
    } cases[] = {
        {floats(44100, 2), floats(48000, 2), 1},         // not float in and out
        {floats(0, 2), floats(48000, 2), 3},             // no rate
        {floats(44100, 2), floats(48000, 0), 3},         // no channels
        {floats(44100, 2), floats(48000, 3), 3},         // 2 → 3: no rule for it
    };
    for (const Case& c : cases) {
        CRateConverter converter;
        EXPECT_FALSE(converter.Create(c.from, c.to, c.mode, 30));
        float sample = 0;
        EXPECT_FALSE(converter.Convert(&sample, 1, [](const float*, std::size_t) { return true; }));
    }
}

class FormatConversionTaskTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.Open()); }

    // A document of one piece over a made-up source.
    audio::CEditState document(std::shared_ptr<FakeStream> source)
    {
        audio::CEditState state;
        state.format = source->GetSourceFormat();
        state.pieces.emplace_back(source.get(), audio::FrameRange{0, source->GetLength()});
        state.AddSource(source);
        return state;
    }

    TempFolder files;
    audio::FixedTempFolder folder{files.path()};
    audio::CTempStore store{folder};
};

TEST_F(FormatConversionTaskTest, WritesAStoreSourceOfTheTargetFormatAndLength)
{
    // 44.1 kHz stereo floats (a tone on the left, silence on the right) to 22.05 kHz mono 16 bits.
    const auto source = std::make_shared<FakeStream>(44'101, 2, [](std::int64_t f, int c) {
        return c ? 0.0f : static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 1000.0 * f / 44100));
    });
    audio::CFormatConversionTask task(document(source), source->GetSourceFormat(), {22050, 1, 16, 30}, store);
    RecordingRunner runner;
    ASSERT_EQ(runner.run(task, "convert"), Outcome::Completed) << task.Failure();
    EXPECT_EQ(runner.lastProgress, 1.0);
    EXPECT_EQ(task.TargetFrames(), 22'050) << "44101 × 22050 ÷ 44100, truncated";
    const auto converted = audio::CPCMAudio::FromStoreBlocks({}, store, task.TakeData(), task.TakePeaks());
    ASSERT_NE(converted, nullptr);
    EXPECT_TRUE(converted->IsInStore(store));
    EXPECT_EQ(converted->GetSourceFormat(), WaveFormat::Pcm(22050, 16, 1)) << "PCM, though the document was floats";
    ASSERT_EQ(converted->GetLength(), 22'050);
    std::vector<float> samples(22'050);
    ASSERT_TRUE(converted->ReadSamples({0, 22'050}, samples.data()));
    const auto middle = std::vector<float>(samples.begin() + 4000, samples.end() - 4000);
    EXPECT_NEAR(frequency(middle, 22050), 1000.0, 0.05);
    EXPECT_NEAR(20 * std::log10(rms(middle) * std::sqrt(2.0) / 0.4), 0.0, 0.1) << "the average of 0.8 and silence";
    // The peaks are those of the samples written, run by run.
    const audio::PeakBlock peaks = converted->GetPeaks({0, 22'050}, true);
    ASSERT_EQ(peaks.count, 22'050 / 256);
    for (int run : {0, 40, peaks.count - 1}) {
        const auto first = samples.begin() + run * 256;
        EXPECT_EQ(peaks.values[2 * run], *std::min_element(first, first + 256)) << run;
        EXPECT_EQ(peaks.values[2 * run + 1], *std::max_element(first, first + 256)) << run;
    }
}

TEST_F(FormatConversionTaskTest, TheResultReadsBackFromTheSavedStore)
{
    const auto source = std::make_shared<FakeStream>(30'000, 1, [](std::int64_t f, int) { return (f % 100) * 0.01f - 0.5f; });
    audio::CFormatConversionTask task(document(source), source->GetSourceFormat(), {32000, 2, 8, 10}, store);
    ASSERT_EQ(task.run(), Outcome::Completed) << task.Failure();
    const auto converted = audio::CPCMAudio::FromStoreBlocks({}, store, task.TakeData(), task.TakePeaks());
    ASSERT_NE(converted, nullptr);
    std::vector<float> written(static_cast<std::size_t>(converted->GetLength()) * 2);
    ASSERT_TRUE(converted->ReadSamples({0, converted->GetLength()}, written.data()));
    const std::string saved = files.path() + "converted.qwf";
    {
        audio::CEditState state;
        state.AddSource(converted);
        state.pieces.emplace_back(converted.get(), audio::FrameRange{0, converted->GetLength()});
        audio::CEditStepList undo, redo;
        audio::CDocumentDirectory directory(state, undo, redo, {}, &store);
        ASSERT_TRUE(store.WriteDirectory(directory, {}, {}));
        ASSERT_TRUE(store.SaveCopy(saved));
    }
    audio::CTempStore reopened(folder);
    audio::CEditState state;
    audio::CEditStepList undo, redo;
    audio::FrameRange view, selection;
    audio::CDocumentDirectory directory(state, undo, redo, {}, &reopened);
    ASSERT_TRUE(reopened.Load(saved, directory, view, selection));
    ASSERT_EQ(state.sources.size(), 1u);
    EXPECT_EQ(state.sources[0]->GetSourceFormat(), WaveFormat::Pcm(32000, 8, 2));
    std::vector<float> read(written.size());
    ASSERT_TRUE(state.sources[0]->ReadSamples({0, converted->GetLength()}, read.data()));
    EXPECT_EQ(read, written);
}

TEST_F(FormatConversionTaskTest, StopAndFailuresLeaveNoResult)
{
    const auto source = std::make_shared<FakeStream>(100'000, 2, [](std::int64_t f, int) { return (f % 7) * 0.1f; });
    {
        audio::CFormatConversionTask task(document(source), source->GetSourceFormat(), {48000, 2, 16, 50}, store);
        RecordingRunner runner;
        runner.cancelAtOnce = true;
        EXPECT_EQ(runner.run(task, "convert"), Outcome::Cancelled);
        EXPECT_EQ(task.TakeData(), nullptr);
    }
    struct Case {
        WaveFormat from;
        audio::ConversionTarget target;
        const char* failure;
    } cases[] = {
        {WaveFormat{}, {48000, 2, 16, 30}, "format"},
        {source->GetSourceFormat(), {48000, 2, 12, 30}, "format"},
        {source->GetSourceFormat(), {96000, 6, 16, 30}, "converter"},
        // 100 000 frames at 44.1 kHz to 4 GHz: more frames than a position holds.
        {source->GetSourceFormat(), {4'000'000'000u, 2, 16, 10}, "size"},
    };
    for (const Case& c : cases) {
        audio::CFormatConversionTask task(document(source), c.from, c.target, store);
        EXPECT_EQ(task.run(), Outcome::Failed) << c.failure;
        EXPECT_EQ(task.Failure(), c.failure);
        EXPECT_EQ(task.TakeData(), nullptr);
    }
}

TEST(FormatConversionRulesTest, PositionsAndLengthsScaleTowardZero)
{
    EXPECT_EQ(audio::RescalePosition(44'101, 44100, 22050), 22'050);
    EXPECT_EQ(audio::RescalePosition(2'000'000'000, 44100, 48000), std::numeric_limits<audio::FramePos>::max())
        << "formed in 64 bits, kept within a position";
    EXPECT_EQ(audio::TargetLength(100, 44100, 1), 1) << "never empty";
    EXPECT_EQ(audio::TargetLength(44'100 * 600, 44100, 48000), 48'000 * 600);
    EXPECT_EQ(audio::TargetFormat({48000, 2, 16, 30}), WaveFormat::Pcm(48000, 16, 2));
}

} // namespace
} // namespace quen::test
