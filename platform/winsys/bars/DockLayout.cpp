/*
 * Turns a client rectangle, a status bar height and a list of docked bars into rectangles, with no
 * windows involved. computeDockLayout takes the status strip off the bottom, then the rows of Top,
 * Bottom, Left and Right in that order off what remains, and placeInRow spaces the bars along each
 * row. findDropTarget reads the rows and rectangles of such a layout to tell where a point would
 * dock. It must therefore get the layout of the same client area the point is measured in.
 */
#include "platform/winsys/bars/DockLayout.h"

#include <algorithm>
#include <map>

#include "platform/winsys/bars/BarMessages.h"

namespace quen::winsys::bars {

std::uint32_t alignBitOf(DockSide side)
{
    switch (side) {
    case DockSide::Top: return CBRS_ALIGN_TOP;
    case DockSide::Bottom: return CBRS_ALIGN_BOTTOM;
    case DockSide::Left: return CBRS_ALIGN_LEFT;
    case DockSide::Right: return CBRS_ALIGN_RIGHT;
    }
    // An out-of-range side maps to no bit, so no mask accepts it.
    return 0;
}

namespace {

// Length runs along the row, thickness across it.
int lengthOf(const Size& s, DockSide side) { return isHorizontalSide(side) ? s.cx : s.cy; }
int thicknessOf(const Size& s, DockSide side) { return isHorizontalSide(side) ? s.cy : s.cx; }

// Start offsets of a row's bars (sorted by position) within a row of the given length.
std::vector<int> placeInRow(const std::vector<const DockedBar*>& row, int length)
{
    // Three passes: the first keeps the order and removes overlaps; the second pulls bars that run
    // past the end back towards the start; the third removes overlaps again for a row too short
    // for all its bars, which may then run past the end. Example: length 100, two bars 40 long at
    // positions 0 and 80 give 0,80, then 0,60, then 0,60.
    std::vector<int> start(row.size());
    int cursor = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        // A negative position counts as 0.
        start[i] = std::max(std::max(row[i]->pos, 0), cursor);
        cursor = start[i] + lengthOf(row[i]->size, row[i]->side);
    }
    // Bars past the end go back towards the start, as far as the ones before them allow.
    int limit = length;
    for (std::size_t i = row.size(); i-- > 0;) {
        start[i] = std::min(start[i], limit - lengthOf(row[i]->size, row[i]->side));
        limit = start[i];
    }
    cursor = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        start[i] = std::max(start[i], cursor);
        cursor = start[i] + lengthOf(row[i]->size, row[i]->side);
    }
    return start;
}

} // namespace

DockLayout computeDockLayout(const Rect& client, int statusBarHeight, const std::vector<DockedBar>& bars)
{
    DockLayout out;
    Rect avail = client;
    // An inverted client rectangle becomes an empty one at its top left.
    avail.right = std::max(avail.right, avail.left);
    avail.bottom = std::max(avail.bottom, avail.top);
    if (statusBarHeight > 0) {
        // The status strip is never taller than the area it comes from.
        const int top = std::max(avail.top, avail.bottom - statusBarHeight);
        out.statusBar = {avail.left, top, avail.right, avail.bottom};
        avail.bottom = top;
    }
    out.inner = avail;
    // The order matters: top and bottom rows take the whole width, and left and right rows only
    // the height those leave.
    for (const DockSide side : {DockSide::Top, DockSide::Bottom, DockSide::Left, DockSide::Right}) {
        // The map visits row numbers in rising order, so the lowest stands at the frame's edge and
        // gaps between numbers are ignored.
        std::map<int, std::vector<const DockedBar*>> rows;
        for (const DockedBar& bar : bars)
            if (bar.side == side)
                rows[bar.row].push_back(&bar);
        for (auto& [number, row] : rows) {
            // Equal positions fall back to the key, so the order does not depend on the input
            // order.
            std::stable_sort(row.begin(), row.end(), [](const DockedBar* a, const DockedBar* b) {
                return a->pos != b->pos ? a->pos < b->pos : a->key < b->key;
            });
            // A row is as thick as its thickest bar, cut to what remains; the bars keep their own
            // size even when the band is cut.
            int thickness = 0;
            for (const DockedBar* bar : row)
                thickness = std::max(thickness, thicknessOf(bar->size, side));
            Rect band;
            switch (side) {
            case DockSide::Top:
                thickness = std::min(thickness, avail.height());
                band = {avail.left, avail.top, avail.right, avail.top + thickness};
                avail.top += thickness;
                break;
            case DockSide::Bottom:
                thickness = std::min(thickness, avail.height());
                band = {avail.left, avail.bottom - thickness, avail.right, avail.bottom};
                avail.bottom -= thickness;
                break;
            case DockSide::Left:
                thickness = std::min(thickness, avail.width());
                band = {avail.left, avail.top, avail.left + thickness, avail.bottom};
                avail.left += thickness;
                break;
            case DockSide::Right:
                thickness = std::min(thickness, avail.width());
                band = {avail.right - thickness, avail.top, avail.right, avail.bottom};
                avail.right -= thickness;
                break;
            }
            out.rows.push_back({side, number, band});
            const std::vector<int> start = placeInRow(row, isHorizontalSide(side) ? band.width() : band.height());
            for (std::size_t i = 0; i < row.size(); ++i) {
                const Size s = row[i]->size;
                Rect r;
                switch (side) {
                // Each bar lines up with the frame-edge side of its band, so a thinner bar on the
                // bottom sits at the band's bottom.
                case DockSide::Top: r = Rect::fromSize(band.left + start[i], band.top, s.cx, s.cy); break;
                case DockSide::Bottom: r = Rect::fromSize(band.left + start[i], band.bottom - s.cy, s.cx, s.cy); break;
                case DockSide::Left: r = Rect::fromSize(band.left, band.top + start[i], s.cx, s.cy); break;
                case DockSide::Right: r = Rect::fromSize(band.right - s.cx, band.top + start[i], s.cx, s.cy); break;
                }
                out.bars.push_back({row[i]->key, r});
            }
        }
    }
    out.rest = avail;
    return out;
}

DropTarget findDropTarget(const DockLayout& layout, std::uint32_t allowed, Point point, Point grab, int snap)
{
    DropTarget target;
    // Only points inside the area below any status bar can dock.
    if (!layout.inner.contains(point))
        return target;
    const auto along = [](DockSide side, Point p) { return isHorizontalSide(side) ? p.x : p.y; };
    const auto dockAt = [&](DockSide side, int row, const Rect& band) {
        target.dock = true;
        target.side = side;
        target.row = row;
        const int start = isHorizontalSide(side) ? band.left : band.top;
        // The bar's start is the mouse less the grab offset, measured from the band's start and
        // never below 0: a mouse at x 130 with grab x 10 in a band starting at 0 gives 120.
        target.pos = std::max(0, along(side, point) - along(side, grab) - start);
        return target;
    };
    // Existing rows come first, in layout order; rows on a side that is not allowed are skipped.
    for (const DockRow& row : layout.rows)
        if ((allowed & alignBitOf(row.side)) && row.rect.contains(point))
            return dockAt(row.side, row.row, row.rect);
    // Just inside a side's innermost row (or its edge): a new row there.
    const Rect& inner = layout.inner;
    for (const DockSide side : {DockSide::Top, DockSide::Bottom, DockSide::Left, DockSide::Right}) {
        if (!(allowed & alignBitOf(side)))
            continue;
        // edge starts at the area's own side and moves to the inner edge of the innermost row;
        // next is one past the highest row number, or 0 for a side without rows.
        int edge = 0;
        int next = 0;
        bool any = false;
        switch (side) {
        case DockSide::Top: edge = inner.top; break;
        case DockSide::Bottom: edge = inner.bottom; break;
        case DockSide::Left: edge = inner.left; break;
        case DockSide::Right: edge = inner.right; break;
        }
        for (const DockRow& row : layout.rows) {
            if (row.side != side)
                continue;
            next = any ? std::max(next, row.row + 1) : row.row + 1;
            any = true;
            switch (side) {
            case DockSide::Top: edge = std::max(edge, row.rect.bottom); break;
            case DockSide::Bottom: edge = std::min(edge, row.rect.top); break;
            case DockSide::Left: edge = std::max(edge, row.rect.right); break;
            case DockSide::Right: edge = std::min(edge, row.rect.left); break;
            }
        }
        Rect zone;
        switch (side) {
        case DockSide::Top: zone = {inner.left, edge, inner.right, edge + snap}; break;
        case DockSide::Bottom: zone = {inner.left, edge - snap, inner.right, edge}; break;
        // Side zones span only the height left between the top and bottom rows, and each zone
        // reaches snap pixels inwards from the edge.
        case DockSide::Left: zone = {edge, layout.rest.top, edge + snap, layout.rest.bottom}; break;
        case DockSide::Right: zone = {edge - snap, layout.rest.top, edge, layout.rest.bottom}; break;
        }
        if (zone.contains(point)) {
            // The band gives the start that positions are measured from in the new row.
            const Rect band = isHorizontalSide(side) ? Rect{inner.left, zone.top, inner.right, zone.bottom}
                                                     : Rect{zone.left, layout.rest.top, zone.right, layout.rest.bottom};
            return dockAt(side, next, band);
        }
    }
    return target;
}

} // namespace quen::winsys::bars
