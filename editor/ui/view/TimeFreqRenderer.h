#pragma once
// CTimeFreqRenderer: the spectrogram and the wavelet display. Each computes a picture of a
// fixed number of columns and rows over the visible range, keeps it as one 8-bit indexed
// bitmap per channel (row 0, the lowest frequency, at the bottom) and stretches it into the
// data area, the selection with a lighter palette. The picture is computed again only when
// the visible range, the gain or the resolution changes.
//
// Spectrogram: per column the N frames at its start, Kaiser-windowed, through a real FFT;
// bin k is row k (N/2 + 1 rows, 0 Hz at the bottom), −60 dB → index 0, +10 dB → 255.
// Wavelet: rows spaced evenly in octaves from 220 Hz up to the top frequency F (220 Hz
// doubled until it reaches a quarter of the rate); a row's power is that of a Gabor kernel
// (nine periods of 220 Hz, compressed for the row) at the column's start.
//
// The fine resolution instead gives the picture a column per pixel of the data area; the
// spectrogram then also gets a row per pixel, on a linear or a logarithmic frequency scale
// (20 Hz or the lowest bin up to half the rate), from transforms of 256 to 8192 points, and
// shows a chosen dB range (floor → index 0, ceiling → 255). A fine picture of a document
// that can be copied for another thread is computed there in strips of columns, which the
// draw shows as they arrive (the repaint request is called after each strip, on the worker's
// thread); the last few complete pictures are kept per visible range.

#include <array>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/ui/spectrum/FFTEngine.h"
#include "editor/ui/view/DisplayRenderer.h"
#include "platform/winsys/gdi/Bitmap.h"
#include "platform/winsys/gdi/Color.h"

namespace quen::ui::view {

class CTimeFreqRenderer final : public DisplayRenderer {
public:
    static constexpr int SpectrogramColumns = 320;
    static constexpr int WaveletColumns = 250;
    static constexpr int WaveletRows = 60;
    static constexpr int DefaultFFTSize = 256;
    // The frequency of the wavelet display's bottom row; its rows go up by octaves from it.
    static constexpr double WaveletBottomHz = 220.0;
    // The colour of the data area where there is no picture.
    static constexpr winsys::ColorRef Background = 0;
    // The lines between the channels of a stereo picture (with the button face colour).
    static constexpr winsys::ColorRef SeparatorLight = 0xE6E6E6;
    static constexpr winsys::ColorRef SeparatorDark = 0x808080;

    struct Resolution {
        bool fine = false;
        int fftSize = 2048;      // 256 … 8192, a power of two (rounded up)
        bool logScale = false;   // the spectrogram's frequency scale
        float floorDb = -60.0f;  // shown as index 0
        float ceilingDb = 10.0f; // shown as index 255
        bool operator==(const Resolution&) const = default;
    };
    static constexpr int FineMinFFTSize = 256;
    static constexpr int FineMaxFFTSize = 8192;
    static constexpr double LogLowestHz = 20.0;

    // Columns a worker computes between two looks of the draw.
    static constexpr int StripColumns = 64;
    // Complete fine pictures kept for ranges shown before.
    static constexpr std::size_t CachedPictures = 4;

    explicit CTimeFreqRenderer(DisplayType type);
    ~CTimeFreqRenderer() override;

    void Draw(winsys::DeviceContext& dc, ViewDocument& document, const ViewGeometry& geometry,
        const winsys::Rect& data, FrameRange selection, int x0, int x1) override;
    DisplayType Type() const override { return m_wavelet ? DisplayType::Wavelet : DisplayType::Spectrogram; }
    std::string Describe(ViewDocument& document, const ViewGeometry& geometry, const winsys::Rect& data,
        winsys::Point point) override;
    int ColumnsPerScreen(int screenWidth) const override { return screenWidth / m_columns + 1; }
    void SetGain(float gain) override;
    // Stops a worker and forgets every kept picture.
    void ContentChanged() override;
    // Called on a worker's thread after each strip (the view posts itself a repaint).
    void SetRepaintRequest(std::function<void()> request) { m_repaint = std::move(request); }
    // Whether the picture of the range last drawn is complete (no worker still at it).
    bool PictureComplete() const { return m_computed.has_value() && !m_job; }

    // The resolution: the FFT size rounds up to a power of two (2 … 2^24) and gives the
    // spectrogram N/2 + 1 rows; the column count is at least 1. Both mark the picture stale.
    void SetFFTSize(int n);
    void SetColumns(int columns);
    int FFTSize() const { return m_size; }
    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    // The fine or the fixed resolution (the fixed one: 320 × 129 or 250 × 60, 256 points).
    void SetResolution(Resolution resolution);
    const Resolution& GetResolution() const { return m_resolution; }
    // The frequency a height of the spectrogram's picture (0 bottom … 1 top) shows.
    double FrequencyAt(double height, int rate) const;
    // The frequency scale (TimeFreqAxis.cpp): round frequencies of the spectrogram, the
    // octaves of the wavelet display, per channel picture.
    void DrawAxis(winsys::DeviceContext& dc, const winsys::Rect& band, const winsys::Rect& data,
        ViewDocument& document) override;
    struct AxisTick {
        double height; // 0 bottom … 1 top of the channel's picture
        std::string label;
    };
    // The ticks of a picture pixels high at a sample rate (at least minSpacing apart).
    std::vector<AxisTick> AxisTicks(int rate, int pixels, int minSpacing) const;

    // Computes the picture of range (the draw does this when needed); false when the
    // document could not be read or the transform is missing.
    bool Compute(ViewDocument& document, FrameRange range);
    // Channel 0 or 1's picture (columns × rows, indexed), null before the first computation.
    const winsys::Bitmap* Picture(int channel) const;

    // The palettes: 256 colours from violet-blue over green to red, and the same 50 lighter
    // in each component for the selection.
    static std::array<winsys::ColorRef, 256> MakePalette(bool highlighted);
    // The wavelet's top frequency and kernel length at a sample rate.
    static int WaveletTopFrequency(int rate);
    static int WaveletKernelLength(int rate);

private:
    struct Job;
    struct CachedPicture {
        FrameRange range;
        int columns = 0;
        int rows = 0;
        int channels = 0;
        winsys::Bitmap pictures[2];
    };
    // Columns [first, last) of the picture of range into the bitmaps.
    bool ComputeColumns(ViewDocument& document, FrameRange range, int first, int last);
    bool ComputeSpectrogram(ViewDocument& document, FrameRange range, int channels, int first, int last);
    bool ComputeWavelet(ViewDocument& document, FrameRange range, int channels, int first, int last);
    // The fine picture from the cache, a worker's strips or a new worker; false when the
    // document cannot be copied for a worker (the picture is then computed here).
    bool UpdateFine(ViewDocument& document, FrameRange range);
    void CollectStrips();
    void PictureChanged();
    void MakeBitmaps(int channels);
    // Fine: a column per pixel, and for the spectrogram a row per pixel of a channel's part.
    void FitToArea(const winsys::Rect& data, int channels);
    std::uint8_t PixelOf(double db) const;
    void DrawChannel(winsys::DeviceContext& dc, int channel, const winsys::Rect& target, int selLeft, int selRight);

    bool m_wavelet;
    spectrum::CFFTEngine m_engine;
    int m_size = DefaultFFTSize;
    int m_rows;
    int m_columns;
    float m_gain = 1.0f;
    std::vector<float> m_window;
    std::array<winsys::ColorRef, 256> m_palette;
    std::array<winsys::ColorRef, 256> m_highlight;
    winsys::Bitmap m_normal[2];
    winsys::Bitmap m_selected[2];
    int m_channels = 0;
    std::optional<FrameRange> m_computed;
    bool m_dirty = true;
    Resolution m_resolution;
    std::function<void()> m_repaint;
    std::unique_ptr<Job> m_job;
    int m_collected = 0; // columns taken from the worker
    std::list<CachedPicture> m_cache;
    std::optional<std::array<std::string, 13>> m_texts; // position, then the twelve note names
};

} // namespace quen::ui::view
