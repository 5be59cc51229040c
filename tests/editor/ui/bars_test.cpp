// The frame's bars in the headless window system: toolbar buttons and status panes following
// update handlers, tooltips and the message pane showing the halves of command strings, the
// toolbar images rendered from the SVG drawings, docking and floating, and the layout kept
// in the profile.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "editor/resources/ImageResources.h"
#include "editor/resources/Resources.h"
#include "editor/ui/bars/CommandStrings.h"
#include "editor/ui/bars/ResourceImages.h"
#include "platform/base/Time.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/bars/SvgImage.h"
#include "platform/winsys/controls/Controls.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/headless/Headless.h"
#include "platform/winsys/menus/Menu.h"
#include "tests/editor/ui/BarsTestSupport.h"
#include "tests/platform/registry/RegistryFixture.h"

namespace quen::ui::test {
namespace {

class BarsTest : public quen::test::RegistryFixture {
protected:
    static void SetUpTestSuite() { ::setenv("QUEN_WINSYS", "headless", 1); }

    void SetUp() override
    {
        frame = std::make_unique<CBarsFrame>();
        ASSERT_TRUE(frame->Make());
        pumpAndIdle();
    }
    void TearDown() override
    {
        frame.reset();
        pumpAndIdle();
    }

    // The middle of a toolbar button (toolbar coordinates).
    Point buttonCentre(std::uint32_t id) const
    {
        const Rect r = frame->toolBar.GetItemRect(frame->toolBar.CommandToIndex(id));
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    bool enabled(std::uint32_t id) const
    {
        return sendMessage(frame->toolBar.GetToolBarCtrl(), TB_ISBUTTONENABLED, id) != 0;
    }
    bool checked(std::uint32_t id) const
    {
        return sendMessage(frame->toolBar.GetToolBarCtrl(), TB_ISBUTTONCHECKED, id) != 0;
    }
    static bool waitFor(const std::function<bool()>& condition)
    {
        const std::uint32_t start = platform::tickCount();
        while (!condition()) {
            if (platform::tickCount() - start > 2000)
                return false;
            waitMessage(10);
            pumpAndIdle();
        }
        return true;
    }

    std::unique_ptr<CBarsFrame> frame;
};

TEST_F(BarsTest, ToolbarButtonsFollowTheirUpdateHandlersAndAClickSendsOneCommand)
{
    EXPECT_EQ(frame->toolBar.GetCount(), 21); // 17 buttons, 4 separators
    EXPECT_FALSE(enabled(res::ID_FILE_SAVE));
    EXPECT_FALSE(checked(res::ID_PLAY_LOOP));
    EXPECT_TRUE(enabled(res::ID_EDIT_CUT));   // a handler, no update handler
    EXPECT_FALSE(enabled(res::ID_ZOOM_IN));   // nobody handles it
    frame->canSave = true;
    frame->looping = true;
    pumpAndIdle();
    EXPECT_TRUE(enabled(res::ID_FILE_SAVE));
    EXPECT_TRUE(checked(res::ID_PLAY_LOOP));

    const WindowHandle toolbar = frame->toolBar.GetToolBarCtrl();
    const auto clickOn = [&](std::uint32_t id) {
        injectClick(toolbar, buttonCentre(id));
        pumpAndIdle();
    };
    clickOn(res::ID_FILE_SAVE);
    clickOn(res::ID_EDIT_CUT);
    clickOn(res::ID_ZOOM_IN); // disabled: nothing
    EXPECT_EQ(frame->log, (std::vector<std::string>{"save", "cut"}));
    frame->canSave = false;
    pumpAndIdle();
    clickOn(res::ID_FILE_SAVE);
    EXPECT_EQ(frame->log.size(), 2u);
    // A floating toolbar still follows the handlers.
    frame->bars.FloatControlBar(&frame->toolBar, {300, 300});
    frame->canSave = true;
    pumpAndIdle();
    EXPECT_TRUE(enabled(res::ID_FILE_SAVE));
    clickOn(res::ID_FILE_SAVE);
    EXPECT_EQ(frame->log.back(), "save");
}

TEST_F(BarsTest, TooltipsAndTheMessagePaneShowTheHalvesOfTheCommandString)
{
    const std::string save = res::loadString(res::ID_FILE_SAVE, "eng");
    ASSERT_NE(save.find('\n'), std::string::npos);
    const std::string ready = res::loadString(res::IDS_STATUS_READY, "eng");
    EXPECT_EQ(frame->statusBar.GetPaneText(0), ready);

    const WindowHandle toolbar = frame->toolBar.GetToolBarCtrl();
    const auto tip = WindowHandle::fromParam(static_cast<std::int64_t>(sendMessage(toolbar, TB_GETTOOLTIPS)));
    ASSERT_TRUE(isWindow(tip));
    sendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 10);
    injectMouse(toolbar, WM_MOUSEMOVE, buttonCentre(res::ID_FILE_SAVE));
    ASSERT_TRUE(waitFor([&] { return isWindowVisible(tip); }));
    EXPECT_EQ(getWindowText(tip), TipOf(save));
    EXPECT_EQ(frame->statusBar.GetPaneText(0), PromptOf(save));
    EXPECT_EQ(TipOf(save), "Save (Ctrl+S)");
    // The loop button's string is not its own id's (that is the console's "Pause").
    injectMouse(toolbar, WM_MOUSEMOVE, buttonCentre(res::ID_PLAY_LOOP));
    pumpAndIdle();
    EXPECT_EQ(frame->statusBar.GetPaneText(0), PromptOf(res::loadString(res::IDS_PROMPT_PLAY_LOOP, "eng")));
    // The mouse leaves: the idle text again.
    injectMouse(frame->view.m_hWnd, WM_MOUSEMOVE, {200, 100});
    EXPECT_TRUE(waitFor([&] { return frame->statusBar.GetPaneText(0) == ready; }));

    // Menu items: the prompt while selected, nothing for a popup, the idle text after.
    const MenuHandle menu = frame->GetMenu();
    frame->SendMessage(WM_MENUSELECT, makeWParam(res::ID_EDIT_CUT, 0), menu.lParam());
    EXPECT_EQ(frame->statusBar.GetPaneText(0), PromptOf(res::loadString(res::ID_EDIT_CUT, "eng")));
    frame->SendMessage(WM_MENUSELECT, makeWParam(1, MF_POPUP), menu.lParam());
    EXPECT_EQ(frame->statusBar.GetPaneText(0), "");
    frame->SendMessage(WM_MENUSELECT, makeWParam(0, 0xFFFF), 0);
    EXPECT_EQ(frame->statusBar.GetPaneText(0), ready);
}

TEST_F(BarsTest, StatusPanesAreSizedBySampleTextsAndFollowTheirUpdateHandlers)
{
    CStatusBar& status = frame->statusBar;
    EXPECT_EQ(status.GetPaneText(1), frame->selection);
    EXPECT_TRUE(status.IsPaneEnabled(1));
    EXPECT_FALSE(status.IsPaneEnabled(2));
    frame->selection = "Selected: 00:00:03:000 - 00:00:04:000";
    pumpAndIdle();
    EXPECT_EQ(status.GetPaneText(1), frame->selection);
    // Each fixed pane is as wide as its sample text; the message pane takes the rest.
    MemoryDC measure(1, 1);
    auto keep = measure.select(windowFont(status.m_hWnd));
    const int sample = measure.getTextExtent(res::loadString(res::ID_INDICATOR_VIEW, "eng")).cx;
    EXPECT_GE(status.GetItemRect(2).width(), sample);
    EXPECT_LT(status.GetItemRect(2).width(), sample + 20);
    EXPECT_GT(status.GetItemRect(0).width(), status.GetItemRect(1).width());
    // The disabled pane shows no text in the picture.
    const Bitmap image = headless::windowImage(frame->m_hWnd);
    const Rect window = frame->GetWindowRect();
    const Rect pane = mapWindowRect(status.m_hWnd, {}, status.GetItemRect(2)).offset(-window.left, -window.top).inflate(-4, -4);
    int ink = 0;
    for (int y = pane.top; y < pane.bottom; ++y)
        for (int x = pane.left; x < pane.right; ++x)
            ink += image.getPixel(x, y) != getSysColor(syscolor::BtnFace);
    EXPECT_EQ(ink, 0);
}

TEST(BarImages, ToolbarBitmapsFromTheDrawingsAt1xAnd2x)
{
    for (const double scale : {1.0, 2.0}) {
        const int cell = static_cast<int>(16 * scale);
        for (const std::uint32_t id : {res::IDB_MAIN_TOOLBAR_NORMAL, res::IDB_MAIN_TOOLBAR_HOT, res::IDB_MAIN_TOOLBAR_DISABLED}) {
            std::string error;
            const Bitmap strip = LoadBitmapResource(id, scale, &error);
            ASSERT_FALSE(strip.isNull()) << id << ": " << error;
            EXPECT_EQ(strip.size(), (Size{17 * cell, cell})) << id;
            // Every image has something drawn, inside its cell.
            for (int image = 0; image < 17; ++image) {
                int opaque = 0;
                for (int y = 0; y < cell; ++y)
                    for (int x = 0; x < cell; ++x)
                        opaque += (reinterpret_cast<const std::uint32_t*>(strip.row(y))[image * cell + x] >> 24) > 128;
                EXPECT_GT(opaque, cell * cell / 16) << id << " image " << image << " at " << scale;
            }
        }
    }
    // The disabled images are grey.
    const Bitmap disabled = LoadBitmapResource(res::IDB_MAIN_TOOLBAR_DISABLED, 1.0);
    const ColorRef record = disabled.getPixel(12 * 16 + 8, 8);
    EXPECT_EQ(getRValue(record), getGValue(record));
    const Bitmap icon = LoadIconResource(res::IDI_MAINFRAME, 32, 2.0);
    EXPECT_EQ(icon.size(), (Size{64, 64}));
    std::string error;
    EXPECT_TRUE(LoadBitmapResource(4242, 1.0, &error).isNull());
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(LoadBitmapResource(res::IDB_MAIN_TOOLBAR_NORMAL, 0.0, &error).isNull());
}

TEST_F(BarsTest, HighColorImagesAreSquareAsHighAsTheStripAtTheDisplaysScale)
{
    CHighColorToolBar& bar = frame->toolBar;
    EXPECT_TRUE(bar.IsHighColor());
    EXPECT_EQ(bar.GetMaskColor(), rgb(255, 0, 255));
    ASSERT_TRUE(bar.LoadHighColorImages(res::IDB_MAIN_TOOLBAR_NORMAL, res::IDB_MAIN_TOOLBAR_HOT,
                                        res::IDB_MAIN_TOOLBAR_DISABLED, 2.0));
    EXPECT_EQ(bar.GetImageList().count(), 17);
    EXPECT_EQ(bar.GetImageList().imageSize(), (Size{16, 16}));
    EXPECT_EQ(bar.GetImageList().pixelSize(), (Size{32, 32}));
    EXPECT_EQ(bar.GetHotImageList().count(), 17);
    EXPECT_EQ(bar.GetItemRect(0), (Rect{0, 0, 23, 23}));
    // A set that cannot be made changes nothing.
    EXPECT_FALSE(bar.LoadHighColorImages(res::IDB_MAIN_TOOLBAR_NORMAL, 4242, res::IDB_MAIN_TOOLBAR_DISABLED, 1.0));
    EXPECT_EQ(bar.GetImageList().pixelSize(), (Size{32, 32}));
    // The level bar's and the console's sets match their toolbars.
    for (const auto& [toolbar, normal] : {std::pair{res::IDR_TOOLBAR_LEVEL_BAR, res::IDB_LEVEL_TOOLBAR_NORMAL},
                                          std::pair{res::IDR_TOOLBAR_CONSOLE, res::IDB_CONSOLE_TOOLBAR_NORMAL}}) {
        const res::ToolBarResource* resource = res::findToolBar(toolbar);
        ASSERT_NE(resource, nullptr);
        const auto buttons = std::count_if(resource->items.begin(), resource->items.end(), [](auto id) { return id != 0; });
        EXPECT_EQ(LoadBitmapResource(normal, 1.0).width(), buttons * 16) << toolbar;
    }
}

TEST_F(BarsTest, DockingAndFloatingMoveTheBarsAndTheViewGetsTheRest)
{
    const Rect client = frame->GetClientRect();
    const auto viewRect = [&] { return mapWindowRect(frame->view.m_hWnd, frame->m_hWnd, frame->view.GetClientRect()); };
    const auto barRect = [&](framework::CWnd& bar) { return mapWindowRect({}, frame->m_hWnd, bar.GetWindowRect()); };
    const Rect history = barRect(frame->historyBar);
    const Rect status = barRect(frame->statusBar);
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(history.bottom, status.top);
    // The zoom bar stands one pixel after the toolbar, in its row.
    EXPECT_EQ(barRect(frame->zoomBar).left, barRect(frame->toolBar).right + 1);
    EXPECT_EQ(barRect(frame->zoomBar).top, 0);
    const int topRow = std::max(barRect(frame->toolBar).height(), barRect(frame->zoomBar).height());
    EXPECT_EQ(viewRect(), (Rect{0, topRow, client.right, history.top}));

    // The history bar floats: the view reaches down to the status bar.
    frame->bars.FloatControlBar(&frame->historyBar, {300, 400});
    pumpAndIdle();
    const WindowHandle mini = frame->bars.GetDockSite()->floatingWindow(frame->historyBar.m_hWnd);
    ASSERT_TRUE(isWindowVisible(mini));
    EXPECT_EQ(getWindowText(mini), res::loadString(res::IDS_BAR_EDIT_HISTORY, "eng"));
    EXPECT_EQ(viewRect(), (Rect{0, topRow, client.right, status.top}));
    // Docked at the top in a row of its own, under the toolbar's.
    frame->bars.DockControlBar(&frame->historyBar, DockSide::Top);
    EXPECT_FALSE(isWindow(mini));
    EXPECT_EQ(barRect(frame->historyBar).top, topRow);
    EXPECT_EQ(viewRect(), (Rect{0, barRect(frame->historyBar).bottom, client.right, status.top}));
    // The toolbar on the left stands upright.
    frame->bars.DockControlBar(&frame->toolBar, DockSide::Left);
    EXPECT_GT(barRect(frame->toolBar).height(), barRect(frame->toolBar).width());
    EXPECT_EQ(viewRect().left, barRect(frame->toolBar).right);
    // Hidden bars give their room back; the status bar too.
    frame->bars.ShowControlBar(&frame->toolBar, false);
    frame->bars.ShowControlBar(&frame->statusBar, false);
    EXPECT_EQ(viewRect().left, 0);
    EXPECT_EQ(viewRect().bottom, client.bottom);
}

TEST_F(BarsTest, TheLayoutRoundTripsThroughTheProfile)
{
    const auto placements = [](CBarsFrame& f) {
        std::vector<BarPlacement> out;
        for (CControlBar* bar : {static_cast<CControlBar*>(&f.toolBar), static_cast<CControlBar*>(&f.zoomBar),
                                 static_cast<CControlBar*>(&f.historyBar)})
            out.push_back(*f.bars.GetDockSite()->placement(bar->m_hWnd));
        return out;
    };
    const std::vector<BarPlacement> defaults = placements(*frame);
    std::string error;
    EXPECT_FALSE(frame->bars.LoadBarState(&error)); // nothing saved yet
    frame->bars.FloatControlBar(&frame->historyBar, {250, 350});
    frame->bars.ShowControlBar(&frame->zoomBar, false);
    frame->bars.DockControlBar(&frame->toolBar, DockSide::Right);
    const std::vector<BarPlacement> arranged = placements(*frame);
    ASSERT_TRUE(frame->bars.SaveBarState());

    // A new frame brings the arrangement back.
    frame = std::make_unique<CBarsFrame>();
    ASSERT_TRUE(frame->Make());
    ASSERT_TRUE(frame->bars.LoadBarState(&error)) << error;
    EXPECT_EQ(placements(*frame), arranged);
    EXPECT_FALSE(isWindowVisible(frame->zoomBar.m_hWnd));
}

TEST_F(BarsTest, ADamagedOrForeignLayoutGivesTheDefaultOne)
{
    frame->bars.FloatControlBar(&frame->historyBar, {250, 350});
    ASSERT_TRUE(frame->bars.SaveBarState());
    const registry::Profile profile;
    const std::string good = profile.getString(CFrameBars::StateSection, CFrameBars::StateEntry);
    ASSERT_FALSE(good.empty());
    std::string altered = good;
    altered[good.find(",1,") + 1] = '0';
    // The history bar (6030) on the left, where it may not dock, in a well-formed value.
    BarPlacement left;
    left.side = DockSide::Left;
    const struct {
        const char* what;
        std::string value;
    } cases[] = {
        {"empty", ""},
        {"another program's", "[Bars]\nToolbar=visible"},
        {"another version", "QBS9" + good.substr(4)},
        {"cut short", good.substr(0, good.size() / 2)},
        {"altered", altered},
        {"a side the bar may not take", formatBarState({{static_cast<int>(res::IDW_HISTORY_BAR), left}})},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(profile.writeString(CFrameBars::StateSection, CFrameBars::StateEntry, c.value));
        CBarsFrame fresh;
        ASSERT_TRUE(fresh.Make());
        const BarPlacement before = *fresh.bars.GetDockSite()->placement(fresh.historyBar.m_hWnd);
        EXPECT_FALSE(fresh.bars.LoadBarState()) << c.what;
        const BarPlacement after = *fresh.bars.GetDockSite()->placement(fresh.historyBar.m_hWnd);
        EXPECT_EQ(after, before) << c.what;
        EXPECT_FALSE(after.floating) << c.what;
        EXPECT_EQ(after.side, DockSide::Bottom) << c.what;
    }
}

TEST(BarResources, ToolbarsDrawingsAndPromptsMatch)
{
    // Every drawing renders; every toolbar command has a prompt with a tooltip part.
    for (const res::EmbeddedImage& image : res::embeddedImages()) {
        std::string error;
        double w = 0;
        double h = 0;
        EXPECT_TRUE(bars::svgSize(image.svg, w, h, &error)) << image.name << ": " << error;
        EXPECT_EQ(w, 16) << image.name;
        EXPECT_EQ(h, 16) << image.name;
    }
    for (const res::BitmapResource& bitmap : res::bitmaps())
        for (const std::string& name : bitmap.images)
            EXPECT_FALSE(res::findImage(name).empty()) << bitmap.id << ": " << name;
    const res::ToolBarResource* main = res::findToolBar(res::IDR_TOOLBAR_MAIN);
    ASSERT_NE(main, nullptr);
    for (const std::uint32_t id : main->items) {
        if (id == 0)
            continue;
        const std::uint32_t stringId = id == res::ID_PLAY_LOOP ? res::IDS_PROMPT_PLAY_LOOP : id;
        const std::string text = res::loadString(stringId, "rus");
        EXPECT_NE(text.find('\n'), std::string::npos) << id;
        EXPECT_FALSE(TipOf(text).empty()) << id;
    }
}

} // namespace
} // namespace quen::ui::test
