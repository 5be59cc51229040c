#pragma once
// The document's selection and the rules that change it: a left-button drag (with the
// 5-pixel rule that turns a click or a small jitter into the cursor), and the keyboard
// (arrows with and without Shift and Ctrl, Home, End). An empty range is the edit cursor.

#include "editor/ui/view/ViewGeometry.h"

namespace quen::ui::view {

class SelectionModel {
public:
    // A drag that ends this close (in pixels) to the x of the selection start selects nothing.
    static constexpr int ClickTolerance = 5;

    const FrameRange& Range() const { return m_range; }
    // Sets the range as given (normalised) and ends a drag.
    void Set(FrameRange range);
    void SetCursor(FramePos sample) { Set({sample, sample}); }
    bool Selecting() const { return m_selecting; }

    // Left button down at pixel x: the selection starts at the sample under it.
    void BeginDrag(int x, const ViewGeometry& geometry);
    // The pointer moved to x while dragging; the end follows the sample under it. Returns
    // the frames whose selection state changed (normalised; empty when none).
    FrameRange DragTo(int x, const ViewGeometry& geometry);
    // Button released: the range is normalised.
    void EndDrag();

    // Frames one arrow press moves: a pixel's worth, twenty with Ctrl, at least one.
    static FramePos KeyStep(const ViewGeometry& geometry, bool ctrl);
    // Shift went down: the keyboard anchor and end start at the selection start.
    void BeginKeyboardSelection();
    // An arrow without Shift: the cursor moves by delta, within the document.
    void MoveCursor(FramePos delta, FramePos length);
    // An arrow with Shift: the keyboard end moves by delta (within the document) and the
    // selection spans anchor to end.
    void ExtendKeyboardSelection(FramePos delta, FramePos length);

private:
    FrameRange m_range;
    bool m_selecting = false;
    int m_anchorX = 0;
    FrameRange m_anchorView; // the view when the button went down
    FramePos m_keyboardAnchor = 0;
    FramePos m_keyboardEnd = 0;
};

// The range between two positions, start before end.
inline FrameRange Normalised(FrameRange r)
{
    return r.start <= r.end ? r : FrameRange{r.end, r.start};
}

} // namespace quen::ui::view
