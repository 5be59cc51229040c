#include "editor/ui/view/WaveDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/audio/WaveFormat.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"

namespace quen::ui::view {

using namespace winsys;

std::pair<int, int> WaveDisplay::SelectionColumns(const ViewGeometry& geometry, FrameRange selection)
{
    const FrameRange& view = geometry.View();
    selection = Normalised(selection);
    if (selection.Length() <= 0 || selection.end <= view.start || selection.start >= view.end)
        return {1, 0};
    const int first = selection.start <= view.start ? geometry.Left() : geometry.SampleToX(selection.start);
    int last = selection.end >= view.end ? geometry.Right() : geometry.SampleToX(selection.end) - 1;
    last = std::max(last, first);
    return {first, last};
}

void WaveDisplay::Draw(DeviceContext& dc, ViewDocument& document, const ViewGeometry& geometry, const Rect& data,
    FrameRange selection, int x0, int x1)
{
    x0 = std::max(x0, data.left);
    x1 = std::min(x1, data.right);
    if (x1 <= x0 || data.bottom <= data.top)
        return;
    const int saved = dc.saveDC();
    dc.intersectClipRect({x0, data.top, x1, data.bottom});

    const std::pair<int, int> selected = SelectionColumns(geometry, selection);
    dc.fillSolidRect({x0, data.top, x1, data.bottom}, palette.background);
    if (selected.first <= selected.second) {
        const int s0 = std::max(selected.first, x0);
        const int s1 = std::min(selected.second + 1, x1);
        if (s1 > s0)
            dc.fillSolidRect({s0, data.top, s1, data.bottom}, palette.selectionBackground);
    }

    const std::vector<ChannelLane> lanes = LayoutLanes(data.top, data.bottom, document.Channels(), gain);
    // Grid at the axis levels, the centre line and the separators between lanes.
    for (std::size_t c = 0; c < lanes.size(); ++c) {
        const ChannelLane& lane = lanes[c];
        for (const AmplitudeTick& tick : AmplitudeTicks(scale, lane.HalfHeight(), lane.gain)) {
            if (tick.value <= 0.0f)
                continue;
            for (const int y : {lane.ValueToY(tick.value), lane.ValueToY(-tick.value)}) {
                dc.fillSolidRect({x0, y, x1, y + 1}, palette.grid);
            }
        }
        dc.fillSolidRect({x0, lane.Centre(), x1, lane.Centre() + 1}, palette.centreLine);
        if (c + 1 < lanes.size())
            dc.fillSolidRect({x0, lane.bottom, x1, lane.bottom + 1}, palette.separator);
    }

    if (document.Length() > 1 && !lanes.empty()) {
        if (static_cast<std::int64_t>(geometry.ViewWidth()) - 1 > geometry.Right() - geometry.Left())
            DrawColumns(dc, document, geometry, lanes, selected, x0, x1);
        else
            DrawSamples(dc, document, geometry, lanes, selected, data, x0, x1);
    }

    // The edit cursor.
    if (selection.Length() == 0 && selection.start >= geometry.View().start && selection.start <= geometry.View().end) {
        const int x = geometry.SampleToX(selection.start);
        dc.fillSolidRect({x, data.top, x + 1, data.bottom}, palette.cursor);
    }

    // Splice points: a dashed line where a piece begins, and the handle of its cross-fade.
    const FrameRange visible{geometry.ColumnStart(x0), std::min(geometry.DocumentLength(), geometry.ColumnStart(x1) + 1)};
    const auto marks = document.SpliceMarks({std::max<FramePos>(0, visible.start - 1), visible.end});
    if (!marks.empty()) {
        dc.setBkMode(BkMode::Transparent); // the dashes' gaps show the wave beneath
        dc.selectPen(Pen{PenStyle::Dash, 1, palette.splice});
        for (const SpliceMark& mark : marks) {
            const int x = geometry.SampleToX(mark.position);
            dc.moveTo(x, data.top);
            dc.lineTo(x, data.bottom);
        }
        dc.selectPen(Pen::solid(palette.splice));
        for (const SpliceMark& mark : marks) {
            if (mark.crossFade <= 0)
                continue;
            const int x = geometry.SampleToX(mark.position);
            const int handle = geometry.SampleToX(mark.position + mark.crossFade);
            dc.moveTo(x, data.top + HandleSize / 2);
            dc.lineTo(handle, data.top + HandleSize / 2);
            dc.fillSolidRect({handle - HandleSize / 2, data.top, handle + HandleSize / 2 + 1, data.top + HandleSize},
                palette.splice);
        }
    }

    DrawDividers(dc, document, geometry, data, palette);
    dc.restoreDC(saved);
}

void WaveDisplay::DrawDividers(DeviceContext& dc, const ViewDocument& document, const ViewGeometry& geometry,
    const Rect& data, const WavePalette& palette)
{
    // Track dividers: a line across the data area, and each track's number in its box.
    const std::vector<FramePos> dividers = document.Dividers();
    if (dividers.empty())
        return;
    const FrameRange visible = geometry.View();
    for (const FramePos divider : dividers) {
        if (divider < visible.start || divider > visible.end)
            continue;
        const int x = geometry.SampleToX(divider);
        dc.fillSolidRect({x, data.top, x + 2, data.bottom}, palette.divider);
    }
    const int saved = dc.saveDC();
    dc.setBkMode(BkMode::Transparent);
    dc.setTextColor(palette.dividerText);
    dc.selectFont(Font::points("Arial", 7));
    for (const TrackLabel& label : TrackLabels(document, geometry, data)) {
        dc.fillSolidRect(label.box, palette.divider);
        dc.textOut(label.box.left + 3, label.box.top + 1, std::to_string(label.number));
    }
    dc.restoreDC(saved);
}

std::vector<WaveDisplay::TrackLabel> WaveDisplay::TrackLabels(const ViewDocument& document,
    const ViewGeometry& geometry, const Rect& data)
{
    std::vector<TrackLabel> labels;
    const std::vector<FramePos> dividers = document.Dividers();
    if (dividers.empty())
        return labels;
    const FramePos length = geometry.DocumentLength();
    const FrameRange view = geometry.View();
    // With a divider at the start there is no part before the first track to number.
    const int first = dividers.front() == 0 ? 0 : 1;
    FramePos start = 0;
    for (std::size_t i = 0; i <= dividers.size(); ++i) {
        const FramePos end = i < dividers.size() ? dividers[i] : length;
        const int number = static_cast<int>(i) + first;
        if (end > start && end > view.start && start < view.end) {
            const int x = std::max(geometry.SampleToX(std::max(start, view.start)), data.left) + 3;
            const int digits = static_cast<int>(std::to_string(number).size());
            const Rect box{x, data.bottom - LabelHeight - 2, x + 6 + 7 * digits, data.bottom - 2};
            if (box.right <= data.right)
                labels.push_back({box, {start, end}, number});
        }
        start = end;
    }
    return labels;
}

void WaveDisplay::DrawColumns(DeviceContext& dc, ViewDocument& document, const ViewGeometry& geometry,
    const std::vector<ChannelLane>& lanes, std::pair<int, int> selected, int x0, int x1)
{
    // One more column on the left so that the first drawn column joins its neighbour.
    const int first = std::max(x0 - 1, geometry.Left());
    m_bounds.clear();
    for (int x = first; x <= x1; ++x)
        m_bounds.push_back(geometry.ColumnStart(x));
    document.ColumnExtremes(m_bounds, m_values);
    const int channels = static_cast<int>(lanes.size());
    const std::size_t columns = m_bounds.size() - 1;

    for (int pass = 0; pass < 2; ++pass) {
        const bool selectedPass = pass == 1;
        dc.selectPen(Pen::solid(selectedPass ? palette.selectionWave : palette.wave));
        for (int c = 0; c < channels; ++c) {
            const ChannelLane& lane = lanes[static_cast<std::size_t>(c)];
            int prevTop = 0;
            int prevBottom = 0;
            for (std::size_t k = 0; k < columns; ++k) {
                const float lo = m_values[(k * channels + c) * 2];
                const float hi = m_values[(k * channels + c) * 2 + 1];
                int top = lane.ValueToY(hi);
                int bottom = lane.ValueToY(lo);
                const int x = first + static_cast<int>(k);
                // Join the column to its left neighbour so that steep edges have no gaps.
                if (k > 0) {
                    if (bottom < prevTop)
                        bottom = prevTop;
                    if (top > prevBottom)
                        top = prevBottom;
                }
                prevTop = lane.ValueToY(hi);
                prevBottom = lane.ValueToY(lo);
                if (x < x0)
                    continue;
                const bool inSelection = x >= selected.first && x <= selected.second;
                if (inSelection != selectedPass)
                    continue;
                dc.moveTo(x, top);
                dc.lineTo(x, bottom + 1);
            }
        }
    }
}

void WaveDisplay::DrawSamples(DeviceContext& dc, ViewDocument& document, const ViewGeometry& geometry,
    const std::vector<ChannelLane>& lanes, std::pair<int, int> selected, const Rect& data, int x0, int x1)
{
    const FramePos length = geometry.DocumentLength();
    const FramePos s0 = std::max<FramePos>(0, geometry.ColumnStart(x0) - 1);
    const FramePos s1 = std::min<FramePos>(length, geometry.ColumnStart(x1) + 2);
    if (s1 <= s0)
        return;
    document.ReadSamples({s0, s1}, m_values);
    const int channels = static_cast<int>(lanes.size());
    const std::int64_t spacing = (geometry.Right() - geometry.Left()) / std::max<std::int64_t>(geometry.ViewWidth() - 1, 1);
    const bool dots = spacing >= DotSpacing;

    std::vector<Point> points(static_cast<std::size_t>(s1 - s0));
    for (int pass = 0; pass < 2; ++pass) {
        const int saved = dc.saveDC();
        if (pass == 1) {
            if (selected.first > selected.second) {
                dc.restoreDC(saved);
                break;
            }
            dc.intersectClipRect({selected.first, data.top, selected.second + 1, data.bottom});
        }
        const ColorRef color = pass == 0 ? palette.wave : palette.selectionWave;
        dc.selectPen(Pen::solid(color));
        for (int c = 0; c < channels; ++c) {
            const ChannelLane& lane = lanes[static_cast<std::size_t>(c)];
            for (FramePos s = s0; s < s1; ++s) {
                const auto x = std::clamp<std::int64_t>(geometry.SampleToXUnclamped(s), x0 - 4096, x1 + 4096);
                points[static_cast<std::size_t>(s - s0)] = {static_cast<int>(x),
                    lane.ValueToY(m_values[static_cast<std::size_t>((s - s0) * channels + c)])};
            }
            dc.polyline(points);
            if (dots)
                for (const Point& p : points)
                    dc.fillSolidRect({p.x - 1, p.y - 1, p.x + 2, p.y + 2}, color);
        }
        dc.restoreDC(saved);
    }
}

WaveDisplay::Hit WaveDisplay::HitTest(const ViewDocument& document, const ViewGeometry& geometry, const Rect& data,
    Point point) const
{
    if (point.x < data.left - HitTolerance || point.x > data.right + HitTolerance || point.y < data.top ||
        point.y >= data.bottom)
        return {};
    // Every mark in sight: a handle may lie far right of its splice point.
    const FramePos from = geometry.XToSample(data.left - HitTolerance);
    const FramePos to = geometry.XToSample(point.x + HitTolerance) + 1;
    Hit best;
    int bestDistance = HitTolerance + 1;
    for (const SpliceMark& mark : document.SpliceMarks({from, to})) {
        if (mark.crossFade > 0 && point.y < data.top + HandleSize + HitTolerance) {
            const int handle = geometry.SampleToX(mark.position + mark.crossFade);
            if (std::abs(point.x - handle) <= HandleSize / 2 + HitTolerance)
                return {HitKind::CrossFade, mark};
        }
        const int distance = std::abs(point.x - geometry.SampleToX(mark.position));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = {HitKind::Splice, mark};
        }
    }
    // A divider only where no splice is nearer.
    const std::vector<FramePos> dividers = document.Dividers();
    for (std::size_t i = 0; i < dividers.size(); ++i) {
        const int distance = std::abs(point.x - geometry.SampleToX(dividers[i]));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = Hit{HitKind::Divider, {}, static_cast<int>(i)};
        }
    }
    return best;
}

const WaveDisplay::StatusTexts& WaveDisplay::Texts()
{
    if (!m_texts)
        m_texts = StatusTexts{framework::AfxLoadString(resources::IDS_STATUS_POSITION),
            framework::AfxLoadString(resources::IDS_STATUS_AMPLITUDE),
            framework::AfxLoadString(resources::IDS_STATUS_AMPLITUDE_MINUS_INF)};
    return *m_texts;
}

std::string WaveDisplay::Describe(ViewDocument& document, const ViewGeometry& geometry, const Rect& data, Point point)
{
    const FramePos sample = geometry.XToSample(point.x);
    const audio::WaveFormat format = document.Format();
    const StatusTexts& texts = Texts();
    std::string text = texts.position + " " +
                       audio::FormatDuration(sample, format.samplesPerSec);
    const std::vector<ChannelLane> lanes = LayoutLanes(data.top, data.bottom, format.channels, gain);
    std::size_t channel = 0;
    while (channel + 1 < lanes.size() && point.y >= lanes[channel].bottom)
        ++channel;
    if (lanes.empty() || sample >= document.Length())
        return text;
    // The level of the column under the pointer: its largest excursion either way.
    const int x = std::clamp(point.x, geometry.Left(), geometry.Right());
    const FramePos first = std::min(geometry.ColumnStart(x), sample);
    const FramePos last = std::max(geometry.ColumnStart(x + 1), first + 1);
    m_bounds = {first, std::min(last, document.Length())};
    document.ColumnExtremes(m_bounds, m_values);
    const float lo = m_values[channel * 2];
    const float hi = m_values[channel * 2 + 1];
    const double peak = std::max(std::fabs(lo), std::fabs(hi));
    std::string level;
    if (peak <= 0.0) {
        level = texts.silence;
    } else {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, texts.amplitude.c_str(), 20.0 * std::log10(peak));
        level = buffer;
    }
    return text + "   " + level;
}

} // namespace quen::ui::view
