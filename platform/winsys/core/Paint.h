#pragma once
// Invalidation and painting. Each window keeps the invalid part of its client area (its
// bounding rectangle) and whether the background is to be erased; while any part is invalid
// and nothing is posted to its thread, getMessage returns WM_PAINT for it. beginPaint
// validates, sends WM_NCPAINT when the frame needs it and WM_ERASEBKGND when erasing was
// asked for (wParam: the DeviceContext*), and hands the paint code a device context of the
// gdi layer clipped to the invalid part. A child paints into its root window's surface
// (provided by the driver: an image in headless mode), clipped to its parent's client area;
// WS_CLIPCHILDREN keeps a parent's painting off its visible children.
//
// Invalidating a window without WS_CLIPCHILDREN invalidates the overlapped parts of its
// visible children as well (the system's rule). Invalidation works from any thread and wakes
// the owner thread.

#include <memory>

#include "platform/winsys/core/Types.h"
#include "platform/winsys/gdi/DeviceContext.h"

namespace quen::winsys {

// A device context on a window: the client area (getDC, beginPaint) or the whole window
// (getWindowDC), in that area's coordinates. When it goes away, what was drawn is flushed
// and handed to the driver.
class WindowDC : public DeviceContext {
public:
    ~WindowDC() override;
    WindowHandle window() const { return m_window; }

    // Use getDC / getWindowDC / beginPaint.
    WindowDC(cairo_t* cr, WindowHandle window, WindowHandle root, const Rect& rootArea);

private:
    WindowHandle m_window;
    WindowHandle m_root;
    Rect m_rootArea; // the area it may touch, root-window coordinates
};

// PAINTSTRUCT: the context, whether the background still needs erasing (no WM_ERASEBKGND
// handler erased it), the area to paint (client coordinates).
struct PaintStruct {
    std::unique_ptr<WindowDC> dc;
    bool erase = false;
    Rect paint;
};

// A null return (and no context) for a window that is no window or belongs to another thread.
DeviceContext* beginPaint(WindowHandle hwnd, PaintStruct& ps);
void endPaint(WindowHandle hwnd, PaintStruct& ps);
// Outside WM_PAINT: the visible client area (getDC) or the whole window (getWindowDC).
std::unique_ptr<WindowDC> getDC(WindowHandle hwnd);
std::unique_ptr<WindowDC> getWindowDC(WindowHandle hwnd);

// A null rect means the whole client area.
bool invalidateRect(WindowHandle hwnd, const Rect* rect, bool erase);
bool validateRect(WindowHandle hwnd, const Rect* rect);
// The invalid area's bounding rectangle (client coordinates); false when nothing is invalid.
bool getUpdateRect(WindowHandle hwnd, Rect* rect = nullptr);
// Paints now (WM_PAINT sent directly) the window and then its children where invalid
// (RedrawWindow with RDW_UPDATENOW | RDW_ALLCHILDREN). A window of the calling thread only.
bool updateWindow(WindowHandle hwnd);

} // namespace quen::winsys
