// The menu loop on the headless backend: update handlers before a popup shows, choices by
// responder, mouse and keyboard, the owner's notifications, popup menus.

#include <gtest/gtest.h>

#include <filesystem>

#include "MenuTestSupport.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/gdi/Color.h"
#include "tests/support/TempFolder.h"

using namespace quen::winsys;
using namespace quen::test;
using Lines = std::vector<std::string>;

namespace {

std::string menuMessageName(std::uint32_t m)
{
    switch (m) {
    case WM_ENTERMENULOOP: return "WM_ENTERMENULOOP";
    case WM_EXITMENULOOP: return "WM_EXITMENULOOP";
    case WM_INITMENU: return "WM_INITMENU";
    case WM_INITMENUPOPUP: return "WM_INITMENUPOPUP";
    case WM_UNINITMENUPOPUP: return "WM_UNINITMENUPOPUP";
    case WM_COMMAND: return "WM_COMMAND";
    default: return std::to_string(m);
    }
}

// A shown frame with the test bar whose handler records menu messages and commands; the
// extra handler runs first.
struct Frame {
    Lines log;
    std::vector<std::uint32_t> commands;
    Handler extra;
    Handler handler;
    WindowHandle hwnd;
    MenuHandle bar;

    Frame()
    {
        handler = [this](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
            switch (m) {
            case WM_ENTERMENULOOP:
            case WM_EXITMENULOOP:
            case WM_INITMENU:
            case WM_UNINITMENUPOPUP:
                log.push_back(menuMessageName(m));
                break;
            case WM_INITMENUPOPUP:
                log.push_back("WM_INITMENUPOPUP " + getMenuString(MenuHandle::fromParam(w), 0, MF_BYPOSITION));
                break;
            case WM_COMMAND:
                commands.push_back(loWord(w));
                log.push_back("WM_COMMAND " + std::to_string(loWord(w)));
                break;
            default:
                break;
            }
            if (extra)
                return extra(h, m, w, l);
            return std::nullopt;
        };
        hwnd = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, {50, 50, 450, 350});
        bar = makeTestBar();
        setMenu(hwnd, bar);
        pumpPending();
        log.clear();
    }
    ~Frame()
    {
        if (isWindow(hwnd))
            destroyWindow(hwnd);
    }
    MenuHandle popup(int i) const { return getSubMenu(bar, i); }
};

} // namespace

// The done-when test of the menus: an update handler greys and renames an item before the
// popup shows.
TEST(MenuLoop, UpdateHandlerGreysAndRenamesAnItemBeforeThePopupShows)
{
    TempFolder folder;
    Frame frame;
    frame.extra = [&](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
        if (m == WM_INITMENUPOPUP && MenuHandle::fromParam(w) == frame.popup(0)) {
            const MenuHandle file = MenuHandle::fromParam(w);
            enableMenuItem(file, IdSave, MF_BYCOMMAND | MF_GRAYED);
            modifyMenu(file, IdOpen, MF_BYCOMMAND | MF_STRING, IdOpen, "&Open recent...\tCtrl+O");
            checkMenuItem(file, IdNew, MF_BYCOMMAND | MF_CHECKED);
        }
        return std::nullopt;
    };
    std::uint32_t saveState = 0;
    std::string openText;
    bool saveChosen = true;
    int asked = 0;
    const std::string picture = picturePath(folder.path(), "menu_popup.png");
    ScopedResponder responder([&](const ModalLoop& loop) {
        ASSERT_TRUE(isMenuLoop(loop));
        const MenuHandle open = getOpenMenu();
        ASSERT_EQ(open, frame.popup(0));
        if (asked++ == 0) {
            // What the popup shows was set by the handler before it opened.
            EXPECT_EQ(loop.window, getOpenMenuWindow());
            saveState = getMenuState(open, IdSave, MF_BYCOMMAND);
            openText = getMenuString(open, IdOpen, MF_BYCOMMAND);
            // The pointer goes over the renamed item (the loop takes the move, then asks again).
            Rect item;
            ASSERT_TRUE(getMenuItemRect(frame.hwnd, open, 1, item));
            injectMouse(frame.hwnd, WM_MOUSEMOVE, clientCenter(frame.hwnd, item));
            return;
        }
        EXPECT_TRUE(getMenuState(open, IdOpen, MF_BYCOMMAND) & MF_HILITE);
        EXPECT_TRUE(headless::saveWindowPng(getOpenMenuWindow(), picture));
        saveChosen = chooseMenuCommand(IdSave); // greyed: refused
        EXPECT_TRUE(chooseMenuCommand(IdOpen));
    });

    // A click on "File" in the bar (the non-client area above the client area).
    Rect fileItem;
    ASSERT_TRUE(getMenuItemRect(frame.hwnd, frame.bar, 0, fileItem));
    ASSERT_TRUE(injectClick(frame.hwnd, clientCenter(frame.hwnd, fileItem)));
    pumpPending();

    EXPECT_EQ(asked, 2);
    EXPECT_EQ(saveState & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(openText, "&Open recent...\tCtrl+O");
    EXPECT_FALSE(saveChosen);
    EXPECT_EQ(frame.commands, (std::vector<std::uint32_t>{IdOpen}));
    EXPECT_EQ(frame.log, (Lines{"WM_ENTERMENULOOP", "WM_INITMENU", "WM_INITMENUPOPUP &New\tCtrl+N",
                                "WM_UNINITMENUPOPUP", "WM_EXITMENULOOP", "WM_COMMAND 101"}));
    EXPECT_FALSE(inMenuLoop());
    EXPECT_TRUE(std::filesystem::exists(picture));
}

TEST(MenuLoop, PopupItemsAreClickedAndAClickOutsideCloses)
{
    Frame frame;
    int step = 0;
    ScopedResponder responder([&](const ModalLoop&) {
        ++step;
        if (step == 1) {
            // Into "Zoom >" of the Edit popup, then "Zoom out" in the submenu.
            ASSERT_TRUE(clickMenuItem(frame.hwnd, frame.popup(1), 3));
        } else if (step == 2) {
            EXPECT_EQ(getOpenMenu(), getSubMenu(frame.popup(1), 3));
            ASSERT_TRUE(clickMenuItem(frame.hwnd, getOpenMenu(), 1));
        }
    });
    ASSERT_TRUE(clickMenuItem(frame.hwnd, frame.bar, 1));
    pumpPending();
    EXPECT_EQ(frame.commands, (std::vector<std::uint32_t>{IdZoomOut}));

    // A click in the client area while a popup is open closes it without a command.
    step = 10;
    frame.commands.clear();
    headless::setModalResponder([&](const ModalLoop&) {
        if (step++ == 10)
            injectClick(frame.hwnd, {300, 250});
    });
    ASSERT_TRUE(clickMenuItem(frame.hwnd, frame.bar, 0));
    pumpPending();
    EXPECT_TRUE(frame.commands.empty());
    EXPECT_FALSE(inMenuLoop());

    // A disabled item's click does nothing; the menu stays until the bar item's second click.
    step = 20;
    headless::setModalResponder([&](const ModalLoop&) {
        if (step == 20)
            clickMenuItem(frame.hwnd, frame.popup(1), 2); // "Paste" is greyed
        else if (step == 21)
            clickMenuItem(frame.hwnd, frame.bar, 1);
        ++step;
    });
    ASSERT_TRUE(clickMenuItem(frame.hwnd, frame.bar, 1));
    pumpPending();
    EXPECT_TRUE(frame.commands.empty());
    EXPECT_GE(step, 22);
}

TEST(MenuLoop, KeyboardOpensTheBarWithAltAndMovesWithArrows)
{
    Frame frame;
    // Alt alone selects the bar; Right moves to Edit, Down opens it on "Undo", Down to "Cut",
    // Enter chooses.
    ASSERT_TRUE(injectKeyPress(VK_MENU));
    for (int vk : {VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN})
        ASSERT_TRUE(injectKeyPress(vk));
    pumpPending();
    EXPECT_EQ(frame.commands, (std::vector<std::uint32_t>{IdCut}));

    // F10, then Left wraps to Help; Down opens it, Escape closes the popup, Escape leaves.
    frame.commands.clear();
    frame.log.clear();
    for (int vk : {VK_F10, VK_LEFT, VK_DOWN, VK_ESCAPE, VK_ESCAPE})
        ASSERT_TRUE(injectKeyPress(vk));
    pumpPending();
    EXPECT_TRUE(frame.commands.empty());
    EXPECT_EQ(frame.log, (Lines{"WM_ENTERMENULOOP", "WM_INITMENU", "WM_INITMENUPOPUP &About", "WM_UNINITMENUPOPUP",
                                "WM_EXITMENULOOP"}));
    EXPECT_FALSE(inMenuLoop());

    // Up wraps to the last item of a popup ("Exit"); the separator is skipped ("Save").
    for (int vk : {VK_F10, VK_DOWN, VK_UP, VK_UP, VK_RETURN})
        ASSERT_TRUE(injectKeyPress(vk));
    pumpPending();
    EXPECT_EQ(frame.commands, (std::vector<std::uint32_t>{IdSave}));
}

TEST(MenuLoop, MnemonicsOpenPopupsAndChooseItems)
{
    Frame frame;
    // Alt+E opens Edit; "z" opens the Zoom submenu; "i" chooses "Zoom in".
    ASSERT_TRUE(injectKey(VK_MENU, true));
    ASSERT_TRUE(injectKeyPress('E'));
    ASSERT_TRUE(injectKey(VK_MENU, false));
    ASSERT_TRUE(injectKeyPress('Z'));
    ASSERT_TRUE(injectKeyPress('I'));
    pumpPending();
    EXPECT_EQ(frame.commands, (std::vector<std::uint32_t>{IdZoomIn}));
    EXPECT_EQ(frame.log, (Lines{"WM_ENTERMENULOOP", "WM_INITMENU", "WM_INITMENUPOPUP &Undo\tCtrl+Z",
                                "WM_INITMENUPOPUP Zoom &in", "WM_UNINITMENUPOPUP", "WM_UNINITMENUPOPUP",
                                "WM_EXITMENULOOP", "WM_COMMAND 300"}));

    // A character no item has goes to the owner as WM_MENUCHAR; its answer may execute an item.
    frame.commands.clear();
    frame.extra = [](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
        if (m == WM_MENUCHAR && loWord(w) == 'q')
            return makeLParam(4, MNC_EXECUTE); // "Exit"
        return std::nullopt;
    };
    ASSERT_TRUE(injectKey(VK_MENU, true));
    ASSERT_TRUE(injectKeyPress('F'));
    ASSERT_TRUE(injectKey(VK_MENU, false));
    ASSERT_TRUE(injectKeyPress('Q'));
    pumpPending();
    EXPECT_EQ(frame.commands, (std::vector<std::uint32_t>{IdExit}));

    // Alt + a letter no bar item has opens nothing.
    frame.log.clear();
    ASSERT_TRUE(injectKey(VK_MENU, true));
    ASSERT_TRUE(injectKeyPress('K'));
    ASSERT_TRUE(injectKey(VK_MENU, false));
    pumpPending();
    EXPECT_TRUE(frame.log.empty());
}

TEST(MenuLoop, TrackPopupMenuReturnsTheChosenCommand)
{
    Frame frame;
    const MenuHandle context = createPopupMenu();
    appendMenu(context, MF_STRING, 7001, "&First");
    appendMenu(context, MF_SEPARATOR, 0);
    appendMenu(context, MF_STRING, 7002, "&Second");
    appendMenu(context, MF_STRING, 7003, "&Third");
    frame.extra = [&](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
        if (m == WM_INITMENUPOPUP && MenuHandle::fromParam(w) == context)
            enableMenuItem(context, 7002, MF_BYCOMMAND | MF_GRAYED);
        return std::nullopt;
    };
    const Point at = clientToScreen(frame.hwnd, {200, 40});

    // Keys waiting before the loop starts are the loop's: Down, Down (over the separator to the
    // greyed "Second"), Enter does nothing on a greyed item, Down, Enter chooses "Third".
    for (int vk : {VK_DOWN, VK_DOWN, VK_RETURN, VK_DOWN, VK_RETURN})
        ASSERT_TRUE(injectKeyPress(vk));
    EXPECT_EQ(trackPopupMenu(context, TPM_RETURNCMD, at.x, at.y, frame.hwnd), 7003u);
    pumpPending();
    EXPECT_TRUE(frame.commands.empty()); // TPM_RETURNCMD posts nothing

    // Without TPM_RETURNCMD the choice is posted; the popup sits at the point given.
    Rect first;
    ScopedResponder responder([&](const ModalLoop& loop) {
        ASSERT_TRUE(isMenuLoop(loop));
        EXPECT_EQ(getClassName(loop.window), PopupMenuClassName);
        EXPECT_EQ(getWindowRect(loop.window).topLeft(), at);
        EXPECT_EQ(MenuHandle::fromParam(static_cast<std::int64_t>(sendMessage(loop.window, MN_GETHMENU, 0, 0))),
                  context);
        getMenuItemRect(frame.hwnd, context, 0, first);
        chooseMenuCommand(7001);
    });
    EXPECT_EQ(trackPopupMenu(context, 0, at.x, at.y, frame.hwnd), 1u);
    EXPECT_TRUE(frame.commands.empty());
    pumpPending();
    EXPECT_EQ(frame.commands, (std::vector<std::uint32_t>{7001}));
    EXPECT_EQ(first.left, at.x + 3);

    // Right-aligned, and kept on the screen.
    headless::setModalResponder([&](const ModalLoop& loop) {
        EXPECT_EQ(getWindowRect(loop.window).right, at.x);
        endMenu();
    });
    EXPECT_EQ(trackPopupMenu(context, TPM_RETURNCMD | TPM_RIGHTALIGN, at.x, at.y, frame.hwnd), 0u);
    headless::setModalResponder([&](const ModalLoop& loop) {
        EXPECT_LE(getWindowRect(loop.window).bottom, 1080);
        endMenu();
    });
    EXPECT_EQ(trackPopupMenu(context, TPM_RETURNCMD, 100, 1075, frame.hwnd), 0u);
    destroyMenu(context);
}

TEST(MenuLoop, WithoutAResponderTheMenuIsCancelled)
{
    Frame frame;
    const MenuHandle context = createPopupMenu();
    appendMenu(context, MF_STRING, 7001, "&First");
    EXPECT_EQ(trackPopupMenu(context, TPM_RETURNCMD, 10, 10, frame.hwnd), 0u);
    // Bad calls fail at once.
    EXPECT_EQ(trackPopupMenu(MenuHandle{}, 0, 10, 10, frame.hwnd), 0u);
    EXPECT_EQ(trackPopupMenu(context, 0, 10, 10, WindowHandle(0x1234)), 0u);
    EXPECT_FALSE(endMenu());
    destroyMenu(context);
}
