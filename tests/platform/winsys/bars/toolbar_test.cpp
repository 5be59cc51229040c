// The toolbar and status bar controls, driven by messages and the injected mouse.

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/winsys/bars/ImageList.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/platform/winsys/bars/BarsTestSupport.h"
#include "tests/platform/winsys/controls/ControlTestSupport.h"

namespace quen::test {
namespace {

constexpr ColorRef Red = rgb(220, 30, 30);
constexpr ColorRef Green = rgb(30, 160, 40);
constexpr ColorRef Blue = rgb(30, 60, 210);

// A toolbar of: 10 (button), a separator, 11 (check button), 12 (disabled), 13 (hidden).
// The commands among what the host recorded.
Lines commandsOf(const Lines& lines)
{
    Lines out;
    // The toolbar also sends notifications on mouse moves, so only the WM_COMMAND lines are kept
    // for comparison.
    for (const std::string& line : lines)
        if (line.starts_with("command "))
            out.push_back(line);
    return out;
}

// Each test builds a fresh host and toolbar; the toolbar is given the addresses of the three image
// lists, which live as long as the fixture.
struct ToolbarFixture {
    ControlHost host;
    WindowHandle toolbar;
    ImageList images{16, 16};
    ImageList hot;
    ImageList disabled;

    explicit ToolbarFixture(std::uint32_t style = TBSTYLE_FLAT)
    {
        toolbar = host.add(ToolbarClass, style, {0, 0, 300, 30}, 100);
        // One strip of four 16 x 16 colours gives images 0 to 3: red for 10, green for 11, blue
        // for 12 and red again for the hidden 13.
        images.add(solidStrip({Red, Green, Blue, Red}, 16, 16));
        // Hot and disabled images are derived from the same pictures, so each state's pixels can
        // be told apart in the drawing tests.
        hot = images.brightened(0.5);
        disabled = images.greyed();
        sendMessage(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LParam>(&images));
        sendMessage(toolbar, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LParam>(&hot));
        sendMessage(toolbar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LParam>(&disabled));
        const TBBUTTON buttons[] = {
            {0, 10, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
            {0, 0, 0, TBSTYLE_SEP, 0, 0},
            {1, 11, TBSTATE_ENABLED, TBSTYLE_CHECK, 0, 0},
            {2, 12, 0, TBSTYLE_BUTTON, 0, 0},
            {3, 13, TBSTATE_ENABLED | TBSTATE_HIDDEN, TBSTYLE_BUTTON, 0, 0},
        };
        sendMessage(toolbar, TB_ADDBUTTONS, std::size(buttons), reinterpret_cast<LParam>(buttons));
        // Work left over from creation is run and its log thrown away, so every test starts with
        // an empty record.
        pumpPending();
        host.take();
    }
    Rect rectOf(int id)
    {
        Rect r;
        // TB_GETRECT takes the command id and fills the rectangle; the hidden button's comes back
        // empty.
        sendMessage(toolbar, TB_GETRECT, static_cast<WParam>(id), reinterpret_cast<LParam>(&r));
        return r;
    }
    Point centreOf(int id)
    {
        const Rect r = rectOf(id);
        // The integer midpoint of the button, in toolbar client coordinates.
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

TEST(Toolbar, ButtonStatesAndOneCommandPerClick)
{
    ToolbarFixture f;
    // 16 x 16 images make 23 x 23 buttons; the separator is 8 wide; hidden buttons take no room.
    EXPECT_EQ(f.rectOf(10), (Rect{0, 0, 23, 23}));
    EXPECT_EQ(f.rectOf(11), (Rect{31, 0, 54, 23}));
    EXPECT_EQ(f.rectOf(12), (Rect{54, 0, 77, 23}));
    EXPECT_TRUE(f.rectOf(13).isEmpty());
    EXPECT_EQ(sendMessage(f.toolbar, TB_BUTTONCOUNT), 5);
    // The index counts the separator and hidden button too, so 12, the fourth entry, is index 3;
    // an unknown id gives -1.
    EXPECT_EQ(sendMessage(f.toolbar, TB_COMMANDTOINDEX, 12), 3);
    EXPECT_EQ(sendMessage(f.toolbar, TB_COMMANDTOINDEX, 99), -1);

    click(f.toolbar, f.centreOf(10));
    // One click gives exactly one WM_COMMAND for 10, with code 0.
    EXPECT_EQ(commandsOf(f.host.take()), Lines{cmd(10, 0)});
    // Pressed, then released away from the button: no command.
    injectMouse(f.toolbar, WM_LBUTTONDOWN, f.centreOf(10));
    // Releasing away from the button cancels the press: it ends unpressed, and the log check below
    // shows no command came from it.
    injectMouse(f.toolbar, WM_MOUSEMOVE, {200, 10});
    injectMouse(f.toolbar, WM_LBUTTONUP, {200, 10});
    pumpPending();
    EXPECT_EQ(sendMessage(f.toolbar, TB_ISBUTTONPRESSED, 10), 0);
    // A disabled button takes no click until it is enabled.
    click(f.toolbar, f.centreOf(12));
    EXPECT_EQ(sendMessage(f.toolbar, TB_ISBUTTONENABLED, 12), 0);
    sendMessage(f.toolbar, TB_ENABLEBUTTON, 12, 1);
    // Once enabled, the same click produces the command for 12.
    click(f.toolbar, f.centreOf(12));
    // A check button toggles with each click.
    click(f.toolbar, f.centreOf(11));
    EXPECT_EQ(sendMessage(f.toolbar, TB_ISBUTTONCHECKED, 11), 1);
    click(f.toolbar, f.centreOf(11));
    EXPECT_EQ(sendMessage(f.toolbar, TB_ISBUTTONCHECKED, 11), 0);
    // The enabled 12 and the two toggles of 11; the click on the disabled button and the release
    // away from 10 added nothing.
    EXPECT_EQ(commandsOf(f.host.take()), (Lines{cmd(12, 0), cmd(11, 0), cmd(11, 0)}));
    sendMessage(f.toolbar, TB_CHECKBUTTON, 11, 1);
    // Checked by message, 11 reports enabled plus checked; 99 is no command and gets -1.
    EXPECT_EQ(sendMessage(f.toolbar, TB_GETSTATE, 11), TBSTATE_ENABLED | TBSTATE_CHECKED);
    EXPECT_EQ(sendMessage(f.toolbar, TB_GETSTATE, 99), -1);
}

TEST(Toolbar, DrawsEachStatesImage)
{
    ToolbarFixture f;
    // Pumps pending paints before reading; the toolbar sits at 0, 0 in the host, so toolbar
    // coordinates index the host's image unchanged.
    const auto pixelAt = [&](int id) {
        pumpPending();
        return headless::windowImage(f.host.window()).getPixel(f.centreOf(id).x, f.centreOf(id).y);
    };
    EXPECT_EQ(pixelAt(10), Red);
    // Each enabled button shows its own image: red for 10, green for 11.
    EXPECT_EQ(pixelAt(11), Green);
    // Disabled: the greyed image.
    const ColorRef grey = pixelAt(12);
    EXPECT_EQ(getRValue(grey), getGValue(grey));
    EXPECT_EQ(getGValue(grey), getBValue(grey));
    // Under the mouse: the hot image and a face around it (a flat button has none otherwise).
    const ColorRef faceBefore = headless::windowImage(f.host.window()).getPixel(f.rectOf(10).left + 1, 11);
    EXPECT_EQ(faceBefore, getSysColor(syscolor::BtnFace));
    injectMouse(f.toolbar, WM_MOUSEMOVE, f.centreOf(10));
    const ColorRef hot = pixelAt(10);
    // The hot image is the brightened one, so its green rises above Red's 30.
    EXPECT_GT(getGValue(hot), getGValue(Red));
    EXPECT_NE(headless::windowImage(f.host.window()).getPixel(f.rectOf(10).left + 1, 11), getSysColor(syscolor::BtnFace));
}

TEST(Toolbar, ReportsTheHotButtonAndWhenTheMouseLeaves)
{
    ToolbarFixture f;
    std::vector<std::pair<int, int>> changes; // (idNew, leaving)
    // The handler records TBN_HOTITEMCHANGE and returns nullopt, so the host still logs the
    // notification and answers it as usual.
    f.host.onNotify = [&](const NMHDR* hdr) -> std::optional<LResult> {
        if (hdr->code == TBN_HOTITEMCHANGE) {
            const auto* info = reinterpret_cast<const NMTBHOTITEM*>(hdr);
            changes.emplace_back(info->idNew, (info->dwFlags & HICF_LEAVING) ? 1 : 0);
        }
        return std::nullopt;
    };
    injectMouse(f.toolbar, WM_MOUSEMOVE, f.centreOf(10));
    injectMouse(f.toolbar, WM_MOUSEMOVE, f.centreOf(11));
    // The separator is no hot item: moving onto it is reported as a leave, with idNew 0.
    injectMouse(f.toolbar, WM_MOUSEMOVE, {27, 10}); // the separator
    // A disabled button is reported (its prompt may show) but takes no click.
    injectMouse(f.toolbar, WM_MOUSEMOVE, f.centreOf(12));
    pumpPending();
    // TB_GETHOTITEM answers with the index, not the command id: 12 is at index 3.
    EXPECT_EQ(sendMessage(f.toolbar, TB_GETHOTITEM), 3);
    // The mouse leaves for the host window: the toolbar notices on its own.
    injectMouse(f.host.window(), WM_MOUSEMOVE, {200, 200});
    // The leave is noticed after the move rather than during it, so the test polls until the hot
    // item clears to -1.
    EXPECT_TRUE(waitFor([&] { return sendMessage(f.toolbar, TB_GETHOTITEM) == -1; }));
    // Enter 10, enter 11, leave over the separator, enter 12, then leave for the host window.
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{10, 0}, {11, 0}, {0, 1}, {12, 0}, {0, 1}}));
}

TEST(Toolbar, TooltipsAskTheNotifyWindowForTheirText)
{
    ToolbarFixture f(TBSTYLE_FLAT | TBSTYLE_TOOLTIPS);
    // The toolbar asks its notify window for the tip text, and idFrom carries the button's command
    // id, so button 11 shows "tip 11".
    f.host.onNotify = [](const NMHDR* hdr) -> std::optional<LResult> {
        if (hdr->code == TTN_GETDISPINFO) {
            auto* info = reinterpret_cast<NMTTDISPINFO*>(const_cast<NMHDR*>(hdr));
            std::snprintf(info->szText, sizeof info->szText, "tip %d", static_cast<int>(hdr->idFrom));
        }
        return std::nullopt;
    };
    const auto tip = WindowHandle::fromParam(static_cast<std::int64_t>(sendMessage(f.toolbar, TB_GETTOOLTIPS)));
    ASSERT_TRUE(isWindow(tip));
    // A 10 ms initial delay keeps the wait for the tooltip short.
    sendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 10);
    injectMouse(f.toolbar, WM_MOUSEMOVE, f.centreOf(11));
    EXPECT_TRUE(waitFor([&] { return isWindowVisible(tip); }));
    // Of the toolbar's five entries, the separator as well as the hidden button has no tool, which
    // leaves 10, 11 and 12.
    EXPECT_EQ(getWindowText(tip), "tip 11");
    // Hidden buttons have no tool; the tooltip goes with the toolbar.
    EXPECT_EQ(sendMessage(tip, TTM_GETTOOLCOUNT), 3);
    destroyWindow(f.toolbar);
    EXPECT_FALSE(isWindow(tip));
}

TEST(Toolbar, LaysOutInARowAColumnOrWrappedRows)
{
    ToolbarFixture f;
    const auto size = [&](BarMode mode, Size request) {
        // BARM_CALCSIZE packs the width into the low word and the height into the high word of its
        // result.
        const LResult r = sendMessage(f.toolbar, BARM_CALCSIZE, static_cast<WParam>(mode), reinterpret_cast<LParam>(&request));
        return Size{loWord(static_cast<std::uint64_t>(r)), hiWord(static_cast<std::uint64_t>(r))};
    };
    // Three visible buttons and the separator in one row: 3 x 23 + 8 = 77 wide and 23 high;
    // vertical swaps the two.
    EXPECT_EQ(size(BarMode::Horizontal, {}), (Size{77, 23}));
    EXPECT_EQ(size(BarMode::Vertical, {}), (Size{23, 77}));
    // Floating without a width keeps one row, while at 50 wide the row 10, separator, 11 would
    // need 23 + 8 + 23 = 54, so it wraps at the separator, which then takes no room, giving 10
    // alone above 11 and 12, 46 x 46; below one button's width, 5, it is still 23 wide.
    EXPECT_EQ(size(BarMode::Floating, {}), (Size{77, 23}));
    // Room for two buttons: the row wraps (the separator goes where it wraps).
    EXPECT_EQ(size(BarMode::Floating, {50, 0}), (Size{46, 46}));
    // Less room than one button still shows one per row.
    EXPECT_EQ(size(BarMode::Floating, {5, 0}).cx, 23);
    sendMessage(f.toolbar, BARM_SETMODE, static_cast<WParam>(BarMode::Vertical));
    // In a column the separator takes 8 of height, so 11 starts at 23 + 8 = 31.
    EXPECT_EQ(f.rectOf(11), (Rect{0, 31, 23, 54}));
}

TEST(StatusBar, PartsTextsAndDisabledParts)
{
    ControlHost host;
    const WindowHandle status = host.add(StatusBarClass, SBARS_SIZEGRIP, {0, 300, 600, 24}, 59393);
    // The -1 ends the last part at the bar's right edge.
    const int edges[] = {300, 450, -1};
    ASSERT_EQ(sendMessage(status, SB_SETPARTS, 3, reinterpret_cast<LParam>(edges)), 1);
    sendMessage(status, SB_SETTEXT, 0, reinterpret_cast<LParam>("Ready"));
    // The SBT_QUEN_DISABLED flag rides in wParam alongside the part index 2.
    sendMessage(status, SB_SETTEXT, 2 | SBT_QUEN_DISABLED, reinterpret_cast<LParam>("Viewed: 1 - 2"));
    char buffer[64] = {};
    // SB_GETTEXT returns the text length, 5 for "Ready", in its low word; SB_GETTEXTLENGTH gives
    // the part's flags in its high word.
    EXPECT_EQ(loWord(static_cast<std::uint64_t>(sendMessage(status, SB_GETTEXT, 0, reinterpret_cast<LParam>(buffer)))), 5);
    EXPECT_STREQ(buffer, "Ready");
    EXPECT_EQ(hiWord(static_cast<std::uint64_t>(sendMessage(status, SB_GETTEXTLENGTH, 2))), SBT_QUEN_DISABLED);
    Rect last;
    sendMessage(status, SB_GETRECT, 2, reinterpret_cast<LParam>(&last));
    // The last part starts two pixels past its 450 edge.
    EXPECT_EQ(last.left, 452);
    EXPECT_LT(last.right, 600); // the grip keeps its corner
    // There is no part 7 among three, so setting its text returns 0.
    EXPECT_EQ(sendMessage(status, SB_SETTEXT, 7, reinterpret_cast<LParam>("x")), 0);
    const Size request{600, 0};
    EXPECT_GE(hiWord(static_cast<std::uint64_t>(sendMessage(status, BARM_CALCSIZE, 0, reinterpret_cast<LParam>(&request)))), 18);
    // The first part shows its text; the disabled part shows none.
    pumpPending();
    const Bitmap image = headless::windowImage(host.window());
    // Counts the pixels that differ from the face colour a few pixels inside a part; the status
    // bar sits at y 300 in the host, hence 300 + y.
    const auto inkIn = [&](const Rect& r) {
        int ink = 0;
        for (int y = r.top + 4; y < r.bottom - 3; ++y)
            for (int x = r.left + 3; x < r.right - 3; ++x)
                ink += image.getPixel(x, 300 + y) != getSysColor(syscolor::BtnFace);
        return ink;
    };
    Rect first;
    sendMessage(status, SB_GETRECT, 0, reinterpret_cast<LParam>(&first));
    // More than 20 inked pixels show that "Ready" was drawn, and the disabled part must stay bare
    // face.
    EXPECT_GT(inkIn(first), 20);
    EXPECT_EQ(inkIn(last), 0);
}

} // namespace
} // namespace quen::test
