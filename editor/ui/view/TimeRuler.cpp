#include "editor/ui/view/TimeRuler.h"

#include <cstdio>

#include "platform/winsys/gdi/Color.h"

namespace quen::ui::view {

using namespace winsys;

RulerSteps ChooseRulerSteps(int width, std::int64_t frames, int rate)
{
    if (frames <= 0 || width <= 0 || rate <= 0)
        return {};
    const std::int64_t w = width;
    const std::int64_t r = rate;
    // Pixels that ms milliseconds take.
    const auto pixels = [&](std::int64_t ms) { return w * r * ms / (1000 * frames); };
    constexpr int spacing = TimeRuler::MinLabelSpacing;
    if (pixels(1) >= spacing)
        return {(r + 500) / 1000, 5};
    if (pixels(10) >= spacing)
        return {r * 10 / 1000, 10};
    if (pixels(1000) >= spacing)
        return {r, (r / 1000) * w / frames < 9 ? 5 : 10};
    if (pixels(10'000) >= spacing)
        return {r * 10, 10};
    if (pixels(60'000) >= spacing)
        return {r * 60, 6};
    if (pixels(600'000) >= spacing)
        return {r * 600, 10};
    return {r * 6000, 10};
}

std::string FormatRulerTime(std::int64_t frame, int rate, bool tenths)
{
    if (rate <= 0)
        rate = 1;
    const std::int64_t r = rate;
    const auto hours = frame / (r * 3600);
    const auto minutes = (frame / (r * 60)) % 60;
    const auto seconds = (frame / r) % 60;
    const auto millis = (frame * 1000 / r) % 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld:%.3lld", static_cast<long long>(hours),
        static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(millis));
    std::string out = text;
    if (tenths)
        out += "." + std::to_string(frame * 10'000 / r % 10);
    return out;
}

namespace {

// The x of a frame on a ruler from left to right showing [start, end].
int frameX(int left, int width, std::int64_t start, std::int64_t frames, std::int64_t frame)
{
    return left + static_cast<int>(static_cast<double>(frame - start) * width / static_cast<double>(frames));
}

// The first labelled tick: one step before the one at or before start, so that a label that
// begins left of the ruler is considered.
std::int64_t firstTick(std::int64_t start, std::int64_t step)
{
    std::int64_t v = step * (start / step);
    if (v >= step)
        v -= step;
    return v;
}

} // namespace

std::vector<RulerLabel> LayOutRulerLabels(int left, int right, std::int64_t start, std::int64_t end, int rate,
    const std::function<int(const std::string&)>& textWidth)
{
    std::vector<RulerLabel> labels;
    const std::int64_t frames = end - start;
    const int width = right - left;
    const RulerSteps steps = ChooseRulerSteps(width, frames, rate);
    if (frames <= 0 || steps.step <= 0)
        return labels;
    // Whole milliseconds repeat on neighbouring labels when a step is less than one.
    const bool tenths = steps.step * 1000 < rate;
    std::vector<RulerLabel> all;
    for (std::int64_t v = firstTick(start, steps.step); v < end; v += steps.step) {
        RulerLabel label;
        label.frame = v;
        label.x = frameX(left, width, start, frames, v) + TimeRuler::LabelOffset;
        label.text = FormatRulerTime(v, rate, tenths);
        label.width = textWidth(label.text);
        all.push_back(std::move(label));
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        RulerLabel& label = all[i];
        if (label.x < left) {
            // A label wholly left of the ruler stays out; one that would show cut is shifted
            // in whole, where it ends before the next label begins.
            if (label.x + label.width <= left)
                continue;
            label.x = left + 2;
            const bool room = i + 1 == all.size() || label.x + label.width + TimeRuler::LabelGap <= all[i + 1].x;
            if (!room || label.x >= right)
                continue;
        }
        if (!labels.empty() && labels.back().x + labels.back().width + TimeRuler::LabelGap > label.x)
            continue;
        labels.push_back(std::move(label));
    }
    return labels;
}

void TimeRuler::Draw(DeviceContext& dc, const Rect& rect) const
{
    const int saved = dc.saveDC();
    dc.setBkMode(BkMode::Transparent);
    dc.setTextAlign(textalign::Left | textalign::Top);
    dc.setTextColor(getSysColor(syscolor::BtnText));
    dc.selectFont(Font::points("Arial", 8));
    dc.fillSolidRect({rect.left, rect.top, rect.right + 1, rect.bottom}, getSysColor(syscolor::BtnShadow));
    dc.selectPen(Pen::solid(getSysColor(syscolor::BtnFace)));
    dc.moveTo(rect.left, rect.bottom - 1);
    dc.lineTo(rect.right + 1, rect.bottom - 1);

    const std::int64_t frames = end - start;
    const int width = rect.right - rect.left;
    const RulerSteps steps = ChooseRulerSteps(width, frames, rate);
    if (frames > 0 && steps.step > 0) {
        const Rect clip{rect.left, rect.top, rect.right + 1, rect.bottom};
        const auto measure = [&dc](const std::string& text) { return dc.getTextExtent(text).cx; };
        for (const RulerLabel& label : LayOutRulerLabels(rect.left, rect.right, start, end, rate, measure))
            dc.extTextOut(label.x, rect.bottom - 16, DeviceContext::EtoClipped, &clip, label.text);

        const double minor = static_cast<double>(width) * static_cast<double>(steps.step) /
                             (static_cast<double>(steps.subdivisions) * static_cast<double>(frames));
        // Minor ticks closer than two pixels would only grey the band.
        const bool drawMinor = minor >= 2.0;
        for (std::int64_t v = firstTick(start, steps.step); v < end; v += steps.step) {
            const int x = frameX(rect.left, width, start, frames, v);
            if (x >= rect.left) {
                dc.moveTo(x, rect.bottom - 13);
                dc.lineTo(x, rect.bottom);
            }
            if (!drawMinor)
                continue;
            for (int k = 1; k < steps.subdivisions; ++k) {
                const int xk = x + static_cast<int>(k * minor);
                if (xk >= rect.left && xk <= rect.right) {
                    dc.moveTo(xk, rect.bottom - 4);
                    dc.lineTo(xk, rect.bottom - 1);
                }
            }
        }
    }
    dc.restoreDC(saved);
}

} // namespace quen::ui::view
