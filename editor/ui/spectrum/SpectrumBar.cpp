#include "editor/ui/spectrum/SpectrumBar.h"

#include <algorithm>

#include "editor/devices/GaugeWrappers.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/view/ViewDocument.h"
#include "platform/winsys/core/Window.h"

namespace quen::ui::spectrum {

using winsys::Rect;
namespace res = resources;

namespace {

// dB onto the curves' 0 … 1: 0 dB at the top, −96 dB at the bottom (silence lies below).
float displayValue(float magnitude)
{
    return (CFFTEngine::ToDb(magnitude) + 96.0f) / 96.0f;
}

Rect sized(int x, int y, int w, int h)
{
    return {x, y, x + w, y + h};
}

} // namespace

// The bar's own curve displays and axes.
struct CSpectrumBar::Controls final : CurveTarget {
    winsys::WindowHandle dialog;
    devices::CCurveEdit left;
    devices::CCurveEdit right;
    devices::CAxisCtrl axisLeft;
    devices::CAxisCtrl axisRight;
    devices::CAxisCtrl axisLevel;

    void ClearCurves() override
    {
        left.Clear(0);
        right.Clear(0);
    }
    void AddPoint(int curve, float x, float y) override { (curve == 0 ? left : right).AddPoint(x, y, 0); }
};

CSpectrumBar::Layout CSpectrumBar::ComputeLayout(int w, int h)
{
    const int half = w / 2;
    Layout layout;
    layout.curveLeft = sized(45, 10, half - 40, h - 50);
    layout.curveRight = sized(half + 20, 10, half - 40, h - 50);
    layout.axisLeft = sized(40, h - 42, half - 25, 33);
    layout.axisRight = sized(half + 15, h - 42, half - 25, 33);
    layout.labelLeft = sized(40, h - 23, half - 25, 23);
    layout.labelRight = sized(half + 15, h - 23, half - 25, 23);
    layout.axisLevel = sized(10, 10, 35, h - 50);
    return layout;
}

CSpectrumBar::CSpectrumBar()
{
    m_window.resize(static_cast<std::size_t>(m_size));
    CFFTEngine::MakeWindow(m_window.data(), CFFTEngine::WindowAlpha, m_size);
    auto engine = std::make_unique<CFFTEngine>();
    // Without a transform the bar shows but never draws a spectrum.
    if (engine->Init(m_size))
        m_engine = std::move(engine);
}

CSpectrumBar::~CSpectrumBar() = default;

bool CSpectrumBar::Bind(winsys::WindowHandle dialog)
{
    auto controls = std::make_unique<Controls>();
    controls->dialog = dialog;
    if (!dialog || !controls->left.BindDlgItem(dialog, res::IDC_SPECTRUM_CURVE_LEFT)
        || !controls->right.BindDlgItem(dialog, res::IDC_SPECTRUM_CURVE_RIGHT)
        || !controls->axisLeft.BindDlgItem(dialog, res::IDC_SPECTRUM_AXIS_LEFT)
        || !controls->axisRight.BindDlgItem(dialog, res::IDC_SPECTRUM_AXIS_RIGHT)
        || !controls->axisLevel.BindDlgItem(dialog, res::IDC_SPECTRUM_AXIS_LEVEL))
        return false;
    for (devices::CCurveEdit* curve : {&controls->left, &controls->right}) {
        curve->Clear(0);
        curve->SetFill(1);
    }
    m_controls = std::move(controls);
    const Rect client = winsys::getClientRect(dialog);
    m_minWidth = client.width();
    m_minHeight = client.height();
    ApplyLayout(client.width(), client.height());
    if (m_rate > 0)
        SetSampleRate(m_rate);
    return true;
}

void CSpectrumBar::ApplyLayout(int w, int h)
{
    if (!m_controls)
        return;
    const Layout layout = ComputeLayout(std::max(w, m_minWidth), std::max(h, m_minHeight));
    const auto place = [](winsys::WindowHandle window, const Rect& r) {
        if (window)
            winsys::moveWindow(window, r.left, r.top, r.width(), r.height());
    };
    const winsys::WindowHandle dialog = m_controls->dialog;
    place(m_controls->left.m_hWnd, layout.curveLeft);
    place(m_controls->right.m_hWnd, layout.curveRight);
    place(m_controls->axisLeft.m_hWnd, layout.axisLeft);
    place(m_controls->axisRight.m_hWnd, layout.axisRight);
    place(m_controls->axisLevel.m_hWnd, layout.axisLevel);
    place(winsys::getDlgItem(dialog, res::IDC_SPECTRUM_LABEL_LEFT), layout.labelLeft);
    place(winsys::getDlgItem(dialog, res::IDC_SPECTRUM_LABEL_RIGHT), layout.labelRight);
}

void CSpectrumBar::SetSampleRate(int rate)
{
    m_rate = rate;
    if (!m_controls)
        return;
    for (devices::CAxisCtrl* axis : {&m_controls->axisLeft, &m_controls->axisRight}) {
        axis->SetRange(0, rate / 2);
        axis->Invalidate();
    }
}

void CSpectrumBar::SetFFTSize(int n)
{
    if (!m_engine)
        return;
    int order = 0;
    const int size = CFFTEngine::RoundUpToPowerOfTwo(std::max(n, 1), &order);
    auto engine = std::make_unique<CFFTEngine>();
    if (!engine->Init(size))
        return; // the size in force stays
    m_engine = std::move(engine);
    m_size = size;
    m_order = order;
    m_window.assign(static_cast<std::size_t>(size), 0.0f);
    CFFTEngine::MakeWindow(m_window.data(), CFFTEngine::WindowAlpha, size);
}

CSpectrumBar::CurveTarget* CSpectrumBar::Target()
{
    return m_target ? m_target : m_controls.get();
}

void CSpectrumBar::Analyze(const float* samples, int frames, const audio::WaveFormat& format)
{
    const int channels = format.channels;
    if (!m_engine || !samples || frames < m_size || (channels != 1 && channels != 2))
        return;
    if (static_cast<int>(format.samplesPerSec) != m_rate)
        SetSampleRate(static_cast<int>(format.samplesPerSec));
    const std::size_t n = static_cast<std::size_t>(m_size);
    const std::size_t bins = n / 2 + 1;
    m_channel.resize(n);
    m_work.resize(n + 2);
    m_magnitudes.resize(bins);
    for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < n; ++i)
            m_channel[i] = samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        m_engine->Spectrum(m_channel.data(), m_window.data(), m_work.data(), m_magnitudes.data());
        std::vector<float>& values = m_values[c];
        values.resize(bins);
        for (std::size_t k = 0; k < bins; ++k)
            values[k] = displayValue(m_magnitudes[k]);
    }
    if (channels == 1)
        m_values[1] = m_values[0];
    Plot(channels);
}

void CSpectrumBar::Plot(int channels)
{
    CurveTarget* target = Target();
    if (!target)
        return;
    const std::size_t count = m_values[0].size();
    const float step = 1.0f / static_cast<float>(count);
    target->ClearCurves();
    for (std::size_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i) * step;
        target->AddPoint(0, x, m_values[0][i]);
        if (channels == 1)
            target->AddPoint(1, x, m_values[0][i]);
    }
    // Closing the curve on the bottom at the right edge.
    target->AddPoint(0, static_cast<float>(count) * step, 0.0f);
    if (channels == 2) {
        for (std::size_t i = 0; i < count; ++i)
            target->AddPoint(1, static_cast<float>(i) * step, m_values[1][i]);
        target->AddPoint(1, static_cast<float>(count) * step, 0.0f);
    }
}

void CSpectrumBar::AnalyzeAt(audio::FramePos position, view::ViewDocument& document)
{
    const audio::FramePos length = document.Length();
    if (!m_engine || length < m_size)
        return;
    position = std::clamp<audio::FramePos>(position, 0, length - m_size);
    std::vector<float> block;
    if (!document.ReadSamples({position, position + m_size}, block))
        return;
    const audio::WaveFormat format = document.Format();
    if (block.size() < static_cast<std::size_t>(m_size) * format.channels)
        return;
    Analyze(block.data(), m_size, format);
}

} // namespace quen::ui::spectrum
