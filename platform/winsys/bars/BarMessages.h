#pragma once
// The numbers of the bars: toolbar and status bar messages, styles, states and notifications
// (the system's common-control values), the control-bar styles of the application framework
// (CBRS_*), and the window system's own messages between a control bar and its content.

#include <cstdint>

#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Types.h"

namespace quen::winsys::bars {

// WM_PRINTCLIENT: paint the client area into the DeviceContext* in wParam (the toolbar and
// the status bar answer it; benchmarks and pictures use it).
constexpr std::uint32_t WM_PRINTCLIENT = 0x0318;

// ---- Common-control styles (CCS_*) ------------------------------------------------------------
constexpr std::uint32_t CCS_TOP = 0x0001;
constexpr std::uint32_t CCS_NORESIZE = 0x0004;
constexpr std::uint32_t CCS_BOTTOM = 0x0003;
constexpr std::uint32_t CCS_NODIVIDER = 0x0040;
constexpr std::uint32_t CCS_VERT = 0x0080;

// ---- Toolbar ("ToolbarWindow32") --------------------------------------------------------------
inline constexpr const char* ToolbarClass = "ToolbarWindow32";

// Window styles.
constexpr std::uint32_t TBSTYLE_TOOLTIPS = 0x0100;
constexpr std::uint32_t TBSTYLE_WRAPABLE = 0x0200;
constexpr std::uint32_t TBSTYLE_FLAT = 0x0800;
constexpr std::uint32_t TBSTYLE_LIST = 0x1000;

// Button styles (TBBUTTON::fsStyle).
constexpr std::uint8_t TBSTYLE_BUTTON = 0x00;
constexpr std::uint8_t TBSTYLE_SEP = 0x01;
constexpr std::uint8_t TBSTYLE_CHECK = 0x02;
constexpr std::uint8_t TBSTYLE_GROUP = 0x04;
constexpr std::uint8_t TBSTYLE_CHECKGROUP = TBSTYLE_GROUP | TBSTYLE_CHECK;

// Button states (TBBUTTON::fsState).
constexpr std::uint8_t TBSTATE_CHECKED = 0x01;
constexpr std::uint8_t TBSTATE_PRESSED = 0x02;
constexpr std::uint8_t TBSTATE_ENABLED = 0x04;
constexpr std::uint8_t TBSTATE_HIDDEN = 0x08;
constexpr std::uint8_t TBSTATE_INDETERMINATE = 0x10;
constexpr std::uint8_t TBSTATE_WRAP = 0x20;

struct TBBUTTON {
    int iBitmap = 0;        // image index (separators: their width, 0 = the default)
    int idCommand = 0;
    std::uint8_t fsState = TBSTATE_ENABLED;
    std::uint8_t fsStyle = TBSTYLE_BUTTON;
    std::uintptr_t dwData = 0;
    std::intptr_t iString = 0;
};

// Messages. Image lists travel as const ImageList* (the caller keeps them alive while the
// toolbar uses them, as with the system's image list handles).
constexpr std::uint32_t TB_ENABLEBUTTON = WM_USER + 1;     // wParam id, lParam on
constexpr std::uint32_t TB_CHECKBUTTON = WM_USER + 2;      // wParam id, lParam on
constexpr std::uint32_t TB_PRESSBUTTON = WM_USER + 3;      // wParam id, lParam on
constexpr std::uint32_t TB_HIDEBUTTON = WM_USER + 4;       // wParam id, lParam hide
constexpr std::uint32_t TB_ISBUTTONENABLED = WM_USER + 9;
constexpr std::uint32_t TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr std::uint32_t TB_ISBUTTONPRESSED = WM_USER + 11;
constexpr std::uint32_t TB_ISBUTTONHIDDEN = WM_USER + 12;
constexpr std::uint32_t TB_SETSTATE = WM_USER + 17;        // wParam id, lParam state
constexpr std::uint32_t TB_GETSTATE = WM_USER + 18;        // wParam id; -1 for no such button
constexpr std::uint32_t TB_ADDBUTTONS = WM_USER + 20;      // wParam count, lParam const TBBUTTON*
constexpr std::uint32_t TB_INSERTBUTTON = WM_USER + 21;    // wParam index, lParam const TBBUTTON*
constexpr std::uint32_t TB_DELETEBUTTON = WM_USER + 22;    // wParam index
constexpr std::uint32_t TB_GETBUTTON = WM_USER + 23;       // wParam index, lParam TBBUTTON*
constexpr std::uint32_t TB_BUTTONCOUNT = WM_USER + 24;
constexpr std::uint32_t TB_COMMANDTOINDEX = WM_USER + 25;  // -1 for no such button
constexpr std::uint32_t TB_GETITEMRECT = WM_USER + 29;     // wParam index, lParam Rect*
constexpr std::uint32_t TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr std::uint32_t TB_SETBUTTONSIZE = WM_USER + 31;   // lParam MAKELPARAM(cx, cy)
constexpr std::uint32_t TB_SETBITMAPSIZE = WM_USER + 32;   // lParam MAKELPARAM(cx, cy)
constexpr std::uint32_t TB_AUTOSIZE = WM_USER + 33;
constexpr std::uint32_t TB_GETTOOLTIPS = WM_USER + 35;     // the tooltip window's handle value
constexpr std::uint32_t TB_SETPARENT = WM_USER + 37;       // wParam the window notifications go to
constexpr std::uint32_t TB_SETIMAGELIST = WM_USER + 48;
constexpr std::uint32_t TB_GETIMAGELIST = WM_USER + 49;
constexpr std::uint32_t TB_GETRECT = WM_USER + 51;         // wParam id, lParam Rect*
constexpr std::uint32_t TB_SETHOTIMAGELIST = WM_USER + 52;
constexpr std::uint32_t TB_GETHOTIMAGELIST = WM_USER + 53;
constexpr std::uint32_t TB_SETDISABLEDIMAGELIST = WM_USER + 54;
constexpr std::uint32_t TB_GETDISABLEDIMAGELIST = WM_USER + 55;
constexpr std::uint32_t TB_GETBUTTONSIZE = WM_USER + 58;   // MAKELONG(cx, cy)
constexpr std::uint32_t TB_HITTEST = WM_USER + 69;         // lParam const Point*; index, or < 0
constexpr std::uint32_t TB_GETHOTITEM = WM_USER + 71;      // index, -1 for none
constexpr std::uint32_t TB_SETHOTITEM = WM_USER + 72;
constexpr std::uint32_t TB_GETMAXSIZE = WM_USER + 83;      // lParam Size*

// Notifications (WM_NOTIFY to the notify window).
constexpr std::uint32_t TBN_FIRST = 0u - 700u;
constexpr std::uint32_t TBN_HOTITEMCHANGE = TBN_FIRST - 13;
constexpr std::uint32_t HICF_MOUSE = 0x0001;
constexpr std::uint32_t HICF_LEAVING = 0x0020;
struct NMTBHOTITEM {
    NMHDR hdr;
    int idOld = 0;
    int idNew = 0;
    std::uint32_t dwFlags = 0;
};

// ---- Status bar ("msctls_statusbar32") ----------------------------------------------------
inline constexpr const char* StatusBarClass = "msctls_statusbar32";

constexpr std::uint32_t SBARS_SIZEGRIP = 0x0100;
constexpr std::uint32_t SB_SETTEXT = WM_USER + 1;        // wParam part | SBT_* flags, lParam const char*
constexpr std::uint32_t SB_GETTEXT = WM_USER + 2;        // wParam part, lParam char* (large enough); length
constexpr std::uint32_t SB_GETTEXTLENGTH = WM_USER + 3;  // wParam part; MAKELONG(length, SBT_* flags)
constexpr std::uint32_t SB_SETPARTS = WM_USER + 4;       // wParam count, lParam const int* right edges (-1: to the end)
constexpr std::uint32_t SB_GETPARTS = WM_USER + 6;       // wParam count, lParam int*; the part count
constexpr std::uint32_t SB_SETMINHEIGHT = WM_USER + 8;
constexpr std::uint32_t SB_SIMPLE = WM_USER + 9;
constexpr std::uint32_t SB_GETRECT = WM_USER + 10;       // wParam part, lParam Rect*
constexpr std::uint32_t SBT_NOBORDERS = 0x0100;
constexpr std::uint32_t SBT_POPOUT = 0x0200;
// The window system's own part flag: the part shows no text (a disabled pane).
constexpr std::uint32_t SBT_QUEN_DISABLED = 0x4000;

// ---- Control-bar styles (CBRS_*, the application framework's) -------------------------------
constexpr std::uint32_t CBRS_ALIGN_LEFT = 0x1000;
constexpr std::uint32_t CBRS_ALIGN_TOP = 0x2000;
constexpr std::uint32_t CBRS_ALIGN_RIGHT = 0x4000;
constexpr std::uint32_t CBRS_ALIGN_BOTTOM = 0x8000;
constexpr std::uint32_t CBRS_ALIGN_ANY = 0xF000;
constexpr std::uint32_t CBRS_BORDER_LEFT = 0x0100;
constexpr std::uint32_t CBRS_BORDER_TOP = 0x0200;
constexpr std::uint32_t CBRS_BORDER_RIGHT = 0x0400;
constexpr std::uint32_t CBRS_BORDER_BOTTOM = 0x0800;
constexpr std::uint32_t CBRS_BORDER_ANY = 0x0F00;
constexpr std::uint32_t CBRS_TOOLTIPS = 0x0010;
constexpr std::uint32_t CBRS_FLYBY = 0x0020;
constexpr std::uint32_t CBRS_SIZE_DYNAMIC = 0x0004;
constexpr std::uint32_t CBRS_SIZE_FIXED = 0x0002;
constexpr std::uint32_t CBRS_FLOATING = 0x0001;
constexpr std::uint32_t CBRS_GRIPPER = 0x00400000;
constexpr std::uint32_t CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr std::uint32_t CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
constexpr std::uint32_t CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT;
constexpr std::uint32_t CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT;

// ---- Between a control bar and its content (the window system's own) -------------------------
// How a bar stands: docked along the top or bottom, docked along a side, or floating.
enum class BarMode { Horizontal = 0, Vertical = 1, Floating = 2 };

// The bar asks its content for the size it takes in a mode: wParam the BarMode, lParam a
// const Size* with the size asked for (floating and resizable: the space offered; {0, 0}:
// the content's natural size). The answer is MAKELONG(cx, cy); 0 means "my window's size"
// (fixed content such as a dialog keeps the size it was made with).
constexpr std::uint32_t BARM_CALCSIZE = WM_USER + 0x7E40;
// The bar tells its content the mode it stands in now (wParam the BarMode), before moving it.
constexpr std::uint32_t BARM_SETMODE = WM_USER + 0x7E41;

} // namespace quen::winsys::bars
