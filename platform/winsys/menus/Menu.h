#pragma once
// Menus (user32's menu calls): menu handles, items by command or by position, check and
// enable state, menus built from resources, the menu bar of a top-level window, popup menus
// tracked in a modal loop, and the keyboard interface (Alt / F10, mnemonics, arrows, Enter,
// Escape). The system's semantics, after Wine:
//
// - A menu is a list of items: strings (with an "&" mnemonic and an optional "\t" shortcut
//   text), separators and popups (an item that opens another menu). MF_BYCOMMAND finds the
//   first item with that command id, searching open popups depth first; MF_BYPOSITION counts
//   from 0 in the menu itself. Destroying a menu destroys its popups.
// - setMenu puts a menu bar on a top-level window: the bar takes the top of the window's
//   non-client area (WM_NCCALCSIZE), is painted with the frame (WM_NCPAINT), answers
//   WM_NCHITTEST with HTMENU, and wraps into more rows when the window is narrow. A top-level
//   window created with a menu handle as its id gets that menu. Destroying the window
//   destroys its menu.
// - Tracking: a click on the bar (WM_NCLBUTTONDOWN -> WM_SYSCOMMAND SC_MOUSEMENU), Alt or F10
//   pressed and released alone (SC_KEYMENU, lParam 0) or Alt+mnemonic (WM_SYSCHAR ->
//   SC_KEYMENU, lParam the character) start the menu loop of the bar; trackPopupMenu starts
//   one for a popup. The owner gets WM_ENTERMENULOOP, WM_INITMENU, then WM_INITMENUPOPUP before
//   each popup opens (update handlers enable, check and rename items there), WM_MENUSELECT as
//   the selection moves, WM_MENUCHAR for a character no mnemonic takes, WM_ENTERIDLE while the
//   loop waits, WM_UNINITMENUPOPUP as a popup closes, WM_MENUSELECT (0xFFFF, null) and
//   WM_EXITMENULOOP at the end; a chosen item posts WM_COMMAND (command id, 0) to the owner
//   (trackPopupMenu with TPM_RETURNCMD returns the id instead).
// - The loop is the window system's modal loop (platform/winsys/core/Modal.h) with the menu's
//   input handling as its pre-translation: keyboard input goes to the menu, mouse input is
//   taken by screen position (a click outside every menu closes it). In headless mode a
//   responder answers it like a dialog: it may inject keys and clicks, or call
//   chooseMenuCommand / endMenu; without a responder the menu is cancelled.
//
// Menu handles are checked: a null, stale or made-up handle is simply not a menu. Menu data
// is guarded by one lock, so any thread may change any menu; the loop runs on the thread of
// the window it tracks for.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Types.h"

namespace quen::winsys {

// A menu handle (HMENU): an 8-byte value, null = 0, slot and generation like WindowHandle.
struct MenuHandle {
    std::uint64_t value = 0;

    constexpr MenuHandle() = default;
    constexpr explicit MenuHandle(std::uint64_t v) : value(v) {}
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(MenuHandle a, MenuHandle b) { return a.value == b.value; }
    friend constexpr bool operator!=(MenuHandle a, MenuHandle b) { return a.value != b.value; }
    friend constexpr bool operator<(MenuHandle a, MenuHandle b) { return a.value < b.value; }

    // As a message parameter (WM_INITMENU's and WM_INITMENUPOPUP's wParam, WM_MENUSELECT's
    // lParam) and as a popup item's "id" for appendMenu / insertMenu with MF_POPUP.
    constexpr WParam wParam() const { return static_cast<WParam>(value); }
    constexpr LParam lParam() const { return static_cast<LParam>(value); }
    constexpr std::uintptr_t id() const { return static_cast<std::uintptr_t>(value); }
    static constexpr MenuHandle fromParam(std::uint64_t v) { return MenuHandle(v); }
    static constexpr MenuHandle fromParam(std::int64_t v) { return MenuHandle(static_cast<std::uint64_t>(v)); }
};

// ---- Item flags (MF_*, the system's values) --------------------------------------------
constexpr std::uint32_t MF_BYCOMMAND = 0x0000;
constexpr std::uint32_t MF_BYPOSITION = 0x0400;
constexpr std::uint32_t MF_STRING = 0x0000;
constexpr std::uint32_t MF_SEPARATOR = 0x0800;
constexpr std::uint32_t MF_POPUP = 0x0010;
constexpr std::uint32_t MF_ENABLED = 0x0000;
constexpr std::uint32_t MF_GRAYED = 0x0001;
constexpr std::uint32_t MF_DISABLED = 0x0002;
constexpr std::uint32_t MF_UNCHECKED = 0x0000;
constexpr std::uint32_t MF_CHECKED = 0x0008;
constexpr std::uint32_t MF_MENUBARBREAK = 0x0020;
constexpr std::uint32_t MF_MENUBREAK = 0x0040;
constexpr std::uint32_t MF_UNHILITE = 0x0000;
constexpr std::uint32_t MF_HILITE = 0x0080;
constexpr std::uint32_t MFT_RADIOCHECK = 0x0200; // a checked item shows a dot
constexpr std::uint32_t MF_DEFAULT = 0x1000;     // drawn bold
constexpr std::uint32_t MF_RIGHTJUSTIFY = 0x4000; // bar: this and later items go to the right
// Returned by getMenuState / getMenuItemID / checkMenuItem / enableMenuItem for no such item.
constexpr std::uint32_t MenuItemNotFound = 0xFFFFFFFFu;

// ---- trackPopupMenu flags (TPM_*) -------------------------------------------------------
constexpr std::uint32_t TPM_LEFTBUTTON = 0x0000;
constexpr std::uint32_t TPM_RIGHTBUTTON = 0x0002;
constexpr std::uint32_t TPM_LEFTALIGN = 0x0000;
constexpr std::uint32_t TPM_CENTERALIGN = 0x0004;
constexpr std::uint32_t TPM_RIGHTALIGN = 0x0008;
constexpr std::uint32_t TPM_TOPALIGN = 0x0000;
constexpr std::uint32_t TPM_VCENTERALIGN = 0x0010;
constexpr std::uint32_t TPM_BOTTOMALIGN = 0x0020;
constexpr std::uint32_t TPM_NONOTIFY = 0x0080;  // no WM_INITMENU / WM_INITMENUPOPUP / WM_MENUSELECT
constexpr std::uint32_t TPM_RETURNCMD = 0x0100; // return the chosen id, post no WM_COMMAND

// ---- Messages of the menu loop ------------------------------------------------------------
// WM_MENUSELECT's high word of wParam is the item's MF_* flags; 0xFFFF with a null menu
// means the menu closed. WM_MENUCHAR's answer: high word MNC_*, low word the item position.
constexpr std::uint32_t MNC_IGNORE = 0;
constexpr std::uint32_t MNC_CLOSE = 1;
constexpr std::uint32_t MNC_EXECUTE = 2;
constexpr std::uint32_t MNC_SELECT = 3;
constexpr std::uint32_t MSGF_MENU = 2;           // WM_ENTERIDLE's wParam
constexpr std::uint32_t MN_GETHMENU = 0x01E1;    // a popup window's menu
constexpr const char* PopupMenuClassName = "#32768";

// ---- Menus and items ------------------------------------------------------------------------
MenuHandle createMenu();      // a menu bar
MenuHandle createPopupMenu(); // a popup (drop-down, submenu or context menu)
// Destroys the menu and its popups; the window it is the bar of keeps no menu.
bool destroyMenu(MenuHandle menu);
bool isMenu(MenuHandle menu);

// idOrPopup: the command id, or with MF_POPUP the popup's MenuHandle::id(). The new item
// goes before the item at position (by position or command); a position past the end or
// 0xFFFFFFFF (-1) appends. text is UTF-8 ("&" mnemonic, "\t" shortcut text); ignored for
// MF_SEPARATOR.
bool appendMenu(MenuHandle menu, std::uint32_t flags, std::uintptr_t idOrPopup, std::string_view text = {});
bool insertMenu(MenuHandle menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t idOrPopup,
                std::string_view text = {});
// Replaces the item (its flags, id or popup, text). A popup it replaces is destroyed unless
// the new item names the same popup.
bool modifyMenu(MenuHandle menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t idOrPopup,
                std::string_view text = {});
// Takes an item out; its popup stays (removeMenu) or is destroyed (deleteMenu).
bool removeMenu(MenuHandle menu, std::uint32_t position, std::uint32_t flags);
bool deleteMenu(MenuHandle menu, std::uint32_t position, std::uint32_t flags);

int getMenuItemCount(MenuHandle menu);                       // -1 for no menu
std::uint32_t getMenuItemID(MenuHandle menu, int position);  // MenuItemNotFound for a popup item
MenuHandle getSubMenu(MenuHandle menu, int position);
// MF_* flags of the item; for a popup item the low byte of its flags and its item count in
// the high byte (the system's layout). MenuItemNotFound for no such item.
std::uint32_t getMenuState(MenuHandle menu, std::uint32_t item, std::uint32_t flags);
std::string getMenuString(MenuHandle menu, std::uint32_t item, std::uint32_t flags);
// Returns the previous MF_CHECKED state, MenuItemNotFound for no such item.
std::uint32_t checkMenuItem(MenuHandle menu, std::uint32_t item, std::uint32_t flags);
// flags: MF_ENABLED / MF_GRAYED / MF_DISABLED with MF_BYCOMMAND / MF_BYPOSITION. Returns the
// previous MF_GRAYED | MF_DISABLED bits, MenuItemNotFound for no such item.
std::uint32_t enableMenuItem(MenuHandle menu, std::uint32_t item, std::uint32_t flags);
// Checks one item of first..last (positions or commands) with a radio dot and unchecks the others.
bool checkMenuRadioItem(MenuHandle menu, std::uint32_t first, std::uint32_t last, std::uint32_t check,
                        std::uint32_t flags);
// Highlights an item of a window's menu bar (MF_HILITE / MF_UNHILITE).
bool hiliteMenuItem(WindowHandle hwnd, MenuHandle menu, std::uint32_t item, std::uint32_t flags);

// Builds a menu from a resource: a menu bar (createMenu) whose items are its popups and
// commands; translate (may be empty) turns each resource text into the text shown.
using MenuTextTranslator = std::function<std::string(const std::string&)>;
MenuHandle loadMenuIndirect(const MenuResource& resource, const MenuTextTranslator& translate = {});

// The mnemonic of an item text: the character after a single "&", lower-cased (Latin and
// Cyrillic letters), as a code point; 0 for none.
std::uint32_t menuMnemonic(std::string_view text);

// ---- The menu bar of a window -----------------------------------------------------------------
// False for a child window or a bad handle. The previous menu is not destroyed. A null menu
// removes the bar.
bool setMenu(WindowHandle hwnd, MenuHandle menu);
MenuHandle getMenu(WindowHandle hwnd);
// Lays the bar out again and repaints it (after items were changed).
bool drawMenuBar(WindowHandle hwnd);
// An item's rectangle in screen coordinates: of the window's menu bar, or of an open popup.
bool getMenuItemRect(WindowHandle hwnd, MenuHandle menu, int position, Rect& rect);
// The item at a screen point (of the bar or an open popup), -1 for none.
int menuItemFromPoint(WindowHandle hwnd, MenuHandle menu, Point screen);
// The height of the window's menu bar (all its rows), 0 without a bar.
int getMenuBarHeight(WindowHandle hwnd);

// ---- Popup menus ---------------------------------------------------------------------------
// Shows the popup at a screen point (aligned by the TPM_* flags, kept on the screen) and runs
// the menu loop for the owner (a window of the calling thread). Without TPM_RETURNCMD: 1 when
// the loop ran (a chosen command is posted as WM_COMMAND), 0 on failure (no menu, bad owner,
// another menu loop running on this thread). With TPM_RETURNCMD: the chosen command, 0 when
// none was chosen.
std::uint32_t trackPopupMenu(MenuHandle menu, std::uint32_t flags, int x, int y, WindowHandle owner,
                             const Rect* exclude = nullptr);
// Ends the calling thread's menu loop without a choice (EndMenu).
bool endMenu();

// ---- For responders and tests (the calling thread's menu loop) -------------------------------
// Whether the modal loop is a menu loop.
bool isMenuLoop(const ModalLoop& loop);
bool inMenuLoop();
// The innermost open popup and its window (null when only the bar is selected or no loop runs).
MenuHandle getOpenMenu();
WindowHandle getOpenMenuWindow();
// Chooses the enabled command item with that id from the open popups, as a click on it
// would; false when no open popup shows it enabled.
bool chooseMenuCommand(std::uint32_t commandId);

} // namespace quen::winsys

template <>
struct std::hash<quen::winsys::MenuHandle> {
    std::size_t operator()(quen::winsys::MenuHandle h) const noexcept { return std::hash<std::uint64_t>()(h.value); }
};
