// Statics, buttons and edits: state tables and the notifications they send, by messages,
// mouse and keyboard.

#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "tests/platform/winsys/gdi/Utf8Cases.h"
#include "platform/winsys/core/Clipboard.h"
#include "platform/base/Thread.h"

#include <algorithm>
#include <cstring>

using namespace quen::winsys;
using namespace quen::test;

TEST(Static, NotifiesClicksOnlyWithSsNotifyAndKeepsItsIcon)
{
    ControlHost host;
    // Only the static with SS_NOTIFY sends anything: the click on the plain one logs nothing,
    // while the other reports both its click and its double click.
    const WindowHandle plain = host.add("Static", SS_LEFT, {10, 10, 100, 20}, 1, "&Plain");
    const WindowHandle notify = host.add("Static", SS_NOTIFY, {10, 40, 100, 20}, 2, "Notify");
    const WindowHandle icon = host.add("Static", SS_ICON, {10, 70, 32, 32}, 3, "#32515");
    click(plain, {5, 5});
    click(notify, {5, 5});
    injectMouse(notify, WM_LBUTTONDBLCLK, {5, 5});
    pumpPending();
    EXPECT_EQ(host.take(), (Lines{cmd(2, STN_CLICKED), cmd(2, STN_DBLCLK)}));
    // The icon static keeps the icon named by its text, and STM_SETICON returns the one it
    // replaces.
    EXPECT_EQ(sendMessage(icon, STM_GETICON), IDI_EXCLAMATION);
    EXPECT_EQ(sendMessage(icon, STM_SETICON, IDI_HAND, 0), IDI_EXCLAMATION);
    EXPECT_EQ(sendMessage(plain, WM_GETDLGCODE), DLGC_STATIC);
    EXPECT_TRUE(setWindowText(plain, "Changed"));
    EXPECT_EQ(textOf(plain), "Changed");
}

TEST(Button, CheckStatesAndClicksByType)
{
    ControlHost host;
    struct Row {
        std::uint32_t style;
        LResult dlgCode;
        std::vector<int> checksAfterClicks; // BM_GETCHECK after each of three BM_CLICKs
    };
    // Auto types change their own check: an auto check box goes 1, 0, 1, an auto three-state
    // cycles 1, 2, 0, and a lone auto radio button stays checked; every other type stays at 0.
    const std::vector<Row> table = {
        {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON, {0, 0, 0}},
        {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON, {0, 0, 0}},
        {BS_CHECKBOX, DLGC_BUTTON, {0, 0, 0}},
        {BS_AUTOCHECKBOX, DLGC_BUTTON, {1, 0, 1}},
        {BS_AUTO3STATE, DLGC_BUTTON, {1, 2, 0}},
        {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON, {0, 0, 0}},
        {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON, {1, 1, 1}},
        {BS_GROUPBOX, DLGC_STATIC, {0, 0, 0}},
    };
    int id = 100;
    for (const Row& row : table) {
        // Ids start at 101, and each button begins its own group and is destroyed at the end of
        // its row, so no two buttons ever share a group.
        const WindowHandle button = host.add("Button", row.style | WS_GROUP, {10, 10, 120, 24}, ++id, "Button");
        EXPECT_EQ(sendMessage(button, WM_GETDLGCODE), row.dlgCode) << row.style;
        for (int expected : row.checksAfterClicks) {
            sendMessage(button, BM_CLICK);
            EXPECT_EQ(sendMessage(button, BM_GETCHECK), expected) << "style " << row.style;
        }
        // Every type but the group box sends BN_CLICKED for each BM_CLICK, even the plain check
        // box and radio button whose check never changes.
        const Lines expected = row.style == BS_GROUPBOX ? Lines{} : Lines(3, cmd(id, BN_CLICKED));
        EXPECT_EQ(host.take(), expected) << row.style;
        destroyWindow(button);
    }
}

TEST(Button, MouseAndSpaceClickAndRadioGroupsUncheckEachOther)
{
    ControlHost host;
    const WindowHandle push = host.add("Button", BS_PUSHBUTTON, {10, 10, 100, 24}, 1, "Push");
    // Down inside, up inside: a click; down inside, up outside: none.
    injectMouse(push, WM_LBUTTONDOWN, {5, 5});
    pumpPending();
    // The press alone leaves the button pushed and gives it the focus, which is what lets the
    // space bar click it later.
    EXPECT_EQ(sendMessage(push, BM_GETSTATE) & BST_PUSHED, BST_PUSHED);
    EXPECT_EQ(getFocus(), push);
    injectMouse(push, WM_LBUTTONUP, {5, 5});
    pumpPending();
    injectMouse(push, WM_LBUTTONDOWN, {5, 5});
    pumpPending(); // the button takes the capture: the rest comes to it wherever the mouse is
    injectMouse(push, WM_MOUSEMOVE, {300, 300});
    injectMouse(push, WM_LBUTTONUP, {300, 300});
    pumpPending();
    // After moving off and releasing outside, the button is no longer pushed and no click was
    // sent.
    EXPECT_EQ(sendMessage(push, BM_GETSTATE) & BST_PUSHED, 0);
    pressKeys(VK_SPACE);
    // Two clicks: the press and release inside, and the space bar; the release outside added none.
    EXPECT_EQ(host.take(), (Lines{cmd(1, BN_CLICKED), cmd(1, BN_CLICKED)}));

    // Three auto radio buttons in a group (WS_GROUP on the first) and one in the next group.
    const WindowHandle r1 = host.add("Button", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, {10, 40, 100, 17}, 11, "One");
    const WindowHandle r2 = host.add("Button", BS_AUTORADIOBUTTON, {10, 60, 100, 17}, 12, "Two");
    const WindowHandle r3 = host.add("Button", BS_AUTORADIOBUTTON, {10, 80, 100, 17}, 13, "Three");
    const WindowHandle other = host.add("Button", BS_AUTORADIOBUTTON | WS_GROUP, {10, 100, 100, 17}, 14, "Other");
    // Checking the radio button in the next group first shows that clicks in the first group leave
    // it alone.
    sendMessage(other, BM_SETCHECK, BST_CHECKED);
    click(r2, {3, 3});
    EXPECT_EQ(sendMessage(r2, BM_GETCHECK), 1);
    click(r3, {3, 3});
    // Clicking r3 unchecks r2, checked by the click before, within the group bounded by WS_GROUP
    // on r1 and on other.
    EXPECT_EQ(sendMessage(r1, BM_GETCHECK), 0);
    EXPECT_EQ(sendMessage(r2, BM_GETCHECK), 0);
    EXPECT_EQ(sendMessage(r3, BM_GETCHECK), 1);
    EXPECT_EQ(sendMessage(other, BM_GETCHECK), 1); // another group
    // The checked radio button carries the tab stop.
    EXPECT_TRUE(getWindowLongPtr(r3, GWL_STYLE) & WS_TABSTOP);
    // r1 was created with WS_TABSTOP and lost it when r3 became the checked button.
    EXPECT_FALSE(getWindowLongPtr(r1, GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(host.take(), (Lines{cmd(12, BN_CLICKED), cmd(13, BN_CLICKED)}));
}

// Controls that frame others lie over them in z-order (they come first in a template): a
// group box, a plain static and the empty part of a tab control let the mouse through to the
// check box below; a static that reports clicks keeps it.
TEST(Controls, FramesLetTheMouseThroughToTheControlsTheyHold)
{
    struct Row {
        const char* className;
        std::uint32_t style;
        bool passes;
    };
    const Row table[] = {
        {"Button", BS_GROUPBOX, true},
        {"Static", SS_LEFT, true},
        {"Static", SS_ETCHEDFRAME, true},
        {"SysTabControl32", 0, true},
        {"Static", SS_LEFT | SS_NOTIFY, false},
    };
    for (const Row& row : table) {
        ControlHost host;
        const WindowHandle frame = host.add(row.className, row.style, {5, 5, 200, 100}, 1, "Frame");
        // The tab control is given one tab, so the check box lies over its empty part rather than
        // over a tab.
        if (std::string_view(row.className) == "SysTabControl32") {
            TCITEM tab;
            tab.mask = TCIF_TEXT;
            char text[] = "Page";
            tab.pszText = text;
            sendMessage(frame, TCM_INSERTITEM, 0, reinterpret_cast<LParam>(&tab));
        }
        const WindowHandle check = host.add("Button", BS_AUTOCHECKBOX, {20, 40, 120, 17}, 2, "Inside");
        // The creation lines are dropped, so only what the click sends is compared.
        host.take();
        // Whichever window the point reaches is the one the click goes to: the check box is
        // checked and sends BN_CLICKED, or the notifying static takes it and sends STN_CLICKED
        // with id 1.
        EXPECT_EQ(windowFromPoint(clientToScreen(check, {5, 5})), row.passes ? check : frame) << row.className;
        click(check, {5, 5});
        EXPECT_EQ(sendMessage(check, BM_GETCHECK), row.passes ? 1 : 0) << row.className << " " << row.style;
        EXPECT_EQ(host.take(), row.passes ? Lines{cmd(2, BN_CLICKED)} : Lines{cmd(1, STN_CLICKED)}) << row.className;
    }
}

TEST(Edit, SelectionReplacementAndLimitsByMessage)
{
    ControlHost host;
    const WindowHandle edit = host.add("Edit", WS_BORDER | ES_AUTOHSCROLL, {10, 10, 200, 21}, 5);
    EXPECT_TRUE(setWindowText(edit, "Hello world"));
    // Setting the text sends EN_UPDATE before EN_CHANGE.
    EXPECT_EQ(host.take(), (Lines{cmd(5, EN_UPDATE), cmd(5, EN_CHANGE)}));
    struct Row {
        const char* what;
        std::uint32_t message;
        WParam wParam;
        LParam lParam;
        std::string text;   // afterwards
        int selStart;
        int selEnd;
    };
    // Selections are byte offsets. Start 0 and end -1 select all, reversed ends are swapped, a
    // start of -1 leaves 0..0 here, and an end past the text clamps to its 11 bytes. EM_REPLACESEL
    // leaves the caret after the new text, 6 + 5 = 11. "Жук" takes two bytes a letter, so 1 inside
    // Ж snaps back to 0 and 3 inside у snaps back to 2.
    const std::vector<Row> table = {
        {"select all", EM_SETSEL, 0, -1, "Hello world", 0, 11},
        {"select a word", EM_SETSEL, 6, 11, "Hello world", 6, 11},
        {"replace it", EM_REPLACESEL, 1, reinterpret_cast<LParam>("there"), "Hello there", 11, 11},
        {"end before start", EM_SETSEL, 5, 0, "Hello there", 0, 5},
        {"deselect", EM_SETSEL, static_cast<WParam>(-1), 0, "Hello there", 0, 0},
        {"past the end", EM_SETSEL, 3, 999, "Hello there", 3, 11},
        {"multi-byte text", WM_SETTEXT, 0, reinterpret_cast<LParam>("Жук"), "Жук", 0, 0},
        {"inside a character snaps back", EM_SETSEL, 1, 3, "Жук", 0, 2},
    };
    for (const Row& row : table) {
        sendMessage(edit, row.message, row.wParam, row.lParam);
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        // EM_GETSEL fills both offsets through the pointers in wParam and lParam; other tests use
        // its return value instead, start in the low word and end in the high word.
        sendMessage(edit, EM_GETSEL, reinterpret_cast<WParam>(&start), reinterpret_cast<LParam>(&end));
        EXPECT_EQ(textOf(edit), row.text) << row.what;
        EXPECT_EQ(static_cast<int>(start), row.selStart) << row.what;
        EXPECT_EQ(static_cast<int>(end), row.selEnd) << row.what;
    }
    host.take();
    // The limit counts bytes; typing past it sends EN_MAXTEXT and keeps whole characters.
    setWindowText(edit, "");
    sendMessage(edit, EM_LIMITTEXT, 5, 0);
    EXPECT_EQ(sendMessage(edit, EM_GETLIMITTEXT), 5);
    setFocus(edit);
    host.take();
    // "abЖЖ" is 1 + 1 + 2 + 2 bytes: a, b and the first Ж make 4, the second Ж would make 6 and is
    // refused whole, so EN_MAXTEXT comes last after one EN_CHANGE per accepted character.
    typeText("abЖЖ");
    EXPECT_EQ(textOf(edit), "abЖ");
    Lines log = host.take();
    EXPECT_EQ(log.back(), cmd(5, EN_MAXTEXT));
    EXPECT_EQ(std::count(log.begin(), log.end(), cmd(5, EN_CHANGE)), 3);
    // Undo takes back the last change.
    EXPECT_EQ(sendMessage(edit, EM_CANUNDO), 1);
    // Undo removes only the last typed Ж, and the text still counts as modified until EM_SETMODIFY
    // clears the flag.
    sendMessage(edit, EM_UNDO);
    EXPECT_EQ(textOf(edit), "ab");
    EXPECT_EQ(sendMessage(edit, EM_GETMODIFY), 1);
    sendMessage(edit, EM_SETMODIFY, 0);
    EXPECT_EQ(sendMessage(edit, EM_GETMODIFY), 0);
}

// The caret steps over broken UTF-8 character by character as the decoder reads it (one
// step per U+FFFD drawn), the same both ways; typed broken text arrives as those characters.
TEST(Edit, TheCaretStepsOverBrokenUtf8AsItIsDrawn)
{
    ControlHost host;
    const WindowHandle edit = host.add("Edit", WS_BORDER | ES_AUTOHSCROLL, {10, 10, 400, 21}, 5);
    setFocus(edit);
    // With no pointers EM_GETSEL returns the start in its low word; after a plain arrow key the
    // selection is collapsed, so that start is the caret.
    const auto caret = [&] { return static_cast<std::size_t>(loWord(static_cast<WParam>(sendMessage(edit, EM_GETSEL)))); };
    for (const Utf8Case& c : utf8Cases()) {
        setWindowText(edit, c.bytes);
        sendMessage(edit, EM_SETSEL, 0, 0);
        std::vector<std::size_t> forward = {0};
        // The walk ends when the caret reaches the end, and the byte count bounds it should the
        // caret stop moving.
        for (std::size_t i = 0; i < c.bytes.size() && forward.back() < c.bytes.size(); ++i) {
            pressKeys(VK_RIGHT);
            forward.push_back(caret());
        }
        std::vector<std::size_t> backward = {forward.back()};
        for (std::size_t i = 0; i < c.bytes.size() && backward.back() > 0; ++i) {
            pressKeys(VK_LEFT);
            backward.push_back(caret());
        }
        // Reversed, the walk back must visit exactly the offsets the walk forward did.
        std::reverse(backward.begin(), backward.end());
        // One step per character the decoder reads, each U+FFFD included, and the last step ends
        // on the last byte.
        EXPECT_EQ(forward.size() - 1, c.reads.size()) << c.what;
        EXPECT_EQ(forward.back(), c.bytes.size()) << c.what;
        EXPECT_EQ(backward, forward) << c.what;
        // A step over a good character covers exactly its bytes.
        for (std::size_t k = 0; k + 1 < forward.size() && k < c.reads.size(); ++k) {
            if (c.reads[k] == 0xFFFD)
                continue;
            EXPECT_EQ(c.bytes.substr(forward[k], forward[k + 1] - forward[k]), encodeUtf8({c.reads[k]})) << c.what;
        }

        setWindowText(edit, "");
        typeText(c.bytes);
        // Typed bytes are decoded as they arrive, so the text holds the UTF-8 of what was read,
        // with U+FFFD for each broken piece.
        EXPECT_EQ(textOf(edit), encodeUtf8(c.reads)) << c.what;
    }
}

TEST(Edit, KeyboardSelectionClipboardReadOnlyAndNumbers)
{
    ControlHost host;
    const WindowHandle edit = host.add("Edit", WS_BORDER | ES_AUTOHSCROLL, {10, 10, 200, 21}, 5, "one two three");
    setFocus(edit);
    sendMessage(edit, EM_SETSEL, 0, 0);
    pressKeys(VK_END);
    // From the end of the 13 bytes, Ctrl+Shift+Left selects back to the start of "three", 8 to 13.
    pressKeys(VK_LEFT, true, true); // Ctrl+Shift+Left: select "three"
    EXPECT_EQ(sendMessage(edit, EM_GETSEL), makeLResult(8, 13));
    pressKeys('X', false, true); // Ctrl+X
    EXPECT_EQ(textOf(edit), "one two ");
    // The clipboard is opened with no owner window, just to read what the cut put there.
    ASSERT_TRUE(openClipboard(WindowHandle{}));
    const std::optional<ClipboardData> data = getClipboardData(CF_TEXT);
    closeClipboard();
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->data())), "three");
    pressKeys(VK_HOME);
    pressKeys('V', false, true); // Ctrl+V
    // Home then paste inserts "three" at offset 0.
    EXPECT_EQ(textOf(edit), "threeone two ");
    pressKeys('A', false, true); // Ctrl+A
    EXPECT_EQ(sendMessage(edit, EM_GETSEL), makeLResult(0, 13));
    pressKeys(VK_BACK);
    EXPECT_EQ(textOf(edit), "");
    typeText("Ёж");
    // Backspace removes the whole two-byte ж, not one byte of it.
    pressKeys(VK_BACK);
    EXPECT_EQ(textOf(edit), "Ё");
    pressKeys(VK_LEFT);
    // Left steps over all of Ё to offset 0, and Delete removes it.
    pressKeys(VK_DELETE);
    EXPECT_EQ(textOf(edit), "");

    // Read-only: the text can be selected and copied but not changed by the user.
    setWindowText(edit, "fixed");
    // EM_SETREADONLY returns 1 and sets ES_READONLY in the style.
    EXPECT_EQ(sendMessage(edit, EM_SETREADONLY, 1, 0), 1);
    EXPECT_TRUE(getWindowLongPtr(edit, GWL_STYLE) & ES_READONLY);
    typeText("x");
    pressKeys(VK_BACK);
    pressKeys('V', false, true);
    // Typing, backspace and pasting, with "three" still on the clipboard, all leave the text as it
    // was.
    EXPECT_EQ(textOf(edit), "fixed");
    sendMessage(edit, EM_SETREADONLY, 0, 0);

    // ES_NUMBER takes digits only.
    const WindowHandle number = host.add("Edit", WS_BORDER | ES_NUMBER, {10, 40, 80, 21}, 6);
    setFocus(number);
    typeText("1a2-3");
    // The letter and the minus sign are dropped as they are typed.
    EXPECT_EQ(textOf(number), "123");
}

TEST(Edit, MultiLineLinesAndMouseSelection)
{
    ControlHost host;
    const WindowHandle edit =
        host.add("Edit", WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN, {10, 10, 300, 80}, 7, "first\r\nsecond line\r\n\r\nlast");
    EXPECT_EQ(sendMessage(edit, EM_GETLINECOUNT), 4);
    // Starts and lengths are in bytes, each \r\n taking two: "first" at 0, "second line" at 7, the
    // empty line at 7 + 11 + 2 = 20 and "last" at 22.
    const std::vector<std::pair<int, int>> lines = {{0, 5}, {7, 11}, {20, 0}, {22, 4}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(sendMessage(edit, EM_LINEINDEX, i), lines[i].first) << i;
        // EM_LINELENGTH is given a character offset, not a line number, so each line's start is
        // passed.
        EXPECT_EQ(sendMessage(edit, EM_LINELENGTH, static_cast<WParam>(lines[i].first)), lines[i].second) << i;
        EXPECT_EQ(sendMessage(edit, EM_LINEFROMCHAR, static_cast<WParam>(lines[i].first)), static_cast<LResult>(i));
    }
    char buffer[32] = {};
    const std::uint16_t size = sizeof buffer;
    // The buffer's first two bytes carry its size into EM_GETLINE, and the count it returns, 11,
    // is how many bytes the test reads back.
    std::memcpy(buffer, &size, sizeof size);
    EXPECT_EQ(sendMessage(edit, EM_GETLINE, 1, reinterpret_cast<LParam>(buffer)), 11);
    EXPECT_EQ(std::string(buffer, 11), "second line");
    // Enter inserts a line break; Up keeps the column.
    setFocus(edit);
    sendMessage(edit, EM_SETSEL, 5, 5);
    pressKeys(VK_RETURN);
    // Enter at 5 inserts \r\n after "first", adding an empty line, so there are five lines and
    // "second line" now starts at 9.
    EXPECT_EQ(textOf(edit), "first\r\n\r\nsecond line\r\n\r\nlast");
    EXPECT_EQ(sendMessage(edit, EM_GETLINECOUNT), 5);
    // A drag over the second line selects from where it starts to where it ends.
    const auto from = static_cast<std::uint32_t>(sendMessage(edit, EM_POSFROMCHAR, 9));
    const auto to = static_cast<std::uint32_t>(sendMessage(edit, EM_POSFROMCHAR, 15));
    // EM_POSFROMCHAR packs x into the low and y into the high 16 bits, each signed; adding 3 to y
    // puts the point inside the line rather than on its top edge.
    const Point a{static_cast<std::int16_t>(from & 0xFFFF), static_cast<std::int16_t>(from >> 16) + 3};
    const Point b{static_cast<std::int16_t>(to & 0xFFFF), static_cast<std::int16_t>(to >> 16) + 3};
    injectMouse(edit, WM_LBUTTONDOWN, a);
    injectMouse(edit, WM_MOUSEMOVE, b);
    injectMouse(edit, WM_LBUTTONUP, b);
    pumpPending();
    // Offsets 9 to 15 are "second".
    EXPECT_EQ(sendMessage(edit, EM_GETSEL), makeLResult(9, 15));
    // A double click selects a word.
    injectMouse(edit, WM_LBUTTONDBLCLK, a);
    pumpPending();
    // The double click at offset 9 selects the word "second", again 9 to 15.
    EXPECT_EQ(sendMessage(edit, EM_GETSEL), makeLResult(9, 15));
}

TEST(Edit, AnotherThreadReadsTheCurrentText)
{
    ControlHost host;
    const WindowHandle edit = host.add("Edit", WS_BORDER, {10, 10, 200, 21}, 5, "start");
    setFocus(edit);
    pressKeys(VK_END);
    typeText(" more");
    std::string seen;
    // The reader calls getWindowText on the edit from a thread other than the one that created it.
    quen::platform::Thread reader([&] {
        seen = getWindowText(edit);
        return 0u;
    });
    // Waiting for the reader to finish means seen is written before the test reads it.
    reader.wait();
    EXPECT_EQ(seen, "start more");
}
