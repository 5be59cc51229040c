// The frame base class on the headless backend: menu and accelerators from resource 128,
// command routing view first, update handlers before a popup shows, window placement.

#include <filesystem>

#include "FrameworkTestSupport.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/headless/Headless.h"
#include "platform/winsys/menus/Accelerator.h"
#include "tests/support/TempFolder.h"

using namespace quen;
using namespace quen::test;
using namespace quen::framework;
using winsys::MF_BYCOMMAND;
using winsys::MF_CHECKED;
using winsys::MF_GRAYED;
using Lines = std::vector<std::string>;

namespace {

class Frame : public FrameworkFixture {
protected:
    // An application started as the editor starts it, and a shown frame from resource 128.
    void makeFrame()
    {
        ASSERT_TRUE(app.InitInstance());
        frame = std::make_unique<CTestFrame>();
        ASSERT_TRUE(frame->LoadFrame(resources::IDR_MAINFRAME));
        frame->ShowWindow(winsys::SW_SHOW);
        pumpFramework();
    }
    void TearDown() override
    {
        frame.reset();
        pumpPending();
    }
    CTestApp app;
    std::unique_ptr<CTestFrame> frame;
};

} // namespace

TEST_F(Frame, LoadsItsMenuAcceleratorsAndTitleFromTheResources)
{
    makeFrame();
    EXPECT_EQ(frame->GetWindowText(), "Quen Wave Editor");
    const MenuHandle bar = frame->GetMenu();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar, frame->m_hMenuDefault);
    EXPECT_EQ(winsys::getMenuItemCount(bar), 7);
    EXPECT_EQ(winsys::getMenuString(bar, 0, winsys::MF_BYPOSITION), "&File");
    EXPECT_EQ(winsys::getMenuString(bar, resources::ID_PLAY_ALL, MF_BYCOMMAND), "Play &All\tShift+Space");
    EXPECT_EQ(winsys::copyAcceleratorTable(frame->m_hAccelTable).size(),
              resources::findAccelerators(resources::IDR_MAINFRAME)->entries.size());
    EXPECT_EQ(app.GetMainWnd(), frame.get());
    // The view fills the client area.
    EXPECT_EQ(frame->GetActiveView(), &frame->view);
    EXPECT_EQ(frame->view.GetWindowRect(), winsys::mapWindowRect(frame->m_hWnd, {}, frame->GetClientRect()));
}

TEST_F(Frame, CommandsGoToTheViewFirstThenTheFrameThenTheApplication)
{
    makeFrame();
    // Cut: both the view and the frame handle it; the view is asked first.
    frame->SendMessage(winsys::WM_COMMAND, resources::ID_EDIT_CUT, 0);
    EXPECT_EQ(frame->view.log, (Lines{"view:cut"}));
    EXPECT_TRUE(frame->log.empty());
    // The toolbar command: only the frame has it.
    frame->SendMessage(winsys::WM_COMMAND, resources::ID_VIEW_TOOLBAR, 0);
    EXPECT_EQ(frame->log, (Lines{"frame:toolbar"}));
    // A range handler gets the id.
    frame->SendMessage(winsys::WM_COMMAND, resources::ID_ZOOM_OUT, 0);
    EXPECT_EQ(frame->view.log.back(), "view:zoom " + std::to_string(resources::ID_ZOOM_OUT));
    // A command its update handler disables is not carried out.
    frame->view.log.clear();
    frame->SendMessage(winsys::WM_COMMAND, resources::ID_EDIT_UNDO, 0);
    EXPECT_TRUE(frame->view.log.empty());
    frame->view.canUndo = true;
    frame->SendMessage(winsys::WM_COMMAND, resources::ID_EDIT_UNDO, 0);
    EXPECT_EQ(frame->view.log, (Lines{"view:undo"}));
    // Run-time handlers: the frame's registry is asked after the view.
    int extra = 0;
    frame->AddCommandHandler(resources::ID_OPTIONS_DEVICES, [&] { ++extra; });
    frame->SendMessage(winsys::WM_COMMAND, resources::ID_OPTIONS_DEVICES, 0);
    EXPECT_EQ(extra, 1);
    // Help reaches the application (it opens the help page).
    app.SetHelpFolder(std::filesystem::path(PROJECT_SOURCE_DIR "/editor/framework/help").string());
    frame->SendMessage(winsys::WM_COMMAND, resources::ID_HELP, 0);
    ASSERT_EQ(launcher->opened.size(), 1u);
    EXPECT_EQ(launcher->opened[0], app.GetHelpFolder() + "index.html");
}

// The done-when test of the framework: before the Edit popup shows, the view's update handler
// greys and renames Undo; items nobody handles are greyed; the frame checks its toolbar item.
TEST_F(Frame, UpdateHandlersGreyAndRenameItemsBeforeThePopupShows)
{
    makeFrame();
    TempFolder pictures;
    std::uint32_t undoState = 0, cutState = 0, trimState = 0, toolbarState = 0;
    std::string undoText;
    int step = 0;
    ScopedResponder responder([&](const winsys::ModalLoop& loop) {
        ASSERT_TRUE(winsys::isMenuLoop(loop));
        if (step++ == 0) {
            undoState = openItemState(resources::ID_EDIT_UNDO);
            undoText = openItemText(resources::ID_EDIT_UNDO);
            cutState = openItemState(resources::ID_EDIT_CUT);
            trimState = openItemState(resources::ID_EDIT_TRIM);
            EXPECT_TRUE(winsys::headless::saveWindowPng(winsys::getOpenMenuWindow(),
                                                        picturePath(pictures.path(), "frame_edit_menu.png")));
            // On to the View menu (Right), where the toolbar item is checked.
            winsys::injectKeyPress(winsys::VK_RIGHT);
        } else if (step == 2) {
            toolbarState = openItemState(resources::ID_VIEW_TOOLBAR);
            EXPECT_TRUE(winsys::headless::saveWindowPng(winsys::getOpenMenuWindow(),
                                                        picturePath(pictures.path(), "frame_view_menu.png")));
            EXPECT_TRUE(winsys::chooseMenuCommand(resources::ID_VIEW_TOOLBAR));
        }
    });
    ASSERT_TRUE(clickMenuItem(frame->m_hWnd, frame->GetMenu(), 1)); // "Edit"
    pumpFramework();

    EXPECT_EQ(undoState & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(undoText, "Nothing to undo\tCtrl+Z");
    EXPECT_EQ(cutState & MF_GRAYED, 0u);
    EXPECT_EQ(trimState & MF_GRAYED, MF_GRAYED); // no handler anywhere
    EXPECT_EQ(toolbarState & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(frame->log, (Lines{"frame:toolbar"}));
    EXPECT_FALSE(frame->toolbarVisible);
}

TEST_F(Frame, AcceleratorsOfTable128BecomeTheirCommands)
{
    makeFrame();
    frame->view.canUndo = true;
    const auto press = [](std::initializer_list<int> held, int key) {
        for (int vk : held)
            winsys::injectKey(vk, true);
        winsys::injectKeyPress(key);
        for (int vk : held)
            winsys::injectKey(vk, false);
        pumpFramework();
    };
    ASSERT_EQ(winsys::getFocus(), frame->view.m_hWnd); // keys go to the view, the frame translates them
    press({winsys::VK_CONTROL}, 'Z');                 // ID_EDIT_UNDO
    press({winsys::VK_SHIFT}, winsys::VK_SPACE);      // ID_PLAY_ALL
    press({}, winsys::VK_DELETE);                     // ID_HISTORY_DELETE_KEY
    press({winsys::VK_SHIFT}, 'O');                   // ID_ZOOM_OUT
    EXPECT_EQ(frame->view.log, (Lines{"view:undo", "view:play all", "view:zoom " + std::to_string(resources::ID_ZOOM_OUT)}));
    EXPECT_EQ(frame->log, (Lines{"frame:delete key"}));

    // A key whose command the update handler disables does nothing.
    frame->view.log.clear();
    frame->view.canUndo = false;
    press({winsys::VK_CONTROL}, 'Z');
    EXPECT_TRUE(frame->view.log.empty());
    // F1 opens the help page through the application.
    press({}, winsys::VK_F1);
    EXPECT_EQ(launcher->opened.size(), 1u);
}

TEST_F(Frame, KeepsItsPlacementInTheProfile)
{
    makeFrame();
    ASSERT_TRUE(frame->MoveWindow(120, 80, 640, 400));
    frame->SendMessage(winsys::WM_CLOSE);
    EXPECT_FALSE(frame->IsWindow());
    EXPECT_EQ(app.saveQuestions, 1); // it was the main window
    EXPECT_EQ(app.GetProfileInt("LastWindowState", "Left", -1), 120);
    EXPECT_EQ(app.GetProfileInt("LastWindowState", "Top", -1), 80);
    EXPECT_EQ(app.GetProfileInt("LastWindowState", "Right", -1), 760);
    EXPECT_EQ(app.GetProfileInt("LastWindowState", "Bottom", -1), 480);
    EXPECT_EQ(app.GetProfileInt("LastWindowState", "ShowCmd", -1), winsys::SW_SHOWNORMAL);
    EXPECT_EQ(app.GetProfileInt("LastWindowState", "Flags", -1), 0);

    // A new frame comes back where the last one was.
    CTestFrame next;
    ASSERT_TRUE(next.LoadFrame(resources::IDR_MAINFRAME));
    next.ActivateFrame();
    EXPECT_TRUE(next.IsWindowVisible());
    EXPECT_EQ(next.GetWindowRect(), (Rect{120, 80, 760, 480}));

    // The save-all question may keep the main window open; another frame closes unasked.
    app.allowClose = false;
    app.SetMainWnd(&next);
    next.SendMessage(winsys::WM_CLOSE);
    EXPECT_TRUE(next.IsWindow());
    app.SetMainWnd(nullptr);
    next.SendMessage(winsys::WM_CLOSE);
    EXPECT_FALSE(next.IsWindow());
    EXPECT_EQ(app.saveQuestions, 2);
}

TEST_F(Frame, MenuBarPicturesInBothLanguages)
{
    TempFolder pictures;
    makeFrame();
    frame->MoveWindow(0, 0, 560, 160);
    std::string error;
    EXPECT_TRUE(winsys::headless::saveWindowPng(frame->m_hWnd, picturePath(pictures.path(), "frame_menu_eng.png"), &error))
        << error;
    app.WriteProfileString("General", "Language", "rus");
    CTestFrame russian;
    ASSERT_TRUE(russian.LoadFrame(resources::IDR_MAINFRAME));
    russian.MoveWindow(0, 200, 560, 160);
    russian.ShowWindow(winsys::SW_SHOW);
    EXPECT_TRUE(winsys::headless::saveWindowPng(russian.m_hWnd, picturePath(pictures.path(), "frame_menu_rus.png"), &error))
        << error;
    EXPECT_EQ(winsys::getMenuString(russian.GetMenu(), 0, winsys::MF_BYPOSITION), "&Файл");
    // The bar of a frame takes the same height in both languages.
    EXPECT_EQ(winsys::getMenuBarHeight(russian.m_hWnd), winsys::getMenuBarHeight(frame->m_hWnd));
}

namespace {

// A bar-like child that counts the idle updates it is sent.
class CIdleCounter : public CWnd {
public:
    int updates = 0;
    LResult OnIdleUpdateCmdUI(WParam, LParam)
    {
        ++updates;
        return 0;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CIdleCounter, CWnd)
    ON_MESSAGE(winsys::WM_IDLEUPDATECMDUI, &CIdleCounter::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

} // namespace

TEST_F(Frame, AtIdleBarsAreAskedToUpdateTheirButtons)
{
    makeFrame();
    CIdleCounter bar;
    ASSERT_TRUE(bar.CreateEx(0, nullptr, "", winsys::WS_CHILD | winsys::WS_VISIBLE, Rect{0, 0, 100, 20}, frame.get(), 100));
    // The first idle pass after a message asks every descendant once; later passes do not.
    EXPECT_FALSE(winsys::runIdleHandlers(0));
    EXPECT_EQ(bar.updates, 1);
    winsys::runIdleHandlers(1);
    EXPECT_EQ(bar.updates, 1);
    // A gone frame asks nothing.
    bar.DestroyWindow();
    frame.reset();
    EXPECT_FALSE(winsys::runIdleHandlers(0));
}
