// The "QuenMiniFrame" class: the small tool window a floating bar stands in. It draws its
// own frame and caption (the bar's title and a close box), so dragging it by the caption
// goes through the dock site (which may dock the bar) on every display; a bar that sizes
// dynamically is resized at the window's edges.

#include <cairo.h>

#include <algorithm>

#include "platform/winsys/bars/BarsInternal.h"
#include "platform/winsys/bars/ControlBar.h"
#include "platform/winsys/bars/DockSite.h"
#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/core/Driver.h"

namespace quen::winsys::bars {

namespace {

using controls::Control;

// Which edges a resize moves.
constexpr unsigned EdgeLeft = 1, EdgeTop = 2, EdgeRight = 4, EdgeBottom = 8;

// Holds the state of one floating tool window: the dock site and bar given by attachMiniFrame,
// plus a close-box press or an edge resize. Either of these holds mouse capture from button down
// to button up.
class MiniFrame : public Control {
public:
    using Control::Control;

    // Stays null until attachMiniFrame sets it. While it is null, caption drags, double clicks and
    // close clicks are ignored, and WM_CLOSE only destroys a window that does not hold the bar.
    DockSite* site = nullptr;
    // The floating bar. arrange lays it out, and WM_CLOSE hands it to the site, only while it is a
    // child of this window.
    WindowHandle bar;

    // Where the left button goes down decides the gesture, tested in this order: close box, resize
    // edge, caption. Capture loss ends any of the three, and Escape ends a caption drag.
    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        // Holds a client point only for mouse messages; the other cases ignore p.
        const Point p{getXLParam(lParam), getYLParam(lParam)};
        switch (message) {
        case WM_SIZE:
            // The bar is laid out again below the caption before the whole frame repaints.
            arrange();
            invalidate();
            return 0;
        case WM_SETTEXT: {
            // The base handles the text first, so the caption repaint that follows reads the new
            // title.
            const LResult result = Control::wndProc(message, wParam, lParam);
            invalidate(captionRect());
            return result;
        }
        case WM_CLOSE:
            // A window that no longer holds its bar destroys itself. Otherwise the dock site
            // decides what closing the floating bar does.
            if (!isWindow(bar) || getParent(bar) != m_hwnd)
                destroyWindow(m_hwnd);
            else if (site)
                site->floatingClosed(bar);
            return 0;
        case WM_SETCURSOR: {
            // WM_SETCURSOR carries no point, so the cursor position is read and mapped into client
            // coordinates.
            const unsigned edges = edgesAt(screenToClient(m_hwnd, getCursorPos()));
            if (edges) {
                setCursor(cursorFor(edges));
                // Returning 1 keeps the base handler from setting a cursor of its own over the
                // resize edges.
                return 1;
            }
            return Control::wndProc(message, wParam, lParam);
        }
        case WM_LBUTTONDOWN:
            // The close box lies inside the caption, so it is tested first; otherwise a click on
            // it would start a caption drag.
            if (closeBox().contains(p)) {
                m_closePressed = true;
                setCapture(m_hwnd);
                invalidate(closeBox());
            } else if (const unsigned edges = edgesAt(p)) {
                // The window rectangle and the screen point at the press are kept, so that
                // resizeTo measures each move from these fixed starting values.
                m_resizeEdges = edges;
                m_resizeStart = getWindowRect(m_hwnd);
                m_resizeFrom = clientToScreen(m_hwnd, p);
                // The dock site takes over a caption drag; its moves and its end arrive through
                // WM_MOUSEMOVE and WM_LBUTTONUP below.
                setCapture(m_hwnd);
            } else if (site && captionRect().contains(p)) {
                site->beginDrag(bar, m_hwnd, clientToScreen(m_hwnd, p));
            }
            return 0;
        case WM_LBUTTONDBLCLK:
            // A double click on the title, but not on the close box, asks the site to toggle the
            // bar's floating state.
            if (site && captionRect().contains(p) && !closeBox().contains(p))
                site->toggleFloating(bar);
            return 0;
        case WM_MOUSEMOVE:
            // A resize in progress takes the move. Otherwise the move goes to the site's drag, if
            // this window is the one being dragged, with whether Control is held.
            if (m_resizeEdges)
                resizeTo(clientToScreen(m_hwnd, p));
            else if (site && site->isDragging(m_hwnd))
                site->dragMove(clientToScreen(m_hwnd, p), (wParam & MK_CONTROL) != 0);
            return 0;
        case WM_LBUTTONUP:
            if (m_closePressed) {
                m_closePressed = false;
                releaseCapture();
                // The bar is closed only if the button comes up still over the close box, as with
                // a push button. Releasing elsewhere just clears the pressed look.
                if (closeBox().contains(p) && site)
                    site->floatingClosed(bar);
                // The window may be gone after floatingClosed, so the repaint is guarded.
                if (isWindow(m_hwnd))
                    invalidate(closeBox());
            } else if (m_resizeEdges) {
                m_resizeEdges = 0;
                releaseCapture();
                // The site learns the final window rectangle once, when the resize ends, not on
                // every mouse move.
                if (site)
                    site->floatingMoved(bar, getWindowRect(m_hwnd));
            } else if (site && site->isDragging(m_hwnd)) {
                site->endDrag(clientToScreen(m_hwnd, p));
            }
            return 0;
        case WM_CAPTURECHANGED:
            // lParam names the window that gains capture. Losing capture to any other window
            // abandons a close press, a resize or a drag without its result.
            if (WindowHandle::fromParam(static_cast<std::int64_t>(lParam)) != m_hwnd) {
                if (m_closePressed) {
                    m_closePressed = false;
                    invalidate(closeBox());
                }
                m_resizeEdges = 0;
                if (site && site->isDragging(m_hwnd))
                    site->cancelDrag();
            }
            return 0;
        case WM_KEYDOWN:
            // Escape cancels a caption drag in progress; any other key goes to the base.
            if (wParam == static_cast<WParam>(VK_ESCAPE) && site && site->isDragging(m_hwnd)) {
                site->cancelDrag();
                return 0;
            }
            return Control::wndProc(message, wParam, lParam);
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    // Paints the face with a one-pixel shadow frame and then the caption strip. The bold title
    // ends two pixels before the close box and is cut with an ellipsis. A pressed close box is
    // darkened, and its cross is stroked with cairo.
    void paint(DeviceContext& dc) override
    {
        const Rect c = client();
        dc.fillSolidRect(c, getSysColor(syscolor::BtnFace));
        dc.frameRect(c, Brush::solid(getSysColor(syscolor::BtnShadow)));
        const Rect caption = captionRect();
        dc.fillSolidRect(caption, getSysColor(syscolor::ActiveCaption));
        Font bold = font();
        bold.weight = fontweight::Bold;
        auto keep = dc.select(bold);
        dc.setTextColor(getSysColor(syscolor::CaptionText));
        const Rect box = closeBox();
        dc.drawText(getWindowText(m_hwnd), Rect{caption.left + 4, caption.top, box.left - 2, caption.bottom},
                    dt::Left | dt::VCenter | dt::SingleLine | dt::NoPrefix | dt::EndEllipsis);
        // A pressed close box is filled with a color blended from the caption and shadow colors at
        // 0.5.
        if (m_closePressed)
            dc.fillSolidRect(box, controls::blend(getSysColor(syscolor::ActiveCaption), getSysColor(syscolor::BtnShadow), 0.5));
        // The close box's cross.
        const Rect x = box.inflate(-4, -4);
        controls::withCairo(dc, [&](cairo_t* cr) {
            const ColorRef ink = getSysColor(syscolor::CaptionText);
            // ColorRef channels run from 0 to 255, but cairo takes 0.0 to 1.0.
            cairo_set_source_rgb(cr, getRValue(ink) / 255.0, getGValue(ink) / 255.0, getBValue(ink) / 255.0);
            cairo_set_line_width(cr, 1.5);
            cairo_move_to(cr, x.left, x.top);
            cairo_line_to(cr, x.right, x.bottom);
            cairo_move_to(cr, x.right, x.top);
            cairo_line_to(cr, x.left, x.bottom);
            cairo_stroke(cr);
        });
    }

private:
    // Edges react only for a live bar with CBRS_SIZE_DYNAMIC; any other bar keeps the size it was
    // floated with.
    bool resizable() const { return isWindow(bar) && (getBarStyle(bar) & CBRS_SIZE_DYNAMIC); }

    Rect captionRect() const
    {
        const Rect c = client();
        // The caption is inset by MiniBorder on the left, top and right, and is miniCaptionHeight
        // tall.
        return {c.left + MiniBorder, c.top + MiniBorder, c.right - MiniBorder, c.top + MiniBorder + miniCaptionHeight()};
    }

    Rect closeBox() const
    {
        const Rect caption = captionRect();
        const int side = caption.height() - 2;
        // The box is a square one pixel in from the caption's top and right. Example: a 20-pixel
        // caption gives an 18 x 18 box.
        return Rect::fromSize(caption.right - side - 1, caption.top + 1, side, side);
    }

    void arrange()
    {
        // Nothing is laid out while the bar is gone or parented elsewhere, for instance while it
        // is docked.
        if (!isWindow(bar) || getParent(bar) != m_hwnd)
            return;
        const Rect c = client();
        const int top = MiniBorder + miniCaptionHeight();
        // The bar fills the client area inside the border and below the caption. Each side is
        // clamped to 0, so a window smaller than its decoration never asks for a negative size.
        moveWindow(bar, MiniBorder, top, std::max(0, c.width() - 2 * MiniBorder), std::max(0, c.height() - top - MiniBorder),
                   true);
    }

    unsigned edgesAt(Point p) const
    {
        if (!resizable())
            return 0;
        const Rect c = client();
        // The grip band is one pixel wider than the border on each side. A corner sets two bits,
        // and a point outside the client area gives 0 even if it matched a band.
        const int grip = MiniBorder + 1;
        unsigned edges = 0;
        if (p.x < c.left + grip)
            edges |= EdgeLeft;
        if (p.x >= c.right - grip)
            edges |= EdgeRight;
        if (p.y < c.top + grip)
            edges |= EdgeTop;
        if (p.y >= c.bottom - grip)
            edges |= EdgeBottom;
        return c.contains(p) ? edges : 0;
    }

    static int cursorFor(unsigned edges)
    {
        const bool h = edges & (EdgeLeft | EdgeRight);
        const bool v = edges & (EdgeTop | EdgeBottom);
        // A corner whose left bit equals its top bit, top-left or bottom-right, gets the NW-SE
        // arrow; the other two corners get NE-SW. Example: EdgeRight | EdgeTop has left clear and
        // top set, so it gets NE-SW.
        if (h && v)
            return ((edges & EdgeLeft) != 0) == ((edges & EdgeTop) != 0) ? IDC_SIZENWSE : IDC_SIZENESW;
        return h ? IDC_SIZEWE : IDC_SIZENS;
    }

    // The window follows the dragged edges as far as the bar's size for the room allows.
    void resizeTo(Point screen)
    {
        // Offsets are always taken from the press point and applied to the rectangle saved at the
        // press, so repeated moves never accumulate error.
        const int dx = screen.x - m_resizeFrom.x;
        const int dy = screen.y - m_resizeFrom.y;
        Rect r = m_resizeStart;
        if (m_resizeEdges & EdgeLeft)
            r.left += dx;
        if (m_resizeEdges & EdgeRight)
            r.right += dx;
        if (m_resizeEdges & EdgeTop)
            r.top += dy;
        if (m_resizeEdges & EdgeBottom)
            r.bottom += dy;
        const int decorationX = 2 * MiniBorder;
        const int decorationY = 2 * MiniBorder + miniCaptionHeight();
        // The frame and caption are taken off the new rectangle to get the size asked of the bar,
        // at least 1 x 1.
        const Size request{std::max(1, r.width() - decorationX), std::max(1, r.height() - decorationY)};
        // The bar picks its actual floating size for that request; the window becomes that size
        // plus the decoration.
        const Size bar = calcBarSize(this->bar, BarMode::Floating, request);
        const Size size{bar.cx + decorationX, bar.cy + decorationY};
        // When the left or top edge is dragged, the opposite edge stays put. Example: a start of
        // 100..300 and a chosen width of 180 give left = 300 - 180 = 120.
        const int left = (m_resizeEdges & EdgeLeft) ? m_resizeStart.right - size.cx : m_resizeStart.left;
        const int top = (m_resizeEdges & EdgeTop) ? m_resizeStart.bottom - size.cy : m_resizeStart.top;
        setWindowPos(m_hwnd, {}, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    bool m_closePressed = false;
    // A set of Edge bits. It is non-zero exactly while a resize holds capture.
    unsigned m_resizeEdges = 0;
    // The window rectangle in screen coordinates at the press; resizeTo anchors to it.
    Rect m_resizeStart;
    Point m_resizeFrom;
};

MiniFrame* miniOf(WindowHandle hwnd)
{
    // The class name is checked before the cast, and a dead handle gives null, so only live
    // MiniFrame windows are returned.
    if (!isWindow(hwnd) || getClassName(hwnd) != MiniFrameClass)
        return nullptr;
    return dynamic_cast<MiniFrame*>(controls::controlOf(hwnd));
}

} // namespace

int miniCaptionHeight()
{
    // Computed once, from the default GUI font's line height plus 6, and kept for the rest of the
    // process.
    static const int height = controls::lineHeight(Font::defaultGui()) + 6;
    return height;
}

void attachMiniFrame(WindowHandle mini, DockSite* site, WindowHandle bar)
{
    // Does nothing when mini is not a live MiniFrame window.
    if (MiniFrame* state = miniOf(mini)) {
        state->site = site;
        state->bar = bar;
    }
}

void registerMiniFrame()
{
    // Registration is skipped when the class exists already, so calling this again does no harm.
    // CS_DBLCLKS is needed for the caption's double click.
    if (!getClassInfo(MiniFrameClass))
        controls::registerControlClass<MiniFrame>(MiniFrameClass, CS_DBLCLKS);
}

} // namespace quen::winsys::bars
