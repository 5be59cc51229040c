// The wave view's drags of document marks: a splice point moved along (the piece before ends
// later or earlier, the next starts there), a cross-fade handle changing the length of the
// splice's cross-fade (never below 0, never past the next section), and a track divider
// following the pointer (removed when dragged more than 10 pixels above or below the data
// area). Repeated drags of the same kind make one history step.

#include <algorithm>

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "platform/winsys/core/Input.h"

namespace quen::ui {

using namespace winsys;
using audio::FramePos;

namespace {

// The index of the piece that ends where a splice lies; −1 when no piece does.
int pieceBefore(const audio::CEditState& state, FramePos position)
{
    std::int64_t sum = 0;
    for (std::size_t i = 0; i + 1 < state.pieces.size(); ++i) {
        sum += state.pieces[i].OutputLength();
        if (sum == position)
            return static_cast<int>(i);
        if (sum > position)
            break;
    }
    return -1;
}

} // namespace

bool CWaveView::BeginMarkDrag(Point point)
{
    audio::CEditState* state = EditState();
    if (!state || m_playing)
        return false;
    const view::WaveDisplay::Hit hit = m_display.HitTest(*m_document, m_geometry, m_dataArea, point);
    if (hit.kind == view::WaveDisplay::HitKind::None)
        return false;
    if (hit.kind == view::WaveDisplay::HitKind::Divider) {
        m_markDrag = MarkDrag{};
        m_markDrag->divider = hit.divider;
        OpenStep(framework::AfxLoadString(resources::IDS_STEP_TRACK_DIVIDER_MOVED), nullptr, true);
        setCapture(m_hWnd);
        return true;
    }
    const int index = pieceBefore(*state, hit.mark.position);
    if (index < 0)
        return false;
    m_markDrag = MarkDrag{};
    m_markDrag->crossFade = hit.kind == view::WaveDisplay::HitKind::CrossFade;
    m_markDrag->piece = index;
    m_markDrag->startSample = m_geometry.XToSample(point.x);
    m_markDrag->startFade = hit.mark.crossFade;
    OpenStep(framework::AfxLoadString(m_markDrag->crossFade ? resources::IDS_STEP_CROSSFADE_TIME : resources::IDS_STEP_SPLICE_SHIFT),
        nullptr, true);
    setCapture(m_hWnd);
    return true;
}

void CWaveView::DragMarkTo(Point point)
{
    audio::CEditState* state = EditState();
    if (!state || !m_markDrag)
        return;
    if (m_markDrag->divider >= 0 || m_markDrag->removed) {
        DragDividerTo(*state, point);
        return;
    }
    const std::int64_t moved = std::int64_t{m_geometry.XToSample(point.x)} - m_markDrag->startSample;
    const auto index = static_cast<std::size_t>(m_markDrag->piece);
    if (index + 1 >= state->pieces.size())
        return;
    if (m_markDrag->crossFade) {
        // Limited to the section after the splice.
        const std::int64_t next = state->pieces[index + 1].OutputLength();
        const auto frames = static_cast<FramePos>(std::clamp<std::int64_t>(m_markDrag->startFade + moved, 0, next));
        state->SetCrossFade(index, frames);
    } else if (moved != m_markDrag->applied && state->MoveSplice(index, moved - m_markDrag->applied)) {
        m_markDrag->applied = moved;
    }
    DocumentChanged(m_geometry.View(), m_selection.Range());
}

void CWaveView::DragDividerTo(audio::CEditState& state, Point point)
{
    auto index = static_cast<std::size_t>(m_markDrag->divider);
    if (m_markDrag->removed || index >= state.labels.size())
        return;
    constexpr int kRemoveDistance = 10;
    if (point.y < m_dataArea.top - kRemoveDistance || point.y > m_dataArea.bottom + kRemoveDistance) {
        state.labels.erase(state.labels.begin() + static_cast<std::ptrdiff_t>(index));
        m_markDrag->removed = true;
    } else {
        const FramePos length = m_geometry.DocumentLength();
        const FramePos to = std::clamp<FramePos>(m_geometry.XToSample(point.x), 1, std::max<FramePos>(length - 1, 1));
        state.labels[index].position = to;
        state.NormaliseLabels();
        // Sorted again, the divider may have passed a neighbour (or met one and joined it).
        const auto it = std::find_if(state.labels.begin(), state.labels.end(),
            [to](const audio::CLabel& label) { return label.position == to; });
        m_markDrag->divider = it == state.labels.end() ? -1 : static_cast<int>(it - state.labels.begin());
        m_markDrag->removed = it == state.labels.end();
    }
    DocumentChanged(m_geometry.View(), m_selection.Range());
}

void CWaveView::EndMarkDrag()
{
    const bool dragged = m_markDrag.has_value();
    m_markDrag.reset();
    if (getCapture() == m_hWnd)
        releaseCapture();
    // The step the drag made goes into the store now that it is complete.
    if (dragged)
        KeepInStore();
}

} // namespace quen::ui
