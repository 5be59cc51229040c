// The property sheet (pages in order as tabs, PSN_ notifications, the modified flag and
// Apply, a page refusing to be left, OK and Cancel), the file open and save dialogs (filter,
// folders, default extension, overwrite prompt, read-only check box, the hook and extra
// controls, the type-changed notification) and the folder chooser, on the editor's option
// pages and in a temporary folder.

#include <gtest/gtest.h>

#include <fstream>

#include "DialogTestSupport.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/FileDialog.h"
#include "platform/winsys/dialogs/MessageBox.h"
#include "platform/winsys/dialogs/PropertySheet.h"
#include "tests/support/TempFolder.h"

using namespace quen::winsys;
using namespace quen::test;
namespace res = quen::resources;

namespace {

using Lines = std::vector<std::string>;

// Maps property sheet notification codes to short log names. Any other code is logged as its
// number, so an unexpected notification still shows up in a failed comparison.
std::string codeName(std::uint32_t code)
{
    switch (code) {
    case PSN_SETACTIVE: return "SETACTIVE";
    case PSN_KILLACTIVE: return "KILLACTIVE";
    case PSN_APPLY: return "APPLY";
    case PSN_RESET: return "RESET";
    case PSN_QUERYCANCEL: return "QUERYCANCEL";
    default: return std::to_string(code);
    }
}

// Holds Control around a single key press and releases it, so later keys are unmodified.
void pressWithCtrl(int vk)
{
    injectKey(VK_CONTROL, true);
    injectKeyPress(vk);
    injectKey(VK_CONTROL, false);
}

// Builds the four option pages in this order with English texts. log and refuseLeavingDirectories
// are captured by reference, so both must outlive the sheet run that uses the pages. Each page's
// param is its index, which WM_INITDIALOG logs, for example "2:INIT2".
std::vector<PropertySheetPage> optionPages(Lines& log, bool& refuseLeavingDirectories)
{
    std::vector<PropertySheetPage> pages;
    const std::uint32_t ids[] = {res::IDD_VIEW_PAGE, res::IDD_DIRECTORIES_PAGE, res::IDD_AUDIO_PAGE, res::IDD_VST_PAGE};
    for (std::size_t i = 0; i < 4; ++i) {
        PropertySheetPage page;
        page.dialog = res::translatedDialog(*res::findDialog(ids[i]), "eng");
        page.param = static_cast<LParam>(i);
        page.proc = [&log, &refuseLeavingDirectories, i](WindowHandle hwnd, std::uint32_t m, WParam w, LParam l) -> std::intptr_t {
            if (m == WM_INITDIALOG) {
                log.push_back(std::to_string(i) + ":INIT" + std::to_string(l));
                // The audio page fills its resolution combo with two entries and selects the
                // second. CB_SETCURSEL sends no CBN_SELCHANGE, so this does not mark the page
                // modified.
                if (i == 2) {
                    for (const char* bits : {"8 bit", "16 bit"})
                        sendDlgItemMessage(hwnd, res::IDC_AUDIO_RESOLUTION, CB_ADDSTRING, 0, reinterpret_cast<LParam>(bits));
                    sendDlgItemMessage(hwnd, res::IDC_AUDIO_RESOLUTION, CB_SETCURSEL, 1, 0);
                }
                return 1;
            }
            // Any click, edit change or combo selection reports the page as modified to its parent
            // sheet, which enables Apply.
            if (m == WM_COMMAND && (hiWord(w) == BN_CLICKED || hiWord(w) == EN_CHANGE || hiWord(w) == CBN_SELCHANGE)) {
                sendMessage(getParent(hwnd), PSM_CHANGED, hwnd.wParam(), 0);
                return 1;
            }
            if (m == WM_NOTIFY) {
                const auto* n = reinterpret_cast<const PSHNOTIFY*>(l);
                // For PSN_APPLY the log appends the notification's lParam: 0 after the Apply
                // button and 1 after OK, as the expected logs show.
                log.push_back(std::to_string(i) + ":" + codeName(n->hdr.code) + (n->hdr.code == PSN_APPLY ? std::to_string(n->lParam) : ""));
                if (n->hdr.code == PSN_KILLACTIVE && i == 1 && refuseLeavingDirectories) {
                    // A nonzero DWLP_MSGRESULT on PSN_KILLACTIVE keeps the directories page
                    // active. The procedure's own return value only marks the message handled.
                    setWindowLongPtr(hwnd, DWLP_MSGRESULT, 1);
                    return 1;
                }
                return 1;
            }
            return 0;
        };
        pages.push_back(page);
    }
    return pages;
}

} // namespace

TEST(PropertySheet, PagesTabsApplyAndTheModifiedFlag)
{
    Lines log;
    bool refuse = false;
    PropertySheetHeader header;
    header.caption = "Options";
    header.pages = optionPages(log, refuse);
    std::vector<std::string> tabTexts;
    bool applyEnabledAtStart = true;
    bool applyEnabledAfterChange = false;
    bool applyEnabledAfterApply = true;
    Script script;
    script
        .then([&](const ModalLoop& loop) {
            // The sheet hands out its tab control, whose items carry the page captions read back
            // below.
            const auto tab = WindowHandle::fromParam(sendMessage(loop.window, PSM_GETTABCONTROL));
            for (int i = 0; i < sendMessage(tab, TCM_GETITEMCOUNT); ++i) {
                char text[64] = {};
                TCITEM item;
                item.mask = TCIF_TEXT;
                item.pszText = text;
                // cchTextMax is the whole buffer, 64 characters including the terminator.
                item.cchTextMax = sizeof text;
                sendMessage(tab, TCM_GETITEM, static_cast<WParam>(i), reinterpret_cast<LParam>(&item));
                tabTexts.push_back(text);
            }
            // Apply starts disabled because no page has reported a change yet.
            applyEnabledAtStart = isWindowEnabled(getDlgItem(loop.window, ID_APPLY_NOW));
            // The focus starts on the page's first control; a click there changes the page.
            const auto page = WindowHandle::fromParam(sendMessage(loop.window, PSM_GETCURRENTPAGEHWND));
            EXPECT_EQ(getFocus(), getDlgItem(page, res::IDC_VIEW_SHOW_AXIS));
            // Space toggles the focused check box, and its BN_CLICKED makes page 0 send
            // PSM_CHANGED.
            injectKeyPress(VK_SPACE);
            return true;
        })
        .then([&](const ModalLoop& loop) {
            applyEnabledAfterChange = isWindowEnabled(getDlgItem(loop.window, ID_APPLY_NOW));
            std::string error;
            EXPECT_TRUE(headless::saveWindowPng(loop.window, picturePath("property_sheet.png"), &error)) << error;
            pressWithCtrl(VK_TAB); // to the directories page
            return true;
        })
        .then([&](const ModalLoop& loop) {
            // From now on page 1 refuses PSN_KILLACTIVE. The click on tab 2 therefore logs one
            // KILLACTIVE, and the sheet stays on page 1.
            refuse = true;
            const auto tab = WindowHandle::fromParam(sendMessage(loop.window, PSM_GETTABCONTROL));
            Rect r;
            // TCM_GETITEMRECT gives tab 2's rectangle in the tab control's client coordinates,
            // where the click lands 5 pixels inside its corner.
            sendMessage(tab, TCM_GETITEMRECT, 2, reinterpret_cast<LParam>(&r));
            injectClick(tab, {r.left + 5, r.top + 5}); // refused: the page stays
            return true;
        })
        .then([&](const ModalLoop& loop) {
            const auto tab = WindowHandle::fromParam(sendMessage(loop.window, PSM_GETTABCONTROL));
            EXPECT_EQ(sendMessage(tab, TCM_GETCURSEL), 1);
            refuse = false;
            // With the refusal lifted, PSM_SETCURSEL leaves page 1 and builds page 2 on its first
            // activation.
            sendMessage(loop.window, PSM_SETCURSEL, 2, 0);
            // Apply sends KILLACTIVE to the current page and PSN_APPLY to each built page in
            // order. Page 3 was never built and gets nothing.
            clickDlgButton(loop.window, ID_APPLY_NOW);
            applyEnabledAfterApply = isWindowEnabled(getDlgItem(loop.window, ID_APPLY_NOW));
            // Marks the point in the log where the Apply sequence ends and the OK sequence begins.
            log.push_back("--");
            const auto page = WindowHandle::fromParam(sendMessage(loop.window, PSM_GETCURRENTPAGEHWND));
            // Clicking dithering marks page 2 modified again before OK, which applies the built
            // pages with lParam 1.
            clickDlgButton(page, res::IDC_AUDIO_DITHERING);
            clickDlgButton(loop.window, IDOK);
            return true;
        });
    ScopedResponder responder(script.responder());
    EXPECT_EQ(propertySheet(header), IDOK);
    EXPECT_EQ(script.done(), script.size());
    EXPECT_EQ(tabTexts, (Lines{"View", "Folders", "Audio", "VST Plug-ins"})); // the pages' captions, translated
    EXPECT_FALSE(applyEnabledAtStart);
    EXPECT_TRUE(applyEnabledAfterChange);
    EXPECT_FALSE(applyEnabledAfterApply);
    EXPECT_EQ(log, (Lines{"0:INIT0", "0:SETACTIVE",                       // the first page only
                          "0:KILLACTIVE", "1:INIT1", "1:SETACTIVE",        // Ctrl+Tab
                          "1:KILLACTIVE",                                 // refused
                          "1:KILLACTIVE", "2:INIT2", "2:SETACTIVE",        // PSM_SETCURSEL
                          "2:KILLACTIVE", "0:APPLY0", "1:APPLY0", "2:APPLY0", // Apply: built pages in order
                          "--", "2:KILLACTIVE", "0:APPLY1", "1:APPLY1", "2:APPLY1"})); // OK
}

TEST(PropertySheet, CancelResetsTheBuiltPages)
{
    Lines log;
    bool refuse = false;
    PropertySheetHeader header;
    header.caption = "Options";
    header.pages = optionPages(log, refuse);
    // Starting at page 3 builds only that page, so it alone gets init, QUERYCANCEL and RESET, and
    // it logs INIT3 from its param.
    header.startPage = 3;
    ScopedResponder responder([](const ModalLoop& loop) {
        // Escape goes out only when idleCount is 1, so it is pressed once.
        if (loop.idleCount == 1)
            injectKeyPress(VK_ESCAPE);
    });
    EXPECT_EQ(propertySheet(header), IDCANCEL);
    EXPECT_EQ(log, (Lines{"3:INIT3", "3:SETACTIVE", "3:QUERYCANCEL", "3:RESET"}));
}

// The mouse reaches the controls inside the pages: a click at a control's place in the sheet
// (as the display reports it, at a point of the sheet's window) goes to that control, not to
// the tab control the page lies on or to the page itself.
TEST(PropertySheet, ClicksReachTheControlsOfEachPage)
{
    Lines log;
    bool refuse = false;
    PropertySheetHeader header;
    header.caption = "Options";
    header.pages = optionPages(log, refuse);
    Lines clicks; // BN_CLICKED as the pages get them
    for (std::size_t i = 0; i < header.pages.size(); ++i) {
        // The wrapper records BN_CLICKED with the page index, then forwards every message to a
        // copy of the original procedure, so PSM_CHANGED and the log keep working.
        header.pages[i].proc = [&clicks, i, inner = header.pages[i].proc](WindowHandle hwnd, std::uint32_t m, WParam w,
                                                                          LParam l) -> std::intptr_t {
            if (m == WM_COMMAND && hiWord(w) == BN_CLICKED)
                clicks.push_back(std::to_string(i) + ":" + std::to_string(loWord(w)));
            return inner(hwnd, m, w, l);
        };
    }
    struct Target {
        int page;
        std::uint32_t id;
    };
    // One control per page. The combo box sends no BN_CLICKED, so page 2 is missing from the
    // expected clicks.
    const Target targets[] = {{0, res::IDC_VIEW_SHOW_AXIS},
                              {1, res::IDC_DIR_TEMPORARY_BROWSE},
                              {2, res::IDC_AUDIO_RESOLUTION},
                              {3, res::IDC_VST_ADD}};
    WindowHandle sheet;
    WindowHandle control;
    // Both start at -1, so a step that never ran fails the comparisons below.
    LResult checkAfter = -1;
    LResult droppedAfter = -1;
    Lines focusedOnClick;
    Script script;
    for (const Target& target : targets) {
        script
            .then([&, target](const ModalLoop& loop) {
                // The first call remembers the sheet's window. Later calls from any other loop's
                // window return before acting, so each step acts only on the sheet.
                if (!sheet)
                    sheet = loop.window;
                if (loop.window != sheet)
                    return false; // a loop of the last step (the drop-down list) is still ending
                sendMessage(sheet, PSM_SETCURSEL, static_cast<WParam>(target.page), 0);
                const auto page = WindowHandle::fromParam(sendMessage(sheet, PSM_GETCURRENTPAGEHWND));
                control = getDlgItem(page, target.id);
                const Rect r = getClientRect(control);
                // Takes the control's centre in screen coordinates. windowFromPoint must resolve
                // it to the control itself, past the tab control and the page beneath it.
                const Point screen = clientToScreen(control, {r.width() / 2, r.height() / 2});
                EXPECT_EQ(windowFromPoint(screen), control) << target.id;
                // The click goes to the sheet at that same spot, so the sheet must route it down
                // to the control.
                injectClick(sheet, screenToClient(sheet, screen));
                return true;
            })
            .then([&, target](const ModalLoop&) {
                focusedOnClick.push_back(getFocus() == control ? "focus" : "elsewhere");
                // The check box started unchecked, so one click must leave it checked.
                if (target.id == res::IDC_VIEW_SHOW_AXIS)
                    checkAfter = sendMessage(control, BM_GETCHECK);
                if (target.id == res::IDC_AUDIO_RESOLUTION) {
                    // The click opens the drop-down list, and Escape then closes it, which brings
                    // a loop on another window that the next step skips.
                    droppedAfter = sendMessage(control, CB_GETDROPPEDSTATE);
                    injectKeyPress(VK_ESCAPE); // closes the list
                }
                return true;
            });
    }
    script.then([&](const ModalLoop& loop) {
        if (loop.window != sheet)
            return false;
        // Cancel ends the sheet. refuse is still false, so no page blocks it.
        clickDlgButton(sheet, IDCANCEL);
        return true;
    });
    ScopedResponder responder(script.responder());
    EXPECT_EQ(propertySheet(header), IDCANCEL);
    // ASSERT is used because checkAfter and droppedAfter mean nothing if a step did not run.
    ASSERT_EQ(script.done(), script.size());
    EXPECT_EQ(checkAfter, BST_CHECKED); // it started unchecked
    EXPECT_EQ(droppedAfter, 1);
    EXPECT_EQ(focusedOnClick, (Lines{"focus", "focus", "focus", "focus"}));
    EXPECT_EQ(clicks, (Lines{"0:" + std::to_string(res::IDC_VIEW_SHOW_AXIS), "1:" + std::to_string(res::IDC_DIR_TEMPORARY_BROWSE),
                             "3:" + std::to_string(res::IDC_VST_ADD)}));
}

namespace {

class FileFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The names cover a matching extension in upper case, another type, a text file, a
        // dot-prefixed file and two levels of folders. create_directories makes "sub" and
        // "sub/deeper" before their files are written.
        for (const char* name : {"a.wav", "b.WAV", "c.flac", "notes.txt", ".hidden.wav", "sub/d.wav", "sub/deeper/e.wav"}) {
            const std::string path = folder / name;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path) << "data";
        }
    }

    // The names the file list shows.
    static Lines listed(WindowHandle dialog)
    {
        // Reads each row's text through LVM_GETITEMTEXT into a 128-byte buffer. Folders appear
        // with a trailing slash.
        Lines names;
        const WindowHandle list = getDlgItem(dialog, FileListId);
        for (int i = 0; i < sendMessage(list, LVM_GETITEMCOUNT); ++i) {
            char text[128] = {};
            LVITEM item;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            sendMessage(list, LVM_GETITEMTEXT, static_cast<WParam>(i), reinterpret_cast<LParam>(&item));
            names.push_back(text);
        }
        return names;
    }

    static void typeName(WindowHandle dialog, const std::string& name)
    {
        // Fills the name edit, focuses it and presses Enter, so the name passes through the same
        // checks against flags, filter and existing files as a typed one.
        setDlgItemText(dialog, FileNameEditId, name);
        setDialogFocus(dialog, getDlgItem(dialog, FileNameEditId));
        injectKeyPress(VK_RETURN);
    }

    static void doubleClickRow(WindowHandle dialog, int row)
    {
        const WindowHandle list = getDlgItem(dialog, FileListId);
        // For LVM_GETITEMRECT, the rectangle's left field carries the input code LVIR_BOUNDS,
        // which the message replaces with the row's bounds.
        Rect r{LVIR_BOUNDS, 0, 0, 0};
        sendMessage(list, LVM_GETITEMRECT, static_cast<WParam>(row), reinterpret_cast<LParam>(&r));
        // The double click lands 10 pixels right of and 4 below the row's corner, well inside the
        // row, and is followed by the release.
        injectMouse(list, WM_LBUTTONDBLCLK, {r.left + 10, r.top + 4});
        injectMouse(list, WM_LBUTTONUP, {r.left + 10, r.top + 4});
    }

    TempFolder folder;
    // Caption and pattern pairs separated by '|', ending with one. Types are numbered from 1: Wave
    // is 1, FLAC 2 and All files 3.
    const std::string filter = "Wave files (*.wav)|*.wav|FLAC (*.flac)|*.flac|All files (*.*)|*.*|";
};

} // namespace

TEST_F(FileFixture, OpenFiltersNavigatesAndTakesTheTypesExtension)
{
    OpenFileName ofn;
    ofn.filter = filter;
    ofn.initialDir = folder.path();
    ofn.defExt = "wav";
    // OFN_FILEMUSTEXIST turns a name that does not exist into a message box instead of ending the
    // dialog.
    ofn.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    Lines first;
    Lines inSub;
    Lines flac;
    bool readOnlyShown = false;
    Script script;
    script
        .then([&](const ModalLoop& loop) {
            // Folders come first, then *.wav matched regardless of case (b.WAV). The dot-prefixed
            // file is left out.
            first = listed(loop.window);
            // The read-only check box exists because OFN_HIDEREADONLY is not set.
            readOnlyShown = static_cast<bool>(getDlgItem(loop.window, ReadOnlyCheckId));
            std::string error;
            EXPECT_TRUE(headless::saveWindowPng(loop.window, picturePath("file_open_dialog.png"), &error)) << error;
            doubleClickRow(loop.window, 0); // "sub/"
            return true;
        })
        .then([&](const ModalLoop& loop) {
            inSub = listed(loop.window);
            // Going up returns to the temporary folder before the type is switched to FLAC.
            clickDlgButton(loop.window, FolderUpId);
            setDialogFocus(loop.window, getDlgItem(loop.window, FileTypeComboId));
            injectKeyPress(VK_DOWN); // FLAC
            return true;
        })
        .then([&](const ModalLoop& loop) {
            flac = listed(loop.window);
            // "missing" has no extension, so it takes the current type's and becomes missing.flac,
            // which does not exist.
            typeName(loop.window, "missing"); // not there: a message box, answered by Enter
            return true;
        })
        .then([&](const ModalLoop& loop) {
            // This step runs in the message box's loop. Its caption is the dialog's "Open" and its
            // text names the file.
            EXPECT_EQ(getWindowText(loop.window), "Open");
            EXPECT_NE(getDlgItemText(loop.window, IDC_STATIC).find("missing.flac"), std::string::npos);
            injectKeyPress(VK_RETURN);
            return true;
        })
        .then([&](const ModalLoop& loop) {
            // After the message box the file dialog is still open. "c" becomes c.flac, which
            // exists and ends the dialog.
            EXPECT_TRUE(isWindow(getDlgItem(loop.window, FileListId)));
            typeName(loop.window, "c");
            return true;
        });
    ScopedResponder responder(script.responder());
    ASSERT_TRUE(getOpenFileName(ofn));
    EXPECT_EQ(script.done(), script.size());
    EXPECT_EQ(first, (Lines{"sub/", "a.wav", "b.WAV"}));
    EXPECT_EQ(inSub, (Lines{"deeper/", "d.wav"}));
    EXPECT_EQ(flac, (Lines{"sub/", "c.flac"}));
    EXPECT_TRUE(readOnlyShown);
    EXPECT_EQ(ofn.file, folder / "c.flac");
    // filterIndex counts from 1, so FLAC is 2.
    EXPECT_EQ(ofn.filterIndex, 2);
    // fileOffset and fileExtension index into file: the name starts after the folder, and the
    // extension after the dot.
    EXPECT_EQ(ofn.file.substr(ofn.fileOffset), "c.flac");
    EXPECT_EQ(ofn.file.substr(ofn.fileExtension), "flac");
    // The read-only box was never checked, so OFN_READONLY stays clear.
    EXPECT_FALSE(ofn.flags & OFN_READONLY);
}

TEST_F(FileFixture, SaveAsksBeforeReplacingAndHidesReadOnly)
{
    OpenFileName ofn;
    ofn.filter = filter;
    // Type 3 is All files, whose *.* gives no single extension. "a" therefore takes defExt and
    // becomes a.wav.
    ofn.filterIndex = 3;
    ofn.initialDir = folder.path();
    ofn.defExt = "wav";
    // OFN_HIDEREADONLY removes the read-only check box entirely, which readOnlyShown confirms.
    ofn.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    int prompts = 0;
    bool readOnlyShown = true;
    Script script;
    script
        .then([&](const ModalLoop& loop) {
            readOnlyShown = static_cast<bool>(getDlgItem(loop.window, ReadOnlyCheckId));
            typeName(loop.window, "a"); // a.wav exists: the prompt, answered No (its default)
            return true;
        })
        .then([&](const ModalLoop& loop) {
            EXPECT_NE(getDlgItemText(loop.window, IDC_STATIC).find("already exists"), std::string::npos);
            ++prompts;
            // Enter picks the prompt's default No, so the save dialog stays open for a second try.
            injectKeyPress(VK_RETURN);
            return true;
        })
        .then([&](const ModalLoop& loop) {
            typeName(loop.window, "a"); // again, answered Yes
            return true;
        })
        .then([&](const ModalLoop& loop) {
            ++prompts;
            // Yes accepts replacing a.wav and ends the dialog.
            clickDlgButton(loop.window, IDYES);
            return true;
        });
    ScopedResponder responder(script.responder());
    ASSERT_TRUE(getSaveFileName(ofn));
    EXPECT_EQ(prompts, 2);
    EXPECT_FALSE(readOnlyShown);
    EXPECT_EQ(ofn.file, folder / "a.wav");
    EXPECT_EQ(ofn.filterIndex, 3);

    // A new name needs no prompt; the default extension comes from the type when it has one.
    OpenFileName second;
    second.filter = filter;
    // Type 2 is FLAC, so "take 2" gets .flac instead of defExt. That file does not exist, so no
    // prompt appears.
    second.filterIndex = 2;
    second.initialDir = folder.path();
    second.defExt = "wav";
    second.flags = OFN_OVERWRITEPROMPT;
    ScopedResponder answer([&](const ModalLoop& loop) {
        // The name is typed only when idleCount is 1, so it is entered once.
        if (loop.idleCount == 1)
            typeName(loop.window, "take 2");
    });
    ASSERT_TRUE(getSaveFileName(second));
    EXPECT_EQ(second.file, folder / "take 2.flac");
}

TEST_F(FileFixture, HookAndExtraControlsSeeTheNotifications)
{
    // The extra controls come as a child template: a label and a drop-down list with id 900 that
    // the hook fills.
    DialogResource extra{0, "", {0, 0, 560, 40}};
    extra.style = style::Child;
    extra.items = {
        {IDC_STATIC, controlclass::Static, "Bit depth:", {105, 8, 80, 13}, style::Child | style::Visible},
        {900, controlclass::ComboBox, "", {190, 5, 150, 21},
         style::Child | style::Visible | style::TabStop | style::Group | style::ComboDropDownList},
    };
    OpenFileName ofn;
    ofn.filter = filter;
    ofn.initialDir = folder.path();
    ofn.defExt = "wav";
    // OFN_ENABLEHOOK routes messages to hook, and OFN_ENABLETEMPLATE adds extraControls. custData
    // comes back through the OpenFileName handed over at WM_INITDIALOG.
    ofn.flags = OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
    ofn.extraControls = extra;
    ofn.custData = 77;
    Lines log;
    int refusals = 0;
    ofn.hook = [&](WindowHandle hwnd, std::uint32_t m, WParam, LParam l) -> std::intptr_t {
        if (m == WM_INITDIALOG) {
            const auto* given = reinterpret_cast<const OpenFileName*>(l);
            log.push_back("INIT " + std::to_string(given->custData));
            sendDlgItemMessage(hwnd, 900, CB_ADDSTRING, 0, reinterpret_cast<LParam>("16 bit"));
            sendDlgItemMessage(hwnd, 900, CB_SETCURSEL, 0, 0);
            return 1;
        }
        if (m != WM_NOTIFY)
            return 0;
        const auto* n = reinterpret_cast<const OFNOTIFY*>(l);
        switch (n->hdr.code) {
        case CDN_INITDONE: log.push_back("INITDONE"); break;
        // filterIndex counts from 1, so selecting combo index 2 logs 3.
        case CDN_TYPECHANGE: log.push_back("TYPECHANGE " + std::to_string(n->lpOFN->filterIndex)); break;
        case CDN_FOLDERCHANGE: log.push_back("FOLDERCHANGE"); break;
        case CDN_FILEOK: {
            char path[512] = {};
            // The hook runs in the extra controls' window, so CDM_ messages go to its parent, the
            // file dialog.
            sendMessage(getParent(hwnd), CDM_GETFILEPATH, sizeof path, reinterpret_cast<LParam>(path));
            log.push_back(std::string("FILEOK ") + std::filesystem::path(n->pszFile).filename().string());
            // The first attempt is refused.
            setWindowLongPtr(hwnd, DWLP_MSGRESULT, refusals++ == 0 ? 1 : 0);
            return 1;
        }
        default: break;
        }
        return 0;
    };
    Script script;
    script
        .then([&](const ModalLoop& loop) {
            // CB_SETCURSEL alone sends no CBN_SELCHANGE, so the notification is sent by hand with
            // the combo's handle, as a user's choice would produce it.
            sendDlgItemMessage(loop.window, FileTypeComboId, CB_SETCURSEL, 2, 0);
            sendMessage(loop.window, WM_COMMAND, makeWParam(FileTypeComboId, CBN_SELCHANGE),
                        getDlgItem(loop.window, FileTypeComboId).lParam());
            std::string error;
            EXPECT_TRUE(headless::saveWindowPng(loop.window, picturePath("file_save_dialog_with_extras.png"), &error)) << error;
            // Under All files, "new" takes defExt and gives new.wav. This first attempt is
            // refused.
            typeName(loop.window, "new");
            return true;
        })
        .then([&](const ModalLoop& loop) {
            // The second attempt is accepted, which is why FILEOK appears twice.
            typeName(loop.window, "new");
            return true;
        });
    ScopedResponder responder(script.responder());
    ASSERT_TRUE(getSaveFileName(ofn));
    // The expected log has no FOLDERCHANGE, so none may arrive during this run.
    EXPECT_EQ(log, (Lines{"INIT 77", "INITDONE", "TYPECHANGE 3", "FILEOK new.wav", "FILEOK new.wav"}));
    EXPECT_EQ(ofn.file, folder / "new.wav");
    EXPECT_EQ(ofn.filterIndex, 3);
}

TEST_F(FileFixture, FolderChooserEntersFoldersAndReturnsTheChosenOne)
{
    BrowseFolderOptions options;
    options.instruction = "Choose the folder for the peak files:";
    options.initialFolder = folder.path();
    Script script;
    script
        .then([&](const ModalLoop& loop) {
            // Only the folder "sub" is listed; files are not shown.
            EXPECT_EQ(sendDlgItemMessage(loop.window, FolderListId, LB_GETCOUNT), 1); // "sub"
            const WindowHandle list = getDlgItem(loop.window, FolderListId);
            Rect r;
            sendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LParam>(&r));
            // A click, a release, a double click and a release, in the order a real double click
            // delivers them, enter "sub".
            injectMouse(list, WM_LBUTTONDOWN, {r.left + 5, r.top + 3});
            injectMouse(list, WM_LBUTTONUP, {r.left + 5, r.top + 3});
            injectMouse(list, WM_LBUTTONDBLCLK, {r.left + 5, r.top + 3});
            injectMouse(list, WM_LBUTTONUP, {r.left + 5, r.top + 3});
            return true;
        })
        .then([&](const ModalLoop& loop) {
            // Both sides are compared in canonical form, so links in the temporary folder's path
            // cause no mismatch.
            EXPECT_EQ(getDlgItemText(loop.window, FolderPathEditId), std::filesystem::canonical(folder / "sub").string());
            std::string error;
            EXPECT_TRUE(headless::saveWindowPng(loop.window, picturePath("folder_chooser.png"), &error)) << error;
            clickDlgButton(loop.window, IDOK);
            return true;
        });
    {
        ScopedResponder responder(script.responder());
        const std::optional<std::string> chosen = browseForFolder(options);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(*chosen, std::filesystem::canonical(folder / "sub").string());
    }
    // Cancel makes browseForFolder return no value.
    ScopedResponder cancel([](const ModalLoop& loop) { clickDlgButton(loop.window, IDCANCEL); });
    EXPECT_FALSE(browseForFolder(options));
}
