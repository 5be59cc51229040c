/*
 * Keeps each window's invalid client area and builds cairo contexts clipped to what a window may
 * draw. invalidateLocked grows a window's update rectangle under the window-table lock. For a
 * parent without WS_CLIPCHILDREN it also recurses into the overlapped visible children and
 * collects the owner queues, which invalidateRect wakes after the lock is released.
 * findWindowToPaint looks for a visible window of a queue that has something to paint. beginPaint
 * takes and clears that area, and makeDC builds a context clipped through every ancestor's client
 * area and the root. A WindowDC's destructor reports the root rectangle it could touch to the
 * driver.
 */
#include "platform/winsys/core/Paint.h"

#include <cairo.h>

#include <algorithm>
#include <functional>

#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Internal.h"

namespace quen::winsys {
namespace detail {

void invalidateLocked(WindowTable& table, WindowRecord& record, const Rect& clientRect, bool erase, bool withChildren,
                      std::vector<std::shared_ptr<ThreadQueue>>& toWake)
{
    // The rectangle is cut to the client size first: with a 100x50 client, {80,40,200,90} becomes
    // {80,40,100,50}. An empty result wakes nobody and does not recurse.
    const Rect area = clientRect.intersect({0, 0, record.client.width(), record.client.height()});
    if (area.isEmpty())
        return;
    // Only a bounding box is kept: invalidating {0,0,10,10} and then {90,90,100,100} leaves
    // {0,0,100,100}.
    record.update = record.update.unite(area);
    record.erase = record.erase || erase;
    // The queue is collected rather than woken here, and the same queue can be added many times;
    // invalidateRect removes the duplicates before waking.
    toWake.push_back(record.queue);
    // The system's rule: without WS_CLIPCHILDREN the parent paints over its children, so
    // they are invalidated where the area covers them.
    if (!withChildren || (record.style & WS_CLIPCHILDREN))
        return;
    for (WindowHandle child : record.children) {
        WindowRecord* c = table.find(child);
        if (!c || !(c->style & WS_VISIBLE))
            continue;
        const Rect overlap = area.intersect(c->rect);
        if (overlap.isEmpty())
            continue;
        // When the child's client area does not fill its window rectangle, frameInvalid makes its
        // next beginPaint send WM_NCPAINT.
        if (c->client != Rect{0, 0, c->rect.width(), c->rect.height()})
            c->frameInvalid = true;
        // Converts the overlap from the parent's client coordinates to the child's by subtracting
        // the child's position and its client origin. For a child at rect left 10, top 20 with
        // client origin 2,3, the overlap {15,25,30,40} becomes {3,2,18,17}.
        invalidateLocked(table, *c, overlap.offset(-c->rect.left - c->client.left, -c->rect.top - c->client.top),
                         erase, true, toWake);
    }
}

WindowHandle findWindowToPaint(ThreadQueue& queue, WindowHandle filter)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    // Depth-first search, parent before children and children in list order. A hidden window cuts
    // off its whole subtree. Windows of other queues are never returned but are still searched
    // below.
    const std::function<WindowHandle(const WindowRecord&)> visit = [&](const WindowRecord& r) -> WindowHandle {
        if (!(r.style & WS_VISIBLE))
            return {};
        if (r.queue.get() == &queue && !r.update.isEmpty())
            return r.handle;
        for (WindowHandle child : r.children)
            if (const WindowRecord* c = table.find(child))
                if (const WindowHandle found = visit(*c))
                    return found;
        return {};
    };
    if (filter) {
        const WindowRecord* r = table.find(filter);
        // With a filter, the window and all its ancestors must be visible, and only its subtree is
        // searched.
        return r && isVisibleLocked(table, *r) ? visit(*r) : WindowHandle{};
    }
    for (WindowHandle top : table.topLevels)
        if (const WindowRecord* r = table.find(top))
            if (const WindowHandle found = visit(*r))
                return found;
    return {};
}

namespace {

// Each rectangle is split around the hole into non-overlapping pieces: full-width bands above and
// below the hole, and side bands only as tall as the hole. For example, {0,0,10,10} minus
// {3,3,6,6} gives {0,0,10,3}, {0,6,10,10}, {0,3,3,6} and {6,3,10,6}.
void subtract(std::vector<Rect>& rects, const Rect& hole)
{
    std::vector<Rect> out;
    for (const Rect& r : rects) {
        const Rect i = r.intersect(hole);
        if (i.isEmpty()) {
            out.push_back(r);
            continue;
        }
        if (r.top < i.top)
            out.push_back({r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom)
            out.push_back({r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left)
            out.push_back({r.left, i.top, i.left, i.bottom});
        if (i.right < r.right)
            out.push_back({i.right, i.top, r.right, i.bottom});
    }
    rects.swap(out);
}

// A context on the window's client area (or whole window), clipped to what of it shows in
// its root window, to paintClip (area coordinates) and, with WS_CLIPCHILDREN, off its children.
std::unique_ptr<WindowDC> makeDC(WindowHandle hwnd, bool clientArea, const Rect* paintClip)
{
    WindowTable& table = windowTable();
    WindowHandle root;
    Point origin;
    std::vector<Rect> clip;
    {
        std::lock_guard lock(table.mutex);
        const WindowRecord* record = table.find(hwnd);
        if (!record)
            return nullptr;
        const Rect window = rectInRootLocked(table, *record, &root);
        const Rect area = clientArea ? record->client.offset(window.left, window.top) : window;
        origin = area.topLeft();
        Rect visible = area;
        // Each ancestor's client area, in root coordinates, narrows the visible part, so a child
        // extending past its parent draws nothing there. The walk stops at a parent the table no
        // longer has.
        for (const WindowRecord* r = record; r->parent;) {
            const WindowRecord* parent = table.find(r->parent);
            if (!parent)
                break;
            const Rect parentWindow = rectInRootLocked(table, *parent, nullptr);
            visible = visible.intersect(parent->client.offset(parentWindow.left, parentWindow.top));
            r = parent;
        }
        if (const WindowRecord* rootRecord = table.find(root))
            visible = visible.intersect({0, 0, rootRecord->rect.width(), rootRecord->rect.height()});
        if (paintClip)
            visible = visible.intersect(paintClip->offset(origin.x, origin.y));
        // A hidden window still gets a context, but the empty clip keeps all of its drawing away.
        if (!isVisibleLocked(table, *record))
            visible = Rect{};
        if (!visible.isEmpty())
            clip.push_back(visible);
        if (clientArea && (record->style & WS_CLIPCHILDREN)) {
            for (WindowHandle child : record->children)
                if (const WindowRecord* c = table.find(child); c && (c->style & WS_VISIBLE))
                    subtract(clip, c->rect.offset(origin.x, origin.y));
        }
    }
    cairo_surface_t* surface = driver().windowSurface(root);
    // The fallback 1x1 image gives the caller a working context when the driver has no surface for
    // the root.
    if (!surface)
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1); // draws nowhere
    cairo_t* cr = cairo_create(surface);
    // cairo_create holds its own reference to the surface, so dropping this function's reference
    // leaves the context owning it.
    cairo_surface_destroy(surface);
    Rect bounds;
    for (const Rect& r : clip) {
        cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
        // The union of the clip pieces in root coordinates becomes the WindowDC's root area, which
        // is what the destructor reports. It stays empty when nothing shows.
        bounds = bounds.unite(r);
    }
    if (clip.empty())
        cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
    // The translation comes after the clip, so the clip stays in root coordinates while drawing
    // uses area coordinates.
    cairo_translate(cr, origin.x, origin.y);
    auto dc = std::make_unique<WindowDC>(cr, hwnd, root, bounds);
    cairo_destroy(cr);
    return dc;
}

} // namespace
} // namespace detail

using namespace detail;

WindowDC::WindowDC(cairo_t* cr, WindowHandle window, WindowHandle root, const Rect& rootArea)
    : DeviceContext(cr), m_window(window), m_root(root), m_rootArea(rootArea)
{
}

WindowDC::~WindowDC()
{
    // Flushing comes before surfacePainted, so the reported area already holds what was drawn.
    flush();
    if (!m_rootArea.isEmpty())
        driver().surfacePainted(m_root, m_rootArea);
}

DeviceContext* beginPaint(WindowHandle hwnd, PaintStruct& ps)
{
    // Resetting ps first means every failure returns with no context in it.
    ps = PaintStruct{};
    if (!isOwnWindow(hwnd))
        return nullptr;
    Rect paint;
    bool erase = false;
    bool frame = false;
    {
        WindowTable& table = windowTable();
        std::lock_guard lock(table.mutex);
        WindowRecord* r = table.find(hwnd);
        if (!r)
            return nullptr;
        // The update area is taken and cleared under the lock, so invalidations that arrive while
        // painting wait for the next WM_PAINT. Intersecting with the current client size drops
        // parts left over from a larger client area.
        paint = r->update.intersect({0, 0, r->client.width(), r->client.height()});
        erase = r->erase;
        frame = r->frameInvalid;
        r->update = Rect{};
        r->erase = false;
        r->frameInvalid = false;
    }
    if (frame)
        sendMessage(hwnd, WM_NCPAINT, 1, 0);
    ps.dc = makeDC(hwnd, true, &paint);
    if (!ps.dc)
        return nullptr;
    ps.paint = paint;
    ps.erase = erase;
    // A WM_ERASEBKGND handler that returns nonzero has erased the background, which clears
    // ps.erase; 0 leaves it true.
    if (erase)
        ps.erase = sendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WParam>(static_cast<DeviceContext*>(ps.dc.get())),
                               0) == 0;
    return ps.dc.get();
}

void endPaint(WindowHandle, PaintStruct& ps)
{
    // Destroying the context runs WindowDC's destructor, which flushes and reports to the driver.
    ps.dc.reset();
}

std::unique_ptr<WindowDC> getDC(WindowHandle hwnd)
{
    return makeDC(hwnd, true, nullptr);
}

std::unique_ptr<WindowDC> getWindowDC(WindowHandle hwnd)
{
    return makeDC(hwnd, false, nullptr);
}

bool invalidateRect(WindowHandle hwnd, const Rect* rect, bool erase)
{
    WindowTable& table = windowTable();
    std::vector<std::shared_ptr<ThreadQueue>> toWake;
    {
        std::lock_guard lock(table.mutex);
        WindowRecord* r = table.find(hwnd);
        if (!r)
            return false;
        invalidateLocked(table, *r, rect ? *rect : Rect{0, 0, r->client.width(), r->client.height()}, erase, true,
                         toWake);
    }
    // Sorting and removing duplicates wakes each thread once, however many of its windows were
    // invalidated.
    std::sort(toWake.begin(), toWake.end());
    toWake.erase(std::unique(toWake.begin(), toWake.end()), toWake.end());
    for (const auto& queue : toWake)
        queue->wake();
    return true;
}

bool validateRect(WindowHandle hwnd, const Rect* rect)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    WindowRecord* r = table.find(hwnd);
    if (!r)
        return false;
    // The invalid area is kept as a bounding box: validating part of it keeps it whole.
    if (!rect || rect->intersect(r->update) == r->update) {
        r->update = Rect{};
        r->erase = false;
    }
    return true;
}

bool getUpdateRect(WindowHandle hwnd, Rect* rect)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    const WindowRecord* r = table.find(hwnd);
    if (!r)
        return false;
    if (rect)
        *rect = r->update;
    return !r->update.isEmpty();
}

bool updateWindow(WindowHandle hwnd)
{
    if (!isOwnWindow(hwnd))
        return false;
    bool needsPaint = false;
    {
        WindowTable& table = windowTable();
        std::lock_guard lock(table.mutex);
        const WindowRecord* r = table.find(hwnd);
        needsPaint = r && !r->update.isEmpty() && isVisibleLocked(table, *r);
    }
    if (needsPaint)
        sendMessage(hwnd, WM_PAINT, 0, 0);
    // Children are visited even when this window needed no paint; windows of other threads are
    // skipped.
    for (WindowHandle child : getChildWindows(hwnd))
        if (isOwnWindow(child))
            updateWindow(child);
    return true;
}

} // namespace quen::winsys
