#include "editor/ui/view/ViewGeometry.h"

#include <algorithm>

#include "platform/winsys/controls/Messages.h"

namespace quen::ui::view {

namespace {

// Division rounding towards minus infinity (the quotients below may be negative).
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return -floorDiv(-a, b);
}

} // namespace

void ViewGeometry::SetDocumentLength(FramePos length)
{
    m_length = std::max<FramePos>(length, 0);
    m_view = {0, m_length};
    Limit();
}

void ViewGeometry::SetDataArea(int left, int right)
{
    m_left = left;
    m_right = std::max(left, right);
}

void ViewGeometry::SetView(FrameRange range)
{
    m_view = range;
    Limit();
}

void ViewGeometry::Limit()
{
    std::int64_t start = std::min(m_view.start, m_view.end);
    std::int64_t end = std::max(m_view.start, m_view.end);
    if (end - start < 2) {
        end = start + 2;
        // A range pushed past the end keeps its two frames by moving left, so that a view
        // never collapses to nothing at the end of the document.
        if (end > m_length) {
            start = std::max<std::int64_t>(0, m_length - 2);
            end = start + 2;
        }
    }
    start = std::clamp<std::int64_t>(start, 0, m_length);
    end = std::clamp<std::int64_t>(end, 0, m_length);
    m_view = {static_cast<FramePos>(start), static_cast<FramePos>(end)};
}

int ViewGeometry::SampleToX(FramePos sample) const
{
    const std::int64_t width = ViewWidth();
    if (width < 2)
        return m_left;
    const std::int64_t x =
        m_left + ((static_cast<std::int64_t>(sample) - m_view.start) * (m_right - m_left) + width / 2) / (width - 1);
    return static_cast<int>(std::clamp<std::int64_t>(x, m_left, m_right));
}

std::int64_t ViewGeometry::SampleToXUnclamped(FramePos sample) const
{
    const std::int64_t width = ViewWidth();
    if (width < 2)
        return m_left;
    return m_left + floorDiv((static_cast<std::int64_t>(sample) - m_view.start) * (m_right - m_left) + width / 2, width - 1);
}

FramePos ViewGeometry::XToSample(int x) const
{
    const std::int64_t w = std::max(m_right - m_left, 1);
    const std::int64_t width = ViewWidth();
    const std::int64_t q = ((static_cast<std::int64_t>(x) - m_left) * (width - 1) + (m_right - m_left) / 2) / w;
    const std::int64_t s = m_view.start + q;
    if (s >= m_length)
        return m_length;
    if (s < 0)
        return 0;
    return static_cast<FramePos>(s);
}

FramePos ViewGeometry::ColumnStart(int x) const
{
    const std::int64_t width = ViewWidth();
    if (x <= m_left || width < 2)
        return m_view.start;
    if (x > m_right)
        return m_view.end;
    const std::int64_t w = std::max(m_right - m_left, 1);
    const std::int64_t offset = ceilDiv(static_cast<std::int64_t>(x - m_left) * (width - 1) - width / 2, w);
    return static_cast<FramePos>(std::clamp<std::int64_t>(m_view.start + std::max<std::int64_t>(offset, 0),
        m_view.start, m_view.end));
}

bool ViewGeometry::ZoomIn(FramePos cursor)
{
    const std::int64_t d = ViewWidth();
    if (d < MinZoomInWidth)
        return false;
    const std::int64_t start = cursor - d / 32;
    const std::int64_t end = cursor + d / 2;
    m_view = {static_cast<FramePos>(std::max<std::int64_t>(start, 0)),
        static_cast<FramePos>(std::min<std::int64_t>(end, m_length))};
    Limit();
    return true;
}

void ViewGeometry::ZoomOut()
{
    const std::int64_t d = ViewWidth();
    const std::int64_t end = static_cast<std::int64_t>(m_view.end) + d + 1;
    const std::int64_t start = static_cast<std::int64_t>(m_view.start) - d / 16 - 1;
    m_view = {static_cast<FramePos>(std::max<std::int64_t>(start, 0)),
        static_cast<FramePos>(std::min<std::int64_t>(end, m_length))};
    Limit();
}

void ViewGeometry::ZoomTo(const FrameRange& selection)
{
    const FramePos start = std::min(selection.start, selection.end);
    const FramePos end = std::max(selection.start, selection.end);
    std::int64_t viewEnd = end;
    if (end - start < MinZoomWidth)
        viewEnd = static_cast<std::int64_t>(end) + MinZoomWidth;
    m_view = {start, static_cast<FramePos>(std::min<std::int64_t>(viewEnd, m_length))};
    Limit();
}

void ViewGeometry::ShowAll()
{
    m_view = {0, m_length};
    Limit();
}

void ViewGeometry::ScrollTo(FramePos start)
{
    const FramePos width = ViewWidth();
    const FramePos first = std::clamp<FramePos>(start, 0, std::max<FramePos>(m_length - width, 0));
    m_view = {first, first + width};
    Limit();
}

bool ViewGeometry::Scroll(int code, int trackPos)
{
    const FrameRange before = m_view;
    const FramePos w = ViewWidth();
    const FramePos step = std::max<FramePos>(w / 80, 1);
    switch (code) {
    case winsys::SB_LINELEFT: ScrollBy(-step); break;
    case winsys::SB_LINERIGHT: ScrollBy(step); break;
    case winsys::SB_PAGELEFT: ScrollBy(-w); break;
    case winsys::SB_PAGERIGHT: ScrollBy(w); break;
    case winsys::SB_LEFT: ScrollTo(0); break;
    case winsys::SB_RIGHT: ScrollTo(m_length - w); break;
    case winsys::SB_THUMBPOSITION:
    case winsys::SB_THUMBTRACK: ScrollTo(trackPos); break;
    default: return false;
    }
    return m_view != before;
}

ScrollBarState ViewGeometry::ScrollBar() const
{
    ScrollBarState state;
    state.max = m_length;
    state.page = static_cast<std::uint32_t>(std::max<FramePos>(ViewWidth(), 0));
    state.pos = m_view.start;
    state.visible = ViewWidth() != m_length;
    return state;
}

} // namespace quen::ui::view
