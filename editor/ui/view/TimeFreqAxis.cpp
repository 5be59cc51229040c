// The frequency scale beside the spectrogram and the wavelet display: ticks at round
// frequencies (linear or logarithmic, as the picture is drawn) or at the wavelet's octaves,
// for each channel's picture.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/ui/view/TimeFreqRenderer.h"
#include "platform/winsys/gdi/Color.h"

namespace quen::ui::view {

using namespace winsys;

namespace {

// "500", "5k", "12.5k".
std::string frequencyLabel(double hz)
{
    char text[16];
    if (hz < 1000.0)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(hz)));
    else if (std::fmod(hz, 1000.0) == 0.0)
        std::snprintf(text, sizeof text, "%dk", static_cast<int>(hz / 1000.0));
    else
        std::snprintf(text, sizeof text, "%.1fk", hz / 1000.0);
    return text;
}

} // namespace

std::vector<CTimeFreqRenderer::AxisTick> CTimeFreqRenderer::AxisTicks(int rate, int pixels, int minSpacing) const
{
    std::vector<AxisTick> ticks;
    if (rate <= 0 || pixels <= 0)
        return ticks;
    if (m_wavelet) {
        // One tick per octave, every other one when they crowd.
        const double top = WaveletTopFrequency(rate);
        const double octaves = std::log2(top / WaveletBottomHz);
        if (octaves <= 0.0)
            return ticks;
        int every = 1;
        while (every < 8 && pixels * every / octaves < minSpacing)
            every *= 2;
        for (int k = 0; k <= static_cast<int>(std::lround(octaves)); k += every)
            ticks.push_back({k / octaves, frequencyLabel(WaveletBottomHz * std::pow(2.0, k))});
        return ticks;
    }
    const double nyquist = rate / 2.0;
    if (m_resolution.fine && m_resolution.logScale) {
        const double lowest = std::max(LogLowestHz, static_cast<double>(rate) / m_size);
        const double span = std::log(nyquist / lowest);
        double last = -1.0;
        for (const double hz : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0}) {
            if (hz < lowest || hz > nyquist)
                continue;
            const double height = std::log(hz / lowest) / span;
            if (last >= 0.0 && (height - last) * pixels < minSpacing)
                continue;
            ticks.push_back({height, frequencyLabel(hz)});
            last = height;
        }
        return ticks;
    }
    // Linear: the smallest round step that keeps the labels apart.
    double step = 0.0;
    for (const double candidate : {100.0, 200.0, 500.0, 1000.0, 2000.0, 2500.0, 5000.0, 10000.0, 20000.0, 50000.0}) {
        if (candidate / nyquist * pixels >= minSpacing) {
            step = candidate;
            break;
        }
    }
    if (step == 0.0)
        return ticks;
    for (double hz = 0.0; hz <= nyquist; hz += step)
        ticks.push_back({hz / nyquist, frequencyLabel(hz)});
    return ticks;
}

void CTimeFreqRenderer::DrawAxis(DeviceContext& dc, const Rect& band, const Rect& data, ViewDocument& document)
{
    const int saved = dc.saveDC();
    dc.fillSolidRect(band, getSysColor(syscolor::BtnFace));
    dc.selectPen(Pen::solid(getSysColor(syscolor::BtnShadow)));
    dc.moveTo(band.right - 1, band.top);
    dc.lineTo(band.right - 1, band.bottom);
    dc.setBkMode(BkMode::Transparent);
    dc.setTextColor(getSysColor(syscolor::BtnText));
    dc.selectFont(Font::points("Arial", 7));
    dc.setTextAlign(textalign::Right | textalign::Top);
    dc.selectPen(Pen::solid(getSysColor(syscolor::BtnText)));
    const int textHeight = dc.getTextMetrics().height;
    // The pictures as the draw lays them out: the whole height, or two halves around the
    // separating lines.
    std::vector<Rect> pictures{data};
    if (document.Channels() >= 2) {
        const int middle = (data.top + data.bottom) / 2;
        pictures = {{data.left, data.top, data.right, middle - 2}, {data.left, middle + 2, data.right, data.bottom}};
    }
    const int rate = static_cast<int>(document.Format().samplesPerSec);
    for (const Rect& picture : pictures) {
        const Rect clip{band.left, picture.top, band.right, picture.bottom};
        for (const AxisTick& tick : AxisTicks(rate, picture.height(), textHeight + 4)) {
            const int y = picture.bottom - static_cast<int>(std::lround(tick.height * picture.height()));
            dc.moveTo(band.right - 5, y);
            dc.lineTo(band.right - 1, y);
            const int textTop = std::clamp(y - textHeight / 2, picture.top, std::max(picture.top, picture.bottom - textHeight));
            dc.extTextOut(band.right - 7, textTop, DeviceContext::EtoClipped, &clip, tick.label);
        }
    }
    dc.restoreDC(saved);
}

} // namespace quen::ui::view
