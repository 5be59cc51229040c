#pragma once
// CSpectrumBar: the real-time spectrum analyser on the frame's dialog bar 154. It shows the
// magnitude spectrum of the left and right channel side by side as two curves (values
// (dB + 96) / 96, so 0 dB is the top and −96 dB the bottom), over frequency axes of
// 0 … rate / 2. While the document plays the view hands it the block the player sounds
// now; otherwise the view can have it analyse the document at a position.
//
// The curves go to a CurveTarget: the bar's own curve displays once Bind has found them, or
// another target (tests, benchmarks).

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/audio/WaveFormat.h"
#include "editor/ui/spectrum/FFTEngine.h"
#include "platform/winsys/core/Types.h"

namespace quen::ui::view {
class ViewDocument;
}

namespace quen::ui::spectrum {

class CSpectrumBar {
public:
    // Where the two curves are drawn: curve 0 left, 1 right.
    class CurveTarget {
    public:
        virtual ~CurveTarget() = default;
        virtual void ClearCurves() = 0;
        virtual void AddPoint(int curve, float x, float y) = 0;
    };

    // The places of the bar's controls for a bar of w × h (each at least its minimum).
    struct Layout {
        winsys::Rect curveLeft, curveRight, axisLeft, axisRight, labelLeft, labelRight, axisLevel;
    };
    static Layout ComputeLayout(int w, int h);

    CSpectrumBar();
    ~CSpectrumBar();
    CSpectrumBar(const CSpectrumBar&) = delete;
    CSpectrumBar& operator=(const CSpectrumBar&) = delete;

    // Start-up on the bar's dialog: binds the curve displays and axes, fills the curves,
    // and lays the controls out for the dialog's size (remembered as the minimum). False
    // when the controls are not there (the bar then shows nothing).
    bool Bind(winsys::WindowHandle dialog);
    // Places the controls for a bar of w × h (never below the minimum size).
    void ApplyLayout(int w, int h);

    // samples: frames × channels interleaved floats. The first N frames are analysed and
    // drawn; a block shorter than N frames, or of other than 1 or 2 channels, is ignored.
    void Analyze(const float* samples, int frames, const audio::WaveFormat& format);
    // The N frames at position (clamped to the document's end) of the document; nothing when
    // the document is shorter than N frames.
    void AnalyzeAt(audio::FramePos position, view::ViewDocument& document);
    // Both frequency axes show 0 … rate / 2.
    void SetSampleRate(int rate);
    // N becomes the smallest power of two ≥ n; nothing without an FFT engine.
    void SetFFTSize(int n);

    int FFTSize() const { return m_size; }
    int FFTOrder() const { return m_order; }
    bool HasEngine() const { return m_engine != nullptr; }
    int SampleRate() const { return m_rate; }
    // The displayed values of the last analysis of channel 0 or 1 (N/2 + 1 each; channel 1
    // is channel 0's copy for mono).
    const std::vector<float>& Values(int channel) const { return m_values[channel & 1]; }
    // Where the curves go; null: the bar's own displays.
    void SetCurveTarget(CurveTarget* target) { m_target = target; }

private:
    struct Controls;
    void Plot(int channels);
    CurveTarget* Target();

    int m_size = 256;
    int m_order = 8;
    int m_rate = 0;
    std::vector<float> m_window;
    std::unique_ptr<CFFTEngine> m_engine;
    std::vector<float> m_channel; // one channel's N samples
    std::vector<float> m_work;    // N + 2
    std::vector<float> m_magnitudes;
    std::vector<float> m_values[2];
    std::unique_ptr<Controls> m_controls;
    CurveTarget* m_target = nullptr;
    int m_minWidth = 0;
    int m_minHeight = 0;
};

} // namespace quen::ui::spectrum
