// List boxes, combo boxes and report list views: their messages as state tables, and the
// notification sequences of mouse and keyboard selection, the drop-down list and label
// editing.

#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/gdi/FontMetrics.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/platform/winsys/gdi/GdiTestSupport.h"

#include <algorithm>

using namespace quen::winsys;
using namespace quen::test;

namespace {

// Hands the address of a C string to a message as its LParam; the string must stay alive until the
// send returns, which holds for literals and for locals used within the same statement.
LParam str(const char* s)
{
    return reinterpret_cast<LParam>(s);
}

// Reads an item's text in two steps: it asks for the length first, then fetches into a buffer
// sized from it. A negative length, such as an error for an index past the end, yields "<err>"
// instead of a text. The flag picks the combo box messages for the same reading.
std::string lbText(WindowHandle list, int index, bool combo = false)
{
    const LResult length = sendMessage(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WParam>(index));
    if (length < 0)
        return "<err>";
    // One more byte than the length so that the terminating zero written by the control fits; the
    // resize below cuts it off again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    sendMessage(list, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WParam>(index), reinterpret_cast<LParam>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Collects the selected indices of a multi-selection list, with room for 32, far more than the six
// items used here. A single-selection list answers LB_ERR, which the max with zero turns into an
// empty vector.
std::vector<int> selectedItems(WindowHandle list)
{
    int items[32] = {};
    const auto n = static_cast<int>(sendMessage(list, LB_GETSELITEMS, 32, reinterpret_cast<LParam>(items)));
    return std::vector<int>(items, items + std::max(0, n));
}

// Returns a point 5 pixels right of and 3 below the row's top-left corner, so that a click lands
// inside the row and not on its edge; a row at top 16 and left 0 gives (5, 19).
Point rowPoint(WindowHandle list, int index)
{
    Rect r;
    sendMessage(list, LB_GETITEMRECT, static_cast<WParam>(index), reinterpret_cast<LParam>(&r));
    return {r.left + 5, r.top + 3};
}

} // namespace

// With LBS_SORT the added strings are ordered case-insensitively, so "Apple" comes before
// "apricot" and the Cyrillic word sorts after all the Latin ones.
TEST(ListBox, StringsSortingAndFinding)
{
    ControlHost host;
    const WindowHandle list = host.add("ListBox", WS_BORDER | LBS_SORT | LBS_NOTIFY, {10, 10, 150, 120}, 3);
    for (const char* s : {"pear", "Apple", "banana", "Яблоко", "apricot"})
        sendMessage(list, LB_ADDSTRING, 0, str(s));
    EXPECT_EQ(sendMessage(list, LB_GETCOUNT), 5);
    const std::vector<std::string> expected = {"Apple", "apricot", "banana", "pear", "Яблоко"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lbText(list, i), expected[static_cast<std::size_t>(i)]);
    struct Row {
        std::uint32_t message;
        WParam start;
        const char* text;
        LResult answer;
    };
    // A start of -1 searches from the first item; any other start searches from the item after it
    // and wraps to the top. With start 1 the prefix "ap" skips "apricot" itself, finds nothing
    // below and wraps to "Apple" at 0. LB_SELECTSTRING also selects what it finds, which the next
    // check relies on.
    const std::vector<Row> table = {
        {LB_FINDSTRING, static_cast<WParam>(-1), "ap", 0},
        {LB_FINDSTRING, 0, "ap", 1},            // after the start
        {LB_FINDSTRING, 1, "ap", 0},            // wraps
        {LB_FINDSTRING, static_cast<WParam>(-1), "ЯБЛ", 4}, // case-insensitive, Cyrillic too
        {LB_FINDSTRING, static_cast<WParam>(-1), "kiwi", LB_ERR},
        {LB_FINDSTRINGEXACT, static_cast<WParam>(-1), "APPLE", 0},
        {LB_FINDSTRINGEXACT, static_cast<WParam>(-1), "app", LB_ERR},
        {LB_SELECTSTRING, static_cast<WParam>(-1), "ban", 2},
    };
    // Each row's text is streamed with a failure so that a broken row can be told from the others.
    for (const Row& row : table)
        EXPECT_EQ(sendMessage(list, row.message, row.start, str(row.text)), row.answer) << row.text;
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL), 2);
    // Inserting at 0 pushes "banana" from index 2 to 3, and the selection follows the item rather
    // than staying at its old index.
    EXPECT_EQ(sendMessage(list, LB_INSERTSTRING, 0, str("first")), 0); // insert does not sort
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL), 3);                     // the selection moved along
    // Deleting the selected item returns the count left, five, and leaves nothing selected.
    EXPECT_EQ(sendMessage(list, LB_DELETESTRING, 3, 0), 5);
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL), LB_ERR);
    // Index 1 now holds "Apple" after the inserted "first"; the item data is the caller's number,
    // read back unchanged.
    EXPECT_EQ(sendMessage(list, LB_SETITEMDATA, 1, 77), 0);
    EXPECT_EQ(sendMessage(list, LB_GETITEMDATA, 1), 77);
    // Index 9 is past the five items, so the call fails and the selection stays empty.
    EXPECT_EQ(sendMessage(list, LB_SETCURSEL, 9, 0), LB_ERR);
    EXPECT_EQ(sendMessage(list, LB_GETSELCOUNT), LB_ERR); // single selection
    // Program changes send nothing.
    EXPECT_EQ(host.take(), Lines{});
    sendMessage(list, LB_RESETCONTENT);
    EXPECT_EQ(sendMessage(list, LB_GETCOUNT), 0);
}

// The list is only 60 pixels high, so not all six rows fit, and moving to the last one must
// scroll. The notification log is cleared after the focus change so that only selection lines
// remain.
TEST(ListBox, SingleSelectionByKeyboardAndMouseNotifies)
{
    ControlHost host;
    const WindowHandle list = host.add("ListBox", WS_BORDER | LBS_NOTIFY, {10, 10, 150, 60}, 3);
    for (const char* s : {"one", "two", "three", "four", "five", "six"})
        sendMessage(list, LB_ADDSTRING, 0, str(s));
    setFocus(list);
    host.take();
    // Down moves to 0, Down to 1 and End to 5, each a selection change.
    pressKeys(VK_DOWN); // nothing selected: the first item
    pressKeys(VK_DOWN);
    pressKeys(VK_END);
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL), 5);
    EXPECT_GT(sendMessage(list, LB_GETTOPINDEX), 0); // scrolled to show it
    // From item 5 the search wraps around and finds "two" at 1 before "three" at 2.
    typeText("t");                                   // type-ahead: the next item starting with t
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL), 1);
    // Scrolling back to the top makes row 2 visible, so rowPoint gives a point on screen for the
    // click.
    sendMessage(list, LB_SETTOPINDEX, 0, 0);
    click(list, rowPoint(list, 2));
    injectMouse(list, WM_LBUTTONDBLCLK, rowPoint(list, 2));
    pumpPending();
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL), 2);
    // Five changes come from Down, Down, End, the typed "t" and the click. The double click lands
    // on the item that is already selected, so it adds only LBN_DBLCLK.
    EXPECT_EQ(host.take(), (Lines{cmd(3, LBN_SELCHANGE), cmd(3, LBN_SELCHANGE), cmd(3, LBN_SELCHANGE),
                                  cmd(3, LBN_SELCHANGE), cmd(3, LBN_SELCHANGE), cmd(3, LBN_DBLCLK)}));
}

// The table drives extended selection with modifier keys: each row holds its keys down around one
// click, then checks the selection and that the caret sits on the clicked item.
TEST(ListBox, ExtendedAndMultipleSelection)
{
    ControlHost host;
    const WindowHandle list = host.add("ListBox", WS_BORDER | LBS_NOTIFY | LBS_EXTENDEDSEL, {10, 10, 150, 200}, 3);
    for (const char* s : {"a", "b", "c", "d", "e", "f"})
        sendMessage(list, LB_ADDSTRING, 0, str(s));
    struct Row {
        const char* what;
        int item;
        bool shift;
        bool ctrl;
        std::vector<int> selected;
    };
    const std::vector<Row> table = {
        {"click", 1, false, false, {1}},
        {"shift+click extends from the anchor", 3, true, false, {1, 2, 3}},
        {"ctrl+click adds", 5, false, true, {1, 2, 3, 5}},
        {"ctrl+click removes", 2, false, true, {1, 3, 5}},
        {"ctrl+shift+click adds a range to the selection", 4, true, true, {1, 2, 3, 4, 5}},
        {"click selects one again", 0, false, false, {0}},
    };
    // Modifiers are pressed before the click and released after it, in reverse order. pumpPending
    // then delivers the queued input, so the click sees the keys as held.
    for (const Row& row : table) {
        if (row.shift)
            injectKey(VK_SHIFT, true);
        if (row.ctrl)
            injectKey(VK_CONTROL, true);
        injectClick(list, rowPoint(list, row.item));
        if (row.ctrl)
            injectKey(VK_CONTROL, false);
        if (row.shift)
            injectKey(VK_SHIFT, false);
        pumpPending();
        EXPECT_EQ(selectedItems(list), row.selected) << row.what;
        EXPECT_EQ(sendMessage(list, LB_GETCARETINDEX), row.item) << row.what;
    }
    // After the last plain click, both the anchor and the caret are on 0, so Shift+Down selects 0
    // and 1.
    pressKeys(VK_DOWN, true); // Shift+Down extends
    EXPECT_EQ(selectedItems(list), (std::vector<int>{0, 1}));
    // A WParam of 1 selects, and an LParam of -1 stands for every item, so all six become
    // selected.
    sendMessage(list, LB_SETSEL, 1, -1);
    EXPECT_EQ(sendMessage(list, LB_GETSELCOUNT), 6);
    // WParam 0 deselects the range from the low word (1) to the high word (4), leaving only 0 and
    // 5.
    sendMessage(list, LB_SELITEMRANGE, 0, makeLParam(1, 4));
    EXPECT_EQ(selectedItems(list), (std::vector<int>{0, 5}));

    // LBS_MULTIPLESEL: each click toggles, Space toggles the caret item.
    const WindowHandle multi = host.add("ListBox", WS_BORDER | LBS_MULTIPLESEL, {200, 10, 150, 200}, 4);
    for (const char* s : {"a", "b", "c"})
        sendMessage(multi, LB_ADDSTRING, 0, str(s));
    // Clicks at 0, 2 and 0 toggle 0 on, 2 on and 0 off again.
    click(multi, rowPoint(multi, 0));
    click(multi, rowPoint(multi, 2));
    click(multi, rowPoint(multi, 0));
    EXPECT_EQ(selectedItems(multi), (std::vector<int>{2}));
    pressKeys(VK_DOWN); // the caret moves from the last click without selecting
    // Down has put the caret on item 1, and Space adds it to the selection that already holds 2.
    pressKeys(VK_SPACE);
    EXPECT_EQ(selectedItems(multi), (std::vector<int>{1, 2}));
}

// CBS_SORT compares the texts as strings, so "8 bit" sorts after "32 bit float" because '8' comes
// after '3'. The order is "16 bit", "24 bit", "32 bit float", "8 bit".
TEST(ComboBox, MessagesOfADropDownList)
{
    ControlHost host;
    const WindowHandle combo = host.add("ComboBox", CBS_DROPDOWNLIST | CBS_SORT, {10, 10, 150, 21}, 8);
    for (const char* s : {"16 bit", "8 bit", "24 bit", "32 bit float"})
        sendMessage(combo, CB_ADDSTRING, 0, str(s));
    EXPECT_EQ(sendMessage(combo, CB_GETCOUNT), 4);
    EXPECT_EQ(lbText(combo, 0, true), "16 bit");
    EXPECT_EQ(lbText(combo, 3, true), "8 bit");
    EXPECT_EQ(sendMessage(combo, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(textOf(combo), "");
    EXPECT_EQ(sendMessage(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(textOf(combo), "24 bit");
    // "3" is a prefix of "32 bit float" at index 2; the exact search below ignores case, so "8
    // BIT" finds index 3.
    EXPECT_EQ(sendMessage(combo, CB_FINDSTRING, static_cast<WParam>(-1), str("3")), 2);
    EXPECT_EQ(sendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WParam>(-1), str("8 BIT")), 3);
    EXPECT_EQ(sendMessage(combo, CB_SELECTSTRING, static_cast<WParam>(-1), str("8")), 3);
    EXPECT_EQ(sendMessage(combo, CB_GETCURSEL), 3);
    // In a drop-down list, setting the text only succeeds when an item has that text; the call
    // then selects it, here index 0. An unknown text such as "12 bit" returns CB_ERR.
    EXPECT_EQ(sendMessage(combo, WM_SETTEXT, 0, str("16 bit")), 1); // selects the item of that text
    EXPECT_EQ(sendMessage(combo, CB_GETCURSEL), 0);
    EXPECT_EQ(sendMessage(combo, WM_SETTEXT, 0, str("12 bit")), CB_ERR);
    EXPECT_EQ(sendMessage(combo, CB_SETITEMDATA, 2, 32), 0);
    EXPECT_EQ(sendMessage(combo, CB_GETITEMDATA, 2), 32);
    // Index -1 clears the selection and empties the field, and the call reports CB_ERR as it does
    // for any cleared selection.
    EXPECT_EQ(sendMessage(combo, CB_SETCURSEL, static_cast<WParam>(-1), 0), CB_ERR);
    EXPECT_EQ(textOf(combo), "");
    // Deleting returns the number of items left, three of four.
    EXPECT_EQ(sendMessage(combo, CB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(host.take(), Lines{}); // program changes send nothing
    sendMessage(combo, CB_RESETCONTENT);
    EXPECT_EQ(sendMessage(combo, CB_GETCOUNT), 0);
}

// Item 0 starts selected, and the log is emptied after focusing, so each later check sees only the
// lines of its own step.
TEST(ComboBox, DropDownByKeyboardAndMouseWithItsNotificationSequence)
{
    ControlHost host;
    const WindowHandle combo = host.add("ComboBox", CBS_DROPDOWNLIST, {10, 10, 150, 21}, 8);
    for (const char* s : {"one", "two", "three", "four"})
        sendMessage(combo, CB_ADDSTRING, 0, str(s));
    sendMessage(combo, CB_SETCURSEL, 0, 0);
    setFocus(combo);
    host.take();
    // Closed: Down moves the selection at once.
    pressKeys(VK_DOWN);
    EXPECT_EQ(host.take(), (Lines{cmd(8, CBN_SELCHANGE)}));
    // F4 opens below the field; Down moves; Escape takes the move back.
    pressKeys(VK_F4);
    // CB_GETCOMBOBOXINFO fills in the handle of the drop-down list, which the following steps
    // inspect and click.
    ComboBoxInfo info;
    sendMessage(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LParam>(&info));
    EXPECT_TRUE(isWindowVisible(info.hwndList));
    // The list opens directly under the field, its top at the combo's bottom edge. The list holds
    // the mouse capture while the keyboard focus stays on the combo.
    EXPECT_EQ(getWindowRect(info.hwndList).top, getWindowRect(combo).bottom);
    EXPECT_EQ(getCapture(), info.hwndList);
    EXPECT_EQ(getFocus(), combo);
    pressKeys(VK_DOWN);
    // Down in the open list moves from 1 to 2 at once; Escape then restores 1.
    EXPECT_EQ(sendMessage(combo, CB_GETCURSEL), 2);
    pressKeys(VK_ESCAPE);
    EXPECT_FALSE(isWindowVisible(info.hwndList));
    EXPECT_EQ(sendMessage(combo, CB_GETCURSEL), 1);
    // The restore after Escape adds no second CBN_SELCHANGE, only the cancel and the close.
    EXPECT_EQ(host.take(), (Lines{cmd(8, CBN_DROPDOWN), cmd(8, CBN_SELCHANGE), cmd(8, CBN_SELENDCANCEL), cmd(8, CBN_CLOSEUP)}));
    // A click opens it, a click on an item takes that item.
    click(combo, {20, 10});
    EXPECT_EQ(sendMessage(combo, CB_GETDROPPEDSTATE), 1);
    Rect row;
    sendMessage(info.hwndList, LB_GETITEMRECT, 3, reinterpret_cast<LParam>(&row));
    // The move over row 3 comes first, so the list tracks the item under the mouse before the
    // click commits it. The commit sends the change, then CBN_SELENDOK and the close.
    injectMouse(info.hwndList, WM_MOUSEMOVE, {row.left + 5, row.top + 3});
    click(info.hwndList, {row.left + 5, row.top + 3});
    EXPECT_EQ(sendMessage(combo, CB_GETDROPPEDSTATE), 0);
    EXPECT_EQ(sendMessage(combo, CB_GETCURSEL), 3);
    EXPECT_EQ(textOf(combo), "four");
    EXPECT_EQ(host.take(), (Lines{cmd(8, CBN_DROPDOWN), cmd(8, CBN_SELCHANGE), cmd(8, CBN_SELENDOK), cmd(8, CBN_CLOSEUP)}));
    // A click outside closes it without a change.
    click(combo, {20, 10});
    // The click at (400, 300) falls outside both the field and its list, so the list closes and
    // item 3 stays selected.
    click(host.window(), {400, 300});
    EXPECT_EQ(sendMessage(combo, CB_GETDROPPEDSTATE), 0);
    EXPECT_EQ(sendMessage(combo, CB_GETCURSEL), 3);
}

// CBS_DROPDOWN gives the combo a child Edit with the control ID 1001, and the combo passes its
// focus and text on to that edit.
TEST(ComboBox, EditableComboHasAnEditAndReportsTyping)
{
    ControlHost host;
    const WindowHandle combo = host.add("ComboBox", CBS_DROPDOWN, {10, 10, 150, 21}, 9);
    for (const char* s : {"Podcast", "Music"})
        sendMessage(combo, CB_ADDSTRING, 0, str(s));
    ComboBoxInfo info;
    sendMessage(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LParam>(&info));
    EXPECT_EQ(getClassName(info.hwndItem), "Edit");
    EXPECT_EQ(getDlgCtrlID(info.hwndItem), 1001);
    setFocus(combo);
    EXPECT_EQ(getFocus(), info.hwndItem); // the combo hands its focus to its edit
    host.take();
    // Each typed character sends CBN_EDITUPDATE and then CBN_EDITCHANGE. "Li" matches no item, so
    // nothing is selected.
    typeText("Li");
    EXPECT_EQ(textOf(combo), "Li");
    EXPECT_EQ(sendMessage(combo, CB_GETCURSEL), CB_ERR);
    // The items are unsorted, so the first item is "Podcast", and choosing it adds a single
    // CBN_SELCHANGE.
    pressKeys(VK_DOWN); // Down in the edit selects the first item
    EXPECT_EQ(textOf(combo), "Podcast");
    EXPECT_EQ(host.take(), (Lines{cmd(9, CBN_EDITUPDATE), cmd(9, CBN_EDITCHANGE), cmd(9, CBN_EDITUPDATE),
                                  cmd(9, CBN_EDITCHANGE), cmd(9, CBN_SELCHANGE)}));
    // Text set by the program goes to the edit and, unlike typing, sends no notification.
    EXPECT_TRUE(setWindowText(combo, "Free text"));
    EXPECT_EQ(getWindowText(info.hwndItem), "Free text");
    EXPECT_EQ(host.take(), Lines{});
}

namespace {

// Builds a report view with two columns 120 pixels wide and four items. The items carry the
// lParams 10, 20, 30 and 40 and the lengths "1:00" to "4:00" in column 1. Each insert lands at the
// end, so its returned index equals the loop counter. The log is cleared at the end, so tests
// start from an empty log.
WindowHandle reportList(ControlHost& host, std::uint32_t style, int id = 20)
{
    const WindowHandle list = host.add("SysListView32", WS_BORDER | LVS_REPORT | style, {10, 10, 300, 150}, id);
    const char* columns[] = {"Name", "Length"};
    for (int c = 0; c < 2; ++c) {
        LVCOLUMN column;
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 120;
        column.pszText = const_cast<char*>(columns[c]);
        EXPECT_EQ(sendMessage(list, LVM_INSERTCOLUMN, static_cast<WParam>(c), reinterpret_cast<LParam>(&column)), c);
    }
    const char* names[] = {"Intro", "Verse", "Chorus", "Outro"};
    for (int i = 0; i < 4; ++i) {
        LVITEM item;
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = i;
        item.pszText = const_cast<char*>(names[i]);
        item.lParam = 10 * (i + 1);
        EXPECT_EQ(sendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LParam>(&item)), i);
        // The string lives until the end of the loop body, so its buffer outlasts the send that
        // reads it.
        std::string length = std::to_string(i + 1) + ":00";
        LVITEM sub;
        sub.iSubItem = 1;
        sub.pszText = length.data();
        sendMessage(list, LVM_SETITEMTEXT, static_cast<WParam>(i), reinterpret_cast<LParam>(&sub));
    }
    host.take();
    return list;
}

// The buffer is zeroed and bounded by cchTextMax, so an item or sub-item the control does not fill
// reads back as an empty string.
std::string itemText(WindowHandle list, int item, int sub = 0)
{
    char buffer[64] = {};
    LVITEM lv;
    lv.iSubItem = sub;
    lv.pszText = buffer;
    lv.cchTextMax = sizeof buffer;
    sendMessage(list, LVM_GETITEMTEXT, static_cast<WParam>(item), reinterpret_cast<LParam>(&lv));
    return buffer;
}

// Only the bits in the mask change; a state and mask of LVIS_SELECTED alone select the item and
// leave its focus as it was.
void setState(WindowHandle list, int item, std::uint32_t state, std::uint32_t mask)
{
    LVITEM lv;
    lv.state = state;
    lv.stateMask = mask;
    sendMessage(list, LVM_SETITEMSTATE, static_cast<WParam>(item), reinterpret_cast<LParam>(&lv));
}

// LVIR_LABEL goes in the rectangle's left field to ask for the label part of the item. The point
// lies 8 pixels right of its left edge and 4 below its top.
Point itemPoint(WindowHandle list, int item)
{
    Rect r{LVIR_LABEL, 0, 0, 0};
    sendMessage(list, LVM_GETITEMRECT, static_cast<WParam>(item), reinterpret_cast<LParam>(&r));
    return {r.left + 8, r.top + 4};
}

} // namespace

TEST(ListView, ItemsStatesAndTheNextItemTable)
{
    ControlHost host;
    const WindowHandle list = reportList(host, 0);
    EXPECT_EQ(sendMessage(list, LVM_GETITEMCOUNT), 4);
    EXPECT_EQ(itemText(list, 2, 1), "3:00");
    setState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
    setState(list, 3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Each of the two state changes sends LVN_ITEMCHANGING before LVN_ITEMCHANGED.
    EXPECT_EQ(host.take(), (Lines{ntf(20, LVN_ITEMCHANGING), ntf(20, LVN_ITEMCHANGED), ntf(20, LVN_ITEMCHANGING),
                                  ntf(20, LVN_ITEMCHANGED)}));
    struct Row {
        int start;
        LParam flags;
        LResult next;
    };
    // Item 1 is selected, and item 3 is selected and focused. -1 starts the search before item 0,
    // and past the last item the answer is -1. LVNI_ABOVE combined with LVNI_SELECTED from 3 skips
    // the unselected 2 and finds 1.
    const std::vector<Row> table = {
        {-1, LVNI_ALL, 0},      {0, LVNI_ALL, 1},       {3, LVNI_ALL, -1},
        {-1, LVNI_SELECTED, 1}, {1, LVNI_SELECTED, 3},  {3, LVNI_SELECTED, -1},
        {-1, LVNI_FOCUSED, 3},  {3, LVNI_ABOVE, 2},     {3, LVNI_ABOVE | LVNI_SELECTED, 1},
        {0, LVNI_BELOW, 1},
    };
    for (const Row& row : table)
        EXPECT_EQ(sendMessage(list, LVM_GETNEXTITEM, static_cast<WParam>(row.start), row.flags), row.next)
            << row.start << " " << row.flags;
    EXPECT_EQ(sendMessage(list, LVM_GETSELECTEDCOUNT), 2);
    // The LParam masks the state, so only the focused bit comes back.
    EXPECT_EQ(sendMessage(list, LVM_GETITEMSTATE, 3, LVIS_FOCUSED), static_cast<LResult>(LVIS_FOCUSED));
    // The parent may refuse a change.
    host.answer(LVN_ITEMCHANGING, 1);
    setState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(sendMessage(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED), 0);
    host.answer(LVN_ITEMCHANGING, 0);
    // Finding, sorting, deleting.
    LVFINDINFO find;
    // The string search ignores case and matches the whole label, so "chorus" finds "Chorus" at 2.
    // The lParam search finds 40, the value set for item 3.
    find.flags = LVFI_STRING;
    find.psz = "chorus";
    EXPECT_EQ(sendMessage(list, LVM_FINDITEM, static_cast<WParam>(-1), reinterpret_cast<LParam>(&find)), 2);
    find.flags = LVFI_PARAM;
    find.lParam = 40;
    EXPECT_EQ(sendMessage(list, LVM_FINDITEM, static_cast<WParam>(-1), reinterpret_cast<LParam>(&find)), 3);
    // The comparator gets the two items' lParams, and b - a sorts them descending: 40 ("Outro")
    // comes first and 10 ("Intro") last. A lambda without captures converts to a plain function
    // pointer.
    int (*descending)(LParam, LParam, LParam) = [](LParam a, LParam b, LParam) { return static_cast<int>(b - a); };
    sendMessage(list, LVM_SORTITEMS, 0, reinterpret_cast<LParam>(descending));
    EXPECT_EQ(itemText(list, 0), "Outro");
    EXPECT_EQ(itemText(list, 3), "Intro");
    // Whatever the sort sent is dropped, so the log below holds only the delete's notification.
    host.take();
    EXPECT_EQ(sendMessage(list, LVM_DELETEITEM, 0, 0), 1);
    EXPECT_EQ(host.take(), (Lines{ntf(20, LVN_DELETEITEM)}));
    EXPECT_EQ(sendMessage(list, LVM_DELETEALLITEMS), 1);
    EXPECT_EQ(sendMessage(list, LVM_GETITEMCOUNT), 0);
}

TEST(ListView, MouseAndKeyboardSelectionInASingleSelectionList)
{
    ControlHost host;
    // LVS_SINGLESEL keeps at most one item selected; full-row select is turned on through the
    // extended style.
    const WindowHandle list = reportList(host, LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    sendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // The click both focuses the view and selects item 1.
    click(list, itemPoint(list, 1));
    EXPECT_EQ(getFocus(), list);
    EXPECT_EQ(sendMessage(list, LVM_GETNEXTITEM, static_cast<WParam>(-1), LVNI_SELECTED), 1);
    // Down moves to 2; Shift+Down moves on to 3 but still leaves exactly one item selected, and
    // focus and selection both end on 3.
    pressKeys(VK_DOWN);
    pressKeys(VK_DOWN, true); // Shift does not extend in a single-selection list
    EXPECT_EQ(sendMessage(list, LVM_GETSELECTEDCOUNT), 1);
    EXPECT_EQ(sendMessage(list, LVM_GETNEXTITEM, static_cast<WParam>(-1), LVNI_SELECTED), 3);
    EXPECT_EQ(sendMessage(list, LVM_GETNEXTITEM, static_cast<WParam>(-1), LVNI_FOCUSED), 3);
    host.take();
    // A click on the header reports the column.
    click(list, {150, 5});
    const Lines log = host.take();
    EXPECT_NE(std::find(log.begin(), log.end(), ntf(20, LVN_COLUMNCLICK)), log.end());
}

TEST(ListView, LabelEditingIsAcceptedRefusedOrCancelled)
{
    ControlHost host;
    const WindowHandle list = reportList(host, LVS_EDITLABELS | LVS_SINGLESEL);
    std::vector<std::string> ends;
    bool refuseStart = false;
    // Returning nullopt leaves the notification to the host's usual answer. A nonzero answer to
    // LVN_BEGINLABELEDIT refuses the start, and a nonzero answer to LVN_ENDLABELEDIT accepts the
    // new text. Every end is recorded, with "<null>" when the text pointer is null.
    host.onNotify = [&](const NMHDR* hdr) -> std::optional<LResult> {
        if (hdr->code == LVN_BEGINLABELEDIT)
            return refuseStart ? 1 : 0;
        if (hdr->code == LVN_ENDLABELEDIT) {
            const auto* info = reinterpret_cast<const NMLVDISPINFO*>(hdr);
            ends.push_back(info->item.pszText ? info->item.pszText : "<null>");
            return info->item.pszText && std::string(info->item.pszText) != "bad" ? 1 : 0;
        }
        return std::nullopt;
    };
    // A click on the focused, selected item's label starts an edit.
    click(list, itemPoint(list, 0));
    EXPECT_FALSE(sendMessage(list, LVM_GETEDITCONTROL));
    click(list, itemPoint(list, 0));
    const auto edit = WindowHandle::fromParam(sendMessage(list, LVM_GETEDITCONTROL));
    ASSERT_TRUE(isWindow(edit));
    EXPECT_EQ(getFocus(), edit);
    EXPECT_EQ(textOf(edit), "Intro");
    // All five characters of "Intro" start selected, so the typed text replaces the label rather
    // than adding to it.
    EXPECT_EQ(sendMessage(edit, EM_GETSEL), makeLResult(0, 5));
    typeText("Opening");
    pressKeys(VK_RETURN);
    EXPECT_FALSE(isWindow(edit));
    EXPECT_EQ(getFocus(), list);
    EXPECT_EQ(itemText(list, 0), "Opening");
    // Refused by the parent: the text stays.
    auto second = WindowHandle::fromParam(sendMessage(list, LVM_EDITLABEL, 1, 0));
    setWindowText(second, "bad");
    pressKeys(VK_RETURN);
    EXPECT_EQ(itemText(list, 1), "Verse");
    // Escape cancels (a null text); F2 starts an edit too; losing the focus ends it with its text.
    second = WindowHandle::fromParam(sendMessage(list, LVM_EDITLABEL, 1, 0));
    setWindowText(second, "never");
    pressKeys(VK_ESCAPE);
    EXPECT_EQ(itemText(list, 1), "Verse");
    // Focus returns to the view before item 2 is made focused and selected, so F2 acts on item 2.
    setFocus(list);
    setState(list, 2, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    pressKeys(VK_F2);
    const auto third = WindowHandle::fromParam(sendMessage(list, LVM_GETEDITCONTROL));
    ASSERT_TRUE(isWindow(third));
    setWindowText(third, "Refrain");
    // Moving the focus to the host window ends the edit with its current text, which the parent
    // accepts.
    setFocus(host.window());
    EXPECT_EQ(itemText(list, 2), "Refrain");
    // Every way of ending reaches the parent, including the refused "bad" and the null text of
    // Escape.
    EXPECT_EQ(ends, (std::vector<std::string>{"Opening", "bad", "<null>", "Refrain"}));
    // The parent may refuse to start.
    refuseStart = true;
    EXPECT_FALSE(sendMessage(list, LVM_EDITLABEL, 3, 0));
}

TEST(ListView, CallersNumbersAreNoSizesAndOnlyUseHeaderStretchesTheLastColumn)
{
    ControlHost host;
    const WindowHandle list = reportList(host, 0);
    // A sub-item without a column and the callback marker are refused; a huge item count
    // is a hint, not an allocation.
    for (const int sub : {2, 1 << 30}) {
        LVITEM item;
        item.iSubItem = sub;
        item.pszText = const_cast<char*>("x");
        sendMessage(list, LVM_SETITEMTEXT, 0, reinterpret_cast<LParam>(&item));
        EXPECT_EQ(itemText(list, 0, sub), "") << sub;
    }
    LVITEM callback;
    callback.iSubItem = 1;
    callback.pszText = LPSTR_TEXTCALLBACK;
    // The callback marker on sub-item 1 is refused with 0, and the text set by reportList stays.
    EXPECT_EQ(sendMessage(list, LVM_SETITEMTEXT, 0, reinterpret_cast<LParam>(&callback)), 0);
    EXPECT_EQ(itemText(list, 0, 1), "1:00");
    // -1 as a WParam is a huge count, and the call still reports success with 1.
    EXPECT_EQ(sendMessage(list, LVM_SETITEMCOUNT, static_cast<WParam>(-1)), 1);

    // LVSCW_AUTOSIZE fits column 1 to its own texts. LVSCW_AUTOSIZE_USEHEADER on the last column
    // lets it take the width the 120-pixel first column leaves in the 300-pixel view, which is
    // more than the fitted width.
    sendMessage(list, LVM_SETCOLUMNWIDTH, 1, static_cast<LParam>(LVSCW_AUTOSIZE));
    const auto fitted = sendMessage(list, LVM_GETCOLUMNWIDTH, 1);
    EXPECT_LT(fitted, 100) << "the widest \"n:00\" and its padding, not the rest of the view";
    sendMessage(list, LVM_SETCOLUMNWIDTH, 1, static_cast<LParam>(LVSCW_AUTOSIZE_USEHEADER));
    EXPECT_GT(sendMessage(list, LVM_GETCOLUMNWIDTH, 1), fitted) << "the last column fills the view";
}

// Painting a long list asks for its font's metrics for every row; they are measured once per
// font, and the picture comes out the same each time.
TEST(ListPainting, AThousandRowsMeasureTheFontOnce)
{
    // One case per list class, each with its own font height, so each pass must measure its font
    // anew.
    struct Kind {
        const char* className;
        std::uint32_t style;
        int fontHeight; // a size no other test uses, so its metrics are not known yet
    };
    const Kind kinds[] = {{"SysListView32", WS_BORDER | LVS_REPORT, -23}, {"ListBox", WS_BORDER | WS_VSCROLL, -25}};
    for (const Kind& kind : kinds) {
        // Each kind gets its own host and list, so the two passes share no windows.
        ControlHost host;
        const WindowHandle list = host.add(kind.className, kind.style, {10, 10, 400, 380}, 7);
        Font font = Font::defaultGui();
        font.face = "Verdana";
        font.height = kind.fontHeight;
        // The counter is read before WM_SETFONT, so a measurement made while setting the font
        // counts too. The WParam carries the font's address, and 1 asks for a redraw.
        const std::uint64_t before = fontMetricsMeasurements();
        sendMessage(list, WM_SETFONT, reinterpret_cast<WParam>(&font), 1);
        const bool listView = std::string_view(kind.className) == "SysListView32";
        if (listView) {
            LVCOLUMN column;
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.cx = 300;
            column.pszText = const_cast<char*>("Name");
            sendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LParam>(&column));
        }
        for (int i = 0; i < 1000; ++i) {
            std::string text = "Row " + std::to_string(i);
            if (listView) {
                LVITEM item;
                item.mask = LVIF_TEXT;
                item.iItem = i;
                item.pszText = text.data();
                sendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LParam>(&item));
            } else {
                sendMessage(list, LB_ADDSTRING, 0, str(text.c_str()));
            }
        }
        // Two complete paints of 1000 rows must together add exactly one measurement, and
        // firstDifference returns an empty string only when the two images match.
        const Bitmap first = headless::windowImage(list);
        invalidateRect(list, nullptr, true);
        const Bitmap again = headless::windowImage(list);
        EXPECT_EQ(fontMetricsMeasurements() - before, 1u) << kind.className;
        EXPECT_EQ(firstDifference(first, again), "") << kind.className;
        // The first row's text is there, inside its row (the image is the window's, the row
        // rectangle its client area's: one pixel of border apart).
        Rect row{LVIR_BOUNDS, 0, 0, 0};
        sendMessage(list, listView ? LVM_GETITEMRECT : LB_GETITEMRECT, 0, reinterpret_cast<LParam>(&row));
        // Counts the dark pixels, those whose red, green and blue add up to less than 300, in the
        // first row up to x = 150, where the text "Row 0" is drawn. More than 20 shows that the
        // text was painted inside its row.
        int ink = 0;
        for (int y = row.top + 1; y <= row.bottom; ++y)
            for (int x = row.left + 1; x <= std::min(row.right, 150); ++x) {
                const ColorRef c = first.getPixel(x, y);
                ink += getRValue(c) + getGValue(c) + getBValue(c) < 300;
            }
        EXPECT_GT(ink, 20) << kind.className;
    }
}
