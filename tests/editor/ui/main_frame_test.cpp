// The editor frame in the headless window system: plug-in menus by their paths, the View
// menu's bars, the status panes, the routing of commands (the view first; nothing unhandled
// passes as handled), Space reaching the view through the frame's accelerators, and the bar
// layout coming back in the next window.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/MainFrame.h"
#include "platform/base/Time.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/headless/Headless.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/menus/Menu.h"
#include "tests/editor/devices/FakeSound.h"
#include "tests/editor/ui/FakeStream.h"
#include "tests/platform/registry/RegistryFixture.h"

namespace quen::ui {
namespace {

using namespace winsys;
namespace res = resources;

void pump()
{
    Message msg;
    while (peekMessage(msg, {}, 0, 0, PM_REMOVE)) {
        if (framework::AfxPreTranslateMessage(msg))
            continue;
        translateMessage(msg);
        dispatchMessage(msg);
    }
    runIdleHandlers(0);
}

class MainFrameTest : public test::RegistryFixture {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("QUEN_WINSYS", "headless", 1);
        // The level bar reads and sets the output volume: never a real card's.
        ::setenv("QUEN_SOUND", "virtual", 1);
    }
    void SetUp() override
    {
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        setWindowPos(frame->Handle(), {}, 0, 0, 1000, 700, SWP_NOZORDER | SWP_SHOWWINDOW);
        pump();
    }
    void TearDown() override
    {
        frame.reset();
        pump();
    }
    // The item texts of a menu.
    static std::vector<std::string> items(MenuHandle menu)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < getMenuItemCount(menu); ++i)
            texts.push_back(getMenuString(menu, static_cast<std::uint32_t>(i), MF_BYPOSITION));
        return texts;
    }
    static int find(MenuHandle menu, const std::string& text)
    {
        const auto all = items(menu);
        const auto it = std::find(all.begin(), all.end(), text);
        return it == all.end() ? -1 : static_cast<int>(it - all.begin());
    }

    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, PluginItemsGoIntoTheirSubmenusByPath)
{
    const MenuHandle bar = frame->GetMenu();
    const int before = getMenuItemCount(bar);
    frame->InsertMenuPath("EFFECTS\\Echo...", 2000);
    frame->InsertMenuPath("EFFECTS\\Delays\\Long echo", 2001);
    frame->InsertMenuPath("VOLUME\\Amplify...", 2002);
    frame->InsertMenuPath("EFFECTS\\Flanger", 2003);
    const std::string effects = frame->LoadString(res::IDS_MENU_EFFECTS);
    const std::string volume = frame->LoadString(res::IDS_MENU_VOLUME);
    // A new submenu of the bar stands at position 4, a later one before an earlier one.
    ASSERT_EQ(getMenuItemCount(bar), before + 2);
    EXPECT_EQ(getMenuString(bar, 4, MF_BYPOSITION), volume);
    EXPECT_EQ(getMenuString(bar, 5, MF_BYPOSITION), effects);
    const MenuHandle effectsMenu = getSubMenu(bar, 5);
    EXPECT_EQ(items(effectsMenu), (std::vector<std::string>{"Echo...", "Delays", "Flanger"}));
    EXPECT_EQ(getMenuItemID(effectsMenu, 0), 2000u);
    EXPECT_EQ(getMenuItemID(effectsMenu, 2), 2003u);
    EXPECT_EQ(items(getSubMenu(effectsMenu, 1)), std::vector<std::string>{"Long echo"});
    EXPECT_EQ(getMenuItemID(getSubMenu(effectsMenu, 1), 0), 2001u);

    // The enhancement menu ends with the noise analysis after a separator (built at creation).
    const int enhancement = find(bar, frame->LoadString(res::IDS_MENU_ENHANCEMENT));
    ASSERT_GE(enhancement, 0);
    const MenuHandle enhancementMenu = getSubMenu(bar, enhancement);
    const int count = getMenuItemCount(enhancementMenu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(getMenuItemID(enhancementMenu, count - 2), 0u) << "a separator";
    EXPECT_EQ(getMenuItemID(enhancementMenu, count - 1), CMainFrame::ID_NOISE_ANALYSIS);
}

TEST_F(MainFrameTest, ViewMenuShowsAndHidesTheBars)
{
    for (const std::uint32_t id : {res::ID_VIEW_TOOLBAR, res::ID_VIEW_LEVEL_METER, res::ID_VIEW_ZOOM_BAR,
             res::ID_VIEW_SPECTRUM_ANALYZER, res::ID_VIEW_EDIT_HISTORY, res::ID_VIEW_STATUS_BAR}) {
        SCOPED_TRACE(id);
        CControlBar* bar = frame->BarOfCommand(id);
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->IsWindow());
        EXPECT_TRUE(frame->Bars().IsBarVisible(bar));
        sendMessage(frame->Handle(), WM_COMMAND, id, 0);
        pump();
        EXPECT_FALSE(frame->Bars().IsBarVisible(bar));
        framework::CCmdUI state;
        state.m_nID = id;
        // The menu item follows: unchecked now.
        struct Probe : framework::CCmdUI {
            int check = -1;
            void SetCheck(int c) override { check = c; }
            void Enable(bool) override {}
        } probe;
        probe.m_nID = id;
        frame->OnCmdMsg(id, framework::CN_UPDATE_COMMAND_UI, &probe, nullptr);
        EXPECT_EQ(probe.check, 0);
        sendMessage(frame->Handle(), WM_COMMAND, id, 0);
        pump();
        EXPECT_TRUE(frame->Bars().IsBarVisible(bar));
    }
}

TEST_F(MainFrameTest, CommandsGoToTheViewFirstAndUnhandledOnesAreNotHandled)
{
    framework::AFX_CMDHANDLERINFO info;
    EXPECT_TRUE(frame->OnCmdMsg(res::ID_ZOOM_ALL, framework::CN_COMMAND, nullptr, &info)) << "the view's";
    EXPECT_TRUE(frame->OnCmdMsg(res::ID_VIEW_TOOLBAR, framework::CN_COMMAND, nullptr, &info)) << "the frame's";
    EXPECT_FALSE(frame->OnCmdMsg(31999, framework::CN_COMMAND, nullptr, &info)) << "nobody's";
    EXPECT_TRUE(frame->OnCmdMsg(2000, framework::CN_COMMAND, nullptr, &info)) << "a plug-in item runs in the view";
}

TEST_F(MainFrameTest, StatusPanesFollowTheSelectionAndTheView)
{
    frame->View().AdoptSource(std::make_shared<test::FakeStream>(3 * 44100, 2, [](std::int64_t, int) { return 0.1f; }));
    frame->View().SetSelection({44100, 88200});
    pump();
    EXPECT_EQ(frame->SelectionPaneText(),
        frame->LoadString(res::IDS_STATUS_SELECTED) + " 00:00:01:000 - 00:00:02:000");
    EXPECT_EQ(frame->ViewPaneText(), frame->LoadString(res::IDS_STATUS_VIEWED) + " 00:00:00:000 - 00:00:03:000");
    EXPECT_NE(frame->StatusBar().GetPaneText(1).find("00:00:01:000 - 00:00:02:000"), std::string::npos)
        << frame->StatusBar().GetPaneText(1);
}

TEST_F(MainFrameTest, SpaceStartsAndStopsPlaybackThroughTheFramesAccelerators)
{
    test::FakeDriver driver;
    frame->View().SetSoundDriver(&driver);
    frame->View().AdoptSource(std::make_shared<test::FakeStream>(44100, 2, [](std::int64_t, int) { return 0.1f; }));
    setFocus(frame->View().Handle());
    ASSERT_TRUE(injectKey(VK_SPACE, true));
    ASSERT_TRUE(injectKey(VK_SPACE, false));
    pump();
    EXPECT_TRUE(frame->View().IsPlaying());
    ASSERT_TRUE(injectKey(VK_SPACE, true));
    ASSERT_TRUE(injectKey(VK_SPACE, false));
    pump();
    for (int i = 0; i < 100 && frame->View().IsPlaying(); ++i) {
        platform::sleepMs(5);
        pump();
    }
    EXPECT_FALSE(frame->View().IsPlaying());
}

TEST_F(MainFrameTest, PlaybackFeedsTheLevelBarsMeters)
{
    test::FakeDriver driver;
    frame->View().SetSoundDriver(&driver);
    frame->View().AdoptSource(std::make_shared<test::FakeStream>(44100, 2, [](std::int64_t, int c) {
        return c == 0 ? 1.0f : 0.1f; // 0 dB and −20 dB
    }));
    sendMessage(frame->Handle(), WM_COMMAND, res::ID_PLAY_ALL, 0);
    for (int i = 0; i < 400 && !(driver.last.load() && driver.last.load()->QueuedCount() > 2); ++i) {
        platform::sleepMs(5);
        pump();
    }
    ASSERT_TRUE(driver.last.load()->Complete());
    // Three ticks of 25 ms feed the meters once.
    for (int i = 0; i < 100 && frame->View().MeterValue(0) == 0; ++i) {
        platform::sleepMs(5);
        pump();
    }
    EXPECT_EQ(frame->View().MeterValue(0), 100);
    EXPECT_EQ(frame->View().MeterValue(1), 75);
    // The level bar's meters show it: the left one is lit at its red end, the right one not.
    const WindowHandle left = frame->LevelBar().GetDlgItem(res::IDC_LEVEL_METER_LEFT);
    const WindowHandle right = frame->LevelBar().GetDlgItem(res::IDC_LEVEL_METER_RIGHT);
    ASSERT_TRUE(left && right);
    updateWindow(left);
    updateWindow(right);
    const Bitmap image = headless::windowImage(frame->Handle());
    const Rect window = getWindowRect(frame->Handle());
    // Bright red pixels along the middle of the last tenth of a meter (its red segments lit).
    auto litRed = [&](WindowHandle meter) {
        const Rect r = getWindowRect(meter);
        int count = 0;
        for (int x = r.left + r.width() * 9 / 10; x < r.right; ++x) {
            const ColorRef c = image.getPixel(x - window.left, (r.top + r.bottom) / 2 - window.top);
            count += (c & 0xFF) > 0xB0 && ((c >> 8) & 0xFF) < 0x80 ? 1 : 0;
        }
        return count;
    };
    EXPECT_GT(litRed(left), 5);
    EXPECT_EQ(litRed(right), 0);
    frame->View().StopPlayback();
}

TEST_F(MainFrameTest, TheHistoryBarListsTheStepsAndGoesToALevel)
{
    frame->View().AdoptSource(std::make_shared<test::FakeStream>(10000, 1, [](std::int64_t, int) { return 0.1f; }));
    frame->View().SetSelection({0, 1000});
    sendMessage(frame->Handle(), WM_COMMAND, res::ID_EDIT_CUT, 0);
    frame->View().SetSelection({0, 500});
    sendMessage(frame->Handle(), WM_COMMAND, res::ID_EDIT_DELETE, 0);
    pump();
    const WindowHandle list = frame->HistoryList();
    ASSERT_TRUE(list);
    auto rows = [&] { return static_cast<int>(sendMessage(list, LVM_GETITEMCOUNT, 0, 0)); };
    auto text = [&](int row) {
        char buffer[256] = {};
        LVITEM item;
        item.iSubItem = 0;
        item.pszText = buffer;
        item.cchTextMax = sizeof buffer;
        sendMessage(list, LVM_GETITEMTEXT, static_cast<WParam>(row), reinterpret_cast<LParam>(&item));
        return std::string(buffer);
    };
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(text(0), frame->LoadString(res::IDS_STEP_CUT));
    EXPECT_NE(text(1).find(frame->LoadString(res::IDS_STEP_DELETE)), std::string::npos);
    EXPECT_NE(text(1), frame->LoadString(res::IDS_STEP_DELETE)) << "the current level is marked";

    // Back to the level of the first row: the delete is undone, and the list follows.
    LVITEM select;
    select.state = select.stateMask = LVIS_SELECTED;
    sendMessage(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LParam>(&select));
    sendMessage(frame->Handle(), WM_COMMAND, res::ID_HISTORY_GO_TO_LEVEL, 0);
    pump();
    EXPECT_EQ(frame->View().Geometry().DocumentLength(), 9000);
    ASSERT_EQ(rows(), 2);
    EXPECT_NE(text(0), frame->LoadString(res::IDS_STEP_CUT)) << "now the first row is current";

    // Delete removes steps only while the list has the keyboard; a step without an effect
    // stays (the user is told).
    setFocus(frame->View().Handle());
    sendMessage(frame->Handle(), WM_COMMAND, res::ID_HISTORY_DELETE_KEY, 0);
    EXPECT_EQ(frame->View().LastEditMessage(), "");
    setFocus(list);
    sendMessage(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LParam>(&select));
    sendMessage(frame->Handle(), WM_COMMAND, res::ID_HISTORY_DELETE_KEY, 0);
    pump();
    EXPECT_EQ(frame->View().LastEditMessage(), frame->LoadString(res::IDS_SOME_STEPS_NOT_DELETED));
    EXPECT_EQ(frame->View().History()->UndoList().size(), 1u);
}

TEST_F(MainFrameTest, TheBarLayoutComesBackInTheNextWindow)
{
    CControlBar* history = frame->BarOfCommand(res::ID_VIEW_EDIT_HISTORY);
    sendMessage(frame->Handle(), WM_COMMAND, res::ID_VIEW_EDIT_HISTORY, 0);
    pump();
    ASSERT_FALSE(frame->Bars().IsBarVisible(history));
    sendMessage(frame->Handle(), WM_CLOSE, 0, 0); // saves the layout and the placement
    pump();
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame());
    pump();
    EXPECT_FALSE(frame->Bars().IsBarVisible(frame->BarOfCommand(res::ID_VIEW_EDIT_HISTORY)));
    EXPECT_TRUE(frame->Bars().IsBarVisible(frame->BarOfCommand(res::ID_VIEW_LEVEL_METER)));
}

TEST_F(MainFrameTest, ASavedPlacementOffTheScreenOrOfNoUsableSizeIsBroughtOnto)
{
    const Rect screen = driver().screenRect();
    framework::CKelvoWinApp app; // the profile the placement is kept in
    const struct {
        const char* name;
        int left, top, right, bottom;
    } cases[] = {
        {"far up and left", -5000, -5000, -4200, -4400},
        {"larger than any screen", 0, 0, 100000, 100000},
        {"a width wrapped to 16 bits", 100, 100, 100 + 34464, 100 + 34464},
        {"one pixel", 200, 200, 201, 201},
        {"far down and right", 90000, 90000, 90800, 90600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [entry, value] : {std::pair<const char*, int>{"Flags", 0}, {"ShowCmd", SW_SHOWNORMAL},
                 {"Left", c.left}, {"Top", c.top}, {"Right", c.right}, {"Bottom", c.bottom}})
            ASSERT_TRUE(app.WriteProfileInt("LastWindowState", entry, value));
        frame.reset();
        pump();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        frame->ActivateFrame();
        pump();
        const Rect r = getWindowRect(frame->Handle());
        EXPECT_TRUE(isWindowVisible(frame->Handle()));
        EXPECT_GE(r.left, screen.left);
        EXPECT_GE(r.top, screen.top);
        EXPECT_LE(r.right, screen.right);
        EXPECT_LE(r.bottom, screen.bottom);
        EXPECT_GE(r.width(), 320);
        EXPECT_GE(r.height(), 240);
    }
    frame.reset(); // before the application goes
    pump();
}

} // namespace
} // namespace quen::ui
