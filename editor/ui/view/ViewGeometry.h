#pragma once
// The visible range of a document and the conversions between sample positions and the
// x coordinates of the data area. Every zoom and scroll step of the wave view goes through
// here and ends by limiting the range to the document; the horizontal scroll bar's state
// follows from the result.

#include <cstdint>

#include "editor/audio/WaveFormat.h"

namespace quen::ui::view {

using audio::FramePos;
using audio::FrameRange;

// What the horizontal scroll bar shows: range [0, document length], page = view width,
// position = view start. Hidden while the whole document is visible.
struct ScrollBarState {
    int min = 0;
    int max = 0;
    std::uint32_t page = 0;
    int pos = 0;
    bool visible = false;
    bool operator==(const ScrollBarState&) const = default;
};

class ViewGeometry {
public:
    // A zoom in on a view narrower than this many frames is refused.
    static constexpr FramePos MinZoomInWidth = 100;
    // Zoom to selection shows at least this many frames after the selection start.
    static constexpr FramePos MinZoomWidth = 50;

    // Sets the length and shows the whole document.
    void SetDocumentLength(FramePos length);
    FramePos DocumentLength() const { return m_length; }

    // The data area's horizontal bounds in client pixels; both are drawn.
    void SetDataArea(int left, int right);
    int Left() const { return m_left; }
    int Right() const { return m_right; }

    const FrameRange& View() const { return m_view; }
    FramePos ViewWidth() const { return m_view.end - m_view.start; }
    // Sets the view and limits it.
    void SetView(FrameRange range);
    // Normalises the range, widens it to at least 2 frames and keeps it inside the document.
    void Limit();

    // The pixel column of a sample, clamped to [left, right]; the left edge when the view is
    // narrower than 2 frames.
    int SampleToX(FramePos sample) const;
    // The same column without the clamp (samples outside the view land outside the area),
    // for lines that run on beyond the edges.
    std::int64_t SampleToXUnclamped(FramePos sample) const;
    // The sample under a pixel column, clamped to [0, document length].
    FramePos XToSample(int x) const;
    // The first frame drawn in column x (the smallest sample whose x is at least x),
    // clamped to the view. Columns [x, x + 1) cover [ColumnStart(x), ColumnStart(x + 1)).
    FramePos ColumnStart(int x) const;

    // Zoom in around the cursor (command 32797); false when refused.
    bool ZoomIn(FramePos cursor);
    void ZoomOut();                        // 32799
    void ZoomTo(const FrameRange& selection); // 32800
    void ShowAll();                        // 32798

    // Moves the view keeping its width; the view stops at either end of the document.
    void ScrollTo(FramePos start);
    void ScrollBy(FramePos delta) { ScrollTo(m_view.start + delta); }
    // A scroll bar code (SB_LINELEFT ... SB_THUMBTRACK) with the thumb's tracking position;
    // false when nothing changed (unknown codes included).
    bool Scroll(int code, int trackPos);

    ScrollBarState ScrollBar() const;

private:
    FramePos m_length = 0;
    FrameRange m_view;
    int m_left = 0;
    int m_right = 0;
};

} // namespace quen::ui::view
