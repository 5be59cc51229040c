#pragma once
// Where docked bars go in a frame's client area, as plain arithmetic (no windows): the
// status bar takes the bottom strip; then each side's rows, counted from the frame's edge
// inwards, the top and bottom rows across the whole width, the left and right rows in the
// height left between them; the view gets the rest. In a row bars stand in the order of
// their positions, each at its position unless the bar before it reaches further, and
// bars that would run past the row's end are pushed back towards its start.
//
// The same rows tell where a bar dragged over the frame would dock.

#include <cstdint>
#include <vector>

#include "platform/winsys/gdi/Geometry.h"

namespace quen::winsys::bars {

enum class DockSide { Top = 0, Bottom = 1, Left = 2, Right = 3 };

inline bool isHorizontalSide(DockSide side) { return side == DockSide::Top || side == DockSide::Bottom; }
// The CBRS_ALIGN_* bit of a side.
std::uint32_t alignBitOf(DockSide side);

struct DockedBar {
    int key = 0;            // the caller's name for the bar
    DockSide side = DockSide::Top;
    int row = 0;            // rows of a side, 0 at the frame's edge; gaps between numbers do not matter
    int pos = 0;            // offset along the row (x on top and bottom, y on the left and right)
    Size size;              // the bar's size standing on that side
};

struct PlacedBar {
    int key = 0;
    Rect rect;
};

struct DockRow {
    DockSide side = DockSide::Top;
    int row = 0;            // the row number the bars carry
    Rect rect;              // the band the row takes
};

struct DockLayout {
    std::vector<PlacedBar> bars;
    std::vector<DockRow> rows;
    Rect statusBar;         // empty without a status bar
    Rect inner;             // client area less the status bar: where bars dock
    Rect rest;              // what is left for the view
};

DockLayout computeDockLayout(const Rect& client, int statusBarHeight, const std::vector<DockedBar>& bars);

// Where a bar dragged with the mouse at `point` (client coordinates) would dock: in the row
// under the point, or in a new row when the point is within `snap` pixels inside the
// innermost row of a side (or of the edge of a side without rows). Only sides whose
// CBRS_ALIGN_* bit is in `allowed` take it. grab is the mouse's offset in the bar, so the
// bar keeps its place under the mouse. dock is false when the point is over no such place.
struct DropTarget {
    bool dock = false;
    DockSide side = DockSide::Top;
    int row = 0;            // an existing row's number, or one past the side's last row
    int pos = 0;
};
DropTarget findDropTarget(const DockLayout& layout, std::uint32_t allowed, Point point, Point grab, int snap);

} // namespace quen::winsys::bars
