// The dialog manager: creation from templates (message order, fonts, focus), failures on
// unknown control classes, modal and modeless runs, endDialog, data exchange by id, default
// buttons, and the keyboard navigation table (Tab order, groups, Enter, Escape, mnemonics).
// Editor templates are used through the template data types only.

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "platform/base/Time.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/controls/Controls.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/dialogs/Dialog.h"

using namespace quen::winsys;
using namespace quen::test;
namespace res = quen::resources;
namespace st = quen::winsys::style;
namespace cls = quen::winsys::controlclass;

namespace {

// Plain controls are never tab stops. Focusable adds the tab stop and the group style, so each
// such control also closes the arrow-key group that came before it.
constexpr std::uint32_t Plain = st::Child | st::Visible;
constexpr std::uint32_t Focusable = Plain | st::TabStop | st::Group;

// Ids 11 to 13 are consecutive, so checkRadioButton and getCheckedRadioButton can take the range
// IdMono..IdSurround. The navigation table compares focus with these values written as decimal
// text.
enum : std::uint32_t {
    IdNameLabel = 9,
    IdName = 10,
    IdMono = 11,
    IdStereo = 12,
    IdSurround = 13,
    IdNormalize = 14,
    IdBrowse = 15,
    IdDisabled = 16,
    IdHidden = 17,
};

// A dialog for the navigation table: a labelled edit, a radio group in a group box, a check
// box, a button, a disabled and a hidden tab stop (both skipped), OK and Cancel.
DialogResource navigationDialog()
{
    // The caption is what the headless run without a responder writes to stderr, which
    // WithoutADialogProcedureOkAndCancelEndTheDialog looks for.
    DialogResource d{77, "Navigation", {0, 0, 300, 200}};
    // Tab order follows this list. After Browse (15), Tab passes Disabled (16) and the invisible
    // edit (17) to reach OK (1), then Cancel (2), then wraps to the edit (10). Only Mono carries
    // the radio group's Group and tab stop, so Stereo and Surround stay in its group until
    // Normalize starts a new one. The label has a mnemonic but no tab stop, so Alt+N lands on the
    // edit that follows it.
    d.items = {
        {IdNameLabel, cls::Static, "&Name:", {11, 11, 60, 13}, Plain},
        {IdName, cls::Edit, "first", {75, 8, 150, 21}, Focusable | st::Border},
        {IDC_STATIC, cls::Button, "Channels", {11, 36, 150, 84}, Plain | st::GroupBox},
        {IdMono, cls::Button, "&Mono", {21, 55, 120, 17}, Plain | st::AutoRadioButton | st::Group | st::TabStop},
        {IdStereo, cls::Button, "&Stereo", {21, 76, 120, 17}, Plain | st::AutoRadioButton},
        {IdSurround, cls::Button, "S&urround", {21, 97, 120, 17}, Plain | st::AutoRadioButton},
        {IdNormalize, cls::Button, "N&ormalize", {175, 55, 110, 17}, Focusable | st::AutoCheckBox},
        {IdBrowse, cls::Button, "&Browse...", {175, 80, 90, 23}, Focusable},
        {IdDisabled, cls::Button, "Disabled", {175, 110, 90, 23}, Focusable | st::Disabled},
        {IdHidden, cls::Edit, "", {175, 140, 90, 21}, (Focusable & ~st::Visible) | st::Border},
        {IDOK, cls::Button, "OK", {133, 166, 75, 23}, Focusable | st::DefPushButton},
        {IDCANCEL, cls::Button, "Cancel", {214, 166, 75, 23}, Focusable},
    };
    return d;
}

// Keys to press: a virtual key with modifiers.
struct Keys {
    // vk is pressed and released once, with the modifiers held around it.
    int vk = 0;
    bool shift = false;
    bool alt = false;
};

// Modifiers go down before the key and come up in reverse order, so the key arrives while both are
// held and nothing stays pressed for the next row.
void press(const Keys& k)
{
    if (k.alt)
        injectKey(VK_MENU, true);
    if (k.shift)
        injectKey(VK_SHIFT, true);
    injectKeyPress(k.vk);
    if (k.shift)
        injectKey(VK_SHIFT, false);
    if (k.alt)
        injectKey(VK_MENU, false);
}

// Reduces the focus to one comparable string: the focused control's id in decimal, "none" when
// nothing is focused, or "outside" when the focused window is not a direct child of dialog, for
// example a control in a message box.
std::string describeFocus(WindowHandle dialog)
{
    const WindowHandle focus = getFocus();
    if (!focus)
        return "none";
    if (getAncestor(focus, GA_PARENT) != dialog)
        return "outside";
    return std::to_string(getDlgCtrlID(focus));
}

} // namespace

TEST(Dialog, CreationSendsFontsAndInitDialogAndFocusesTheFirstTabStop)
{
    std::vector<std::uint32_t> messages;
    WindowHandle initFocus;
    // Records only the three creation messages, so their exact order can be checked.
    // WM_INITDIALOG's wParam carries the control the dialog intends to focus, and lParam carries
    // the value passed to createDialogIndirect.
    DialogProc proc = [&](WindowHandle, std::uint32_t m, WParam w, LParam l) -> std::intptr_t {
        if (m == WM_SETFONT || m == WM_INITDIALOG || m == WM_CREATE)
            messages.push_back(m);
        if (m == WM_INITDIALOG) {
            initFocus = WindowHandle::fromParam(static_cast<std::uint64_t>(w));
            EXPECT_EQ(l, 1234);
            // Returning nonzero lets the dialog manager put the focus on that control itself.
            return 1;
        }
        return 0;
    };
    DialogResource d = navigationDialog();
    d.fontName = "Tahoma";
    d.fontPointSize = 10;
    // The visible style makes creation show the dialog, which the visibility and focus checks
    // below need.
    d.style |= st::Visible;
    const WindowHandle dialog = createDialogIndirect(d, WindowHandle{}, proc, 1234);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(getClassName(dialog), "#32770");
    // As on the system, the dialog procedure starts with the font, never sees WM_CREATE.
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{WM_SETFONT, WM_INITDIALOG}));
    EXPECT_EQ(initFocus, getDlgItem(dialog, IdName));
    // The template's font reaches the dialog and its controls.
    const Font font = windowFont(getDlgItem(dialog, IdBrowse));
    EXPECT_EQ(font.face, "Tahoma");
    // A negative height asks for the character height rather than the cell height, as in the
    // LOGFONT convention.
    EXPECT_EQ(font.height, -13);
    EXPECT_EQ(windowFont(dialog), font);
    // Shown (WS_VISIBLE), active, the first tab stop focused with its text selected.
    EXPECT_TRUE(isWindowVisible(dialog));
    EXPECT_EQ(getFocus(), getDlgItem(dialog, IdName));
    // Low word 0 and high word 5 span the whole five-letter text "first", so focusing the edit
    // selected all of it.
    EXPECT_EQ(sendDlgItemMessage(dialog, IdName, EM_GETSEL), makeLResult(0, 5));
    // Controls keep template order, ids and texts.
    EXPECT_EQ(getWindowText(getDlgItem(dialog, IdBrowse)), "&Browse...");
    // The label is first in the template and also the first child, which shows that children are
    // created in template order.
    EXPECT_EQ(getWindow(dialog, GW_CHILD), getDlgItem(dialog, IdNameLabel));
    EXPECT_TRUE(destroyWindow(dialog));
}

TEST(Dialog, AnUnknownControlClassFailsTheCreationWithAClearError)
{
    DialogResource d = navigationDialog();
    // Index 3 puts the unknown control after the group box and before the radio buttons, so
    // creation fails partway, after some controls already exist.
    d.items.insert(d.items.begin() + 3, DialogItemResource{321, "QuenNoSuchKnob", "", {10, 10, 40, 40}, Plain});
    // Counting the thread's top-level windows before and after shows that a failed creation leaves
    // no half-built dialog behind.
    const std::size_t before = getTopLevelWindows(quen::platform::currentThreadId()).size();
    std::string error;
    // stderr is captured because the failure must also be reported there, not only through error.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(createDialogIndirect(d, WindowHandle{}, {}, 0, &error));
    // The modal form reports the same failure as -1 instead of a button id.
    EXPECT_EQ(dialogBoxIndirect(d, WindowHandle{}, {}, 0, &error), -1);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("QuenNoSuchKnob"), std::string::npos) << error;
    EXPECT_NE(error.find("321"), std::string::npos) << error;
    EXPECT_NE(error.find("unknown window class"), std::string::npos) << error;
    // lastDialogError keeps the text of the most recent failure, which is the same text written to
    // error.
    EXPECT_EQ(lastDialogError(), error);
    EXPECT_NE(stderrText.find("unknown window class \"QuenNoSuchKnob\""), std::string::npos) << stderrText;
    EXPECT_EQ(getTopLevelWindows(quen::platform::currentThreadId()).size(), before);

    // An editor template (the level meter bar) whose knob names a class nobody registered.
    const DialogResource* levelBar = res::findDialog(res::IDD_LEVEL_BAR);
    ASSERT_NE(levelBar, nullptr);
    DialogResource popup = *levelBar;
    // The new style makes the editor template a captioned popup, so it can be created without a
    // parent window.
    popup.style = st::Popup | st::Caption;
    // Only the item with IDC_LEVEL_VOLUME gets the unregistered class, so the error must name that
    // item's id.
    for (DialogItemResource& item : popup.items)
        if (item.id == res::IDC_LEVEL_VOLUME)
            item.className = "QuenNoSuchKnob";
    EXPECT_FALSE(createDialogIndirect(popup, WindowHandle{}, {}, 0, &error));
    EXPECT_NE(error.find(std::to_string(res::IDC_LEVEL_VOLUME)), std::string::npos) << error;
    // A later success clears the error.
    const WindowHandle ok = createDialogIndirect(navigationDialog(), WindowHandle{});
    EXPECT_TRUE(ok);
    EXPECT_EQ(lastDialogError(), "");
    destroyWindow(ok);
}

TEST(Dialog, ModalDialogDisablesItsOwnerAndReturnsTheEndDialogValue)
{
    Handler none;
    const WindowHandle owner = makeWindow(&none, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    bool ownerDisabledInside = false;
    // The responder runs while the modal loop is active, so it sees the owner's state between
    // creation and endDialog.
    ScopedResponder responder([&](const ModalLoop& loop) {
        ownerDisabledInside = !isWindowEnabled(owner);
        EXPECT_EQ(loop.owner, owner);
        EXPECT_EQ(getWindow(loop.window, GW_OWNER), owner);
        // dialogBoxIndirect must return exactly the value given here.
        endDialog(loop.window, 4711);
    });
    EXPECT_EQ(dialogBoxIndirect(navigationDialog(), owner), 4711);
    EXPECT_TRUE(ownerDisabledInside);
    // Once the loop returns, the owner is enabled again and gets the activation back.
    EXPECT_TRUE(isWindowEnabled(owner));
    EXPECT_EQ(getActiveWindow(), owner);
    destroyWindow(owner);
}

TEST(Dialog, WithoutADialogProcedureOkAndCancelEndTheDialog)
{
    {
        // With an empty procedure, the dialog's own handling of Cancel's click ends it with that
        // button's id.
        ScopedResponder responder([](const ModalLoop& loop) { clickDlgButton(loop.window, IDCANCEL); });
        EXPECT_EQ(dialogBoxIndirect(navigationDialog(), WindowHandle{}), IDCANCEL);
    }
    // Headless without a responder: the default button answers, the caption goes to stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(dialogBoxIndirect(navigationDialog(), WindowHandle{}), IDOK);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Navigation"), std::string::npos) << text;
}

TEST(Dialog, ANeverAnsweringResponderEndsInTheModalTimeout)
{
    // A short modal timeout lets the never-answering responder end the run quickly. The
    // elapsed-tick check keeps the wait well below 5000.
    ScopedModalTimeout timeout(200);
    ScopedResponder responder([](const ModalLoop&) {});
    testing::internal::CaptureStderr();
    const std::uint32_t start = quen::platform::tickCount();
    // A timed-out loop returns -1, the same value as a failed creation, and writes "gave up" to
    // stderr.
    EXPECT_EQ(dialogBoxIndirect(navigationDialog(), WindowHandle{}), -1);
    EXPECT_LT(quen::platform::tickCount() - start, 5000u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("gave up"), std::string::npos);
}

TEST(Dialog, DataExchangeReadsAndWritesControlsById)
{
    const WindowHandle dialog = createDialogIndirect(navigationDialog(), WindowHandle{});
    ASSERT_TRUE(dialog);
    // The value is written as text into the edit and read back with the default signed parsing.
    EXPECT_TRUE(setDlgItemInt(dialog, IdName, -42));
    bool ok = false;
    EXPECT_EQ(getDlgItemInt(dialog, IdName, &ok), -42);
    EXPECT_TRUE(ok);
    // With signed parsing off, the leading minus makes the text invalid, so the result is 0 and ok
    // is false.
    EXPECT_EQ(getDlgItemInt(dialog, IdName, &ok, false), 0);
    EXPECT_FALSE(ok);
    setDlgItemText(dialog, IdName, "  17 ");
    // Spaces around the digits are accepted, but the trailing letter in "17x" rejects the whole
    // text.
    EXPECT_EQ(getDlgItemInt(dialog, IdName, &ok), 17);
    EXPECT_TRUE(ok);
    setDlgItemText(dialog, IdName, "17x");
    EXPECT_EQ(getDlgItemInt(dialog, IdName, &ok), 0);
    EXPECT_FALSE(ok);
    // Checking Surround within Mono..Surround unchecks the other two, as the check of Mono
    // confirms.
    EXPECT_TRUE(checkRadioButton(dialog, IdMono, IdSurround, IdSurround));
    EXPECT_EQ(getCheckedRadioButton(dialog, IdMono, IdSurround), IdSurround);
    EXPECT_EQ(isDlgButtonChecked(dialog, IdMono), BST_UNCHECKED);
    // The checked radio button carries the group's tab stop.
    EXPECT_TRUE(getWindowLongPtr(getDlgItem(dialog, IdSurround), GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(getWindowLongPtr(getDlgItem(dialog, IdMono), GWL_STYLE) & WS_TABSTOP);
    EXPECT_TRUE(checkDlgButton(dialog, IdNormalize, BST_CHECKED));
    EXPECT_EQ(isDlgButtonChecked(dialog, IdNormalize), BST_CHECKED);
    // Id 999 is not in the template, so setting it fails and reading it gives an empty string.
    EXPECT_FALSE(setDlgItemText(dialog, 999, "nothing"));
    EXPECT_EQ(getDlgItemText(dialog, 999), "");
    // DM_GETDEFID follows the template's default button, DM_SETDEFID moves it.
    EXPECT_EQ(sendMessage(dialog, DM_GETDEFID), makeLResult(IDOK, static_cast<int>(DC_HASDEFID)));
    sendMessage(dialog, DM_SETDEFID, IdBrowse, 0);
    EXPECT_EQ(loWord(static_cast<std::uint64_t>(sendMessage(dialog, DM_GETDEFID))), IdBrowse);
    // Moving the default id also moves the BS_DEFPUSHBUTTON style from OK to Browse, so only one
    // button carries it.
    EXPECT_EQ(getWindowLongPtr(getDlgItem(dialog, IdBrowse), GWL_STYLE) & BS_TYPEMASK, static_cast<std::intptr_t>(BS_DEFPUSHBUTTON));
    EXPECT_EQ(getWindowLongPtr(getDlgItem(dialog, IDOK), GWL_STYLE) & BS_TYPEMASK, static_cast<std::intptr_t>(BS_PUSHBUTTON));
    destroyWindow(dialog);
}

TEST(Dialog, KeyboardNavigationTable)
{
    struct Row {
        const char* what;
        Keys keys;
        std::string focus;  // control id with the focus afterwards
        int radio;          // the checked radio button afterwards
        int command;        // a WM_COMMAND BN_CLICKED id the row causes (0: none)
    };
    // Rows run in order, each starting from the state the previous row left. The edit (10) starts
    // focused and Mono checked. Down and Up move and check within the three radios and wrap.
    // Shift+Tab from Normalize enters the group at whichever radio is checked. Alt+O moves the
    // focus to Normalize, while Alt+B clicks Browse without taking the focus from it. Plain M
    // works on the check box because it takes no characters. Enter clicks OK without ending the
    // dialog.
    const std::vector<Row> table = {
        {"Tab enters the radio group at its checked button", {VK_TAB}, "11", IdMono, 0},
        {"Down checks the next radio button", {VK_DOWN}, "12", IdStereo, IdStereo},
        {"Down again", {VK_DOWN}, "13", IdSurround, IdSurround},
        {"Down wraps inside the group", {VK_DOWN}, "11", IdMono, IdMono},
        {"Up wraps back", {VK_UP}, "13", IdSurround, IdSurround},
        {"Tab leaves the group", {VK_TAB}, "14", IdSurround, 0},
        {"Space toggles the check box", {VK_SPACE}, "14", IdSurround, IdNormalize},
        {"Tab", {VK_TAB}, "15", IdSurround, 0},
        {"Tab skips the disabled and the hidden control", {VK_TAB}, "1", IdSurround, 0},
        {"Tab", {VK_TAB}, "2", IdSurround, 0},
        {"Tab wraps to the first control", {VK_TAB}, "10", IdSurround, 0},
        {"Shift+Tab goes back", {VK_TAB, true}, "2", IdSurround, 0},
        {"Shift+Tab", {VK_TAB, true}, "1", IdSurround, 0},
        {"Shift+Tab", {VK_TAB, true}, "15", IdSurround, 0},
        {"Shift+Tab", {VK_TAB, true}, "14", IdSurround, 0},
        {"Shift+Tab enters the group at the checked button", {VK_TAB, true}, "13", IdSurround, 0},
        {"Alt+N: the label's mnemonic focuses the edit after it", {'N', false, true}, "10", IdSurround, 0},
        {"Alt+S checks the radio button", {'S', false, true}, "12", IdStereo, IdStereo},
        {"Alt+O toggles the check box", {'O', false, true}, "14", IdStereo, IdNormalize},
        {"Alt+B clicks the push button", {'B', false, true}, "14", IdStereo, IdBrowse},
        {"M alone works where the focus takes no characters", {'M'}, "11", IdMono, IdMono},
        {"Enter on a radio button presses the default button", {VK_RETURN}, "11", IdMono, IDOK},
        {"Shift+Tab to the edit", {VK_TAB, true}, "10", IdMono, 0},
        {"Enter in the edit presses the default button", {VK_RETURN}, "10", IdMono, IDOK},
        {"Alt+N back to the edit", {'N', false, true}, "10", IdMono, 0},
    };
    // Every BN_CLICKED id in arrival order. check compares only the last one, then clears the list
    // for the next row.
    std::vector<std::pair<int, int>> commands;
    DialogProc proc = [&](WindowHandle hwnd, std::uint32_t m, WParam w, LParam) -> std::intptr_t {
        if (m == WM_INITDIALOG) {
            // Checking Mono at init gives the radio group a defined tab stop for the first Tab.
            checkRadioButton(hwnd, IdMono, IdSurround, IdMono);
            return 1;
        }
        if (m == WM_COMMAND) {
            if (hiWord(w) == BN_CLICKED)
                commands.push_back({loWord(w), hiWord(w)});
            // Only IDCANCEL ends the dialog here, so the rows where Enter clicks OK leave the run
            // going.
            if (loWord(w) == IDCANCEL)
                endDialog(hwnd, IDCANCEL);
            return 1;
        }
        return 0;
    };
    Script script;
    std::size_t row = 0;
    std::vector<std::string> failures;
    // Records a message instead of failing at once, so one run reports every differing row
    // together with its description.
    const auto check = [&](const ModalLoop& loop, const Row& r) {
        const std::string focus = describeFocus(loop.window);
        const int radio = getCheckedRadioButton(loop.window, IdMono, IdSurround);
        const int command = commands.empty() ? 0 : commands.back().first;
        if (focus != r.focus || radio != r.radio || command != r.command)
            failures.push_back(std::string(r.what) + ": focus " + focus + " (want " + r.focus + "), radio " +
                               std::to_string(radio) + " (want " + std::to_string(r.radio) + "), command " +
                               std::to_string(command) + " (want " + std::to_string(r.command) + ")");
        commands.clear();
    };
    // The first step checks the starting focus and presses row 0's keys. Their effect is checked
    // by the next step.
    script.then([&](const ModalLoop& loop) {
        EXPECT_EQ(describeFocus(loop.window), "10");
        press(table[0].keys);
        return true;
    });
    // The step for a given row checks the previous row's result and then presses this row's keys,
    // so each press is judged after the loop has processed it.
    for (row = 1; row < table.size(); ++row)
        script.then([&, row](const ModalLoop& loop) {
            check(loop, table[row - 1]);
            press(table[row].keys);
            return true;
        });
    // After the last row: Tab three times to Browse, where Enter presses Browse; then Browse
    // becomes the default button and Enter presses it; Escape cancels.
    script
        .then([&](const ModalLoop& loop) {
            check(loop, table.back());
            // From the edit, three Tabs pass the radio group (entered at the checked Mono) and
            // Normalize, and land on Browse (15).
            for (int i = 0; i < 3; ++i)
                press({VK_TAB});
            return true;
        })
        .then([&](const ModalLoop& loop) {
            EXPECT_EQ(describeFocus(loop.window), "15");
            // Enter on a focused push button clicks that button rather than the default OK.
            press({VK_RETURN});
            return true;
        })
        .then([&](const ModalLoop& loop) {
            EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{IdBrowse, BN_CLICKED}}));
            commands.clear();
            // With Browse made the default, Enter in the edit now clicks Browse.
            sendMessage(loop.window, DM_SETDEFID, IdBrowse, 0);
            setDialogFocus(loop.window, getDlgItem(loop.window, IdName));
            press({VK_RETURN});
            return true;
        })
        .then([&](const ModalLoop&) {
            EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{IdBrowse, BN_CLICKED}}));
            // Escape sends IDCANCEL, which the procedure turns into endDialog.
            press({VK_ESCAPE});
            return true;
        });
    ScopedResponder responder(script.responder());
    EXPECT_EQ(dialogBoxIndirect(navigationDialog(), WindowHandle{}, proc), IDCANCEL);
    // Every step must have run, or some rows went unchecked.
    EXPECT_EQ(script.done(), script.size());
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

TEST(Dialog, EditorTemplatesRunThroughTheirTemplateData)
{
    // Crash Guard (6036): a radio group of three and OK; the second answer is chosen with
    // the keyboard and read back by id.
    const DialogResource* crashGuard = res::findDialog(res::IDD_CRASH_GUARD);
    ASSERT_NE(crashGuard, nullptr);
    int chosen = 0;
    // The first answer is checked at init. On OK, the procedure reads which of the three is
    // checked before ending.
    DialogProc proc = [&](WindowHandle hwnd, std::uint32_t m, WParam w, LParam) -> std::intptr_t {
        if (m == WM_INITDIALOG) {
            checkRadioButton(hwnd, res::IDC_CRASH_RESTORE, res::IDC_CRASH_KEEP, res::IDC_CRASH_RESTORE);
            return 1;
        }
        if (m == WM_COMMAND && loWord(w) == IDOK) {
            chosen = getCheckedRadioButton(hwnd, res::IDC_CRASH_RESTORE, res::IDC_CRASH_KEEP);
            endDialog(hwnd, IDOK);
            return 1;
        }
        return 0;
    };
    Script script;
    script
        .then([&](const ModalLoop& loop) {
            EXPECT_EQ(getFocus(), getDlgItem(loop.window, res::IDC_CRASH_RESTORE));
            // Down moves the check from RESTORE to the next radio in the group, DELETE, which the
            // final expectation requires.
            press({VK_DOWN});
            return true;
        })
        .then([&](const ModalLoop& loop) {
            std::string error;
            EXPECT_TRUE(headless::saveWindowPng(loop.window, picturePath("crash_guard_dialog.png"), &error)) << error;
            press({VK_RETURN});
            return true;
        });
    {
        ScopedResponder responder(script.responder());
        // translatedDialog with "eng" gives the template its English texts for this run.
        EXPECT_EQ(dialogBoxIndirect(res::translatedDialog(*crashGuard, "eng"), WindowHandle{}, proc), IDOK);
    }
    EXPECT_EQ(chosen, static_cast<int>(res::IDC_CRASH_DELETE));

    // The paste source question (170) as the system's texts stand (Russian), answered by default.
    const DialogResource* paste = res::findDialog(res::IDD_PASTE_SOURCE);
    ASSERT_NE(paste, nullptr);
    testing::internal::CaptureStderr();
    // With no procedure or responder the default button answers IDOK, and the untranslated caption
    // is written to stderr.
    EXPECT_EQ(dialogBoxIndirect(*paste, WindowHandle{}), IDOK);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Wave-редактор Quen"), std::string::npos) << text;
}

TEST(Dialog, ModelessDialogsWorkWithIsDialogMessageInTheCallersLoop)
{
    DialogResource d = navigationDialog();
    d.style |= st::Visible;
    int okClicks = 0;
    const WindowHandle dialog = createDialogIndirect(d, WindowHandle{}, [&](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::intptr_t {
        if (m == WM_COMMAND && loWord(w) == IDOK)
            ++okClicks;
        return m == WM_INITDIALOG ? 1 : 0;
    });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(getFocus(), getDlgItem(dialog, IdName));
    // The two keys are only queued here; nothing handles them until the loop below.
    injectKeyPress(VK_TAB);
    injectKeyPress(VK_RETURN);
    Message msg;
    // In the caller's own loop, isDialogMessage takes the dialog's keys. Tab moves from the edit
    // to the radio group's first button, and Enter on that radio clicks the default OK. Every
    // other message is dispatched normally.
    while (peekMessage(msg, WindowHandle{}, 0, 0, PM_REMOVE))
        if (!isDialogMessage(dialog, msg)) {
            translateMessage(msg);
            dispatchMessage(msg);
        }
    EXPECT_EQ(getFocus(), getDlgItem(dialog, IdMono));
    EXPECT_EQ(okClicks, 1);
    // endDialog hides a modeless dialog; the program destroys it.
    EXPECT_TRUE(endDialog(dialog, 3));
    std::intptr_t result = 0;
    EXPECT_TRUE(isDialogEnded(dialog, &result));
    EXPECT_EQ(result, 3);
    EXPECT_FALSE(isWindowVisible(dialog));
    EXPECT_TRUE(destroyWindow(dialog));
    // After destruction the handle no longer names a dialog.
    EXPECT_FALSE(isDialog(dialog));
}

TEST(Dialog, ChildDialogsAreBuiltInsideTheirParent)
{
    Handler none;
    // The 700 by 500 frame leaves room for the page placed at 20,30.
    const WindowHandle frame = makeWindow(&none, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, {0, 0, 700, 500});
    const DialogResource* page = res::findDialog(res::IDD_DIRECTORIES_PAGE);
    ASSERT_NE(page, nullptr);
    DialogResource placed = *page;
    placed.rect.left = 20;
    placed.rect.top = 30;
    placed.style |= st::Visible;
    // With the frame as parent and the page's child style, the dialog is built inside the frame.
    const WindowHandle child = createDialogIndirect(placed, frame);
    ASSERT_TRUE(child) << lastDialogError();
    EXPECT_EQ(getParent(child), frame);
    EXPECT_TRUE(getWindowLongPtr(child, GWL_STYLE) & WS_CHILD);
    // Mapping the screen rectangle into the frame's client coordinates must give the 20,30 offset
    // and the template's width and height unchanged.
    EXPECT_EQ(mapWindowRect(WindowHandle{}, frame, getWindowRect(child)), (Rect{20, 30, 20 + page->rect.width, 30 + page->rect.height}));
    EXPECT_EQ(getWindowText(child), page->caption);
    destroyWindow(frame);
    // Destroying the frame also destroys the child dialog.
    EXPECT_FALSE(isWindow(child));
}
