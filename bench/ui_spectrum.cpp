// The spectrum displays' costs: the analyser's Analyze of one 256-frame stereo block (beside
// a bare 256-point transform of each channel), and one screen of the spectrogram (320
// columns) and of the wavelet display (250 columns × 60 rows, kernel 1804 at 44.1 kHz) over
// a one-minute stereo document held in memory, each beside the reading it does alone; and
// the time to the first complete fine spectrogram (1600 columns, 2048-point transforms,
// computed on the worker) of a 10-hour and of a 1-minute stereo document at "show all".

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <numbers>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "editor/ui/spectrum/SpectrumBar.h"
#include "editor/audio/EditState.h"
#include "editor/audio/MediaStream.h"
#include "editor/ui/view/EditStateDocument.h"
#include "editor/ui/view/TimeFreqRenderer.h"
#include "platform/winsys/gdi/DeviceContext.h"
#include "platform/dsp/RealFft.h"

namespace {

using namespace quen;
using audio::FramePos;
using audio::FrameRange;
using bench::Clock;
using bench::secondsSince;

// A stereo document in memory: a rising sweep on the left, a chord on the right.
class MemoryDocument final : public ui::view::ViewDocument {
public:
    explicit MemoryDocument(FramePos length) : m_length(length), m_samples(static_cast<std::size_t>(length) * 2)
    {
        double phase = 0.0;
        for (FramePos f = 0; f < length; ++f) {
            const double t = static_cast<double>(f) / 44'100.0;
            phase += 2.0 * std::numbers::pi * (200.0 + 8000.0 * f / length) / 44'100.0;
            m_samples[static_cast<std::size_t>(f) * 2] = static_cast<float>(0.4 * std::sin(phase));
            m_samples[static_cast<std::size_t>(f) * 2 + 1] = static_cast<float>(
                0.2 * (std::sin(2 * std::numbers::pi * 440 * t) + std::sin(2 * std::numbers::pi * 660 * t)));
        }
    }
    FramePos Length() const override { return m_length; }
    audio::WaveFormat Format() const override { return audio::WaveFormat::Pcm(44'100, 16, 2).FloatView(); }
    void ColumnExtremes(const std::vector<FramePos>& bounds, std::vector<float>& out) override
    {
        out.assign((bounds.size() - 1) * 4, 0.0f);
    }
    bool ReadSamples(FrameRange range, std::vector<float>& out) override
    {
        out.assign(static_cast<std::size_t>(range.Length()) * 2, 0.0f);
        const FramePos first = std::clamp(range.start, FramePos{0}, m_length);
        const FramePos last = std::clamp(range.end, FramePos{0}, m_length);
        if (last > first)
            std::copy_n(m_samples.begin() + first * 2, (last - first) * 2, out.begin() + (first - range.start) * 2);
        return true;
    }

private:
    FramePos m_length;
    std::vector<float> m_samples;
};

// A stereo source of any length over one second of samples (a sweep and a tone) repeated,
// so that a 10-hour document costs what its reads cost and no memory.
class SweepStream final : public audio::CMediaStream {
public:
    explicit SweepStream(FramePos length) : m_length(length), m_second(44'100 * 2)
    {
        m_format = audio::WaveFormat::Pcm(44'100, 16, 2).FloatView();
        double phase = 0.0;
        for (std::size_t f = 0; f < 44'100; ++f) {
            phase += 2 * std::numbers::pi * (200.0 + 8000.0 * f / 44'100.0) / 44'100.0;
            m_second[f * 2] = static_cast<float>(0.4 * std::sin(phase));
            m_second[f * 2 + 1] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * f / 44'100.0));
        }
    }
    std::int32_t GetFrameBytes() const override { return m_format.blockAlign; }
    std::int64_t GetFloatSize() const override { return std::int64_t{m_length} * m_format.blockAlign; }
    FramePos GetLength() const override { return m_length; }
    audio::SampleBlock GetSamples(FrameRange range) override
    {
        audio::SampleBlock block;
        block.frames = range.Length();
        block.channels = 2;
        block.samples.resize(static_cast<std::size_t>(range.Length()) * 2);
        ReadSamples(range, block.samples.data());
        return block;
    }
    bool ReadSamples(FrameRange range, float* out) override
    {
        for (FramePos f = range.start; f < range.end; ++f) {
            const std::size_t at = static_cast<std::size_t>(f % 44'100) * 2;
            *out++ = m_second[at];
            *out++ = m_second[at + 1];
        }
        return true;
    }
    audio::PeakBlock GetPeaks(FrameRange range, bool) override
    {
        audio::PeakBlock block;
        block.channels = 2;
        block.framesPerEntry = 256;
        block.count = static_cast<std::int32_t>(std::max<std::int64_t>(1, range.Length() / 256));
        block.values.assign(static_cast<std::size_t>(block.count) * 4, 0.4f);
        return block;
    }
    audio::WaveFormat GetFormat() const override { return m_format; }
    audio::WaveFormat GetSourceFormat() const override { return m_format; }

private:
    FramePos m_length;
    std::vector<float> m_second;
    audio::WaveFormat m_format;
};

// Seconds from the first draw of a fine spectrogram to its complete picture.
double finePicture(FramePos length, double* reading = nullptr)
{
    auto stream = std::make_shared<SweepStream>(length);
    audio::CEditState state;
    state.format = stream->GetSourceFormat();
    state.pieces.emplace_back(stream.get(), FrameRange{0, length});
    state.AddSource(stream);
    ui::view::EditStateDocument document(std::move(state));
    ui::view::ViewGeometry geometry;
    geometry.SetDocumentLength(length);
    geometry.SetDataArea(0, 1599);
    const winsys::Rect data{0, 0, 1600, 604};
    winsys::MemoryDC dc(1600, 604);
    ui::view::CTimeFreqRenderer spectrogram(ui::view::DisplayType::Spectrogram);
    ui::view::CTimeFreqRenderer::Resolution fine;
    fine.fine = true;
    fine.fftSize = 2048;
    spectrogram.SetResolution(fine);
    const auto start = Clock::now();
    spectrogram.Draw(dc, document, geometry, data, {0, 0}, 0, 1600);
    while (!spectrogram.PictureComplete()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        spectrogram.Draw(dc, document, geometry, data, {0, 0}, 0, 1600);
    }
    const double picture = secondsSince(start);
    if (reading) {
        // The same 1600 reads of 2048 frames through a copy of the document, nothing computed.
        audio::CEditState copy;
        document.CopyForPlayback(copy);
        ui::view::EditStateDocument reader(std::move(copy));
        std::vector<float> samples;
        const auto readStart = Clock::now();
        for (int c = 0; c < 1600; ++c) {
            const FramePos at = static_cast<FramePos>(c * (static_cast<double>(length) / 1600));
            reader.ReadSamples({at, at + 2048}, samples);
        }
        *reading = secondsSince(readStart);
    }
    return picture;
}

class NoCurves final : public ui::spectrum::CSpectrumBar::CurveTarget {
public:
    void ClearCurves() override {}
    void AddPoint(int, float x, float y) override { sink += x + y; }
    float sink = 0.0f;
};

// Seconds per call of f, over enough calls to last about a quarter of a second.
template <class F>
double perCall(F f)
{
    f();
    int calls = 1;
    for (;;) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            f();
        const double seconds = secondsSince(start);
        if (seconds > 0.25)
            return seconds / calls;
        calls *= 2;
    }
}

} // namespace

int main()
{
    // Analyze: one 256-frame stereo block, windowed, transformed and turned into curves.
    MemoryDocument document(60 * 44'100);
    std::vector<float> block;
    document.ReadSamples({44'100, 44'100 + 256}, block);
    ui::spectrum::CSpectrumBar bar;
    NoCurves curves;
    bar.SetCurveTarget(&curves);
    const audio::WaveFormat format = document.Format();
    const double analyze = perCall([&] { bar.Analyze(block.data(), 256, format); });
    dsp::RealFft fft(256);
    std::vector<float> ccs(258);
    const double transforms = perCall([&] {
        fft.forward(block.data(), ccs.data());
        fft.forward(block.data() + 128, ccs.data());
    });
    std::printf("Analyze, 256 stereo frames:  %8.2f us   (two bare 256-point transforms %.2f us, ratio %.1f)\n",
        analyze * 1e6, transforms * 1e6, analyze / transforms);

    // Reading alone: what each screen reads, with nothing computed.
    const FrameRange all{0, document.Length()};
    std::vector<float> scratch;
    const double spectrogramReads = perCall([&] {
        for (int c = 0; c < 320; ++c) {
            const FramePos at = all.start + static_cast<FramePos>(c * (static_cast<double>(all.Length()) / 320));
            document.ReadSamples({at, at + 256}, scratch);
        }
    });
    const double waveletReads = perCall([&] {
        for (int c = 0; c < 250; ++c) {
            const FramePos at = all.start + static_cast<FramePos>(std::int64_t{all.Length()} * c / 250);
            document.ReadSamples({at, at + 1804}, scratch);
        }
    });

    ui::view::CTimeFreqRenderer spectrogram(ui::view::DisplayType::Spectrogram);
    const double spectrogramScreen = perCall([&] { spectrogram.Compute(document, all); });
    std::printf("Spectrogram screen, 320 x 129 stereo:  %8.3f ms   (its reading alone %.3f ms; compute %.3f ms)\n",
        spectrogramScreen * 1e3, spectrogramReads * 1e3, (spectrogramScreen - spectrogramReads) * 1e3);

    ui::view::CTimeFreqRenderer wavelet(ui::view::DisplayType::Wavelet);
    const double waveletScreen = perCall([&] { wavelet.Compute(document, all); });
    std::printf("Wavelet screen, 250 x 60 stereo, kernel 1804:  %8.3f ms   (its reading alone %.3f ms)\n",
        waveletScreen * 1e3, waveletReads * 1e3);

    // The fine spectrogram, through the worker, at "show all" (best of three runs each).
    double tenHours = 1e9;
    double oneMinute = 1e9;
    double tenHoursReading = 1e9;
    double oneMinuteReading = 1e9;
    for (int run = 0; run < 3; ++run) {
        double reading = 0.0;
        tenHours = std::min(tenHours, finePicture(FramePos{10} * 3600 * 44'100, &reading));
        tenHoursReading = std::min(tenHoursReading, reading);
        oneMinute = std::min(oneMinute, finePicture(FramePos{60} * 44'100, &reading));
        oneMinuteReading = std::min(oneMinuteReading, reading);
    }
    std::printf("Fine spectrogram 1600 x 300 stereo, 2048 points, show all, to the complete picture:\n"
                "  10 hours %.1f ms (its reading alone %.1f ms), 1 minute %.1f ms (its reading alone %.1f ms); "
                "10 hours / 1 minute %.2f\n",
        tenHours * 1e3, tenHoursReading * 1e3, oneMinute * 1e3, oneMinuteReading * 1e3, tenHours / oneMinute);
    return 0;
}
