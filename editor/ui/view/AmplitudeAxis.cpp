#include "editor/ui/view/AmplitudeAxis.h"

#include <algorithm>
#include <cmath>

#include "platform/winsys/gdi/Color.h"

namespace quen::ui::view {

using namespace winsys;

int ChannelLane::ValueToY(float value) const
{
    const float v = std::clamp(value * gain, -1.0f, 1.0f);
    const int y = Centre() - static_cast<int>(std::lround(v * static_cast<float>(std::max(HalfHeight(), 0))));
    return std::clamp(y, top, std::max(top, bottom - 1));
}

float ChannelLane::YToValue(int y) const
{
    const int half = std::max(HalfHeight(), 1);
    const float g = gain > 0.0f ? gain : 1.0f;
    return std::clamp(static_cast<float>(Centre() - y) / static_cast<float>(half) / g, -1.0f, 1.0f);
}

std::vector<ChannelLane> LayoutLanes(int top, int bottom, int channels, float gain)
{
    std::vector<ChannelLane> lanes;
    if (channels <= 0 || bottom <= top)
        return lanes;
    const int height = bottom - top;
    for (int c = 0; c < channels; ++c) {
        const int laneTop = top + height * c / channels;
        int laneBottom = top + height * (c + 1) / channels;
        if (c + 1 < channels)
            laneBottom -= 1; // the separator line between lanes
        lanes.push_back({laneTop, std::max(laneTop, laneBottom), gain > 0.0f ? gain : 1.0f});
    }
    return lanes;
}

std::vector<AmplitudeTick> AmplitudeTicks(AmplitudeScale scale, int halfHeight, float gain)
{
    std::vector<AmplitudeTick> ticks;
    if (halfHeight <= 0)
        return ticks;
    const double g = gain > 0.0f ? gain : 1.0;
    const auto pixels = [&](double value) { return value * halfHeight * g; };
    const int spacing = AmplitudeAxis::MinLabelSpacing;
    if (scale == AmplitudeScale::Decibels) {
        // Full scale, then the levels below it as long as each keeps its distance from the
        // one above and from the centre line.
        static constexpr int levels[] = {0, -1, -2, -3, -4, -6, -9, -12, -15, -18, -24, -30, -36, -42, -48, -60, -72, -90};
        double last = halfHeight + spacing;
        for (int db : levels) {
            const double value = std::pow(10.0, db / 20.0);
            const double y = pixels(value);
            if (y > halfHeight + 0.5)
                continue; // beyond the lane at this gain
            if (last - y < spacing || y < spacing)
                continue;
            ticks.push_back({static_cast<float>(value), std::to_string(db)});
            last = y;
        }
        ticks.push_back({0.0f, "-\xE2\x88\x9E"}); // -∞
        return ticks;
    }
    static constexpr int steps[] = {10, 20, 25, 50, 100};
    int step = 100;
    for (int s : steps)
        if (pixels(s / 100.0) >= spacing) {
            step = s;
            break;
        }
    for (int p = 100; p > 0 && pixels(p / 100.0) >= spacing; p -= step)
        if (pixels(p / 100.0) <= halfHeight + 0.5)
            ticks.push_back({static_cast<float>(p / 100.0), std::to_string(p) + "%"});
    ticks.push_back({0.0f, "0"});
    return ticks;
}

void AmplitudeAxis::Draw(DeviceContext& dc, const Rect& band, const std::vector<ChannelLane>& lanes) const
{
    const int saved = dc.saveDC();
    dc.fillSolidRect(band, getSysColor(syscolor::BtnFace));
    dc.setBkMode(BkMode::Transparent);
    dc.setTextColor(getSysColor(syscolor::BtnText));
    dc.selectFont(Font::points("Arial", 7));
    dc.setTextAlign(textalign::Right | textalign::Top);
    dc.selectPen(Pen::solid(getSysColor(syscolor::BtnShadow)));
    // The edge towards the data area.
    dc.moveTo(band.right - 1, band.top);
    dc.lineTo(band.right - 1, band.bottom);
    const int textHeight = dc.getTextMetrics().height;
    dc.selectPen(Pen::solid(getSysColor(syscolor::BtnText)));
    for (const ChannelLane& lane : lanes) {
        const Rect clip{band.left, lane.top, band.right, lane.bottom};
        for (const AmplitudeTick& tick : AmplitudeTicks(scale, lane.HalfHeight(), lane.gain)) {
            const int ys[2] = {lane.ValueToY(tick.value), lane.ValueToY(-tick.value)};
            const int count = tick.value > 0.0f ? 2 : 1;
            for (int i = 0; i < count; ++i) {
                const int y = ys[i];
                dc.moveTo(band.right - 5, y);
                dc.lineTo(band.right - 1, y);
                // Labels keep inside their lane: the outermost ones move inwards.
                const int textTop = std::clamp(y - textHeight / 2, lane.top, std::max(lane.top, lane.bottom - textHeight));
                dc.extTextOut(band.right - 7, textTop, DeviceContext::EtoClipped, &clip, tick.label);
            }
        }
    }
    dc.restoreDC(saved);
}

} // namespace quen::ui::view
