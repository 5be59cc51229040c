// The spectrum analyser: the FFT engine's sizes, the values and curves of silence, sines,
// mono and stereo blocks, and where AnalyzeAt reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/ui/spectrum/FFTEngine.h"
#include "editor/ui/spectrum/SpectrumBar.h"
#include "tests/editor/ui/SignalDocument.h"

namespace quen::ui::spectrum {
namespace {

struct Point {
    float x;
    float y;
    bool operator==(const Point&) const = default;
};

// Records what the bar draws.
class RecordedCurves final : public CSpectrumBar::CurveTarget {
public:
    void ClearCurves() override
    {
        ++clears;
        curves[0].clear();
        curves[1].clear();
    }
    void AddPoint(int curve, float x, float y) override { curves[curve].push_back({x, y}); }

    int clears = 0;
    std::vector<Point> curves[2];
};

// Interleaved frames of signal (frame, channel).
std::vector<float> block(int frames, int channels, const test::SignalDocument::Signal& signal)
{
    std::vector<float> out;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out.push_back(signal(f, c));
    return out;
}

int peakBin(const std::vector<float>& values)
{
    return static_cast<int>(std::max_element(values.begin(), values.end()) - values.begin());
}

audio::WaveFormat format(int channels, std::uint32_t rate = 44'100)
{
    return audio::WaveFormat::Pcm(rate, 16, static_cast<std::uint16_t>(channels)).FloatView();
}

TEST(FFTEngine, SizesArePowersOfTwo)
{
    CFFTEngine engine;
    for (const int bad : {0, 1, 3, 255, 1000})
        EXPECT_FALSE(engine.Init(bad)) << bad;
    EXPECT_FALSE(engine.IsReady());
    ASSERT_TRUE(engine.Init(256));
    EXPECT_EQ(engine.Order(), 8);
    struct Case {
        int n, size, order;
    } cases[] = {{-5, 1, 0}, {1, 1, 0}, {2, 2, 1}, {200, 256, 8}, {256, 256, 8}, {257, 512, 9}};
    for (const Case& c : cases) {
        int order = -1;
        EXPECT_EQ(CFFTEngine::RoundUpToPowerOfTwo(c.n, &order), c.size) << c.n;
        EXPECT_EQ(order, c.order) << c.n;
    }
}

TEST(SpectrumBar, SilenceLiesAtMinus144DbInEveryBin)
{
    CSpectrumBar bar;
    ASSERT_TRUE(bar.HasEngine());
    RecordedCurves curves;
    bar.SetCurveTarget(&curves);
    const std::vector<float> silence(256 * 2, 0.0f);
    bar.Analyze(silence.data(), 256, format(2));
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(bar.Values(c).size(), 129u);
        for (const float v : bar.Values(c))
            ASSERT_FLOAT_EQ(v, -0.5f);
        // Every bin, then the closing point on the bottom at the right edge.
        ASSERT_EQ(curves.curves[c].size(), 130u);
        EXPECT_FLOAT_EQ(curves.curves[c][5].x, 5.0f / 129.0f);
        EXPECT_FLOAT_EQ(curves.curves[c][5].y, -0.5f);
        EXPECT_NEAR(curves.curves[c].back().x, 1.0f, 1e-6f);
        EXPECT_EQ(curves.curves[c].back().y, 0.0f);
    }
    EXPECT_EQ(bar.SampleRate(), 44'100);
}

TEST(SpectrumBar, SinesPeakInTheirBinsPerChannel)
{
    CSpectrumBar bar;
    RecordedCurves curves;
    bar.SetCurveTarget(&curves);
    struct Case {
        std::uint32_t rate;
        double left, right; // Hz
    } cases[] = {{44'100, 1000.0, 5000.0}, {48'000, 1000.0, 12'000.0}, {8'000, 1000.0, 250.0}};
    for (const Case& c : cases) {
        const std::vector<float> samples = block(256, 2, [&](std::int64_t f, int ch) {
            return test::Sine(ch == 0 ? c.left : c.right, 0.5, c.rate)(f, 0);
        });
        bar.Analyze(samples.data(), 256, format(2, c.rate));
        EXPECT_EQ(peakBin(bar.Values(0)), std::lround(c.left * 256 / c.rate)) << c.rate;
        EXPECT_EQ(peakBin(bar.Values(1)), std::lround(c.right * 256 / c.rate)) << c.rate;
        // A half-scale sine stands well above the floor and below 0 dB.
        const float top = bar.Values(0)[static_cast<std::size_t>(peakBin(bar.Values(0)))];
        EXPECT_GT(top, 0.5f);
        EXPECT_LT(top, 1.0f);
        EXPECT_EQ(bar.SampleRate(), static_cast<int>(c.rate));
    }
}

TEST(SpectrumBar, MonoDrawsTheSameCurveTwiceWithoutTheRightClosingPoint)
{
    CSpectrumBar bar;
    RecordedCurves curves;
    bar.SetCurveTarget(&curves);
    const std::vector<float> samples = block(256, 1, test::Sine(3000.0));
    bar.Analyze(samples.data(), 256, format(1));
    EXPECT_EQ(curves.clears, 1);
    ASSERT_EQ(curves.curves[0].size(), 130u);
    ASSERT_EQ(curves.curves[1].size(), 129u);
    EXPECT_TRUE(std::equal(curves.curves[1].begin(), curves.curves[1].end(), curves.curves[0].begin()));
    EXPECT_EQ(curves.curves[0].back().y, 0.0f);
    EXPECT_EQ(bar.Values(1), bar.Values(0));
}

TEST(SpectrumBar, BlocksItCannotReadAreIgnored)
{
    CSpectrumBar bar;
    RecordedCurves curves;
    bar.SetCurveTarget(&curves);
    const std::vector<float> samples(256 * 6, 0.25f);
    bar.Analyze(samples.data(), 256, format(3)); // three channels
    bar.Analyze(samples.data(), 255, format(2)); // shorter than the transform
    bar.Analyze(nullptr, 256, format(2));
    EXPECT_EQ(curves.clears, 0);
    // A larger transform needs a longer block than the player's 256 frames.
    bar.SetFFTSize(300);
    EXPECT_EQ(bar.FFTSize(), 512);
    EXPECT_EQ(bar.FFTOrder(), 9);
    bar.Analyze(samples.data(), 256, format(2));
    EXPECT_EQ(curves.clears, 0);
    const std::vector<float> longer = block(512, 1, test::Sine(1000.0));
    bar.Analyze(longer.data(), 512, format(1));
    EXPECT_EQ(curves.clears, 1);
    EXPECT_EQ(bar.Values(0).size(), 257u);
    EXPECT_EQ(peakBin(bar.Values(0)), std::lround(1000.0 * 512 / 44'100));
}

TEST(SpectrumBar, AnalyzeAtReadsTheTransformsLengthInsideTheDocument)
{
    CSpectrumBar bar;
    RecordedCurves curves;
    bar.SetCurveTarget(&curves);

    test::SignalDocument shortDocument(255, 1, test::Sine(1000.0));
    bar.AnalyzeAt(0, shortDocument);
    EXPECT_TRUE(shortDocument.reads.empty());
    EXPECT_EQ(curves.clears, 0);

    // Silence, then a 1 kHz tone in the last 256 frames.
    test::SignalDocument document(10'000, 2, [](std::int64_t f, int c) {
        return f >= 10'000 - 256 ? test::Sine(1000.0)(f, c) : 0.0f;
    });
    struct Case {
        audio::FramePos at;
        audio::FrameRange read;
        bool tone;
    } cases[] = {
        {10'000, {10'000 - 256, 10'000}, true}, // the very end: the last 256 frames
        {9'900, {10'000 - 256, 10'000}, true},
        {-50, {0, 256}, false},
        {1'000, {1'000, 1'256}, false},
    };
    for (const Case& c : cases) {
        document.reads.clear();
        bar.AnalyzeAt(c.at, document);
        ASSERT_EQ(document.reads.size(), 1u) << c.at;
        EXPECT_EQ(document.reads[0], c.read) << c.at;
        if (c.tone)
            EXPECT_EQ(peakBin(bar.Values(1)), 6) << c.at;
        else
            EXPECT_FLOAT_EQ(bar.Values(1)[6], -0.5f) << c.at;
    }
}

} // namespace
} // namespace quen::ui::spectrum
