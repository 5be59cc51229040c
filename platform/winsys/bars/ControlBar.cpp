/*
 * Each control bar keeps its style bits, allowed sides, owner, single content window and mode in a
 * state object that barOf finds by checking the window class before casting. The free functions
 * below read and change that state. Changes that alter the decoration (style, mode, content)
 * re-run arrange, so the content always fills the area inside the border and gripper. The window
 * procedure passes the content's notifications on to the owner. It turns gripper presses, moves,
 * releases, lost capture and Escape into calls on the attached DockSite, which does the moving.
 * calcBarSize adds the decoration to the content's own answer for a mode.
 */
#include "platform/winsys/bars/ControlBar.h"

#include <algorithm>

#include "platform/winsys/bars/BarsInternal.h"
#include "platform/winsys/bars/DockSite.h"
#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/dialogs/Dialog.h"

namespace quen::winsys::bars {

namespace {

using controls::Control;

// Per-window state of a control bar, created by the registered class and reached only through
// barOf.
class ControlBarWindow : public Control {
public:
    using Control::Control;

    // CBRS_* bits as given at creation or by setBarStyle; only CBRS_GRIPPER and CBRS_SIZE_DYNAMIC
    // are read here.
    std::uint32_t barStyle = 0;
    // Holds only CBRS_ALIGN_* bits (enableBarDocking masks them); 0 also turns off the size-all
    // cursor over the gripper.
    std::uint32_t docking = 0;
    WindowHandle owner;
    WindowHandle content;
    // The content's window size when it was attached; used whenever the content answers
    // BARM_CALCSIZE with 0.
    Size contentNatural;
    BarMode mode = BarMode::Horizontal;
    // Not owned; cleared on WM_DESTROY after the site has been told, so no message reaches a site
    // that has dropped the bar.
    DockSite* site = nullptr;

    // A floating bar draws no gripper because its floating window has a caption to drag by.
    bool hasGripper() const { return (barStyle & CBRS_GRIPPER) && mode != BarMode::Floating; }

    // Vertical bars get a strip across the top, the others a strip down the left. Example: a
    // horizontal bar with client {0,0,100,30} gets {2,2,10,28}.
    Rect gripper() const
    {
        if (!hasGripper())
            return {};
        const Rect c = client();
        if (mode == BarMode::Vertical)
            return {c.left + BarBorder, c.top + BarBorder, c.right - BarBorder, c.top + BarBorder + GripperSize};
        return {c.left + BarBorder, c.top + BarBorder, c.left + BarBorder + GripperSize, c.bottom - BarBorder};
    }

    // The room the decoration takes: left + right, top + bottom.
    Size decoration() const
    {
        // Example: a horizontal bar with a gripper needs {4 + 8, 4} = {12, 4}; without a gripper,
        // {4, 4}.
        Size d{2 * BarBorder, 2 * BarBorder};
        if (hasGripper())
            (mode == BarMode::Vertical ? d.cy : d.cx) += GripperSize;
        return d;
    }

    Rect contentRect() const
    {
        const Rect c = client();
        // The clamps below keep width and height from going negative when the bar is smaller than
        // its decoration.
        Rect r = c.inflate(-BarBorder, -BarBorder);
        if (hasGripper())
            (mode == BarMode::Vertical ? r.top : r.left) += GripperSize;
        r.right = std::max(r.right, r.left);
        r.bottom = std::max(r.bottom, r.top);
        return r;
    }

    // A nonzero answer packs the size as low word cx and high word cy. A zero answer falls back to
    // the natural size, which a resizable floating bar grows to the request but never shrinks
    // below: natural {100,30} with request {150,20} gives {150,30}.
    Size contentSize(BarMode m, Size request) const
    {
        if (!isWindow(content))
            return {};
        const LResult answer = sendMessage(content, BARM_CALCSIZE, static_cast<WParam>(m), reinterpret_cast<LParam>(&request));
        if (answer != 0)
            return {loWord(static_cast<std::uint64_t>(answer)), hiWord(static_cast<std::uint64_t>(answer))};
        Size s = contentNatural;
        if (m == BarMode::Floating && (barStyle & CBRS_SIZE_DYNAMIC)) {
            s.cx = std::max(s.cx, request.cx);
            s.cy = std::max(s.cy, request.cy);
        }
        return s;
    }

    void arrange()
    {
        // Repaints the content after each move, since the content area changes with the mode and
        // the gripper.
        if (isWindow(content))
            moveWindow(content, contentRect().left, contentRect().top, contentRect().width(), contentRect().height(), true);
    }

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        case WM_SIZE:
            arrange();
            invalidate();
            return 0;
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The check on m_hwnd stops a bar that owns itself from sending these messages back to
            // itself without end.
            if (isWindow(owner) && owner != m_hwnd)
                return sendMessage(owner, message, wParam, lParam);
            return 0;
        case WM_SETTEXT: {
            // The default handler runs first so that the site reads the new text when it renames
            // the floating window.
            const LResult result = Control::wndProc(message, wParam, lParam);
            if (site)
                site->barTitleChanged(m_hwnd);
            return result;
        }
        case WM_SETCURSOR:
            // The size-all cursor shows only when a site can move the bar and the bar accepts some
            // side.
            if (site && (docking & CBRS_ALIGN_ANY) && gripper().contains(screenToClient(m_hwnd, getCursorPos()))) {
                setCursor(IDC_SIZEALL);
                return 1;
            }
            return Control::wndProc(message, wParam, lParam);
        case WM_LBUTTONDOWN:
            // The bar is both the dragged bar and the capture window; the press is passed in
            // screen coordinates, and presses outside the gripper are swallowed.
            if (site && gripper().contains({getXLParam(lParam), getYLParam(lParam)}))
                site->beginDrag(m_hwnd, m_hwnd, clientToScreen(m_hwnd, {getXLParam(lParam), getYLParam(lParam)}));
            return 0;
        case WM_LBUTTONDBLCLK:
            if (site && gripper().contains({getXLParam(lParam), getYLParam(lParam)}))
                site->toggleFloating(m_hwnd);
            return 0;
        case WM_MOUSEMOVE:
            // isDragging matches the capture window, so only the window that started the drag
            // feeds it; Ctrl held keeps the bar floating.
            if (site && site->isDragging(m_hwnd))
                site->dragMove(clientToScreen(m_hwnd, {getXLParam(lParam), getYLParam(lParam)}),
                               (wParam & MK_CONTROL) != 0);
            return 0;
        case WM_LBUTTONUP:
            if (site && site->isDragging(m_hwnd))
                site->endDrag(clientToScreen(m_hwnd, {getXLParam(lParam), getYLParam(lParam)}));
            return 0;
        case WM_CAPTURECHANGED:
            // Losing capture to another window cancels the drag; a change that leaves capture with
            // this bar is ignored.
            if (site && site->isDragging(m_hwnd) && WindowHandle::fromParam(static_cast<std::int64_t>(lParam)) != m_hwnd)
                site->cancelDrag();
            return 0;
        case WM_KEYDOWN:
            if (wParam == static_cast<WParam>(VK_ESCAPE) && site && site->isDragging(m_hwnd)) {
                site->cancelDrag();
                return 0;
            }
            return Control::wndProc(message, wParam, lParam);
        case WM_DESTROY:
            // The site removes the bar's entry and closes its floating window, if any.
            if (site)
                site->barDestroyed(m_hwnd);
            site = nullptr;
            return 0;
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    void paint(DeviceContext& dc) override
    {
        dc.fillSolidRect(client(), getSysColor(syscolor::BtnFace));
        const Rect g = gripper();
        if (g.isEmpty())
            return;
        // Two lines of dots along the gripper.
        const ColorRef dark = getSysColor(syscolor::BtnShadow);
        const ColorRef light = getSysColor(syscolor::BtnHighlight);
        const bool vertical = mode == BarMode::Vertical;
        const int length = vertical ? g.width() : g.height();
        for (int line = 0; line < 2; ++line)
            for (int at = 2; at + 2 <= length - 2; at += 4) {
                const int across = (vertical ? g.top : g.left) + 1 + line * 4;
                const int x = vertical ? g.left + at : across;
                const int y = vertical ? across : g.top + at;
                dc.fillSolidRect({x + 1, y + 1, x + 3, y + 3}, light);
                dc.fillSolidRect({x, y, x + 2, y + 2}, dark);
            }
    }
};

ControlBarWindow* barOf(WindowHandle hwnd)
{
    // Null for a dead handle or a window of any other class, so every accessor below returns its
    // default for those.
    if (!isWindow(hwnd) || getClassName(hwnd) != ControlBarClass)
        return nullptr;
    return dynamic_cast<ControlBarWindow*>(controls::controlOf(hwnd));
}

} // namespace

void registerControlBar()
{
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK, which toggles floating; registration is skipped
    // when the class exists.
    if (!getClassInfo(ControlBarClass))
        controls::registerControlClass<ControlBarWindow>(ControlBarClass, CS_DBLCLKS);
}

WindowHandle createControlBar(WindowHandle frame, int id, std::string_view title, std::uint32_t barStyle,
                              std::uint32_t windowStyle)
{
    registerBarClasses();
    if (!isWindow(frame))
        return {};
    // The bar is always a child of the frame, never a popup, and starts at zero size until a
    // layout places it.
    const WindowHandle bar = createWindowEx(0, ControlBarClass, title, (windowStyle | WS_CHILD) & ~WS_POPUP, 0, 0, 0, 0,
                                            frame, id);
    if (ControlBarWindow* state = barOf(bar)) {
        state->barStyle = barStyle;
        state->owner = frame;
        // Left or right alignment starts the bar vertical; top, bottom or no side leaves it
        // horizontal.
        if (barStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT))
            state->mode = BarMode::Vertical;
    }
    return bar;
}

bool isControlBar(WindowHandle hwnd)
{
    return barOf(hwnd) != nullptr;
}

bool setBarContent(WindowHandle bar, WindowHandle content)
{
    ControlBarWindow* state = barOf(bar);
    if (!state || !isWindow(content))
        return false;
    // The natural size is read once here; later resizes of the content itself do not update it.
    if (getParent(content) != bar)
        setParent(content, bar);
    state->content = content;
    state->contentNatural = getWindowRect(content).size();
    // The content learns the mode before arrange resizes it.
    sendMessage(content, BARM_SETMODE, static_cast<WParam>(state->mode), 0);
    state->arrange();
    return true;
}

WindowHandle getBarContent(WindowHandle bar)
{
    const ControlBarWindow* state = barOf(bar);
    return state ? state->content : WindowHandle{};
}

WindowHandle createDialogBar(WindowHandle frame, const DialogResource& dialog, int id, std::string_view title,
                             std::uint32_t barStyle, std::string* error, std::uint32_t windowStyle)
{
    const WindowHandle bar = createControlBar(frame, id, title, barStyle, windowStyle);
    if (!bar) {
        if (error)
            *error = "the control bar could not be created";
        return {};
    }
    DialogResource child = dialog;
    // A borderless child at the bar's origin: popup, caption, system menu and sizing frame are
    // removed whatever the template asks for.
    child.style = (child.style | WS_CHILD | WS_VISIBLE) & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    child.rect.left = 0;
    child.rect.top = 0;
    // The controls' messages go up to the bar, which hands them to the frame.
    const DialogProc forward = [](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) -> std::intptr_t {
        // Returning 0 leaves other messages to the default dialog handling; notifications go to
        // the bar, whose window procedure passes them on to the frame.
        if (message != WM_COMMAND && message != WM_NOTIFY && message != WM_HSCROLL && message != WM_VSCROLL)
            return 0;
        const LResult result = sendMessage(getParent(hwnd), message, wParam, lParam);
        // The frame's handler may have destroyed the dialog, so the result is stored only when the
        // window still exists.
        if (isWindow(hwnd))
            setWindowLongPtr(hwnd, DWLP_MSGRESULT, result);
        return 1;
    };
    const WindowHandle content = createDialogIndirect(child, bar, forward, 0, error);
    if (!content) {
        // On failure the bar goes too, and *error keeps what createDialogIndirect set.
        destroyWindow(bar);
        return {};
    }
    setBarContent(bar, content);
    return bar;
}

std::uint32_t getBarStyle(WindowHandle bar)
{
    const ControlBarWindow* state = barOf(bar);
    return state ? state->barStyle : 0;
}

void setBarStyle(WindowHandle bar, std::uint32_t barStyle)
{
    if (ControlBarWindow* state = barOf(bar)) {
        // The mode is not changed here, even when the side bits change.
        state->barStyle = barStyle;
        state->arrange();
        state->invalidate();
    }
}

void enableBarDocking(WindowHandle bar, std::uint32_t sides)
{
    // Any bit other than CBRS_ALIGN_* is dropped.
    if (ControlBarWindow* state = barOf(bar))
        state->docking = sides & CBRS_ALIGN_ANY;
}

std::uint32_t getBarDocking(WindowHandle bar)
{
    const ControlBarWindow* state = barOf(bar);
    return state ? state->docking : 0;
}

WindowHandle getBarOwner(WindowHandle bar)
{
    const ControlBarWindow* state = barOf(bar);
    return state ? state->owner : WindowHandle{};
}

Size calcBarSize(WindowHandle bar, BarMode mode, Size request)
{
    ControlBarWindow* state = barOf(bar);
    if (!state)
        return {};
    const BarMode old = state->mode;
    // The mode is switched only long enough to measure the decoration, with no repaint and no
    // message to the content.
    state->mode = mode; // the decoration depends on the mode
    const Size d = state->decoration();
    state->mode = old;
    const Size inner{std::max(0, request.cx - d.cx), std::max(0, request.cy - d.cy)};
    // A zero request stays {0,0} so that the content gives its natural size. Example: a floating
    // request of {200,100} with decoration {4,4} asks the content for {196,96}; an inner side
    // below 0 becomes 0.
    const Size content = state->contentSize(mode, request.cx > 0 || request.cy > 0 ? inner : Size{});
    return {content.cx + d.cx, content.cy + d.cy};
}

BarMode getBarMode(WindowHandle bar)
{
    const ControlBarWindow* state = barOf(bar);
    return state ? state->mode : BarMode::Horizontal;
}

void setBarMode(WindowHandle bar, BarMode mode)
{
    ControlBarWindow* state = barOf(bar);
    // The same mode does nothing, so the content is not told again.
    if (!state || state->mode == mode)
        return;
    state->mode = mode;
    if (isWindow(state->content))
        sendMessage(state->content, BARM_SETMODE, static_cast<WParam>(mode), 0);
    state->arrange();
    state->invalidate();
}

void setBarDockSite(WindowHandle bar, DockSite* site)
{
    if (ControlBarWindow* state = barOf(bar))
        state->site = site;
}

DockSite* getBarDockSite(WindowHandle bar)
{
    const ControlBarWindow* state = barOf(bar);
    return state ? state->site : nullptr;
}

Rect getBarGripper(WindowHandle bar)
{
    const ControlBarWindow* state = barOf(bar);
    return state ? state->gripper() : Rect{};
}

} // namespace quen::winsys::bars
