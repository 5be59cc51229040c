#pragma once
// Inside the menus part: the menu table, item lookup, layout and drawing, and the entry
// points of the menu loop that the menu bar's default handling uses. Not for use outside
// platform/winsys/menus.
//
// One lock (the menu lock) guards the menu table, every menu record and the window-to-menu
// map. It is never held while a window procedure runs or a window call is made (window calls
// take the window lock, and window procedures change menus); measuring text with it held is
// fine (that only touches Pango).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/winsys/core/Types.h"
#include "platform/winsys/gdi/DeviceContext.h"
#include "platform/winsys/menus/Menu.h"

namespace quen::winsys::menudetail {

struct Item {
    std::uint32_t flags = 0; // MF_* type and state bits (never MF_BYPOSITION)
    std::uint32_t id = 0;    // command id (0 for separators and popups)
    MenuHandle popup;        // with MF_POPUP
    std::string text;
    Rect rect;               // layout: window coordinates (bar), client coordinates (popup)

    bool separator() const { return (flags & MF_SEPARATOR) != 0; }
    bool isPopup() const { return (flags & MF_POPUP) != 0; }
    bool disabled() const { return (flags & (MF_GRAYED | MF_DISABLED)) != 0; }
};

struct MenuRecord {
    MenuHandle handle;
    bool bar = false;           // made by createMenu
    std::vector<Item> items;
    WindowHandle window;        // the window whose bar it is
    int barWidth = -1;          // the window width the bar was laid out for
    int barHeight = 0;
    Size popupSize;             // the popup's size when last laid out
};

struct MenuTable {
    std::mutex mutex; // the menu lock
    struct Slot {
        std::uint32_t generation = 0;
        std::unique_ptr<MenuRecord> record;
    };
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
    std::unordered_map<WindowHandle, MenuHandle> windowMenus;

    MenuRecord* find(MenuHandle menu);
};

MenuTable& menuTable(); // never destroyed

// With the menu lock held: the item named by position or command (commands are searched
// depth first through popups); menu is null when there is no such item.
struct ItemRef {
    MenuRecord* menu = nullptr;
    int index = -1;
    Item* item() const { return menu ? &menu->items[static_cast<std::size_t>(index)] : nullptr; }
};
ItemRef findItemLocked(MenuTable& table, MenuHandle menu, std::uint32_t item, std::uint32_t flags);
// With the menu lock held: destroys a record and its popups; returns the windows whose bar went.
void destroyMenuLocked(MenuTable& table, MenuHandle menu, std::vector<WindowHandle>& windows);
// The menu of a window, with the lock held (null when none or the window is gone).
MenuHandle windowMenuLocked(MenuTable& table, WindowHandle hwnd);

// ---- Layout and drawing (MenuDraw.cpp) -----------------------------------------------------
namespace metrics {
constexpr int BarPadX = 7;           // space left and right of a bar item's text
constexpr int BarRowHeight = 20;     // at least; grows with the font
constexpr int PopupFrame = 3;        // 1-pixel border and 2 pixels inside it
constexpr int PopupItemHeight = 22;  // at least
constexpr int SeparatorHeight = 9;
constexpr int CheckColumn = 28;      // from the item's left to its text
constexpr int ShortcutGap = 30;      // between the longest text and the shortcut column
constexpr int ArrowColumn = 22;      // right of the text (submenu arrow)
constexpr int PopupMinWidth = 100;
} // namespace metrics

// The font menus are drawn with.
Font menuFont();
// Splits "Text\tShortcut".
std::pair<std::string_view, std::string_view> splitShortcut(std::string_view text);
// Lays the bar items out for a window width (rects in window coordinates from the top-left,
// rows wrapping); returns the bar height (0 for no items is still one row).
int layoutBar(std::vector<Item>& items, int width);
// Lays a popup's items out (client coordinates); returns the popup window size.
Size layoutPopup(std::vector<Item>& items);
// Paints the bar into a window DC (window coordinates) over {0, 0, width, height}.
void paintBar(DeviceContext& dc, const std::vector<Item>& items, int width, int height, bool active);
// Paints a popup's face (its client area of the given size).
void paintPopup(DeviceContext& dc, const std::vector<Item>& items, Size size);

// ---- The menu bar (MenuBar.cpp) ------------------------------------------------------------
// The root window of hwnd that has a menu bar (hwnd itself or its top-level ancestor), null
// when none has.
WindowHandle menuBarWindow(WindowHandle hwnd);
// Repaints the bar now (window calls; no lock held).
void repaintBar(WindowHandle hwnd);
// The bar item at a screen point of the window, -1 for none.
int barItemAt(WindowHandle hwnd, Point screen);
// A bar item's rectangle in screen coordinates (empty when none).
Rect barItemScreenRect(WindowHandle hwnd, int position);

// ---- The menu loop (MenuTracking.cpp) ------------------------------------------------------
void trackBarByMouse(WindowHandle hwnd, Point screen);
void trackBarByKey(WindowHandle hwnd, std::uint32_t character);
// A popup item's rectangle in screen coordinates when the menu is open in this thread's loop.
bool openPopupItemRect(MenuHandle menu, int position, Rect& rect);

// Lower-case of a code point (utf8::foldCase), for mnemonics.
std::uint32_t foldCase(std::uint32_t c);

} // namespace quen::winsys::menudetail
