// The spectrogram and the wavelet display: where a tone lands in the picture, silence,
// the wavelet's frequency range, the drawn pieces (selection, stereo lines) and the status
// texts.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/ui/view/TimeFreqRenderer.h"
#include "editor/ui/view/WaveDisplay.h"
#include "tests/editor/ui/SignalDocument.h"

namespace quen::ui::view {
namespace {

using namespace winsys;

// The picture's row (0 = bottom) with the highest index in a column.
int brightestRow(const Bitmap& picture, int column)
{
    int best = 0;
    for (int r = 1; r < picture.height(); ++r)
        if (picture.row(picture.height() - 1 - r)[column] > picture.row(picture.height() - 1 - best)[column])
            best = r;
    return best;
}

TEST(TimeFreqRenderer, WaveletRangeFollowsTheRate)
{
    struct Case {
        int rate, top, kernel;
    } cases[] = {
        {44'100, 14'080, 1804}, // 220 Hz doubled six times
        {8'000, 3'520, 327},    // a quarter of the rate is 2000 Hz
        {800, 220, 32},         // a quarter of the rate lies below 220 Hz
        {48'000, 14'080, 1963},
        {250'000, 112'640, 10'000}, // a kernel of more than 9999 samples is cut to 10000
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CTimeFreqRenderer::WaveletTopFrequency(c.rate), c.top) << c.rate;
        EXPECT_EQ(CTimeFreqRenderer::WaveletKernelLength(c.rate), c.kernel) << c.rate;
    }
}

TEST(TimeFreqRenderer, SpectrogramPutsAToneInItsBinsRow)
{
    for (const std::uint32_t rate : {44'100u, 8'000u}) {
        // Quiet enough that no bin reaches the top of the palette.
        test::SignalDocument document(rate * 2, 1, test::Sine(1000.0, 0.05, rate), rate);
        CTimeFreqRenderer spectrogram(DisplayType::Spectrogram);
        ASSERT_TRUE(spectrogram.Compute(document, {0, document.Length()}));
        const Bitmap* picture = spectrogram.Picture(0);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->width(), 320);
        ASSERT_EQ(picture->height(), 129);
        EXPECT_EQ(spectrogram.Picture(1), nullptr);
        const int row = static_cast<int>(std::lround(1000.0 * 256 / rate));
        for (const int column : {0, 100, 300})
            EXPECT_EQ(brightestRow(*picture, column), row) << rate << " column " << column;
        // One column per 1/320 of the range, read from its start.
        EXPECT_EQ(document.reads.size(), 320u);
        EXPECT_EQ(document.reads[1], (audio::FrameRange{static_cast<audio::FramePos>(rate * 2 / 320),
                                          static_cast<audio::FramePos>(rate * 2 / 320 + 256)}));
    }
}

TEST(TimeFreqRenderer, WaveletPutsAToneOnItsOctaveRow)
{
    // 880 Hz is two octaves above 220 Hz: row 60 × 2 / 6 = 20 of 60 at 44.1 kHz.
    test::SignalDocument document(44'100, 1, test::Sine(880.0));
    CTimeFreqRenderer wavelet(DisplayType::Wavelet);
    ASSERT_TRUE(wavelet.Compute(document, {0, document.Length()}));
    const Bitmap* picture = wavelet.Picture(0);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->width(), 250);
    ASSERT_EQ(picture->height(), 60);
    for (const int column : {10, 120})
        EXPECT_NEAR(brightestRow(*picture, column), 20, 1) << column;
}

TEST(TimeFreqRenderer, SilenceIsIndexZeroEverywhere)
{
    test::SignalDocument silence(20'000, 2, [](std::int64_t, int) { return 0.0f; });
    for (const DisplayType type : {DisplayType::Spectrogram, DisplayType::Wavelet}) {
        CTimeFreqRenderer renderer(type);
        ASSERT_TRUE(renderer.Compute(silence, {0, silence.Length()}));
        for (int c = 0; c < 2; ++c) {
            const Bitmap* picture = renderer.Picture(c);
            ASSERT_NE(picture, nullptr);
            for (int y = 0; y < picture->height(); ++y)
                for (int x = 0; x < picture->width(); ++x)
                    ASSERT_EQ(picture->row(y)[x], 0) << static_cast<int>(type) << " " << x << "," << y;
        }
    }
}

TEST(TimeFreqRenderer, DrawsTheSelectionLighterAndStereoWithSeparatingLines)
{
    const auto normal = CTimeFreqRenderer::MakePalette(false);
    const auto lighter = CTimeFreqRenderer::MakePalette(true);
    ASSERT_NE(normal[0], lighter[0]);
    const Rect data{40, 16, 440, 216}; // middle at 116
    for (const int channels : {1, 2}) {
        test::SignalDocument silence(40'000, channels, [](std::int64_t, int) { return 0.0f; });
        ViewGeometry geometry;
        geometry.SetDocumentLength(silence.Length());
        geometry.SetDataArea(data.left, data.right - 1);
        CTimeFreqRenderer spectrogram(DisplayType::Spectrogram);
        MemoryDC dc(480, 240);
        // The middle fifth selected: columns 200 … 280.
        spectrogram.Draw(dc, silence, geometry, data, {16'000, 24'000}, data.left, data.right);
        const Bitmap image = dc.snapshot();
        SCOPED_TRACE(channels);
        for (const int y : {20, 100, 130, 210}) {
            EXPECT_EQ(image.getPixel(100, y), normal[0]) << y;
            EXPECT_EQ(image.getPixel(240, y), lighter[0]) << y;
            EXPECT_EQ(image.getPixel(400, y), normal[0]) << y;
        }
        const ColorRef face = getSysColor(syscolor::BtnFace);
        const ColorRef lines[4] = {face, CTimeFreqRenderer::SeparatorLight, face, CTimeFreqRenderer::SeparatorDark};
        for (int i = 0; i < 4; ++i) {
            const ColorRef at = image.getPixel(100, 114 + i);
            if (channels == 2)
                EXPECT_EQ(at, lines[i]) << "line " << i;
            else
                EXPECT_EQ(at, normal[0]) << "a mono picture fills the whole height";
        }
        // Outside the data area nothing is touched.
        EXPECT_EQ(image.getPixel(20, 100), image.getPixel(460, 100));
    }
}

// Track dividers show over the spectrogram and the wavelet display as over the waveform.
TEST(TimeFreqRenderer, DividersShowOverEveryDisplay)
{
    const Rect data{40, 16, 440, 216};
    test::SignalDocument silence(40'000, 2, [](std::int64_t, int) { return 0.0f; });
    silence.dividers = {20'000};
    ViewGeometry geometry;
    geometry.SetDocumentLength(silence.Length());
    geometry.SetDataArea(data.left, data.right - 1);
    const int x = geometry.SampleToX(20'000);
    for (const DisplayType type : {DisplayType::Spectrogram, DisplayType::Wavelet}) {
        CTimeFreqRenderer display(type);
        MemoryDC dc(480, 240);
        display.Draw(dc, silence, geometry, data, {0, 0}, data.left, data.right);
        const Bitmap image = dc.snapshot();
        EXPECT_EQ(image.getPixel(x, 60), WavePalette{}.divider) << static_cast<int>(type);
        EXPECT_NE(image.getPixel(x - 20, 60), WavePalette{}.divider);
    }
}

// The frequency scale beside the pictures: round frequencies where the picture shows them,
// the wavelet's octaves, never crowded.
TEST(TimeFreqRenderer, TheAxisLabelsTheFrequenciesWhereThePictureShowsThem)
{
    CTimeFreqRenderer spectrogram(DisplayType::Spectrogram);
    const auto linear = spectrogram.AxisTicks(44'100, 200, 14);
    ASSERT_GE(linear.size(), 3u);
    EXPECT_EQ(linear[0].label, "0");
    EXPECT_DOUBLE_EQ(linear[0].height, 0.0);
    EXPECT_EQ(linear[1].label, "2k"); // 2 kHz of 22.05 kHz over 200 px: 18 px apart
    EXPECT_NEAR(linear[5].height, 10'000.0 / 22'050.0, 1e-9);
    for (std::size_t i = 1; i < linear.size(); ++i)
        EXPECT_GE((linear[i].height - linear[i - 1].height) * 200, 14.0);

    CTimeFreqRenderer::Resolution fine;
    fine.fine = true;
    fine.logScale = true;
    spectrogram.SetResolution(fine);
    const auto logarithmic = spectrogram.AxisTicks(44'100, 300, 14);
    ASSERT_FALSE(logarithmic.empty());
    for (const auto& tick : logarithmic) // where the status text says the same frequency
        EXPECT_NEAR(std::log10(spectrogram.FrequencyAt(tick.height, 44'100)), std::log10(std::stod(tick.label)
            * (tick.label.back() == 'k' ? 1000.0 : 1.0)), 1e-6) << tick.label;

    CTimeFreqRenderer wavelet(DisplayType::Wavelet);
    std::vector<std::string> octaves;
    for (const auto& tick : wavelet.AxisTicks(44'100, 300, 14))
        octaves.push_back(tick.label);
    EXPECT_EQ(octaves, (std::vector<std::string>{"220", "440", "880", "1.8k", "3.5k", "7.0k", "14.1k"}));
    EXPECT_LT(wavelet.AxisTicks(44'100, 40, 14).size(), 7u) << "crowded octaves are thinned";
}

TEST(TimeFreqRenderer, TooShortOrStaleRangesAndGain)
{
    test::SignalDocument document(40'000, 1, test::Sine(1000.0, 0.01));
    ViewGeometry geometry;
    geometry.SetDocumentLength(document.Length());
    geometry.SetDataArea(0, 319);
    const Rect data{0, 0, 320, 100};
    CTimeFreqRenderer spectrogram(DisplayType::Spectrogram);
    MemoryDC dc(320, 100);
    // Fewer than 2 × 256 frames in view: no picture is computed.
    geometry.SetView({1000, 1511});
    spectrogram.Draw(dc, document, geometry, data, {0, 0}, 0, 320);
    EXPECT_TRUE(document.reads.empty());
    EXPECT_EQ(spectrogram.Picture(0), nullptr);
    // The same range again draws from the kept picture; a new gain computes it again.
    geometry.SetView({1000, 1512});
    spectrogram.Draw(dc, document, geometry, data, {0, 0}, 0, 320);
    EXPECT_EQ(document.reads.size(), 320u);
    spectrogram.Draw(dc, document, geometry, data, {0, 0}, 0, 320);
    EXPECT_EQ(document.reads.size(), 320u);
    const int quiet = spectrogram.Picture(0)->row(128 - 6)[0];
    spectrogram.SetGain(8.0f);
    spectrogram.Draw(dc, document, geometry, data, {0, 0}, 0, 320);
    EXPECT_EQ(document.reads.size(), 640u);
    EXPECT_GT(spectrogram.Picture(0)->row(128 - 6)[0], quiet) << "18 dB louder";
    spectrogram.ContentChanged();
    spectrogram.Draw(dc, document, geometry, data, {0, 0}, 0, 320);
    EXPECT_EQ(document.reads.size(), 960u);
    // A finer resolution: more rows and columns.
    spectrogram.SetFFTSize(1000);
    spectrogram.SetColumns(400);
    EXPECT_EQ(spectrogram.FFTSize(), 1024);
    EXPECT_EQ(spectrogram.Rows(), 513);
    geometry.SetView({0, 40'000});
    spectrogram.Draw(dc, document, geometry, data, {0, 0}, 0, 320);
    ASSERT_NE(spectrogram.Picture(0), nullptr);
    EXPECT_EQ(spectrogram.Picture(0)->width(), 400);
    EXPECT_EQ(brightestRow(*spectrogram.Picture(0), 200), std::lround(1000.0 * 1024 / 44'100));
}

TEST(TimeFreqRenderer, StatusTextsNameTheFrequencyOrTheNote)
{
    test::SignalDocument document(44'100, 1, test::Sine(1000.0));
    ViewGeometry geometry;
    geometry.SetDocumentLength(document.Length());
    geometry.SetDataArea(0, 99);
    const Rect data{0, 0, 100, 101}; // heights 0 … 1 in steps of 1/101
    CTimeFreqRenderer spectrogram(DisplayType::Spectrogram);
    CTimeFreqRenderer wavelet(DisplayType::Wavelet);
    struct Case {
        CTimeFreqRenderer& renderer;
        int y;
        const char* ends;
    } cases[] = {
        {spectrogram, 0, ", 22050 Hz"},
        {spectrogram, 101, ", 0 Hz"},
        {wavelet, 101, ", A0"},   // 220 Hz
        {wavelet, 0, ", A6"},     // six octaves up: 14080 Hz
        {wavelet, 84, ", A1"},    // x = 6 × 17/101 = 1.0099: one octave up
        {wavelet, 79, ", C1"},    // x = 6 × 22/101 = 1.307: and three semitones
    };
    for (const Case& c : cases) {
        const std::string text = c.renderer.Describe(document, geometry, data, {50, c.y});
        const std::string ends = c.ends;
        ASSERT_GE(text.size(), ends.size());
        EXPECT_EQ(text.substr(text.size() - ends.size()), ends) << text;
        EXPECT_NE(text.find("00:00:00:"), std::string::npos) << text;
    }
}

TEST(TimeFreqRenderer, FineResolutionFollowsTheAreaAndTheScale)
{
    test::SignalDocument document(44'100, 1, test::Sine(1000.0, 0.05));
    ViewGeometry geometry;
    geometry.SetDocumentLength(document.Length());
    geometry.SetDataArea(0, 599);
    const Rect data{0, 0, 600, 300};
    MemoryDC dc(600, 300);
    struct Case {
        bool log;
        int fft;
        double row; // where 1 kHz lies, of rows 0 … 299
    } cases[] = {
        {false, 2048, 1000.0 / 22'050 * 299},
        {false, 8192, 1000.0 / 22'050 * 299},
        {true, 2048, std::log(1000.0 / 21.533) / std::log(22'050 / 21.533) * 299}, // lowest: one bin
        {true, 8192, std::log(1000.0 / 20.0) / std::log(22'050 / 20.0) * 299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fft + (c.log ? 1 : 0));
        CTimeFreqRenderer spectrogram(DisplayType::Spectrogram);
        CTimeFreqRenderer::Resolution fine;
        fine.fine = true;
        fine.fftSize = c.fft;
        fine.logScale = c.log;
        spectrogram.SetResolution(fine);
        EXPECT_EQ(spectrogram.FFTSize(), c.fft);
        spectrogram.Draw(dc, document, geometry, data, {0, 0}, 0, 600);
        const Bitmap* picture = spectrogram.Picture(0);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width(), 600);
        EXPECT_EQ(picture->height(), 300);
        EXPECT_NEAR(brightestRow(*picture, 300), c.row, c.log ? 3.0 : 1.5);
        // The status text follows the scale.
        const std::string top = spectrogram.Describe(document, geometry, data, {300, 0});
        EXPECT_NE(top.find(", 22050 Hz"), std::string::npos) << top;
        const std::string bottom = spectrogram.Describe(document, geometry, data, {300, 300});
        EXPECT_NE(bottom.find(c.log ? (c.fft == 8192 ? ", 20 Hz" : ", 21 Hz") : ", 0 Hz"), std::string::npos) << bottom;
    }
    // The dB range: a floor above the tone shows nothing; the fixed resolution comes back.
    CTimeFreqRenderer spectrogram(DisplayType::Spectrogram);
    CTimeFreqRenderer::Resolution fine;
    fine.fine = true;
    fine.floorDb = 20.0f;
    fine.ceilingDb = 30.0f;
    spectrogram.SetResolution(fine);
    ASSERT_TRUE(spectrogram.Compute(document, {0, document.Length()}));
    for (int y = 0; y < spectrogram.Picture(0)->height(); ++y)
        ASSERT_EQ(spectrogram.Picture(0)->row(y)[0], 0) << y;
    spectrogram.SetResolution({});
    EXPECT_EQ(spectrogram.Columns(), 320);
    EXPECT_EQ(spectrogram.Rows(), 129);
    EXPECT_EQ(spectrogram.FFTSize(), 256);
}

} // namespace
} // namespace quen::ui::view
