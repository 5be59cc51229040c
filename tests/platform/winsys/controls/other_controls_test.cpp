// Spin, progress bar, scroll bar, tab control and tooltip: state tables and notification
// sequences; and a look at how the controls paint (their colours in the headless image).

#include <gtest/gtest.h>

#include "ControlTestSupport.h"

#include <algorithm>
#include <cstdio>
#include "platform/base/Time.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/headless/Headless.h"

using namespace quen::winsys;
using namespace quen::test;

TEST(UpDown, RangePositionBuddyAndTheSystemsDefaultRange)
{
    ControlHost host;
    const WindowHandle edit = host.add("Edit", WS_BORDER, {10, 10, 60, 21}, 1);
    const WindowHandle spin = host.add("msctls_updown32", UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS, {70, 10, 17, 21}, 2);
    EXPECT_EQ(WindowHandle::fromParam(sendMessage(spin, UDM_GETBUDDY)), edit);
    // The system's default range is 100 .. 0: the up arrow moves towards 0.
    EXPECT_EQ(sendMessage(spin, UDM_GETRANGE), makeLResult(0, 100));
    // With UDS_SETBUDDYINT, setting the position writes it into the buddy as text, so 5 shows up
    // in the edit.
    sendMessage(spin, UDM_SETPOS32, 0, 5);
    EXPECT_EQ(textOf(edit), "5");
    // Empties the host's log so that the list compared below holds only what the click causes.
    host.take();
    // A point in the upper half of the 21-pixel-high spin hits the up arrow. With the 100 .. 0
    // range, up moves towards 0, so 5 becomes 4.
    click(spin, {8, 3}); // up
    EXPECT_EQ(textOf(edit), "4");
    // The spin notifies its parent first (id 2), then the edit reports its text change (id 1),
    // then the two vertical scroll lines follow.
    EXPECT_EQ(host.take(), (Lines{ntf(2, UDN_DELTAPOS), cmd(1, EN_UPDATE), cmd(1, EN_CHANGE), "vscroll 4 4", "vscroll 8 4"}));

    // One step case. extra holds style bits added for that row (UDS_WRAP or nothing), up picks the
    // arrow, and expected is the position after one click.
    struct Row {
        const char* what;
        int min, max, start;
        std::uint32_t extra;
        bool up;
        int expected;
    };
    const std::vector<Row> table = {
        {"up", 0, 10, 3, 0, true, 4},
        {"down", 0, 10, 3, 0, false, 2},
        {"stops at the maximum", 0, 10, 10, 0, true, 10},
        {"wraps past the maximum", 0, 10, 10, UDS_WRAP, true, 0},
        {"wraps past the minimum", 0, 10, 0, UDS_WRAP, false, 10},
        {"reversed range: up goes down", 10, 0, 5, 0, true, 4},
        {"thousands separated", 0, 5000, 1233, 0, true, 1234},
    };
    for (const Row& row : table) {
        const std::intptr_t style = getWindowLongPtr(spin, GWL_STYLE);
        // UDS_WRAP is cleared before the row's bits are added, so a wrapping row does not leak
        // into the rows after it.
        setWindowLongPtr(spin, GWL_STYLE, (style & ~static_cast<std::intptr_t>(UDS_WRAP)) | row.extra);
        // The minimum goes in wParam and the maximum in lParam. With min 10 and max 0 the range is
        // reversed, so up lowers 5 to 4.
        sendMessage(spin, UDM_SETRANGE32, static_cast<WParam>(row.min), row.max);
        sendMessage(spin, UDM_SETPOS32, 0, row.start);
        // y 3 lies in the upper (up) half of the 21-pixel height and y 17 in the lower (down)
        // half.
        click(spin, row.up ? Point{8, 3} : Point{8, 17});
        // error starts as true, so the check below shows that the control cleared it through the
        // pointer passed in lParam.
        bool error = true;
        EXPECT_EQ(sendMessage(spin, UDM_GETPOS32, 0, reinterpret_cast<LParam>(&error)), row.expected) << row.what;
        EXPECT_FALSE(error) << row.what;
    }
    // The last row left 1234, and the buddy shows it with a thousands separator.
    EXPECT_EQ(textOf(edit), "1,234");
    // The position is read back from the buddy; text that is no number is an error.
    setWindowText(edit, "2,000");
    // The separator is accepted when parsing: low word 2000, high word 0 (no error).
    EXPECT_EQ(sendMessage(spin, UDM_GETPOS), makeLResult(2000, 0));
    setWindowText(edit, "lots");
    // A high word of 1 reports the failed parse of "lots".
    EXPECT_EQ(hiWord(static_cast<std::uint64_t>(sendMessage(spin, UDM_GETPOS))), 1);
    // Up and Down in the buddy spin (UDS_ARROWKEYS); the parent may refuse a step.
    setWindowText(edit, "7");
    setFocus(edit);
    // The last row set the range to 0 .. 5000, so up raises 7 to 8.
    pressKeys(VK_UP);
    EXPECT_EQ(textOf(edit), "8");
    // A nonzero answer to UDN_DELTAPOS refuses the step, so the text stays 8.
    host.answer(UDN_DELTAPOS, 1);
    pressKeys(VK_UP);
    EXPECT_EQ(textOf(edit), "8");
}

TEST(Progress, RangePositionStepsAndColours)
{
    ControlHost host;
    const WindowHandle bar = host.add("msctls_progress32", 0, {10, 10, 200, 16}, 3);
    // Returns the old range packed as low and high word, which is the default 0 .. 100.
    EXPECT_EQ(sendMessage(bar, PBM_SETRANGE, 0, makeLParam(0, 200)), makeLResult(0, 100));
    EXPECT_EQ(sendMessage(bar, PBM_SETPOS, 50, 0), 0);
    // 500 is clamped to the maximum of 200. The return value is the previous position, 50.
    EXPECT_EQ(sendMessage(bar, PBM_SETPOS, 500, 0), 50); // clamped
    EXPECT_EQ(sendMessage(bar, PBM_GETPOS), 200);
    // Returns the previous position 200. The new position is 200 - 150 = 50.
    EXPECT_EQ(sendMessage(bar, PBM_DELTAPOS, static_cast<WParam>(-150), 0), 200);
    // Returns the previous step, 10.
    EXPECT_EQ(sendMessage(bar, PBM_SETSTEP, 30, 0), 10);
    // Returns the previous position 50. The new position is 50 + 30 = 80.
    EXPECT_EQ(sendMessage(bar, PBM_STEPIT), 50);
    EXPECT_EQ(sendMessage(bar, PBM_GETPOS), 80);
    sendMessage(bar, PBM_SETPOS, 190, 0);
    sendMessage(bar, PBM_STEPIT);
    // 190 + 30 = 220 passes 200, and the excess of 20 becomes the new position.
    EXPECT_EQ(sendMessage(bar, PBM_GETPOS), 20); // past the end: starts over
    PBRANGE range;
    // With wParam 1 the result is the low end, 0, and range is filled with both ends.
    EXPECT_EQ(sendMessage(bar, PBM_GETRANGE, 1, reinterpret_cast<LParam>(&range)), 0);
    EXPECT_EQ(range.iHigh, 200);
    // Painted: the filled part in the bar colour, the rest not.
    sendMessage(bar, PBM_SETPOS, 100, 0);
    sendMessage(bar, PBM_SETBARCOLOR, 0, static_cast<LParam>(rgb(200, 0, 0)));
    const Bitmap image = headless::windowImage(bar);
    ASSERT_FALSE(image.isNull());
    // Position 100 of 200 fills half of the 200-pixel bar, so x 50 lies in the filled part and x
    // 150 beyond it.
    EXPECT_EQ(image.getPixel(50, 12), rgb(200, 0, 0));
    EXPECT_NE(image.getPixel(150, 12), rgb(200, 0, 0));
}

TEST(ScrollBar, InfoClampingAndTheRequestsItSends)
{
    ControlHost host;
    const WindowHandle bar = host.add("ScrollBar", SBS_HORZ, {10, 10, 200, 17}, 4);
    ScrollInfo info;
    info.mask = SIF_ALL;
    info.min = 0;
    info.max = 99;
    info.page = 10;
    info.pos = 95;
    setScrollInfo(bar, SB_CTL, info);
    // Position 95 is clamped to 99 - 10 + 1 = 90, the last position at which a full page still
    // fits.
    EXPECT_EQ(getScrollPos(bar, SB_CTL), 90); // max - page + 1
    // Returns the previous position 90 and clamps -5 up to the minimum 0.
    EXPECT_EQ(setScrollPos(bar, SB_CTL, -5), 90);
    EXPECT_EQ(getScrollPos(bar, SB_CTL), 0);
    ScrollInfo read;
    read.mask = SIF_ALL;
    EXPECT_TRUE(getScrollInfo(bar, SB_CTL, read));
    EXPECT_EQ(read.max, 99);
    EXPECT_EQ(read.page, 10u);
    EXPECT_FALSE(setScrollInfo(host.window(), SB_VERT, info)); // window scroll bars are not drawn here
    host.take();
    click(bar, {5, 8});    // left arrow
    click(bar, {195, 8});  // right arrow
    click(bar, {150, 8});  // the track right of the thumb
    // Each click sends its own request followed by the same closing "hscroll 8 0" line.
    EXPECT_EQ(host.take(), (Lines{"hscroll 0 0", "hscroll 8 0", "hscroll 1 0", "hscroll 8 0", "hscroll 3 0", "hscroll 8 0"}));
    // Dragging the thumb reports its way, then where it was let go.
    setScrollPos(bar, SB_CTL, 0);
    // With the position at 0 the thumb sits at the left end of the track, and x 22 is taken to
    // fall on it.
    injectMouse(bar, WM_LBUTTONDOWN, {22, 8});
    injectMouse(bar, WM_MOUSEMOVE, {100, 8});
    injectMouse(bar, WM_LBUTTONUP, {100, 8});
    pumpPending();
    const Lines drag = host.take();
    ASSERT_EQ(drag.size(), 3u);
    // The lines look like "hscroll <code> <position>", so the first 9 characters hold the code and
    // the text from index 10 on holds the position.
    EXPECT_EQ(drag[0].substr(0, 9), "hscroll 5");
    EXPECT_EQ(drag[1].substr(0, 9), "hscroll 4");
    EXPECT_EQ(drag[0].substr(10), drag[1].substr(10));
    // The thumb moved from x 22 to x 100 over a 0 .. 99 range, so the reported position is well
    // above 30.
    EXPECT_GT(std::stoi(drag[1].substr(10)), 30);
    EXPECT_EQ(drag[2], "hscroll 8 0");
}

TEST(TabControl, ItemsSelectionNotificationsAndTheDisplayArea)
{
    ControlHost host;
    const WindowHandle tabs = host.add("SysTabControl32", 0, {10, 10, 300, 150}, 5);
    EXPECT_EQ(sendMessage(tabs, TCM_GETCURSEL), -1);
    for (const char* text : {"General", "Audio", "Folders"}) {
        TCITEM item;
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = const_cast<char*>(text);
        // Each item keeps the first letter of its text as lParam, which is read back below as 'F'.
        item.lParam = static_cast<LParam>(text[0]);
        // Inserting at the current item count appends the tab.
        sendMessage(tabs, TCM_INSERTITEM, static_cast<WParam>(sendMessage(tabs, TCM_GETITEMCOUNT)), reinterpret_cast<LParam>(&item));
    }
    EXPECT_EQ(sendMessage(tabs, TCM_GETITEMCOUNT), 3);
    EXPECT_EQ(sendMessage(tabs, TCM_GETCURSEL), 0); // the first tab is selected when it comes
    // Returns the previous selection, 0.
    EXPECT_EQ(sendMessage(tabs, TCM_SETCURSEL, 2, 0), 0);
    EXPECT_EQ(host.take(), Lines{}); // no notification for the program's change
    Rect second;
    // The second tab's rectangle is used for the click, the display-area check and the hit test.
    sendMessage(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LParam>(&second));
    click(tabs, {second.left + 5, second.top + 5});
    EXPECT_EQ(sendMessage(tabs, TCM_GETCURSEL), 1);
    EXPECT_EQ(host.take(), (Lines{ntf(5, TCN_SELCHANGING), ntf(5, TCN_SELCHANGE)}));
    host.answer(TCN_SELCHANGING, 1);
    pressKeys(VK_RIGHT);
    // The parent refused TCN_SELCHANGING with 1, so the selection stays on tab 1.
    EXPECT_EQ(sendMessage(tabs, TCM_GETCURSEL), 1);
    host.answer(TCN_SELCHANGING, 0);
    pressKeys(VK_RIGHT);
    EXPECT_EQ(sendMessage(tabs, TCM_GETCURSEL), 2);
    // The display area and back.
    Rect area{0, 0, 300, 150};
    // wParam 0 shrinks the window rectangle to the display area below the tabs. wParam 1 grows it
    // back to the same rectangle.
    sendMessage(tabs, TCM_ADJUSTRECT, 0, reinterpret_cast<LParam>(&area));
    EXPECT_GT(area.top, second.bottom);
    sendMessage(tabs, TCM_ADJUSTRECT, 1, reinterpret_cast<LParam>(&area));
    EXPECT_EQ(area, (Rect{0, 0, 300, 150}));
    TCHITTESTINFO hit;
    hit.pt = {second.left + 2, second.top + 4};
    EXPECT_EQ(sendMessage(tabs, TCM_HITTEST, 0, reinterpret_cast<LParam>(&hit)), 1);
    char text[16] = {};
    TCITEM item;
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    sendMessage(tabs, TCM_GETITEM, 2, reinterpret_cast<LParam>(&item));
    EXPECT_STREQ(text, "Folders");
    EXPECT_EQ(item.lParam, 'F');
    // Deleting the selected tab returns 1 and leaves no selection.
    EXPECT_EQ(sendMessage(tabs, TCM_DELETEITEM, 2, 0), 1);
    EXPECT_EQ(sendMessage(tabs, TCM_GETCURSEL), -1);
}

TEST(Tooltip, ShowsAToolsTextAfterTheMouseRestsAndOnRequest)
{
    ControlHost host;
    const WindowHandle button = host.add("Button", BS_PUSHBUTTON, {10, 10, 100, 24}, 6, "Record");
    // The tooltip is a topmost popup owned by the host window. Because it is not made through
    // host.add, it is destroyed by hand at the end.
    const WindowHandle tip = createWindowEx(WS_EX_TOPMOST, "tooltips_class32", "", WS_POPUP, 0, 0, 10, 10, host.window());
    ASSERT_TRUE(tip);
    TOOLINFO tool;
    // With TTF_IDISHWND, uId holds the button's handle. TTF_SUBCLASS lets the tooltip see the
    // mouse messages sent to the button.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = host.window();
    tool.uId = button.value;
    tool.lpszText = const_cast<char*>("Starts recording (R)");
    EXPECT_EQ(sendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LParam>(&tool)), 1);
    TOOLINFO area;
    area.hwnd = host.window();
    area.uId = 2;
    area.rect = {200, 200, 300, 260};
    // LPSTR_TEXTCALLBACK makes the tooltip ask the tool's window for the text through
    // TTN_GETDISPINFO.
    area.lpszText = LPSTR_TEXTCALLBACK;
    sendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LParam>(&area));
    EXPECT_EQ(sendMessage(tip, TTM_GETTOOLCOUNT), 2);
    sendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 400);
    // The mouse rests on the button (watched through TTF_SUBCLASS): after the delay it shows.
    injectMouse(button, WM_MOUSEMOVE, {20, 10});
    pumpPending();
    EXPECT_FALSE(isWindowVisible(tip));
    const std::uint32_t start = quen::platform::tickCount();
    // Polls for up to 2000 ms and pumps each turn so that the delay timer can fire. The unsigned
    // subtraction copes with a wrapping tick count.
    while (!isWindowVisible(tip) && quen::platform::tickCount() - start < 2000) {
        waitMessage(20);
        pumpPending();
    }
    EXPECT_TRUE(isWindowVisible(tip));
    EXPECT_EQ(textOf(tip), "Starts recording (R)");
    EXPECT_GT(getWindowRect(tip).top, getWindowRect(button).top); // below the mouse
    // A click hides it.
    click(button, {20, 10});
    EXPECT_FALSE(isWindowVisible(tip));
    // A callback tool asks its window for the text.
    host.onNotify = [](const NMHDR* hdr) -> std::optional<LResult> {
        if (hdr->code == TTN_GETDISPINFO) {
            auto* info = reinterpret_cast<NMTTDISPINFO*>(const_cast<NMHDR*>(hdr));
            std::snprintf(info->szText, sizeof info->szText, "Level meter");
            return 0;
        }
        return std::nullopt;
    };
    // The point 250,230 lies inside the callback tool's rectangle 200,200 .. 300,260.
    injectMouse(host.window(), WM_MOUSEMOVE, {250, 230});
    pumpPending();
    // TTM_POPUP shows the tip for the tool under the mouse at once, without the delay.
    sendMessage(tip, TTM_POPUP);
    EXPECT_TRUE(isWindowVisible(tip));
    EXPECT_EQ(textOf(tip), "Level meter");
    char buffer[80] = {};
    TOOLINFO query;
    query.hwnd = host.window();
    query.uId = button.value;
    query.lpszText = buffer;
    // wParam gives the buffer size. The tool is found by hwnd and uId.
    sendMessage(tip, TTM_GETTEXT, sizeof buffer, reinterpret_cast<LParam>(&query));
    EXPECT_STREQ(buffer, "Starts recording (R)");
    query.lpszText = const_cast<char*>("Stops");
    sendMessage(tip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LParam>(&query));
    query.lpszText = buffer;
    sendMessage(tip, TTM_GETTEXT, sizeof buffer, reinterpret_cast<LParam>(&query));
    EXPECT_STREQ(buffer, "Stops");
    sendMessage(tip, TTM_POP);
    EXPECT_FALSE(isWindowVisible(tip));
    const Lines log = host.take();
    // Some log line ends with TTN_SHOW's code, which shows that the tooltip told its owner it was
    // appearing.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.ends_with(" " + std::to_string(static_cast<int>(TTN_SHOW)));
    }));
    destroyWindow(tip);
}

TEST(ControlPainting, UsesTheSystemColours)
{
    ControlHost host;
    const WindowHandle edit = host.add("Edit", WS_BORDER, {10, 10, 120, 21}, 1, "text");
    const WindowHandle list = host.add("ListBox", WS_BORDER, {10, 40, 120, 60}, 2);
    sendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>("selected"));
    sendMessage(list, LB_SETCURSEL, 0, 0);
    const WindowHandle check = host.add("Button", BS_AUTOCHECKBOX, {10, 110, 120, 17}, 3, "Check");
    // The controls' points are written as the control's position plus a point inside it, so the
    // image uses the host's client coordinates.
    Bitmap image = headless::windowImage(host.window());
    ASSERT_FALSE(image.isNull());
    // The edit's field is the window colour inside its frame; the selected row the highlight.
    EXPECT_EQ(image.getPixel(10 + 100, 10 + 3), getSysColor(syscolor::Window));
    // x 10 is the edit's left edge, which lies on its frame.
    EXPECT_NE(image.getPixel(10, 10 + 10), getSysColor(syscolor::Window)); // the frame
    // y 46 falls inside the first list row, which LB_SETCURSEL selected.
    EXPECT_EQ(image.getPixel(10 + 110, 40 + 6), getSysColor(syscolor::Highlight));
    EXPECT_EQ(image.getPixel(10 + 6, 110 + 8), getSysColor(syscolor::Window)); // inside the box
    (void)edit;
    (void)check;
    // Disabled controls grey out.
    enableWindow(edit, false);
    image = headless::windowImage(host.window());
    // Once disabled, the edit's field is painted in the button face colour instead of the window
    // colour.
    EXPECT_EQ(image.getPixel(10 + 100, 10 + 3), getSysColor(syscolor::BtnFace));
}
