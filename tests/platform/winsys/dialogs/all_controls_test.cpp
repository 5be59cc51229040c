// One dialog holding every standard control, driven through the headless responder the way
// a user would (keys, clicks, typing) and by messages; when OK is clicked the dialog reads its
// state back by control id, and the test checks what it read. A picture of the dialog is
// written on the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "DialogTestSupport.h"
#include "platform/winsys/controls/Controls.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/gdi/Bitmap.h"

using namespace quen::winsys;
using namespace quen::test;

namespace {

namespace st = quen::winsys::style;
namespace cls = quen::winsys::controlclass;

// These are the control ids that getDlgItem, the script and read() use. IdMono, IdStereo and
// IdSurround must stay consecutive: read() computes the channel count as the checked id minus
// IdMono plus 1, and the radio calls take that id range.
enum : std::uint32_t {
    IdGroup = 1000,
    IdMono = 1001,
    IdStereo = 1002,
    IdSurround = 1003,
    IdNormalize = 1004,
    IdDither = 1005,
    IdNameLabel = 1009,
    IdName = 1010,
    IdCount = 1011,
    IdSpin = 1012,
    IdFormat = 1013,
    IdPreset = 1014,
    IdNotes = 1015,
    IdFiles = 1016,
    IdTracks = 1020,
    IdTabs = 1021,
    IdScroll = 1022,
    IdProgress = 1023,
    IdInfo = 1024,
    IdLevelLabel = 1025,
};

// Focusable controls are tab stops and each one starts a new group. Plain controls are neither.
constexpr std::uint32_t Focusable = st::Child | st::Visible | st::TabStop | st::Group;
constexpr std::uint32_t Plain = st::Child | st::Visible;

DialogItemResource item(std::uint32_t id, const char* className, std::string text, ResourceRect rect, std::uint32_t style)
{
    return DialogItemResource{id, className, std::move(text), rect, style};
}

// Items are listed in tab order. Stereo and Surround carry no Group style, so they join the group
// started by Mono and clicking one unchecks the others. IDC_STATIC labels share one id and cannot
// be found by getDlgItem.
DialogResource everyControl()
{
    DialogResource d{4242, "Every control", {0, 0, 540, 398}};
    d.items = {
        item(IdGroup, cls::Button, "Recording", {11, 6, 250, 100}, Plain | st::GroupBox),
        item(IdMono, cls::Button, "&Mono", {23, 27, 100, 17}, Plain | st::AutoRadioButton | st::Group | st::TabStop),
        item(IdStereo, cls::Button, "&Stereo", {23, 48, 100, 17}, Plain | st::AutoRadioButton),
        item(IdSurround, cls::Button, "S&urround", {23, 69, 100, 17}, Plain | st::AutoRadioButton),
        item(IdNormalize, cls::Button, "N&ormalize", {135, 27, 115, 17}, Focusable | st::AutoCheckBox),
        item(IdDither, cls::Button, "&Dither", {135, 48, 115, 17}, Focusable | st::AutoCheckBox),
        item(IdNameLabel, cls::Static, "&Name:", {11, 116, 250, 13}, Plain),
        item(IdName, cls::Edit, "", {11, 132, 250, 21}, Focusable | st::Border | st::EditAutoHScroll),
        item(IDC_STATIC, cls::Static, "&Count:", {11, 163, 60, 13}, Plain),
        item(IdCount, cls::Edit, "", {11, 179, 53, 21}, Focusable | st::Border | st::EditNumber),
        item(IdSpin, cls::UpDown, "", {64, 179, 17, 21}, Plain),
        item(IDC_STATIC, cls::Static, "&Format:", {96, 163, 165, 13}, Plain),
        item(IdFormat, cls::ComboBox, "", {96, 179, 165, 21}, Focusable | st::VScroll | st::ComboDropDownList),
        item(IDC_STATIC, cls::Static, "&Preset:", {11, 210, 250, 13}, Plain),
        item(IdPreset, cls::ComboBox, "", {11, 226, 250, 21}, Focusable | st::VScroll | st::ComboDropDown),
        item(IDC_STATIC, cls::Static, "No&tes:", {11, 257, 250, 13}, Plain),
        item(IdNotes, cls::Edit, "", {11, 273, 250, 44}, Focusable | st::Border | st::EditMultiLine),
        item(IDC_STATIC, cls::Static, "F&iles:", {11, 327, 250, 13}, Plain),
        item(IdFiles, cls::ListBox, "", {11, 343, 250, 44}, Focusable | st::Border | st::VScroll | st::ListNotify | st::ListExtendedSel),
        item(IDC_STATIC, cls::Static, "T&racks:", {279, 6, 250, 13}, Plain),
        item(IdTracks, cls::ListView, "", {279, 22, 250, 120},
             Focusable | st::Border | st::ListViewReport | st::ListViewSingleSel | st::ListViewEditLabels),
        item(IdTabs, cls::TabControl, "", {279, 154, 250, 84}, Focusable),
        item(IdLevelLabel, cls::Static, "Level", {291, 192, 226, 13}, Plain | st::StaticCenter),
        item(IdScroll, cls::ScrollBar, "", {291, 210, 226, 17}, Plain),
        item(IDC_STATIC, cls::Static, "Progress:", {279, 250, 250, 13}, Plain),
        item(IdProgress, cls::Progress, "", {279, 266, 250, 16}, Plain),
        item(IdInfo, cls::Button, "", {279, 294, 36, 36}, Focusable | st::PushButton | st::ButtonIcon),
        item(IDC_STATIC, cls::Static, "Balance and level apply to all tracks of the take.", {323, 294, 206, 36}, Plain),
        item(IDOK, cls::Button, "OK", {373, 364, 75, 23}, Focusable | st::DefPushButton),
        item(IDCANCEL, cls::Button, "Cancel", {454, 364, 75, 23}, Focusable | st::PushButton),
    };
    return d;
}

// What the dialog reads back when OK is clicked.
struct Readback {
    int channels = 0;
    bool normalize = false;
    bool dither = false;
    std::string name;
    long long count = -1;
    bool countValid = false;
    int format = -1;
    std::string formatText;
    std::string preset;
    std::string notes;
    std::vector<int> files;
    std::vector<std::string> tracks;
    int selectedTrack = -1;
    int tab = -1;
    int scroll = -1;
    int progress = -1;
    std::string tooltip;
};

std::string listViewText(WindowHandle list, int item, int subItem)
{
    // The zero-filled buffer yields an empty string if nothing is written. cchTextMax tells the
    // control the buffer holds 256 chars, including the terminator.
    char buffer[256] = {};
    LVITEM lv;
    lv.iSubItem = subItem;
    lv.pszText = buffer;
    lv.cchTextMax = sizeof buffer;
    sendMessage(list, LVM_GETITEMTEXT, static_cast<WParam>(item), reinterpret_cast<LParam>(&lv));
    return buffer;
}

class EveryControlDialog {
public:
    // Returns 1 for messages this procedure handles and 0 to let the dialog's default handling
    // run.
    std::intptr_t proc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
    {
        switch (message) {
        case WM_INITDIALOG:
            init(hwnd);
            // A nonzero return from WM_INITDIALOG lets the dialog set its default focus.
            return 1;
        case WM_COMMAND: {
            // The low word is the control id and the high word is the notification code; every
            // command is kept for sawCommand.
            const int id = loWord(wParam);
            const int code = hiWord(wParam);
            commands.push_back({id, code});
            // The values are read before endDialog, while the controls still exist.
            if (id == IDOK && code == BN_CLICKED) {
                read(hwnd);
                endDialog(hwnd, IDOK);
            } else if (id == IDCANCEL && code == BN_CLICKED) {
                endDialog(hwnd, IDCANCEL);
            }
            return 1;
        }
        case WM_NOTIFY: {
            // Every notification starts with NMHDR, and idFrom is the sending control's id; each
            // one is kept for sawNotify.
            const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
            notifications.push_back({static_cast<int>(hdr->idFrom), hdr->code});
            // A null pszText means the edit was cancelled. The answer goes back through
            // DWLP_MSGRESULT because the procedure's own return value only says the message was
            // handled: 1 takes the new label and 0 keeps the old one.
            if (hdr->code == LVN_ENDLABELEDIT) {
                const auto* info = reinterpret_cast<const NMLVDISPINFO*>(lParam);
                // Refuses empty labels and the word "forbidden"; takes the rest.
                const bool take = info->item.pszText && *info->item.pszText &&
                                  std::string(info->item.pszText) != "forbidden";
                endEdits.push_back(info->item.pszText ? info->item.pszText : "<cancelled>");
                setWindowLongPtr(hwnd, DWLP_MSGRESULT, take ? 1 : 0);
                return 1;
            }
            // The tooltip asks for its text here because its tool was registered with
            // LPSTR_TEXTCALLBACK. snprintf truncates to the size of szText.
            if (hdr->code == TTN_GETDISPINFO) {
                auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
                std::snprintf(info->szText, sizeof info->szText, "Shows the track list");
                return 1;
            }
            return 0;
        }
        // The scroll bar does not move itself, so this handler computes the new position. Trace:
        // from -6, two SB_LINERIGHT steps give -5, then -4. The label is built from getScrollPos,
        // so it shows the position the bar actually kept.
        case WM_HSCROLL: {
            const WindowHandle bar = WindowHandle::fromParam(lParam);
            if (getDlgCtrlID(bar) == IdScroll) {
                ScrollInfo info;
                info.mask = SIF_ALL;
                getScrollInfo(bar, SB_CTL, info);
                int pos = info.pos;
                switch (loWord(wParam)) {
                case SB_LINELEFT: pos -= 1; break;
                case SB_LINERIGHT: pos += 1; break;
                case SB_PAGELEFT: pos -= static_cast<int>(info.page); break;
                case SB_PAGERIGHT: pos += static_cast<int>(info.page); break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: pos = info.trackPos; break;
                default: break;
                }
                setScrollPos(bar, SB_CTL, pos);
                setDlgItemText(hwnd, IdLevelLabel, "Level " + std::to_string(getScrollPos(bar, SB_CTL)) + " dB");
            }
            return 1;
        }
        case WM_VSCROLL:
            // The up-down control reports to its parent with WM_VSCROLL, and only those coming
            // from IdSpin are counted.
            spinScrolls += WindowHandle::fromParam(lParam) == getDlgItem(hwnd, IdSpin) ? 1 : 0;
            return 1;
        default:
            return 0;
        }
    }

    void init(WindowHandle hwnd)
    {
        // Mono starts checked and CB_SETCURSEL 0 selects the first format. The later Down presses
        // then move that selection from index 0.
        checkRadioButton(hwnd, IdMono, IdSurround, IdMono);
        checkDlgButton(hwnd, IdDither, BST_UNCHECKED);
        for (const char* format : {"WAV 16-bit", "WAV 24-bit", "FLAC", "Ogg Vorbis", "MP3 192 kbit/s"})
            sendDlgItemMessage(hwnd, IdFormat, CB_ADDSTRING, 0, reinterpret_cast<LParam>(format));
        sendDlgItemMessage(hwnd, IdFormat, CB_SETCURSEL, 0, 0);
        for (const char* preset : {"Podcast", "Music", "Speech"})
            sendDlgItemMessage(hwnd, IdPreset, CB_ADDSTRING, 0, reinterpret_cast<LParam>(preset));
        for (const char* file : {"intro.wav", "verse.wav", "chorus.wav", "bridge.wav", "outro.wav"})
            sendDlgItemMessage(hwnd, IdFiles, LB_ADDSTRING, 0, reinterpret_cast<LParam>(file));
        const WindowHandle tracks = getDlgItem(hwnd, IdTracks);
        // Full-row selection is turned on, so a click 30 pixels into a row selects it wherever in
        // the row it lands.
        sendMessage(tracks, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        const char* columns[] = {"Track", "Length", "Peak"};
        const int widths[] = {110, 70, 60};
        for (int c = 0; c < 3; ++c) {
            LVCOLUMN column;
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            column.fmt = c == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
            column.cx = widths[c];
            column.pszText = const_cast<char*>(columns[c]);
            sendMessage(tracks, LVM_INSERTCOLUMN, static_cast<WParam>(c), reinterpret_cast<LParam>(&column));
        }
        const char* rows[][3] = {{"Intro", "0:12", "-3.1"}, {"Verse", "1:05", "-1.4"}, {"Chorus", "0:48", "-0.2"}, {"Outro", "0:20", "-6.0"}};
        for (int r = 0; r < 4; ++r) {
            LVITEM lv;
            lv.mask = LVIF_TEXT | LVIF_PARAM;
            lv.iItem = r;
            lv.pszText = const_cast<char*>(rows[r][0]);
            lv.lParam = 100 + r;
            // LVM_INSERTITEM returns the new row's index. The Length and Peak sub-items are then
            // set on that index.
            const auto index = static_cast<int>(sendMessage(tracks, LVM_INSERTITEM, 0, reinterpret_cast<LParam>(&lv)));
            for (int c = 1; c < 3; ++c) {
                LVITEM sub;
                sub.iSubItem = c;
                sub.pszText = const_cast<char*>(rows[r][c]);
                sendMessage(tracks, LVM_SETITEMTEXT, static_cast<WParam>(index), reinterpret_cast<LParam>(&sub));
            }
        }
        const WindowHandle tabs = getDlgItem(hwnd, IdTabs);
        for (const char* text : {"Levels", "Balance", "Effects"}) {
            TCITEM tab;
            tab.mask = TCIF_TEXT;
            tab.pszText = const_cast<char*>(text);
            // Each tab is inserted at the current count, which appends it, so the order is Levels,
            // Balance, Effects.
            sendMessage(tabs, TCM_INSERTITEM, static_cast<WParam>(sendMessage(tabs, TCM_GETITEMCOUNT)), reinterpret_cast<LParam>(&tab));
        }
        // The spin and its edit are paired by code, as the editor's templates expect.
        const WindowHandle spin = getDlgItem(hwnd, IdSpin);
        // UDS_SETBUDDYINT makes the spin write its position into the Count edit as a number.
        // UDS_ARROWKEYS lets Up and Down in that edit step it. With range 0 to 99 and position 5,
        // the edit starts at 5.
        setWindowLongPtr(spin, GWL_STYLE, getWindowLongPtr(spin, GWL_STYLE) | UDS_SETBUDDYINT | UDS_ARROWKEYS);
        sendMessage(spin, UDM_SETBUDDY, getDlgItem(hwnd, IdCount).wParam(), 0);
        sendMessage(spin, UDM_SETRANGE32, 0, 99);
        sendMessage(spin, UDM_SETPOS32, 0, 5);
        // Range -30 to 10 with a page of 5; the label text is set to match the starting position
        // of -6.
        ScrollInfo info;
        info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.min = -30;
        info.max = 10;
        info.page = 5;
        info.pos = -6;
        setScrollInfo(getDlgItem(hwnd, IdScroll), SB_CTL, info);
        setDlgItemText(hwnd, IdLevelLabel, "Level -6 dB");
        // The progress range 0 to 200 is packed into lParam. Position 70 is later moved to 150 by
        // the script.
        sendDlgItemMessage(hwnd, IdProgress, PBM_SETRANGE, 0, makeLParam(0, 200));
        sendDlgItemMessage(hwnd, IdProgress, PBM_SETPOS, 70, 0);
        sendDlgItemMessage(hwnd, IdInfo, BM_SETIMAGE, IMAGE_ICON, IDI_ASTERISK);
        // A tooltip for the track list, its text asked for when it shows.
        tooltip = createWindowEx(WS_EX_TOPMOST, "tooltips_class32", "", WS_POPUP, 0, 0, 10, 10, hwnd);
        TOOLINFO tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd;
        tool.uId = tracks.value;
        tool.lpszText = LPSTR_TEXTCALLBACK;
        sendMessage(tooltip, TTM_ADDTOOL, 0, reinterpret_cast<LParam>(&tool));
    }

    void read(WindowHandle hwnd)
    {
        // With Stereo checked this gives 1002 - 1001 + 1 = 2.
        r.channels = getCheckedRadioButton(hwnd, IdMono, IdSurround) - IdMono + 1;
        r.normalize = isDlgButtonChecked(hwnd, IdNormalize) == BST_CHECKED;
        r.dither = isDlgButtonChecked(hwnd, IdDither) == BST_CHECKED;
        r.name = getDlgItemText(hwnd, IdName);
        // countValid is false if the edit does not hold a number, which the test checks before
        // trusting count.
        r.count = getDlgItemInt(hwnd, IdCount, &r.countValid);
        r.format = static_cast<int>(sendDlgItemMessage(hwnd, IdFormat, CB_GETCURSEL));
        r.formatText = getDlgItemText(hwnd, IdFormat);
        r.preset = getDlgItemText(hwnd, IdPreset);
        r.notes = getDlgItemText(hwnd, IdNotes);
        int selected[8] = {};
        // At most 8 indices are written into selected. A negative return is clamped to 0 so assign
        // never gets a reversed range.
        const auto n = static_cast<int>(sendDlgItemMessage(hwnd, IdFiles, LB_GETSELITEMS, 8, reinterpret_cast<LParam>(selected)));
        r.files.assign(selected, selected + std::max(0, n));
        const WindowHandle tracks = getDlgItem(hwnd, IdTracks);
        for (int i = 0; i < sendMessage(tracks, LVM_GETITEMCOUNT); ++i)
            r.tracks.push_back(listViewText(tracks, i, 0));
        // Starting from -1, LVM_GETNEXTITEM finds the first selected row, or -1 if none is
        // selected.
        r.selectedTrack = static_cast<int>(sendMessage(tracks, LVM_GETNEXTITEM, static_cast<WParam>(-1), LVNI_SELECTED));
        r.tab = static_cast<int>(sendDlgItemMessage(hwnd, IdTabs, TCM_GETCURSEL));
        r.scroll = getScrollPos(getDlgItem(hwnd, IdScroll), SB_CTL);
        r.progress = static_cast<int>(sendDlgItemMessage(hwnd, IdProgress, PBM_GETPOS));
        // The tooltip's text is whatever TTN_GETDISPINFO supplied when it was shown.
        r.tooltip = getWindowText(tooltip);
    }

    bool sawCommand(int id, int code) const
    {
        return std::find(commands.begin(), commands.end(), std::pair{id, code}) != commands.end();
    }
    bool sawNotify(int id, std::uint32_t code) const
    {
        return std::find(notifications.begin(), notifications.end(), std::pair{id, code}) != notifications.end();
    }

    Readback r;
    WindowHandle tooltip;
    std::vector<std::pair<int, int>> commands;
    std::vector<std::pair<int, std::uint32_t>> notifications;
    std::vector<std::string> endEdits;
    int spinScrolls = 0;
};

// Shortcut for the script's steps: finds a control of the dialog the modal loop is running.
WindowHandle item(const ModalLoop& loop, int id)
{
    return getDlgItem(loop.window, id);
}

// The centre of a control's client area.
Point centre(WindowHandle hwnd)
{
    // The point is in client coordinates, and integer division rounds down; a 75 by 23 client area
    // gives {37, 11}.
    const Rect r = getClientRect(hwnd);
    return {r.width() / 2, r.height() / 2};
}

} // namespace

TEST(AllControls, DrivenByTheResponderAndReadBackByDataExchange)
{
    // The script is declared before the responder that points into it, so it outlives the modal
    // loop. Each step returns true and so runs exactly once, one per responder call, which lets
    // injected input be processed before the next step.
    EveryControlDialog dialog;
    Script script;
    std::string picture;
    ComboBoxInfo formatInfo;
    script
        // Typing: the name edit gets a text by message, then more by keyboard.
        .then([&](const ModalLoop& loop) {
            setDlgItemText(loop.window, IdName, "Take");
            setFocus(item(loop, IdName));
            // With the caret placed at 4, the end of "Take", the injected UTF-8 text is appended
            // after it.
            sendMessage(item(loop, IdName), EM_SETSEL, 4, 4);
            injectText(" 1 \xd0\x96");
            return true;
        })
        // Check boxes by message and by mouse; a radio button by mouse.
        .then([&](const ModalLoop& loop) {
            // Normalize is checked by message and Dither by mouse. The click at {5, 8} lands on
            // the box, and clicking Stereo unchecks Mono through the radio group.
            clickDlgButton(loop.window, IdNormalize);
            injectClick(item(loop, IdDither), {5, 8});
            injectClick(item(loop, IdStereo), {5, 8});
            return true;
        })
        // The drop-down list: Down twice by keyboard, then open it and click its fourth item.
        .then([&](const ModalLoop& loop) {
            setFocus(item(loop, IdFormat));
            // Two Down presses move the selection from 0 to 2. The check waits for the next step
            // because injected keys are handled between responder calls.
            injectKeyPress(VK_DOWN);
            injectKeyPress(VK_DOWN);
            return true;
        })
        .then([&](const ModalLoop& loop) {
            EXPECT_EQ(sendMessage(item(loop, IdFormat), CB_GETCURSEL), 2);
            injectKeyPress(VK_F4);
            return true;
        })
        .then([&](const ModalLoop& loop) {
            EXPECT_EQ(sendMessage(item(loop, IdFormat), CB_GETDROPPEDSTATE), 1);
            // The combo reports its list window. The row rect for index 3 is in that list's
            // coordinates, and clicking inside it selects "Ogg Vorbis" and closes the list, which
            // the next step checks.
            sendMessage(item(loop, IdFormat), CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LParam>(&formatInfo));
            EXPECT_TRUE(isWindowVisible(formatInfo.hwndList));
            Rect row;
            sendMessage(formatInfo.hwndList, LB_GETITEMRECT, 3, reinterpret_cast<LParam>(&row));
            injectClick(formatInfo.hwndList, {row.left + 10, row.top + row.height() / 2});
            return true;
        })
        // The editable combo: typed text.
        .then([&](const ModalLoop& loop) {
            EXPECT_FALSE(isWindowVisible(formatInfo.hwndList));
            setFocus(item(loop, IdPreset));
            injectText("Live set");
            return true;
        })
        // Notes: two lines typed into the multi-line edit (Enter needs ES_WANTRETURN in a
        // dialog, so the line break comes by message).
        .then([&](const ModalLoop& loop) {
            setFocus(item(loop, IdNotes));
            injectText("First line");
            return true;
        })
        .then([&](const ModalLoop& loop) {
            sendMessage(item(loop, IdNotes), EM_REPLACESEL, 1, reinterpret_cast<LParam>("\r\n"));
            injectText("second");
            return true;
        })
        // The list box: click the second file, Shift+click the fourth, Ctrl+click the first.
        .then([&](const ModalLoop& loop) {
            const WindowHandle files = item(loop, IdFiles);
            Rect row;
            sendMessage(files, LB_GETITEMRECT, 1, reinterpret_cast<LParam>(&row));
            // In an extended-selection list a plain click selects only row 1, which becomes the
            // anchor for the Shift+click.
            injectClick(files, {row.left + 20, row.top + 3});
            return true;
        })
        .then([&](const ModalLoop& loop) {
            const WindowHandle files = item(loop, IdFiles);
            // The list is scrolled so row 1 is at the top, and row 2's rect is fetched after
            // scrolling because rects depend on the top index. Shift+click then extends the
            // selection from row 1 to row 2, giving {1, 2}.
            sendMessage(files, LB_SETTOPINDEX, 1, 0);
            Rect row;
            sendMessage(files, LB_GETITEMRECT, 2, reinterpret_cast<LParam>(&row));
            injectKey(VK_SHIFT, true);
            injectClick(files, {row.left + 20, row.top + 3});
            injectKey(VK_SHIFT, false);
            return true;
        })
        // The list view: click the second track, rename the first in place, try a refused
        // name on the second, and cancel an edit with Escape.
        .then([&](const ModalLoop& loop) {
            const WindowHandle tracks = item(loop, IdTracks);
            // LVM_GETITEMRECT reads which part of the row to measure from the rect's first field,
            // here LVIR_BOUNDS.
            Rect row{LVIR_BOUNDS, 0, 0, 0};
            sendMessage(tracks, LVM_GETITEMRECT, 1, reinterpret_cast<LParam>(&row));
            injectClick(tracks, {row.left + 30, row.top + 4});
            return true;
        })
        .then([&](const ModalLoop& loop) {
            const WindowHandle tracks = item(loop, IdTracks);
            // LVM_EDITLABEL returns the in-place edit and gives it the focus. Enter commits, and
            // the dialog procedure accepts the text.
            const auto edit = WindowHandle::fromParam(sendMessage(tracks, LVM_EDITLABEL, 0, 0));
            EXPECT_TRUE(isWindow(edit));
            EXPECT_EQ(getFocus(), edit);
            setWindowText(edit, "Intro (edited)");
            injectKeyPress(VK_RETURN);
            return true;
        })
        .then([&](const ModalLoop& loop) {
            const WindowHandle tracks = item(loop, IdTracks);
            // Once the first edit has been committed, no label edit control remains.
            EXPECT_FALSE(sendMessage(tracks, LVM_GETEDITCONTROL));
            const auto edit = WindowHandle::fromParam(sendMessage(tracks, LVM_EDITLABEL, 1, 0));
            setWindowText(edit, "forbidden");
            // The dialog refuses "forbidden", so row 1 keeps "Verse".
            injectKeyPress(VK_RETURN);
            return true;
        })
        .then([&](const ModalLoop& loop) {
            const WindowHandle tracks = item(loop, IdTracks);
            const auto edit = WindowHandle::fromParam(sendMessage(tracks, LVM_EDITLABEL, 2, 0));
            setWindowText(edit, "never taken");
            // Escape cancels the edit, which arrives with a null text and is recorded as
            // "<cancelled>". Row 2 is unchanged.
            injectKeyPress(VK_ESCAPE);
            return true;
        })
        // The spin: two clicks on its upper half, one Down key in its buddy.
        .then([&](const ModalLoop& loop) {
            // Each click at {8, 4} is in the spin's upper half and steps up, taking 5 to 6 and
            // then 7. The Down key in the next step brings it back to 6.
            injectClick(item(loop, IdSpin), {8, 4});
            injectClick(item(loop, IdSpin), {8, 4});
            return true;
        })
        .then([&](const ModalLoop& loop) {
            setFocus(item(loop, IdCount));
            injectKeyPress(VK_DOWN);
            return true;
        })
        // The tab control: a click on the third tab; the scroll bar: its right arrow twice.
        .then([&](const ModalLoop& loop) {
            const WindowHandle tabs = item(loop, IdTabs);
            Rect tab;
            sendMessage(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LParam>(&tab));
            injectClick(tabs, {tab.left + 5, tab.top + 5});
            const WindowHandle bar = item(loop, IdScroll);
            const Rect r = getClientRect(bar);
            // Four pixels in from the right edge is the right arrow, so each click is an
            // SB_LINERIGHT of one step.
            injectClick(bar, {r.right - 4, r.height() / 2});
            injectClick(bar, {r.right - 4, r.height() / 2});
            return true;
        })
        // The progress bar by message; the tooltip shown at once; a picture.
        .then([&](const ModalLoop& loop) {
            sendMessage(item(loop, IdProgress), PBM_SETPOS, 150, 0);
            setFocus(item(loop, IdName));
            // TTM_POPUP shows the tooltip at once, which makes it ask for its text before the
            // picture is taken and before read().
            sendMessage(dialog.tooltip, TTM_POPUP, 0, 0);
            picture = picturePath("every_control_dialog.png");
            std::string error;
            EXPECT_TRUE(headless::saveWindowPng(loop.window, picture, &error)) << error;
            return true;
        })
        // OK by mouse.
        .then([&](const ModalLoop& loop) {
            // The click sends BN_CLICKED for IDOK. The procedure runs read() and endDialog, so
            // dialogBoxIndirect returns IDOK.
            injectClick(item(loop, IDOK), centre(item(loop, IDOK)));
            return true;
        });
    ScopedModalTimeout timeout(20000);
    ScopedResponder responder(script.responder());
    const std::intptr_t result = dialogBoxIndirect(everyControl(), WindowHandle{}, [&](WindowHandle h, std::uint32_t m, WParam w, LParam l) {
        return dialog.proc(h, m, w, l);
    });
    // Confirms that every step ran before OK ended the loop, and that the dialog did not end early
    // or time out.
    EXPECT_EQ(script.done(), script.size());
    ASSERT_EQ(result, IDOK);

    const Readback& r = dialog.r;
    EXPECT_EQ(r.channels, 2);
    EXPECT_TRUE(r.normalize);
    EXPECT_TRUE(r.dither);
    EXPECT_EQ(r.name, "Take 1 \xd0\x96");
    EXPECT_TRUE(r.countValid);
    EXPECT_EQ(r.count, 6); // 5, two steps up, one down
    EXPECT_EQ(r.format, 3);
    EXPECT_EQ(r.formatText, "Ogg Vorbis");
    EXPECT_EQ(r.preset, "Live set");
    EXPECT_EQ(r.notes, "First line\r\nsecond");
    EXPECT_EQ(r.files, (std::vector<int>{1, 2}));
    EXPECT_EQ(r.tracks, (std::vector<std::string>{"Intro (edited)", "Verse", "Chorus", "Outro"}));
    EXPECT_EQ(dialog.endEdits, (std::vector<std::string>{"Intro (edited)", "forbidden", "<cancelled>"}));
    EXPECT_EQ(r.selectedTrack, 1); // editing a label does not select it
    EXPECT_EQ(r.tab, 2);
    // Starting at -6, the two right-arrow clicks give -4.
    EXPECT_EQ(r.scroll, -4);
    EXPECT_EQ(r.progress, 150);
    EXPECT_EQ(r.tooltip, "Shows the track list");

    // The notifications the controls sent on the way.
    EXPECT_TRUE(dialog.sawCommand(IdName, EN_CHANGE));
    EXPECT_TRUE(dialog.sawCommand(IdDither, BN_CLICKED));
    EXPECT_TRUE(dialog.sawCommand(IdStereo, BN_CLICKED));
    EXPECT_TRUE(dialog.sawCommand(IdFormat, CBN_SELCHANGE));
    EXPECT_TRUE(dialog.sawCommand(IdFormat, CBN_DROPDOWN));
    EXPECT_TRUE(dialog.sawCommand(IdFormat, CBN_CLOSEUP));
    EXPECT_TRUE(dialog.sawCommand(IdPreset, CBN_EDITCHANGE));
    EXPECT_TRUE(dialog.sawCommand(IdFiles, LBN_SELCHANGE));
    EXPECT_TRUE(dialog.sawNotify(IdTracks, LVN_ITEMCHANGED));
    EXPECT_TRUE(dialog.sawNotify(IdTracks, LVN_BEGINLABELEDIT));
    EXPECT_TRUE(dialog.sawNotify(IdTabs, TCN_SELCHANGE));
    EXPECT_TRUE(dialog.sawNotify(IdSpin, UDN_DELTAPOS));
    EXPECT_EQ(dialog.spinScrolls, 6); // SB_THUMBPOSITION and SB_ENDSCROLL for each click and the key
    EXPECT_TRUE(std::filesystem::exists(picture));
}
