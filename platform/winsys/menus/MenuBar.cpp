// The menu bar of a top-level window: attaching menus to windows, the bar's place in the
// non-client area, its painting and hit test, and the default handling that starts the menu
// loop from the mouse and the keyboard (a hook of the default window procedure).

#include <algorithm>

#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/menus/MenuInternal.h"

namespace quen::winsys {
namespace menudetail {
namespace {

// Gives top-level windows a menu bar by hooking the default window procedure. On creation the menu
// from the create data is bound to the window. Non-client size calculation takes the bar's height
// off the top of the proposed client rectangle, non-client painting draws the bar afterwards, and
// hit testing reports HTMENU over the bar strip. Mouse presses on the bar and Alt, F10 or
// Alt+character become WM_SYSCOMMAND SC_MOUSEMENU or SC_KEYMENU, which start tracking. Layout is
// cached in the menu record and keyed by barWidth; setting it to -1 forces a new layout at the
// next use. Table access happens under the table mutex, and barState copies items out so painting
// and hit testing run unlocked.
bool isChildWindow(WindowHandle hwnd)
{
    return (getWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) != 0;
}

// With the menu lock held: the window's bar laid out for the window width.
MenuRecord* barLocked(MenuTable& table, WindowHandle hwnd, int width)
{
    const MenuHandle menu = windowMenuLocked(table, hwnd);
    MenuRecord* record = menu ? table.find(menu) : nullptr;
    if (record && record->barWidth != width) {
        record->barHeight = layoutBar(record->items, width);
        record->barWidth = width;
    }
    return record;
}

// The bar's items and height for the window's current width (copies).
struct BarState {
    std::vector<Item> items;
    int width = 0;
    int height = 0;
    bool present = false;
};

// The width is that of the whole window rectangle, so the bar spans the frame width too. A dead
// handle yields a state that is not present and has height 0.
BarState barState(WindowHandle hwnd)
{
    BarState state;
    if (!isWindow(hwnd))
        return state;
    state.width = getWindowRect(hwnd).width();
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    if (const MenuRecord* record = barLocked(table, hwnd, state.width)) {
        state.items = record->items;
        state.height = record->barHeight;
        state.present = true;
    }
    return state;
}

// Per thread: the key (Alt or F10) pressed with no other key since; its release opens the bar.
thread_local WParam t_menuKey = 0;

// Messages it does not consume go to next. For creation, painting and key release next runs first
// and this code acts on the outcome; for size calculation it runs next on a changed rectangle.
LResult menuDefWindowProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam,
                          const WindowProc& next)
{
    switch (message) {
    case WM_NCCREATE: {
        // Creation runs first; a zero result means it failed, and then no menu is bound.
        const LResult result = next(hwnd, message, wParam, lParam);
        const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
        if (result && cs && !(cs->style & WS_CHILD) && cs->menu) {
            // The create data carries the raw handle value. A value that names no live menu is
            // ignored rather than failing creation.
            const MenuHandle menu(static_cast<std::uint64_t>(cs->menu));
            MenuTable& table = menuTable();
            std::lock_guard lock(table.mutex);
            if (MenuRecord* record = table.find(menu)) {
                table.windowMenus[hwnd] = menu;
                record->window = hwnd;
                // Forces layout at the first WM_NCCALCSIZE.
                record->barWidth = -1;
            }
        }
        return result;
    }
    case WM_NCCALCSIZE: {
        auto* rect = reinterpret_cast<Rect*>(lParam);
        if (!rect || isChildWindow(hwnd))
            return next(hwnd, message, wParam, lParam);
        int height = 0;
        {
            MenuTable& table = menuTable();
            std::lock_guard lock(table.mutex);
            // Layout uses the proposed rectangle's width rather than the current window rectangle,
            // so during a resize the bar wraps for the new size before the frame is computed.
            if (const MenuRecord* record = barLocked(table, hwnd, rect->width()))
                height = record->barHeight;
        }
        // No menu, or a zero-height bar, leaves the message to next unchanged.
        if (height == 0)
            return next(hwnd, message, wParam, lParam);
        Rect inner = *rect;
        // Clamped so the client area never gets a negative height: top 100, bottom 110 and a
        // 20-pixel bar give top 110, an empty client area.
        inner.top = std::min(inner.bottom, inner.top + height);
        // The rest of the chain computes its frame inside the area below the bar, and its
        // rectangle is written back as the answer.
        const LResult result = next(hwnd, message, wParam, reinterpret_cast<LParam>(&inner));
        *rect = inner;
        return result;
    }
    case WM_NCPAINT: {
        // The frame is painted first so that it does not paint over the bar.
        const LResult result = next(hwnd, message, wParam, lParam);
        if (!isChildWindow(hwnd))
            repaintBar(hwnd);
        return result;
    }
    case WM_NCHITTEST: {
        const Point screen{getXLParam(lParam), getYLParam(lParam)};
        if (!isChildWindow(hwnd) && getMenu(hwnd)) {
            const Rect window = getWindowRect(hwnd);
            // Measured from the window's top, the same origin layout uses. With window top 200 and
            // a 20-pixel bar, y 205 gives HTMENU and y 225 falls through.
            if (window.contains(screen) && screen.y - window.top < getMenuBarHeight(hwnd))
                return HTMENU;
        }
        return next(hwnd, message, wParam, lParam);
    }
    case WM_NCLBUTTONDOWN:
        if (wParam == static_cast<WParam>(HTMENU)) {
            // The hit-test code is added to the command, and the 0xFFF0 mask below strips it
            // again.
            sendMessage(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU, lParam);
            return 0;
        }
        return next(hwnd, message, wParam, lParam);
    case WM_SYSCOMMAND:
        // The low four bits carry extra data, so they are masked off before matching.
        switch (wParam & 0xFFF0) {
        case SC_MOUSEMENU:
            trackBarByMouse(hwnd, {getXLParam(lParam), getYLParam(lParam)});
            return 0;
        case SC_KEYMENU:
            // lParam is the mnemonic character, or 0 when the bar is opened by Alt or F10 alone.
            trackBarByKey(hwnd, static_cast<std::uint32_t>(lParam));
            return 0;
        default:
            return next(hwnd, message, wParam, lParam);
        }
    case WM_SYSKEYDOWN: {
        // Bit 30 is the previous key state. An auto-repeated Alt does not re-arm the menu key
        // after another key cleared it.
        const bool repeat = (lParam >> 30) & 1;
        if (wParam == static_cast<WParam>(VK_MENU)) {
            if (!repeat)
                t_menuKey = wParam;
        } else if (wParam == static_cast<WParam>(VK_F10) && getKeyState(VK_SHIFT) >= 0) {
            t_menuKey = wParam;
        } else {
            // Any other system key, such as Alt+X, cancels the pending open.
            t_menuKey = 0;
        }
        return next(hwnd, message, wParam, lParam);
    }
    case WM_KEYDOWN:
        // A plain key press also cancels the pending open.
        t_menuKey = 0;
        return next(hwnd, message, wParam, lParam);
    case WM_SYSKEYUP: {
        const LResult result = next(hwnd, message, wParam, lParam);
        // Only the release of the same key that was recorded opens the bar. Alt down, X down, Alt
        // up opens nothing, because X cleared the record.
        if ((wParam == static_cast<WParam>(VK_MENU) || wParam == static_cast<WParam>(VK_F10)) && t_menuKey == wParam) {
            t_menuKey = 0;
            sendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return result;
    }
    case WM_SYSCHAR:
        // Alt + a character: the bar item with that mnemonic (not Tab, Escape or Space: those
        // are the system's own).
        if (((lParam >> 29) & 1) && wParam != 9 && wParam != 27 && wParam != ' ' && wParam != '\r') {
            // Cleared so that releasing Alt after the mnemonic does not open the bar a second
            // time.
            t_menuKey = 0;
            sendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LParam>(wParam));
            return 0;
        }
        return next(hwnd, message, wParam, lParam);
    case WM_NCDESTROY: {
        // The system destroys a window's menu with the window.
        std::vector<WindowHandle> windows;
        {
            MenuTable& table = menuTable();
            std::lock_guard lock(table.mutex);
            // The binding is erased before destruction, so destroyMenuLocked finds no binding left
            // to report for this window; its popups are still destroyed recursively.
            auto it = table.windowMenus.find(hwnd);
            if (it != table.windowMenus.end()) {
                const MenuHandle menu = it->second;
                table.windowMenus.erase(it);
                destroyMenuLocked(table, menu, windows);
            }
        }
        return next(hwnd, message, wParam, lParam);
    }
    default:
        return next(hwnd, message, wParam, lParam);
    }
}

// Runs during static initialization of this file, registering the hook once per process.
[[maybe_unused]] const bool hooked = [] {
    addDefWindowProcHook(menuDefWindowProc);
    return true;
}();

} // namespace

// Walks up from child windows to the first non-child ancestor. The walk is capped at 64 steps,
// bounding it even if parents form a loop. Returns an empty handle unless the window reached has a
// menu.
WindowHandle menuBarWindow(WindowHandle hwnd)
{
    for (int depth = 0; hwnd && depth < 64 && isChildWindow(hwnd); ++depth)
        hwnd = getAncestor(hwnd, GA_PARENT);
    return hwnd && getMenu(hwnd) ? hwnd : WindowHandle{};
}

// Paints through a window DC, whose origin is the window's top-left corner, matching the item
// rects from layoutBar. The active flag is whether this window is the active one.
void repaintBar(WindowHandle hwnd)
{
    const BarState state = barState(hwnd);
    if (!state.present || state.height == 0)
        return;
    std::unique_ptr<WindowDC> dc = getWindowDC(hwnd);
    if (!dc)
        return;
    paintBar(*dc, state.items, state.width, state.height, getActiveWindow() == hwnd);
}

// Screen coordinates are made window-relative to match item rects. Separators are never hit, and a
// miss returns -1.
int barItemAt(WindowHandle hwnd, Point screen)
{
    const BarState state = barState(hwnd);
    const Rect window = getWindowRect(hwnd);
    const Point local{screen.x - window.left, screen.y - window.top};
    for (std::size_t i = 0; i < state.items.size(); ++i)
        if (!state.items[i].separator() && state.items[i].rect.contains(local))
            return static_cast<int>(i);
    return -1;
}

// An empty rect signals a bad position; getMenuItemRect relies on that to report failure.
Rect barItemScreenRect(WindowHandle hwnd, int position)
{
    const BarState state = barState(hwnd);
    if (position < 0 || static_cast<std::size_t>(position) >= state.items.size())
        return {};
    const Rect window = getWindowRect(hwnd);
    return state.items[static_cast<std::size_t>(position)].rect.offset(window.left, window.top);
}

} // namespace menudetail

using namespace menudetail;

// Child windows cannot take a bar. A null menu detaches the current one. The previous menu is
// unbound but not destroyed, so its owner must destroy it. Returns the result of drawMenuBar.
bool setMenu(WindowHandle hwnd, MenuHandle menu)
{
    if (!isWindow(hwnd) || isChildWindow(hwnd))
        return false;
    {
        MenuTable& table = menuTable();
        std::lock_guard lock(table.mutex);
        MenuRecord* record = menu ? table.find(menu) : nullptr;
        if (menu && !record)
            return false;
        if (const MenuHandle old = windowMenuLocked(table, hwnd))
            if (MenuRecord* oldRecord = table.find(old))
                oldRecord->window = WindowHandle{};
        if (record) {
            // A menu is the bar of one window at a time.
            if (record->window && record->window != hwnd)
                table.windowMenus.erase(record->window);
            table.windowMenus[hwnd] = menu;
            record->window = hwnd;
            record->barWidth = -1;
        } else {
            table.windowMenus.erase(hwnd);
        }
    }
    return drawMenuBar(hwnd);
}

MenuHandle getMenu(WindowHandle hwnd)
{
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    return windowMenuLocked(table, hwnd);
}

// Drops the cached layout and sends a frame change, so WM_NCCALCSIZE re-measures the bar and the
// non-client area repaints.
bool drawMenuBar(WindowHandle hwnd)
{
    if (!isWindow(hwnd) || isChildWindow(hwnd))
        return false;
    {
        MenuTable& table = menuTable();
        std::lock_guard lock(table.mutex);
        // windowMenuLocked returns only live handles, so find cannot return null on the next line.
        if (const MenuHandle menu = windowMenuLocked(table, hwnd))
            table.find(menu)->barWidth = -1;
    }
    return setWindowPos(hwnd, WindowHandle{}, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

int getMenuBarHeight(WindowHandle hwnd)
{
    const BarState state = barState(hwnd);
    return state.present ? state.height : 0;
}

// The window's own bar is answered in screen coordinates; any other menu is looked up among the
// popups currently open.
bool getMenuItemRect(WindowHandle hwnd, MenuHandle menu, int position, Rect& rect)
{
    if (menu && getMenu(hwnd) == menu) {
        rect = barItemScreenRect(hwnd, position);
        return !rect.isEmpty();
    }
    return openPopupItemRect(menu, position, rect);
}

// Each item is asked in turn, so the table lock is taken once per item. The first rect containing
// the point wins.
int menuItemFromPoint(WindowHandle hwnd, MenuHandle menu, Point screen)
{
    const int count = getMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        Rect r;
        if (getMenuItemRect(hwnd, menu, i, r) && r.contains(screen))
            return i;
    }
    return -1;
}

// Only the MF_HILITE bit of flags is copied to the item. The lock is released before repainting
// because repaintBar locks the table again. Repainting happens only on the window's own thread.
bool hiliteMenuItem(WindowHandle hwnd, MenuHandle menu, std::uint32_t item, std::uint32_t flags)
{
    {
        MenuTable& table = menuTable();
        std::lock_guard lock(table.mutex);
        const ItemRef ref = findItemLocked(table, menu, item, flags);
        if (!ref.menu)
            return false;
        Item& found = *ref.item();
        found.flags = (found.flags & ~MF_HILITE) | (flags & MF_HILITE);
    }
    if (getMenu(hwnd) == menu && getWindowThreadId(hwnd) == platform::currentThreadId())
        repaintBar(hwnd);
    return true;
}

} // namespace quen::winsys
