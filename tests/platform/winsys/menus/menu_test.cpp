// Menu handles and items, menus from resources, the menu bar of a window (its place, hit
// test and picture) on the headless backend.

#include <gtest/gtest.h>

#include <filesystem>

#include "MenuTestSupport.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/gdi/Color.h"
#include "tests/support/TempFolder.h"

using namespace quen::winsys;
using namespace quen::test;

TEST(Menu, ItemsAreAddedFoundAndChangedByCommandOrPosition)
{
    const MenuHandle bar = makeTestBar();
    ASSERT_TRUE(isMenu(bar));
    EXPECT_EQ(getMenuItemCount(bar), 3);
    EXPECT_EQ(getMenuItemID(bar, 0), MenuItemNotFound); // a popup item
    const MenuHandle file = getSubMenu(bar, 0);
    const MenuHandle edit = getSubMenu(bar, 1);
    ASSERT_TRUE(file && edit);
    EXPECT_EQ(getMenuItemCount(file), 5);
    EXPECT_EQ(getMenuItemID(file, 1), IdOpen);
    EXPECT_EQ(getMenuItemID(file, 3), 0u); // the separator
    EXPECT_EQ(getMenuString(bar, 1, MF_BYPOSITION), "&Edit");

    // By command, the search goes through the popups (also nested ones).
    EXPECT_EQ(getMenuString(bar, IdZoomOut, MF_BYCOMMAND), "Zoom &out");
    EXPECT_EQ(getMenuState(bar, IdPaste, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(getMenuState(bar, IdCut, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(getMenuState(bar, 999, MF_BYCOMMAND), MenuItemNotFound);
    // A popup item's state carries its item count in the high byte.
    EXPECT_EQ(getMenuState(bar, 0, MF_BYPOSITION), (5u << 8) | MF_POPUP);

    // Check and enable return the previous state.
    EXPECT_EQ(checkMenuItem(bar, IdCut, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(checkMenuItem(bar, IdCut, MF_BYCOMMAND | MF_CHECKED), 0u);
    EXPECT_EQ(enableMenuItem(bar, IdPaste, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(enableMenuItem(edit, 0, MF_BYPOSITION | MF_GRAYED), 0u);
    EXPECT_EQ(getMenuState(edit, 0, MF_BYPOSITION), MF_GRAYED);
    EXPECT_EQ(enableMenuItem(bar, 999, MF_GRAYED), MenuItemNotFound);

    // Insert before an item (by command: into the popup that holds it), modify, remove.
    ASSERT_TRUE(insertMenu(bar, IdSave, MF_BYCOMMAND | MF_STRING, 150, "Save &all"));
    EXPECT_EQ(getMenuItemID(file, 2), 150u);
    EXPECT_EQ(getMenuItemID(file, 3), IdSave);
    ASSERT_TRUE(modifyMenu(file, 150, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 151, "Save e&verything"));
    EXPECT_EQ(getMenuItemID(file, 2), 151u);
    EXPECT_EQ(getMenuState(file, 2, MF_BYPOSITION), MF_GRAYED);
    EXPECT_EQ(getMenuString(file, 151, MF_BYCOMMAND), "Save e&verything");
    ASSERT_TRUE(removeMenu(file, 151, MF_BYCOMMAND));
    EXPECT_EQ(getMenuItemCount(file), 5);
    ASSERT_TRUE(insertMenu(file, 100, MF_BYPOSITION, 152, "Last")); // past the end: appended
    EXPECT_EQ(getMenuItemID(file, 5), 152u);

    // Radio items.
    ASSERT_TRUE(checkMenuRadioItem(file, 0, 2, 1, MF_BYPOSITION));
    EXPECT_EQ(getMenuState(file, 1, MF_BYPOSITION), MF_CHECKED | MFT_RADIOCHECK);
    EXPECT_EQ(getMenuState(file, 0, MF_BYPOSITION) & MF_CHECKED, 0u);

    // removeMenu keeps the popup, deleteMenu destroys it; destroying a menu destroys its popups.
    const MenuHandle help = getSubMenu(bar, 2);
    ASSERT_TRUE(removeMenu(bar, 2, MF_BYPOSITION));
    EXPECT_TRUE(isMenu(help));
    ASSERT_TRUE(appendMenu(bar, MF_POPUP, help.id(), "&Help"));
    ASSERT_TRUE(deleteMenu(bar, 2, MF_BYPOSITION));
    EXPECT_FALSE(isMenu(help));
    const MenuHandle zoom = getSubMenu(edit, 3);
    ASSERT_TRUE(destroyMenu(bar));
    EXPECT_FALSE(isMenu(bar));
    EXPECT_FALSE(isMenu(file));
    EXPECT_FALSE(isMenu(zoom));
}

TEST(Menu, BadHandlesAreNoMenus)
{
    const MenuHandle gone = createPopupMenu();
    ASSERT_TRUE(destroyMenu(gone));
    const MenuHandle reused = createPopupMenu(); // may take the slot, never the handle
    EXPECT_NE(gone, reused);
    for (const MenuHandle bad : {gone, MenuHandle{}, MenuHandle(0x1234), MenuHandle(~0ull)}) {
        EXPECT_FALSE(isMenu(bad));
        EXPECT_EQ(getMenuItemCount(bad), -1);
        EXPECT_FALSE(appendMenu(bad, MF_STRING, 1, "x"));
        EXPECT_EQ(getMenuState(bad, 0, MF_BYPOSITION), MenuItemNotFound);
        EXPECT_FALSE(destroyMenu(bad));
    }
    // A popup item must name a menu, and a menu cannot hold itself.
    EXPECT_FALSE(appendMenu(reused, MF_POPUP, gone.id(), "x"));
    EXPECT_FALSE(appendMenu(reused, MF_POPUP, reused.id(), "x"));
    destroyMenu(reused);
}

TEST(Menu, ResourceMenusAreBuiltWithTheirTextsTranslated)
{
    MenuItemResource open{101, "&Открыть", {}, false, false, false};
    MenuItemResource sep;
    sep.separator = true;
    MenuItemResource recent{102, "Недавний файл", {}, false, false, true};
    MenuItemResource checked{103, "&Панель", {}, false, true, false};
    const MenuResource resource{128, {MenuItemResource{0, "&Файл", {open, sep, recent, checked}}}};

    const MenuHandle asIs = loadMenuIndirect(resource);
    ASSERT_TRUE(asIs);
    EXPECT_EQ(getMenuString(asIs, 0, MF_BYPOSITION), "&Файл");
    EXPECT_EQ(getMenuState(asIs, 102, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(getMenuState(asIs, 103, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(getMenuItemID(getSubMenu(asIs, 0), 1), 0u);
    EXPECT_EQ(menuMnemonic(getMenuString(asIs, 0, MF_BYPOSITION)), 0x0444u); // "ф", lower-cased

    const MenuHandle translated = loadMenuIndirect(resource, [](const std::string& text) {
        return text == "&Файл" ? std::string("&File") : text == "&Открыть" ? std::string("&Open") : text;
    });
    EXPECT_EQ(getMenuString(translated, 0, MF_BYPOSITION), "&File");
    EXPECT_EQ(getMenuString(translated, 101, MF_BYCOMMAND), "&Open");
    EXPECT_EQ(getMenuString(translated, 102, MF_BYCOMMAND), "Недавний файл");
    destroyMenu(asIs);
    destroyMenu(translated);
}

TEST(Menu, MnemonicsAreTheCharacterAfterASingleAmpersand)
{
    EXPECT_EQ(menuMnemonic("&File"), static_cast<std::uint32_t>('f'));
    EXPECT_EQ(menuMnemonic("Save &As"), static_cast<std::uint32_t>('a'));
    EXPECT_EQ(menuMnemonic("Fish && &Chips"), static_cast<std::uint32_t>('c'));
    EXPECT_EQ(menuMnemonic("No mnemonic"), 0u);
    EXPECT_EQ(menuMnemonic("Trailing &"), 0u);
    EXPECT_EQ(menuMnemonic("П&анель"), 0x0430u); // "а"
    EXPECT_EQ(menuMnemonic("&Ёлка"), 0x0451u);   // "ё"
}

TEST(MenuBar, TakesTheTopOfTheWindowAndAnswersTheHitTest)
{
    Handler none;
    const WindowHandle hwnd = makeWindow(&none, WS_OVERLAPPEDWINDOW, {}, {100, 100, 500, 400});
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(getClientRect(hwnd).height(), 300);
    const MenuHandle bar = makeTestBar();
    ASSERT_TRUE(setMenu(hwnd, bar));
    EXPECT_EQ(getMenu(hwnd), bar);
    const int barHeight = getMenuBarHeight(hwnd);
    EXPECT_GE(barHeight, 18);
    EXPECT_LE(barHeight, 30);
    EXPECT_EQ(getClientRect(hwnd).height(), 300 - barHeight);
    EXPECT_EQ(clientToScreen(hwnd, {0, 0}).y, 100 + barHeight);

    // The bar's items lie side by side at the top.
    Rect file, edit;
    ASSERT_TRUE(getMenuItemRect(hwnd, bar, 0, file));
    ASSERT_TRUE(getMenuItemRect(hwnd, bar, 1, edit));
    EXPECT_EQ(file.top, 100);
    EXPECT_EQ(file.left, 100);
    EXPECT_EQ(edit.left, file.right);
    EXPECT_EQ(menuItemFromPoint(hwnd, bar, {edit.left + 2, edit.top + 2}), 1);
    EXPECT_EQ(sendMessage(hwnd, WM_NCHITTEST, 0, makeLParam(file.left + 3, file.top + 3)), HTMENU);
    EXPECT_EQ(sendMessage(hwnd, WM_NCHITTEST, 0, makeLParam(150, 100 + barHeight + 5)), HTCLIENT);

    // Child windows have no bar.
    const WindowHandle child = makeWindow(&none, WS_CHILD | WS_VISIBLE, hwnd, {0, 0, 50, 50});
    const MenuHandle other = createMenu();
    EXPECT_FALSE(setMenu(child, other));
    destroyMenu(other);

    // Removing the bar gives the space back; the menu stays.
    ASSERT_TRUE(setMenu(hwnd, MenuHandle{}));
    EXPECT_EQ(getClientRect(hwnd).height(), 300);
    EXPECT_TRUE(isMenu(bar));
    ASSERT_TRUE(setMenu(hwnd, bar));
    // Destroying the window destroys its menu.
    destroyWindow(hwnd);
    EXPECT_FALSE(isMenu(bar));
}

TEST(MenuBar, WrapsIntoRowsInANarrowWindowAndComesWithCreation)
{
    const MenuHandle bar = makeTestBar();
    Handler none;
    // A top-level window created with a menu handle as its id gets that menu.
    const WindowHandle hwnd = createWindow(testClassName(), "narrow", WS_OVERLAPPEDWINDOW, 0, 0, 90, 200, {},
                                           static_cast<std::intptr_t>(bar.value), &none);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(getMenu(hwnd), bar);
    Rect file, help;
    ASSERT_TRUE(getMenuItemRect(hwnd, bar, 0, file));
    ASSERT_TRUE(getMenuItemRect(hwnd, bar, 2, help));
    EXPECT_GT(help.top, file.top); // a second row
    EXPECT_EQ(getMenuBarHeight(hwnd), help.bottom - file.top);
    EXPECT_EQ(clientToScreen(hwnd, {0, 0}).y, help.bottom);
    // Wider: one row again.
    ASSERT_TRUE(moveWindow(hwnd, 0, 0, 400, 200));
    ASSERT_TRUE(getMenuItemRect(hwnd, bar, 2, help));
    EXPECT_EQ(help.top, file.top);
    destroyWindow(hwnd);
}

TEST(MenuBar, IsPaintedIntoTheWindowImage)
{
    TempFolder folder;
    Handler paintWhite = [](WindowHandle hwnd, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m != WM_PAINT)
            return std::nullopt;
        PaintStruct ps;
        if (DeviceContext* dc = beginPaint(hwnd, ps))
            dc->fillSolidRect(getClientRect(hwnd), rgb(255, 255, 255));
        endPaint(hwnd, ps);
        return 0;
    };
    const WindowHandle hwnd = makeWindow(&paintWhite, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, {0, 0, 420, 120});
    const MenuHandle bar = makeTestBar();
    ASSERT_TRUE(setMenu(hwnd, bar));
    hiliteMenuItem(hwnd, bar, 1, MF_BYPOSITION | MF_HILITE);
    const std::string path = picturePath(folder.path(), "menu_bar.png");
    std::string error;
    ASSERT_TRUE(headless::saveWindowPng(hwnd, path, &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(path));

    const Bitmap image = headless::windowImage(hwnd);
    ASSERT_EQ(image.width(), 420);
    Rect file, edit;
    ASSERT_TRUE(getMenuItemRect(hwnd, bar, 0, file));
    ASSERT_TRUE(getMenuItemRect(hwnd, bar, 1, edit));
    // The bar's colour beside the items, the highlight behind the hilited item, the client
    // area below, and dark text pixels inside the first item.
    EXPECT_EQ(image.getPixel(410, 3), getSysColor(syscolor::MenuBar));
    EXPECT_EQ(image.getPixel(edit.left + 2, edit.top + 2), getSysColor(syscolor::MenuHilight));
    EXPECT_EQ(image.getPixel(10, getMenuBarHeight(hwnd) + 5), rgb(255, 255, 255));
    int dark = 0;
    for (int y = file.top; y < file.bottom; ++y)
        for (int x = file.left; x < file.right; ++x)
            dark += getRValue(image.getPixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 10);
    destroyWindow(hwnd);
}

TEST(MenuBar, ClicksOnTheBarAreNonClientMessagesAndOthersStayClientMessages)
{
    std::vector<std::string> log;
    Handler handler = [&](WindowHandle, std::uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
        if (m == WM_NCLBUTTONDOWN)
            log.push_back("nc down " + std::to_string(w) + " at " + std::to_string(getXLParam(l)) + "," +
                          std::to_string(getYLParam(l)));
        if (m == WM_LBUTTONDOWN)
            log.push_back("down at " + std::to_string(getXLParam(l)) + "," + std::to_string(getYLParam(l)));
        if (m == WM_SYSCOMMAND)
            log.push_back("syscommand " + std::to_string(w & 0xFFF0));
        return std::nullopt;
    };
    const WindowHandle hwnd = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, {100, 100, 400, 300});
    const MenuHandle bar = makeTestBar();
    ASSERT_TRUE(setMenu(hwnd, bar));
    pumpPending();
    ScopedResponder responder([](const ModalLoop&) { endMenu(); });
    const int barHeight = getMenuBarHeight(hwnd);
    // Client coordinates above the client area are the bar: its hit test makes the click a
    // non-client one (screen point), which opens the menu (SC_MOUSEMENU).
    ASSERT_TRUE(injectClick(hwnd, {10, 5 - barHeight}));
    pumpPending();
    // A click in the client area stays a client message; so does a click on the border of
    // a child whose hit test answers HTCLIENT (the default procedure's answer).
    ASSERT_TRUE(injectClick(hwnd, {20, 30}));
    const WindowHandle child = makeWindow(&handler, WS_CHILD | WS_VISIBLE | WS_BORDER, hwnd, {50, 50, 100, 100});
    ASSERT_TRUE(injectClick(child, {-1, -1}));
    pumpPending();
    EXPECT_EQ(log, (std::vector<std::string>{"nc down 5 at 110,105", "syscommand " + std::to_string(SC_MOUSEMENU),
                                             "down at 20,30", "down at -1,-1"}));
    destroyWindow(hwnd);
}
