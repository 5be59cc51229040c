// The menu loop: popup windows, selection, opening and closing of submenus, keyboard and
// mouse handling, the owner's notifications, and the loop itself on the window system's
// modal loop. One loop at a time per thread (the tracker below).

#include <algorithm>
#include <mutex>

#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/menus/MenuInternal.h"

namespace quen::winsys {
namespace menudetail {
namespace {

// ---- Popup windows ---------------------------------------------------------------------------

std::vector<Item> itemsOf(MenuHandle menu)
{
    // Copies the items under the menu lock and returns the copy, so callers can go on to make
    // window calls or send messages without the lock held. A handle that is no longer in the table
    // gives an empty vector, so every caller treats a destroyed menu as a menu with no items.
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    const MenuRecord* record = table.find(menu);
    return record ? record->items : std::vector<Item>{};
}

// Window procedure of every popup window the tracker creates. The menu handle lives in
// GWLP_USERDATA (set by createPopupWindow), so the window needs no state of its own.
LResult popupWindowProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_PAINT: {
        PaintStruct ps;
        if (DeviceContext* dc = beginPaint(hwnd, ps)) {
            const MenuHandle menu(static_cast<std::uint64_t>(getWindowLongPtr(hwnd, GWLP_USERDATA)));
            // Items are copied first because paintPopup draws through the DC, which must not
            // happen under the menu lock.
            const std::vector<Item> items = itemsOf(menu);
            const Rect client = getClientRect(hwnd);
            // The size comes from the window's client rectangle, not from the record's stored
            // popupSize, so the paint matches the window as it actually is.
            paintPopup(*dc, items, {client.width(), client.height()});
        }
        endPaint(hwnd, ps);
        return 0;
    }
    // Reports the background as erased so nothing is wiped before WM_PAINT; paintPopup draws the
    // whole face of the client area.
    case WM_ERASEBKGND:
        return 1;
    case MN_GETHMENU:
        return getWindowLongPtr(hwnd, GWLP_USERDATA);
    default:
        return defWindowProc(hwnd, message, wParam, lParam);
    }
}

// call_once makes registration happen once per process, even when menu loops run on several
// threads.
void registerPopupClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WindowClass c;
        c.name = PopupMenuClassName;
        c.proc = popupWindowProc;
        registerClass(c);
    });
}

// Builds the modal loop's description from the visible labels. Example: items "&Open\tCtrl+O", a
// separator and "E&xit" give "menu: Open | Exit" (shortcut dropped, ampersands removed, separators
// skipped).
std::string describe(MenuHandle menu)
{
    std::string text = "menu:";
    bool first = true;
    for (const Item& item : itemsOf(menu)) {
        if (item.separator())
            continue;
        text += first ? " " : " | ";
        first = false;
        std::string label(splitShortcut(item.text).first);
        std::erase(label, '&');
        text += label;
    }
    return text;
}

// ---- The tracker -----------------------------------------------------------------------------

struct Level {
    // The menu shown at this level of the stack.
    MenuHandle menu;
    WindowHandle window; // the popup window; null for the bar
    // Position of the highlighted item, -1 for none; select keeps this equal to the one item
    // carrying MF_HILITE.
    int selected = -1;
};

// Holds the stack of open levels for one menu loop. In a bar loop, level 0 is the bar (no window)
// and each popup above it is the submenu of the item selected one level below. In a popup loop,
// level 0 is already a popup.
class Tracker {
public:
    Tracker(WindowHandle owner, WindowHandle barWindow, std::uint32_t flags)
        : m_owner(owner), m_bar(barWindow), m_flags(flags)
    {
    }

    WindowHandle owner() const { return m_owner; }
    ModalLoop& loop() { return m_loop; }
    // The loop also counts as done once the owner window is destroyed, so an owner that goes away
    // ends tracking.
    bool done() const { return m_done || !isWindow(m_owner); }
    std::uint32_t chosen() const { return m_chosen; }
    const std::vector<Level>& levels() const { return m_levels; }

    void cancel() { m_done = true; }

    // The innermost open popup level, -1 for none.
    int popupLevel() const
    {
        // Scans from the innermost level outwards; in a bar loop with nothing open this returns
        // -1.
        for (int i = static_cast<int>(m_levels.size()) - 1; i >= 0; --i)
            if (m_levels[static_cast<std::size_t>(i)].window)
                return i;
        return -1;
    }

    // ---- Start and end ----------------------------------------------------------------------
    void startBar(MenuHandle bar)
    {
        // The bar level is pushed without a selection; the begin callback of trackBar then selects
        // and opens items.
        notify(WM_ENTERMENULOOP, 0, 0);
        notify(WM_INITMENU, bar.wParam(), 0);
        m_levels.push_back({bar, {}, -1});
    }

    bool startPopup(MenuHandle menu, int x, int y, const Rect* exclude)
    {
        // The owner's handlers run before layout and may destroy the menu or end the loop, which
        // is why isMenu and done are checked only after the three notifications.
        notify(WM_ENTERMENULOOP, 1, 0);
        notify(WM_INITMENU, menu.wParam(), 0);
        notify(WM_INITMENUPOPUP, menu.wParam(), 0);
        if (!isMenu(menu) || done())
            return false;
        // Alignment example: a 120x80 popup at x=500 with TPM_RIGHTALIGN starts at x=380; with
        // TPM_CENTERALIGN it starts at 440.
        const Size size = layout(menu);
        if (m_flags & TPM_CENTERALIGN)
            x -= size.cx / 2;
        else if (m_flags & TPM_RIGHTALIGN)
            x -= size.cx;
        if (m_flags & TPM_BOTTOMALIGN)
            y -= size.cy;
        else if (m_flags & TPM_VCENTERALIGN)
            y -= size.cy / 2;
        const Rect screen = driver().screenRect();
        Rect r = Rect::fromSize(x, y, size.cx, size.cy);
        // If the popup would overlap the excluded rectangle, it is moved just below it, or above
        // it when below runs off the screen. Example: exclude {100,200,300,220} with an 80-pixel
        // popup puts the top at 220.
        if (exclude && !r.intersect(*exclude).isEmpty()) {
            r = Rect::fromSize(r.left, exclude->bottom, size.cx, size.cy);
            if (r.bottom > screen.bottom)
                r = Rect::fromSize(r.left, exclude->top - size.cy, size.cx, size.cy);
        }
        // Whatever placement was chosen, the rectangle is then pushed fully back onto the screen
        // where it fits.
        r = fitOnScreen(r, screen);
        const WindowHandle window = createPopupWindow(menu, r);
        if (!window)
            return false;
        m_levels.push_back({menu, window, -1});
        return true;
    }

    // Closes everything and tells the owner; returns the chosen command (0 for none).
    std::uint32_t finish(bool popupLoop)
    {
        // A popup loop closes every level, including its level 0 popup. A bar loop keeps level 0,
        // so select(0, -1) can clear the bar's highlight and repaint it before the stack is
        // cleared.
        closeFrom(popupLoop ? 0 : 1);
        if (!m_levels.empty() && !m_levels[0].window)
            select(0, -1);
        if (isWindow(m_owner)) {
            // A WM_MENUSELECT with flags 0xFFFF and no menu tells the owner that nothing is
            // selected any more. WM_EXITMENULOOP is sent directly rather than through notify, so
            // TPM_NONOTIFY never suppresses it.
            notify(WM_MENUSELECT, makeWParam(0, 0xFFFF), 0);
            sendMessage(m_owner, WM_EXITMENULOOP, popupLoop ? 1 : 0, 0);
        }
        m_levels.clear();
        return m_chosen;
    }

    // ---- Selection and submenus -------------------------------------------------------------
    void select(int level, int position)
    {
        // An out-of-range level is ignored. Selecting the current position again returns early,
        // which avoids a second repaint and a duplicate WM_MENUSELECT.
        if (level < 0 || static_cast<std::size_t>(level) >= m_levels.size())
            return;
        Level& l = m_levels[static_cast<std::size_t>(level)];
        if (l.selected == position)
            return;
        std::uint32_t id = 0;
        std::uint32_t flags = 0;
        {
            MenuTable& table = menuTable();
            std::lock_guard lock(table.mutex);
            MenuRecord* record = table.find(l.menu);
            if (!record)
                return;
            // Any position at or past the item count becomes -1, so a stale or foreign position,
            // such as one from a WM_MENUCHAR answer, clears the selection instead of indexing past
            // the end.
            const auto count = static_cast<int>(record->items.size());
            if (l.selected >= 0 && l.selected < count)
                record->items[static_cast<std::size_t>(l.selected)].flags &= ~MF_HILITE;
            if (position >= count)
                position = -1;
            if (position >= 0) {
                Item& item = record->items[static_cast<std::size_t>(position)];
                item.flags |= MF_HILITE;
                // Popup items have command id 0, so for them WM_MENUSELECT carries the item's
                // position instead. Only the low 16 bits of the flags fit in the wParam.
                id = item.isPopup() ? static_cast<std::uint32_t>(position) : item.id;
                flags = item.flags & 0xFFFF;
            }
        }
        // The lock is already released here: repaint and notify make window calls, and the owner's
        // WM_MENUSELECT handler may change menus.
        l.selected = position;
        repaint(level);
        if (position >= 0)
            notify(WM_MENUSELECT, makeWParam(static_cast<int>(id), static_cast<int>(flags)), l.menu.lParam());
    }

    // Opens the popup of the selected item of a level (closing deeper levels first).
    bool open(int level)
    {
        // Deeper levels are closed first so the new submenu lands exactly at level+1. parent is
        // copied by value because closeFrom and push_back can reallocate m_levels.
        closeFrom(level + 1);
        const Level parent = m_levels[static_cast<std::size_t>(level)];
        if (parent.selected < 0)
            return false;
        const std::vector<Item> items = itemsOf(parent.menu);
        if (static_cast<std::size_t>(parent.selected) >= items.size())
            return false;
        const Item& item = items[static_cast<std::size_t>(parent.selected)];
        if (!item.isPopup() || item.disabled() || !isMenu(item.popup))
            return false;
        const MenuHandle sub = item.popup;
        // The low word of lParam is the parent item's position. The handler may end the loop,
        // destroy the submenu or change the stack, so all three are re-checked before a window is
        // made.
        notify(WM_INITMENUPOPUP, sub.wParam(), makeLParam(parent.selected, 0));
        if (done() || !isMenu(sub) || m_levels.size() != static_cast<std::size_t>(level) + 1)
            return false;
        const Size size = layout(sub);
        const Rect screen = driver().screenRect();
        Rect r;
        // Under the bar, a submenu opens below the bar item, and flips above it only if it does
        // not fit below but does fit above.
        if (!parent.window) {
            const Rect barItem = barItemScreenRect(m_bar, parent.selected);
            r = Rect::fromSize(barItem.left, barItem.bottom, size.cx, size.cy);
            if (r.bottom > screen.bottom && barItem.top - size.cy >= screen.top)
                r = Rect::fromSize(barItem.left, barItem.top - size.cy, size.cx, size.cy);
        } else {
            // A nested submenu overlaps the parent's right edge by the frame width, and its top is
            // raised by the frame so its first item lines up with the parent item. Example: parent
            // right 250 gives left 247. If it would run off the right edge, it goes left of the
            // parent instead.
            const Rect window = getWindowRect(parent.window);
            const Rect at = item.rect.offset(window.left, window.top);
            r = Rect::fromSize(window.right - metrics::PopupFrame, at.top - metrics::PopupFrame, size.cx, size.cy);
            if (r.right > screen.right)
                r = Rect::fromSize(window.left - size.cx + metrics::PopupFrame, r.top, size.cx, size.cy);
        }
        r = fitOnScreen(r, screen);
        const WindowHandle window = createPopupWindow(sub, r);
        if (!window)
            return false;
        m_levels.push_back({sub, window, -1});
        return true;
    }

    // Closes the levels from this one on (their popup windows go).
    void closeFrom(int level)
    {
        // Pops the innermost level first. Each popped level loses its highlights, and its window
        // is destroyed if it still exists. WM_UNINITMENUPOPUP is sent for every popped popup
        // level, even when its window was already gone; the bar level has no window and gets no
        // message.
        level = std::max(level, 0);
        while (m_levels.size() > static_cast<std::size_t>(level)) {
            const Level l = m_levels.back();
            m_levels.pop_back();
            clearHilite(l.menu);
            if (l.window && isWindow(l.window))
                destroyWindow(l.window);
            if (l.window)
                notify(WM_UNINITMENUPOPUP, l.menu.wParam(), 0);
        }
    }

    // The item's command, or opens it when it is a popup; disabled items do nothing.
    void execute(int level)
    {
        // The level is copied by value because open may push onto m_levels.
        const Level l = m_levels[static_cast<std::size_t>(level)];
        const std::vector<Item> items = itemsOf(l.menu);
        if (l.selected < 0 || static_cast<std::size_t>(l.selected) >= items.size())
            return;
        const Item& item = items[static_cast<std::size_t>(l.selected)];
        // Separators and disabled items do nothing, whether they are commands or popups.
        if (item.separator() || item.disabled())
            return;
        if (item.isPopup()) {
            if (open(level))
                select(level + 1, nextSelectable(level + 1, -1, 1));
            return;
        }
        // Ending here only records the command. The modal loop sees done() through its ended
        // callback, and the caller of finish posts or returns the id.
        m_chosen = item.id;
        m_done = true;
    }

    // Looks for the command only in popup levels, innermost first, and never inside closed
    // submenus. The first match by id decides the result: if it is disabled, the result is false
    // without searching further. A successful match is selected first so the owner sees its
    // WM_MENUSELECT before the loop ends.
    bool chooseCommand(std::uint32_t id)
    {
        for (int level = static_cast<int>(m_levels.size()) - 1; level >= 0; --level) {
            const Level& l = m_levels[static_cast<std::size_t>(level)];
            if (!l.window)
                continue;
            const std::vector<Item> items = itemsOf(l.menu);
            for (std::size_t i = 0; i < items.size(); ++i) {
                const Item& item = items[i];
                if (item.separator() || item.isPopup() || item.id != id)
                    continue;
                if (item.disabled())
                    return false;
                select(level, static_cast<int>(i));
                m_chosen = id;
                m_done = true;
                return true;
            }
        }
        return false;
    }

    // ---- Input ------------------------------------------------------------------------------
    bool preTranslate(Message& msg)
    {
        // Every keyboard message and every client or nonclient mouse message is handled here and
        // reported as consumed, so none reaches other windows while a menu is being tracked. Other
        // messages go back to the modal loop.
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
            switch (msg.message) {
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                onKeyDown(msg);
                break;
            case WM_CHAR:
            case WM_SYSCHAR:
                onChar(static_cast<std::uint32_t>(msg.wParam));
                break;
            default:
                break;
            }
            return true;
        }
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
            (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK)) {
            onMouse(msg);
            return true;
        }
        return false;
    }

    void onIdle()
    {
        // WM_ENTERIDLE carries the innermost popup window, or a null handle when only the bar is
        // active; TPM_NONOTIFY suppresses it.
        if (!(m_flags & TPM_NONOTIFY) && isWindow(m_owner)) {
            const int level = popupLevel();
            const WindowHandle window = level >= 0 ? m_levels[static_cast<std::size_t>(level)].window : WindowHandle{};
            sendMessage(m_owner, WM_ENTERIDLE, MSGF_MENU, window.lParam());
        }
    }

    // The first item after from in the direction (wrapping) that is not a separator; -1 for none.
    int nextSelectable(int level, int from, int direction) const
    {
        // Wraps around the item list. With 5 items, from -1 going forward gives 0, and from 0
        // going backward gives (0-1+5)%5 = 4. Disabled items are not skipped here, only
        // separators.
        const std::vector<Item> items = itemsOf(m_levels[static_cast<std::size_t>(level)].menu);
        const auto count = static_cast<int>(items.size());
        if (count == 0)
            return -1;
        int i = from;
        for (int step = 0; step < count; ++step) {
            i = (i + direction + count) % count;
            if (i < 0)
                i = count - 1;
            if (!items[static_cast<std::size_t>(i)].separator())
                return i;
        }
        return -1;
    }

    // Moves the bar's selection and opens that popup when one was open.
    void moveOnBar(int direction, bool openPopup)
    {
        // With nothing selected, going forward starts from -1 (giving the first item) and going
        // backward starts from 0 (giving the last). Example: 4 items, backward from 0 gives 3.
        closeFrom(1);
        const int next = nextSelectable(0, m_levels[0].selected < 0 ? (direction > 0 ? -1 : 0) : m_levels[0].selected,
                                        direction);
        select(0, next);
        if (openPopup && open(0))
            select(1, nextSelectable(1, -1, 1));
    }

private:
    // Messages are sent synchronously, so the owner's handler runs in the middle of tracker
    // operations and may end the loop or change menus. Bar loops use flags 0 and always notify.
    void notify(std::uint32_t message, WParam wParam, LParam lParam)
    {
        if ((m_flags & TPM_NONOTIFY) && message != WM_ENTERMENULOOP)
            return;
        if (isWindow(m_owner))
            sendMessage(m_owner, message, wParam, lParam);
    }

    // Clears leftover highlights and lays the popup out under the lock, storing the size in the
    // record for later use.
    static Size layout(MenuHandle menu)
    {
        MenuTable& table = menuTable();
        std::lock_guard lock(table.mutex);
        MenuRecord* record = table.find(menu);
        if (!record)
            return {};
        for (Item& item : record->items)
            item.flags &= ~MF_HILITE;
        record->popupSize = layoutPopup(record->items);
        return record->popupSize;
    }

    static void clearHilite(MenuHandle menu)
    {
        MenuTable& table = menuTable();
        std::lock_guard lock(table.mutex);
        if (MenuRecord* record = table.find(menu))
            for (Item& item : record->items)
                item.flags &= ~MF_HILITE;
    }

    // Right and bottom are corrected before left and top, so a rectangle larger than the screen
    // ends with its top-left corner visible. Example: left 900, right 1100 on a screen whose right
    // is 1024 shifts left by 76.
    static Rect fitOnScreen(Rect r, const Rect& screen)
    {
        if (r.right > screen.right)
            r = r.offset(screen.right - r.right, 0);
        if (r.bottom > screen.bottom)
            r = r.offset(0, screen.bottom - r.bottom);
        if (r.left < screen.left)
            r = r.offset(screen.left - r.left, 0);
        if (r.top < screen.top)
            r = r.offset(0, screen.top - r.top);
        return r;
    }

    // Uses the owner as the parent handle. The menu handle is stored before the window is shown,
    // so the first WM_PAINT, forced by updateWindow, already finds the menu. SW_SHOWNOACTIVATE
    // leaves activation with the owner.
    WindowHandle createPopupWindow(MenuHandle menu, const Rect& r)
    {
        registerPopupClass();
        const WindowHandle window = createWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, PopupMenuClassName, "", WS_POPUP,
                                                   r.left, r.top, r.width(), r.height(), m_owner);
        if (!window)
            return {};
        setWindowLongPtr(window, GWLP_USERDATA, static_cast<std::intptr_t>(menu.value));
        showWindow(window, SW_SHOWNOACTIVATE);
        updateWindow(window);
        return window;
    }

    // A popup level is invalidated and painted at once; the bar level is repainted through
    // repaintBar on the bar window.
    void repaint(int level)
    {
        const Level& l = m_levels[static_cast<std::size_t>(level)];
        if (l.window) {
            invalidateRect(l.window, nullptr, false);
            updateWindow(l.window);
        } else if (m_bar) {
            repaintBar(m_bar);
        }
    }

    void onKeyDown(const Message& msg)
    {
        // deep is the innermost level. topPopup is the index of the first popup level: 1 under a
        // bar, 0 in a popup loop.
        const auto vk = static_cast<int>(msg.wParam);
        const int deep = static_cast<int>(m_levels.size()) - 1;
        if (deep < 0)
            return;
        const bool onBar = !m_levels[static_cast<std::size_t>(deep)].window;
        const int topPopup = m_bar ? 1 : 0;
        switch (vk) {
        case VK_MENU:
        case VK_F10:
            cancel();
            break;
        case VK_ESCAPE:
            // Escape on the bar, or on the only popup of a popup loop, ends tracking; otherwise it
            // closes just the innermost popup, which under a bar leaves the bar item selected.
            if (onBar || deep == 0)
                cancel();
            else
                closeFrom(deep);
            break;
        case VK_DOWN:
        case VK_UP:
            // On the bar, Down and Up open the selected item's popup and select its first item
            // (Down) or its last (Up).
            if (onBar) {
                if (open(0))
                    select(1, vk == VK_DOWN ? nextSelectable(1, -1, 1) : nextSelectable(1, 0, -1));
            } else {
                const int from = m_levels[static_cast<std::size_t>(deep)].selected;
                select(deep, vk == VK_DOWN ? nextSelectable(deep, from, 1)
                                           : nextSelectable(deep, from < 0 ? 0 : from, -1));
            }
            break;
        case VK_HOME:
        case VK_END:
            if (!onBar)
                select(deep, vk == VK_HOME ? nextSelectable(deep, -1, 1) : nextSelectable(deep, 0, -1));
            break;
        case VK_LEFT:
            // Left closes a nested popup. From the first popup under a bar it moves to the
            // previous bar item and opens that one. In a popup loop's top level it does nothing.
            if (onBar)
                moveOnBar(-1, false);
            else if (deep > topPopup)
                closeFrom(deep);
            else if (m_bar)
                moveOnBar(-1, true);
            break;
        case VK_RIGHT:
            if (onBar) {
                moveOnBar(1, false);
            } else {
                // Right opens the selected item's submenu if it is an enabled popup item;
                // otherwise, under a bar, it moves to the next bar item and opens it.
                const std::vector<Item> items = itemsOf(m_levels[static_cast<std::size_t>(deep)].menu);
                const int sel = m_levels[static_cast<std::size_t>(deep)].selected;
                const bool popupItem = sel >= 0 && static_cast<std::size_t>(sel) < items.size() &&
                                       items[static_cast<std::size_t>(sel)].isPopup() &&
                                       !items[static_cast<std::size_t>(sel)].disabled();
                if (popupItem) {
                    if (open(deep))
                        select(deep + 1, nextSelectable(deep + 1, -1, 1));
                } else if (m_bar) {
                    moveOnBar(1, true);
                }
            }
            break;
        case VK_RETURN:
            execute(deep);
            break;
        default:
            translateMessage(msg); // the character comes back as WM_CHAR / WM_SYSCHAR: a mnemonic
            break;
        }
    }

    void onChar(std::uint32_t character)
    {
        const int deep = static_cast<int>(m_levels.size()) - 1;
        // Control characters below space are ignored, so they never act as mnemonics.
        if (deep < 0 || character < ' ')
            return;
        const Level l = m_levels[static_cast<std::size_t>(deep)];
        const std::vector<Item> items = itemsOf(l.menu);
        // Both sides are compared case-folded, so 'F' and 'f' pick the same item.
        const std::uint32_t key = foldCase(character);
        std::vector<int> matches;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!items[i].separator() && menuMnemonic(items[i].text) == key)
                matches.push_back(static_cast<int>(i));
        if (matches.empty()) {
            // With no match, the owner is asked via WM_MENUCHAR, with the character and MF_POPUP
            // when the level is a popup. The high word of the answer picks the action and the low
            // word the position. Without a live owner the answer is 0, which falls through to
            // nothing.
            const LResult answer =
                isWindow(m_owner) ? sendMessage(m_owner, WM_MENUCHAR,
                                                makeWParam(static_cast<int>(character), l.window ? MF_POPUP : 0),
                                                l.menu.lParam())
                                  : 0;
            const int position = loWord(static_cast<std::uint64_t>(answer));
            switch (hiWord(static_cast<std::uint64_t>(answer))) {
            case MNC_CLOSE:
                cancel();
                break;
            case MNC_SELECT:
                select(deep, position);
                break;
            case MNC_EXECUTE:
                select(deep, position);
                execute(deep);
                break;
            default:
                break;
            }
            return;
        }
        if (matches.size() == 1) {
            select(deep, matches[0]);
            execute(deep);
            return;
        }
        // Several items share the mnemonic: each press selects the next of them.
        auto next = std::upper_bound(matches.begin(), matches.end(), l.selected);
        select(deep, next == matches.end() ? matches.front() : *next);
    }

    // The level and item at a screen point: the innermost popup first, then the bar. Level -1
    // for a point outside every menu; item -1 for a border or separator.
    std::pair<int, int> hitTest(Point screen) const
    {
        // Only a level without a window is tested against the bar, which is level 0 in a bar loop.
        // The point must be inside the bar window and above the bar height from its top. A point
        // inside a popup but on no item stops the search with item -1.
        for (int level = static_cast<int>(m_levels.size()) - 1; level >= 0; --level) {
            const Level& l = m_levels[static_cast<std::size_t>(level)];
            if (l.window) {
                const Rect window = getWindowRect(l.window);
                if (!window.contains(screen))
                    continue;
                const std::vector<Item> items = itemsOf(l.menu);
                const Point local{screen.x - window.left, screen.y - window.top};
                for (std::size_t i = 0; i < items.size(); ++i)
                    if (!items[i].separator() && items[i].rect.contains(local))
                        return {level, static_cast<int>(i)};
                return {level, -1};
            }
            if (m_bar) {
                const Rect window = getWindowRect(m_bar);
                if (window.contains(screen) && screen.y - window.top < getMenuBarHeight(m_bar))
                    return {level, barItemAt(m_bar, screen)};
            }
        }
        return {-1, -1};
    }

    void onMouse(const Message& msg)
    {
        // Nonclient mouse messages are mapped onto client ones by their offset from
        // WM_NCMOUSEMOVE, which assumes both ranges list their messages in the same order. Hit
        // testing uses msg.pt, the screen point, so both kinds are handled the same way.
        std::uint32_t message = msg.message;
        if (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK)
            message = message - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
        const auto [level, item] = hitTest(msg.pt);
        const bool onBarLevel = level >= 0 && !m_levels[static_cast<std::size_t>(level)].window;
        switch (message) {
        case WM_MOUSEMOVE:
            if (level < 0 || item < 0)
                break;
            // Moving across bar items follows the pointer. The new item's popup opens only if a
            // popup was already open, and nothing inside it is selected.
            if (onBarLevel) {
                if (item != m_levels[0].selected) {
                    const bool wasOpen = m_levels.size() > 1;
                    closeFrom(1);
                    select(0, item);
                    if (wasOpen)
                        open(0);
                }
            } else {
                // Arming on hover lets a press-drag-release onto a popup item choose it. The
                // release of the click that started a bar loop is otherwise ignored, because
                // m_armed starts false.
                m_armed = true;
                if (item != m_levels[static_cast<std::size_t>(level)].selected) {
                    closeFrom(level + 1);
                    select(level, item);
                    open(level); // a popup item shows its submenu (nothing for a command)
                }
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            m_armed = true;
            if (level < 0) {
                // A press anywhere outside the menus cancels tracking.
                cancel(); // a click outside every menu closes it; the click is eaten
                break;
            }
            if (item < 0)
                break;
            if (onBarLevel) {
                // Pressing the bar item whose popup is already open closes the menu; any other bar
                // item becomes selected and its popup opens.
                if (item == m_levels[0].selected && m_levels.size() > 1) {
                    cancel(); // the open item's second click closes the menu
                } else {
                    closeFrom(1);
                    select(0, item);
                    open(0);
                }
            } else if (item != m_levels[static_cast<std::size_t>(level)].selected) {
                closeFrom(level + 1);
                select(level, item);
                open(level);
            }
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            // Releases only ever execute a command item in a popup that is already selected under
            // the pointer. Popup items open on hover or press instead, and releases over the bar
            // do nothing.
            if (!m_armed || level < 0 || item < 0 || onBarLevel)
                break;
            if (item == m_levels[static_cast<std::size_t>(level)].selected) {
                const std::vector<Item> items = itemsOf(m_levels[static_cast<std::size_t>(level)].menu);
                if (static_cast<std::size_t>(item) < items.size() && !items[static_cast<std::size_t>(item)].isPopup()) {
                    closeFrom(level + 1);
                    execute(level);
                }
            }
            break;
        default:
            break;
        }
    }

    WindowHandle m_owner;
    WindowHandle m_bar;
    std::uint32_t m_flags = 0;
    std::vector<Level> m_levels;
    bool m_done = false;
    bool m_armed = false; // a button went down in the loop, or the mouse moved onto a popup item
    std::uint32_t m_chosen = 0;
    ModalLoop m_loop;
};

// The running tracker of this thread, or null. It blocks a second loop on the same thread, and
// endMenu and the query functions below consult it.
thread_local Tracker* t_tracker = nullptr;

// Runs the loop of a started tracker on the calling thread.
void runTracker(Tracker& tracker, MenuHandle described)
{
    // The loop is attached to the innermost popup window, or to the owner when only the bar is
    // active. Every way the loop can be told to stop maps to cancel, and any result other than
    // Ended also cancels, so finish always sees a stopped tracker. The lambdas hold the tracker by
    // reference, so the loop must end before the tracker does.
    ModalLoop& loop = tracker.loop();
    const int level = tracker.popupLevel();
    loop.window = level >= 0 ? tracker.levels()[static_cast<std::size_t>(level)].window : tracker.owner();
    loop.owner = WindowHandle{}; // menus leave their owner enabled
    loop.description = describe(described);
    loop.ended = [&tracker] { return tracker.done(); };
    loop.defaultAnswer = [&tracker] { tracker.cancel(); };
    loop.cancel = [&tracker] { tracker.cancel(); };
    loop.preTranslate = [&tracker](Message& msg) { return tracker.preTranslate(msg); };
    loop.onIdle = [&tracker] { tracker.onIdle(); };
    if (runModalLoop(loop) != ModalResult::Ended)
        tracker.cancel();
}

// Clears the thread's tracker pointer on every exit from the enclosing scope, including
// exceptions.
struct TrackerScope {
    explicit TrackerScope(Tracker& tracker) { t_tracker = &tracker; }
    ~TrackerScope() { t_tracker = nullptr; }
    TrackerScope(const TrackerScope&) = delete;
    TrackerScope& operator=(const TrackerScope&) = delete;
};

// Refuses to track when there is no bar window, when a loop is already running on this thread,
// when the bar window belongs to another thread, or when it is disabled. finish runs even if begin
// fails, so WM_EXITMENULOOP always follows WM_ENTERMENULOOP. The command is posted, so it is
// handled after the loop has ended.
void trackBar(WindowHandle hwnd, const std::function<bool(Tracker&)>& begin)
{
    const WindowHandle barWindow = menuBarWindow(hwnd);
    if (!barWindow || t_tracker || getWindowThreadId(barWindow) != platform::currentThreadId() ||
        !isWindowEnabled(barWindow))
        return;
    const MenuHandle bar = getMenu(barWindow);
    Tracker tracker(barWindow, barWindow, 0);
    TrackerScope scope(tracker);
    tracker.startBar(bar);
    if (begin(tracker) && !tracker.done()) {
        const int level = tracker.popupLevel();
        runTracker(tracker, level >= 0 ? tracker.levels()[static_cast<std::size_t>(level)].menu : bar);
    }
    const std::uint32_t chosen = tracker.finish(false);
    if (chosen && isWindow(barWindow))
        postMessage(barWindow, WM_COMMAND, makeWParam(static_cast<int>(chosen), 0), 0);
}

} // namespace

void trackBarByMouse(WindowHandle hwnd, Point screen)
{
    // A point on no bar item starts nothing. Otherwise the item is selected and its popup opened;
    // for a command item open fails and the loop runs with just the bar item selected.
    trackBar(hwnd, [&](Tracker& tracker) {
        const WindowHandle barWindow = tracker.owner();
        const int item = barItemAt(barWindow, screen);
        if (item < 0)
            return false;
        tracker.select(0, item);
        tracker.open(0);
        return true;
    });
}

void trackBarByKey(WindowHandle hwnd, std::uint32_t character)
{
    // A non-zero character must match a bar item's mnemonic; the first match wins, and without one
    // no loop starts. Character 0 starts the loop with the first non-separator bar item selected
    // and nothing open.
    const WindowHandle barWindow = menuBarWindow(hwnd);
    if (!barWindow)
        return;
    int item = -1;
    if (character != 0) {
        // Alt + a character no bar item has does nothing (the system beeps).
        const std::vector<Item> items = itemsOf(getMenu(barWindow));
        for (std::size_t i = 0; i < items.size() && item < 0; ++i)
            if (!items[i].separator() && menuMnemonic(items[i].text) == foldCase(character))
                item = static_cast<int>(i);
        if (item < 0)
            return;
    }
    trackBar(hwnd, [&](Tracker& tracker) {
        if (item < 0) {
            tracker.select(0, tracker.nextSelectable(0, -1, 1)); // the bar is selected, nothing opens
            return true;
        }
        tracker.select(0, item);
        if (tracker.open(0))
            tracker.select(1, tracker.nextSelectable(1, -1, 1));
        return true;
    });
}

// Answers only for a menu open as a popup in this thread's loop. The item's client rectangle is
// offset by the window's top-left, the same conversion that hitTest and open use.
bool openPopupItemRect(MenuHandle menu, int position, Rect& rect)
{
    if (!t_tracker)
        return false;
    for (const Level& l : t_tracker->levels()) {
        if (l.menu != menu || !l.window)
            continue;
        const std::vector<Item> items = itemsOf(menu);
        if (position < 0 || static_cast<std::size_t>(position) >= items.size())
            return false;
        const Rect window = getWindowRect(l.window);
        rect = items[static_cast<std::size_t>(position)].rect.offset(window.left, window.top);
        return true;
    }
    return false;
}

} // namespace menudetail

using namespace menudetail;

// Returns 0 when the menu or owner is invalid, the owner belongs to another thread, or a loop is
// already running. With TPM_RETURNCMD it returns the chosen command, or 0 for none. Otherwise it
// posts WM_COMMAND for a choice and returns 1, even when the popup could not be shown.
std::uint32_t trackPopupMenu(MenuHandle menu, std::uint32_t flags, int x, int y, WindowHandle owner,
                             const Rect* exclude)
{
    if (!isMenu(menu) || !isWindow(owner) || getWindowThreadId(owner) != platform::currentThreadId() || t_tracker)
        return 0;
    Tracker tracker(owner, WindowHandle{}, flags);
    TrackerScope scope(tracker);
    if (tracker.startPopup(menu, x, y, exclude))
        runTracker(tracker, menu);
    const std::uint32_t chosen = tracker.finish(true);
    if (flags & TPM_RETURNCMD)
        return chosen;
    if (chosen && isWindow(owner))
        postMessage(owner, WM_COMMAND, makeWParam(static_cast<int>(chosen), 0), 0);
    return 1;
}

// Only marks the tracker done; the modal loop ends when its ended check next runs. It affects only
// the loop on the calling thread.
bool endMenu()
{
    if (!t_tracker)
        return false;
    t_tracker->cancel();
    return true;
}

// Identifies a loop by address, since each tracker owns exactly one ModalLoop.
bool isMenuLoop(const ModalLoop& loop)
{
    return t_tracker && &t_tracker->loop() == &loop;
}

bool inMenuLoop()
{
    return t_tracker != nullptr;
}

// The innermost open popup's menu; null while only the bar is active.
MenuHandle getOpenMenu()
{
    if (!t_tracker)
        return {};
    const int level = t_tracker->popupLevel();
    return level >= 0 ? t_tracker->levels()[static_cast<std::size_t>(level)].menu : MenuHandle{};
}

WindowHandle getOpenMenuWindow()
{
    if (!t_tracker)
        return {};
    const int level = t_tracker->popupLevel();
    return level >= 0 ? t_tracker->levels()[static_cast<std::size_t>(level)].window : WindowHandle{};
}

// False when no loop runs on this thread, or when the command is not found, or is disabled, in an
// open popup.
bool chooseMenuCommand(std::uint32_t commandId)
{
    return t_tracker && t_tracker->chooseCommand(commandId);
}

} // namespace quen::winsys
