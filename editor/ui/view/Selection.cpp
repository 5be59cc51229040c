#include "editor/ui/view/Selection.h"

#include <algorithm>
#include <cstdlib>

namespace quen::ui::view {

void SelectionModel::Set(FrameRange range)
{
    m_range = Normalised(range);
    m_selecting = false;
}

void SelectionModel::BeginDrag(int x, const ViewGeometry& geometry)
{
    const FramePos sample = geometry.XToSample(x);
    m_range = {sample, sample};
    m_anchorX = x;
    m_anchorView = geometry.View();
    m_selecting = true;
}

FrameRange SelectionModel::DragTo(int x, const ViewGeometry& geometry)
{
    const FramePos before = m_range.end;
    FramePos end = geometry.XToSample(x);
    // Measured from where the button went down; once the view has run on, from where the
    // start is drawn now (when it is still in sight). A jitter of a few pixels leaves the
    // cursor.
    const FrameRange& view = geometry.View();
    if (view == m_anchorView) {
        if (std::abs(x - m_anchorX) <= ClickTolerance)
            end = m_range.start;
    } else if (m_range.start >= view.start && m_range.start <= view.end
               && std::abs(x - geometry.SampleToX(m_range.start)) <= ClickTolerance) {
        end = m_range.start;
    }
    m_range.end = end;
    return Normalised({before, end});
}

void SelectionModel::EndDrag()
{
    m_range = Normalised(m_range);
    m_selecting = false;
}

FramePos SelectionModel::KeyStep(const ViewGeometry& geometry, bool ctrl)
{
    const std::int64_t area = std::max(geometry.Right() - geometry.Left(), 1);
    const std::int64_t width = geometry.ViewWidth();
    const std::int64_t step = ctrl ? width * 20 / area : width / area;
    return static_cast<FramePos>(std::max<std::int64_t>(step, 1));
}

void SelectionModel::BeginKeyboardSelection()
{
    m_keyboardAnchor = m_range.start;
    m_keyboardEnd = m_range.start;
}

void SelectionModel::MoveCursor(FramePos delta, FramePos length)
{
    const std::int64_t to = std::clamp<std::int64_t>(static_cast<std::int64_t>(m_range.start) + delta, 0, length);
    Set({static_cast<FramePos>(to), static_cast<FramePos>(to)});
}

void SelectionModel::ExtendKeyboardSelection(FramePos delta, FramePos length)
{
    m_keyboardEnd = static_cast<FramePos>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(m_keyboardEnd) + delta, 0, length));
    Set({m_keyboardAnchor, m_keyboardEnd});
}

} // namespace quen::ui::view
