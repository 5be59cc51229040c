// Docking, floating and dragging control bars in a frame, and the saved arrangement.

#include <gtest/gtest.h>

#include "platform/winsys/bars/BarsInternal.h"
#include "platform/winsys/bars/ControlBar.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "tests/platform/winsys/bars/BarsTestSupport.h"
#include "tests/platform/winsys/controls/ControlTestSupport.h"

namespace quen::test {
namespace {

// A frame (800 x 600 client area) with a toolbar of five buttons docked at the top (any side
// allowed), a dialog bar with a "Go" button (7) at the bottom (top or bottom only) and a
// status bar.
struct BarsFixture {
    DockFrame frame;
    WindowHandle toolbarBar;
    WindowHandle toolbar;
    WindowHandle dialogBar;
    WindowHandle status;
    int statusHeight = 0;

    BarsFixture()
    {
        toolbarBar = createControlBar(frame.window, 100, "Standard", CBRS_TOP | CBRS_GRIPPER | CBRS_SIZE_DYNAMIC);
        toolbar = createWindow(ToolbarClass, "", WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT, 0, 0, 0, 0, toolbarBar, 1);
        sendMessage(toolbar, TB_SETBITMAPSIZE, 0, makeLParam(16, 16));
        std::vector<TBBUTTON> buttons;
        for (int id = 1; id <= 5; ++id)
            buttons.push_back({id - 1, id, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0});
        sendMessage(toolbar, TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LParam>(buttons.data()));
        setBarContent(toolbarBar, toolbar);
        enableBarDocking(toolbarBar, CBRS_ALIGN_ANY);
        frame.site->addBar(toolbarBar);

        DialogResource history;
        history.id = 6030;
        history.rect = {0, 0, 300, 80};
        history.style = style::Child;
        history.items = {{7, controlclass::Button, "Go", {10, 10, 80, 24}, style::Child | style::Visible | style::TabStop}};
        dialogBar = createDialogBar(frame.window, history, 6030, "History", CBRS_BOTTOM | CBRS_GRIPPER | CBRS_SIZE_DYNAMIC);
        enableBarDocking(dialogBar, CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
        frame.site->addBar(dialogBar);

        status = createWindow(StatusBarClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame.window, 59393);
        const Size request{800, 0};
        statusHeight = hiWord(static_cast<std::uint64_t>(sendMessage(status, BARM_CALCSIZE, 0, reinterpret_cast<LParam>(&request))));
        frame.site->setStatusBar(status);
        pumpPending();
    }

    Point gripperOf(WindowHandle bar) const
    {
        const Rect g = getBarGripper(bar);
        return {(g.left + g.right) / 2, (g.top + g.bottom) / 2};
    }

    // Presses at a point of a window and lets go at a point of the frame, moving in steps.
    void drag(WindowHandle from, Point start, Point to)
    {
        injectMouse(from, WM_LBUTTONDOWN, start);
        pumpPending();
        const Point a = mapWindowRect(from, frame.window, Rect::fromSize(start.x, start.y, 0, 0)).topLeft();
        for (int step = 1; step <= 4; ++step)
            injectMouse(frame.window, WM_MOUSEMOVE, {a.x + (to.x - a.x) * step / 4, a.y + (to.y - a.y) * step / 4});
        injectMouse(frame.window, WM_LBUTTONUP, to);
        pumpPending();
    }
};

TEST(DockSite, LaysBarsOutAroundTheViewAndPassesCommandsOn)
{
    BarsFixture f;
    ASSERT_TRUE(f.dialogBar);
    ASSERT_GT(f.statusHeight, 0);
    const int statusTop = 600 - f.statusHeight;
    // Toolbar: five 23-pixel buttons, the gripper and the border; dialog bar: its template.
    EXPECT_EQ(f.frame.rectOf(f.toolbarBar), (Rect{0, 0, 5 * 23 + GripperSize + 2 * BarBorder, 23 + 2 * BarBorder}));
    EXPECT_EQ(f.frame.rectOf(f.dialogBar), (Rect{0, statusTop - 84, 300 + GripperSize + 4, statusTop}));
    EXPECT_EQ(f.frame.rectOf(f.status), (Rect{0, statusTop, 800, 600}));
    EXPECT_EQ(f.frame.viewRect(), (Rect{0, 27, 800, statusTop - 84}));

    // The controls' commands reach the frame, wherever they are.
    click(getDlgItem(getBarContent(f.dialogBar), 7), {5, 5});
    click(f.toolbar, {23 + 5, 5});
    EXPECT_EQ(f.frame.commands, (std::vector<int>{7, 2}));

    // Hidden bars give their room to the view.
    f.frame.site->showBar(f.dialogBar, false);
    EXPECT_FALSE(isWindowVisible(f.dialogBar));
    EXPECT_EQ(f.frame.viewRect(), (Rect{0, 27, 800, statusTop}));
    f.frame.site->showBar(f.dialogBar, true);
    // Docked one pixel after the toolbar, in its row: the row is as high as the dialog bar.
    EXPECT_TRUE(f.frame.site->dockBarAfter(f.dialogBar, f.toolbarBar));
    EXPECT_EQ(f.frame.rectOf(f.dialogBar), (Rect{128, 0, 128 + 312, 84}));
    EXPECT_EQ(f.frame.viewRect(), (Rect{0, 84, 800, statusTop}));
}

TEST(DockSite, DraggingFloatsBarsAndDocksThemWhereTheyMay)
{
    BarsFixture f;
    const int statusTop = 600 - f.statusHeight;
    // The dialog bar dragged to the middle floats under the mouse, titled with its title.
    f.drag(f.dialogBar, f.gripperOf(f.dialogBar), {400, 250});
    const WindowHandle mini = f.frame.site->floatingWindow(f.dialogBar);
    ASSERT_TRUE(isWindow(mini));
    EXPECT_TRUE(isWindowVisible(mini));
    EXPECT_EQ(getParent(f.dialogBar), mini);
    EXPECT_EQ(getWindowText(mini), "History");
    EXPECT_TRUE(getWindowRect(mini).contains(clientToScreen(f.frame.window, {400, 250})));
    EXPECT_EQ(f.frame.viewRect(), (Rect{0, 27, 800, statusTop}));
    // Still wired to the frame.
    click(getDlgItem(getBarContent(f.dialogBar), 7), {5, 5});
    EXPECT_EQ(f.frame.commands, std::vector<int>{7});

    // Its caption dragged onto the toolbar's row docks it there.
    f.drag(mini, {MiniBorder + 20, MiniBorder + 4}, {400, 10});
    EXPECT_FALSE(isWindow(mini));
    EXPECT_EQ(getParent(f.dialogBar), f.frame.window);
    const BarPlacement p = *f.frame.site->placement(f.dialogBar);
    EXPECT_FALSE(p.floating);
    EXPECT_EQ(p.side, DockSide::Top);
    EXPECT_EQ(p.row, 0);
    EXPECT_EQ(f.frame.rectOf(f.dialogBar).top, 0);
    EXPECT_EQ(f.frame.viewRect(), (Rect{0, 84, 800, statusTop}));

    // The toolbar docks on the left and stands upright there.
    f.drag(f.toolbarBar, f.gripperOf(f.toolbarBar), {5, 300});
    EXPECT_EQ(f.frame.site->placement(f.toolbarBar)->side, DockSide::Left);
    EXPECT_EQ(getBarMode(f.toolbarBar), BarMode::Vertical);
    EXPECT_EQ(f.frame.rectOf(f.toolbarBar).size(), (Size{27, 5 * 23 + GripperSize + 4}));
    EXPECT_EQ(f.frame.viewRect().left, 27);

    // The dialog bar may not dock on the left: let go there, it floats.
    f.drag(f.dialogBar, f.gripperOf(f.dialogBar), {5, 400});
    EXPECT_TRUE(f.frame.site->placement(f.dialogBar)->floating);
    // A press on the gripper without moving changes nothing.
    const Rect before = f.frame.rectOf(f.toolbarBar);
    const Point g = f.gripperOf(f.toolbarBar);
    f.drag(f.toolbarBar, g, {before.left + g.x + 1, before.top + g.y + 1});
    EXPECT_EQ(f.frame.rectOf(f.toolbarBar), before);
}

TEST(DockSite, FloatingWindowResizesAndCloses)
{
    BarsFixture f;
    ASSERT_TRUE(f.frame.site->floatBar(f.toolbarBar, {300, 300}));
    const WindowHandle mini = f.frame.site->floatingWindow(f.toolbarBar);
    ASSERT_TRUE(isWindow(mini));
    const int caption = miniCaptionHeight();
    const Rect start = getWindowRect(mini);
    // No gripper while floating: the buttons, the border and the window's frame and caption.
    EXPECT_EQ(start.size(), (Size{115 + 4 + 2 * MiniBorder, 23 + 4 + 2 * MiniBorder + caption}));
    EXPECT_EQ(getBarMode(f.toolbarBar), BarMode::Floating);

    // Its right edge dragged in: the buttons wrap into rows.
    const Point edge{start.width() - 1, start.height() / 2};
    injectMouse(mini, WM_LBUTTONDOWN, edge);
    pumpPending(); // the capture is taken before the mouse moves
    injectMouse(mini, WM_MOUSEMOVE, {edge.x - 60, edge.y});
    injectMouse(mini, WM_LBUTTONUP, {edge.x - 60, edge.y});
    pumpPending();
    const Rect narrower = getWindowRect(mini);
    EXPECT_LT(narrower.width(), start.width());
    EXPECT_GT(narrower.height(), start.height());
    Rect third;
    sendMessage(f.toolbar, TB_GETITEMRECT, 2, reinterpret_cast<LParam>(&third));
    EXPECT_EQ(third.top, 23);
    EXPECT_EQ(f.frame.site->placement(f.toolbarBar)->floatRect, narrower);

    // The close box hides the bar; showing it brings the window back.
    const int box = caption - 2;
    const Point close{narrower.width() - MiniBorder - 1 - box / 2, MiniBorder + 1 + box / 2};
    click(mini, close);
    EXPECT_FALSE(f.frame.site->isBarVisible(f.toolbarBar));
    EXPECT_FALSE(isWindowVisible(mini));
    f.frame.site->showBar(f.toolbarBar, true);
    EXPECT_TRUE(isWindowVisible(mini));
    // Double-clicking the caption docks it back where it was.
    injectMouse(mini, WM_LBUTTONDBLCLK, {MiniBorder + 10, MiniBorder + 4});
    pumpPending();
    EXPECT_FALSE(f.frame.site->placement(f.toolbarBar)->floating);
    EXPECT_EQ(f.frame.rectOf(f.toolbarBar).top, 0);
}

TEST(DockSite, SavedArrangementComesBackAndBadValuesChangeNothing)
{
    BarsFixture f;
    const std::string initial = f.frame.site->saveState();
    const Rect initialView = f.frame.viewRect();
    f.frame.site->floatBar(f.dialogBar, {250, 260});
    f.frame.site->showBar(f.toolbarBar, false);
    const std::string changed = f.frame.site->saveState();
    const Rect floating = getWindowRect(f.frame.site->floatingWindow(f.dialogBar));

    ASSERT_TRUE(f.frame.site->loadState(initial));
    EXPECT_FALSE(f.frame.site->placement(f.dialogBar)->floating);
    EXPECT_TRUE(f.frame.site->isBarVisible(f.toolbarBar));
    EXPECT_EQ(f.frame.viewRect(), initialView);

    ASSERT_TRUE(f.frame.site->loadState(changed));
    EXPECT_EQ(getWindowRect(f.frame.site->floatingWindow(f.dialogBar)), floating);
    EXPECT_FALSE(f.frame.site->isBarVisible(f.toolbarBar));

    // Damaged, foreign, or placing a bar where it may not dock: refused whole.
    BarPlacement left;
    left.side = DockSide::Left;
    const std::string bad[] = {
        "garbage",
        changed.substr(0, changed.size() / 2),
        formatBarState({{100, BarPlacement{}}, {6030, left}}),
    };
    for (const std::string& value : bad) {
        std::string error;
        EXPECT_FALSE(f.frame.site->loadState(value, &error)) << value;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(f.frame.site->saveState(), changed) << value;
    }
    // Bars the frame does not have are passed over.
    EXPECT_TRUE(f.frame.site->loadState(formatBarState({{4242, BarPlacement{}}})));
    EXPECT_EQ(f.frame.site->saveState(), changed);
}

} // namespace
} // namespace quen::test
