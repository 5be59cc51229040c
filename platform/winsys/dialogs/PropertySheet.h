#pragma once
// The property sheet: a modal dialog with a tab per page (pages in the order given), the
// current page shown below the tabs, and OK, Cancel and Apply (and Help) buttons, after the
// system's protocol:
//
// - Pages are child dialogs of the sheet built from their templates when first shown; their
//   dialog procedures get WM_INITDIALOG (lParam: the page's param), then WM_NOTIFY with
//   PSN_SETACTIVE each time they are shown. Leaving a page (another tab, Ctrl+Tab,
//   Ctrl+PageDown/PageUp, OK, Apply) asks it with PSN_KILLACTIVE; a nonzero DWLP_MSGRESULT
//   keeps it current.
// - A page reports a change with PSM_CHANGED (sendMessage(getParent(page), PSM_CHANGED,
//   page, 0)): the modified flag, and Apply is enabled; PSM_UNCHANGED clears it.
// - OK and Apply send PSN_APPLY to every page built so far, in order (PSHNOTIFY.lParam is
//   true for OK); PSNRET_INVALID_NOCHANGEPAGE keeps the sheet open, PSNRET_INVALID also
//   makes that page current. Then the modified flags clear and Apply is disabled; OK closes
//   the sheet with IDOK. Cancel asks the current page with PSN_QUERYCANCEL (nonzero keeps the
//   sheet), then sends PSN_RESET to the pages and closes with IDCANCEL.
//
// PSN_* codes arrive in a PSHNOTIFY whose hwndFrom is the sheet. In headless mode OK is the
// default answer.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/dialogs/Dialog.h"

namespace quen::winsys {

// ---- Notifications and messages (the system's numbers) ----------------------------------------
constexpr std::uint32_t PSN_FIRST = 0u - 200u;
constexpr std::uint32_t PSN_SETACTIVE = PSN_FIRST - 0;
constexpr std::uint32_t PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr std::uint32_t PSN_APPLY = PSN_FIRST - 2;
constexpr std::uint32_t PSN_RESET = PSN_FIRST - 3;
constexpr std::uint32_t PSN_HELP = PSN_FIRST - 5;
constexpr std::uint32_t PSN_QUERYCANCEL = PSN_FIRST - 9;
constexpr LResult PSNRET_NOERROR = 0;
constexpr LResult PSNRET_INVALID = 1;
constexpr LResult PSNRET_INVALID_NOCHANGEPAGE = 2;
constexpr std::uint32_t PSM_SETCURSEL = WM_USER + 101;   // wParam: index (or lParam: the page)
constexpr std::uint32_t PSM_CHANGED = WM_USER + 104;     // wParam: the page
constexpr std::uint32_t PSM_CANCELTOCLOSE = WM_USER + 107;
constexpr std::uint32_t PSM_QUERYSIBLINGS = WM_USER + 108;
constexpr std::uint32_t PSM_UNCHANGED = WM_USER + 109;   // wParam: the page
constexpr std::uint32_t PSM_APPLY = WM_USER + 110;
constexpr std::uint32_t PSM_SETTITLEA = WM_USER + 111;
constexpr std::uint32_t PSM_PRESSBUTTON = WM_USER + 113; // wParam: PSBTN_*
constexpr std::uint32_t PSM_GETTABCONTROL = WM_USER + 116;
constexpr std::uint32_t PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr std::uint32_t PSM_INDEXTOHWND = WM_USER + 130;
constexpr std::uint32_t PSM_HWNDTOINDEX = WM_USER + 129;
constexpr WParam PSBTN_OK = 1;
constexpr WParam PSBTN_CANCEL = 2;
constexpr WParam PSBTN_APPLYNOW = 3;
constexpr WParam PSBTN_HELP = 4;
constexpr int ID_APPLY_NOW = 0x3021;      // the Apply button's id
constexpr int PropertySheetTabId = 0x3020; // the tab control's id

// WM_NOTIFY lParam of PSN_* codes.
struct PSHNOTIFY {
    NMHDR hdr;
    LParam lParam = 0;
};

struct PropertySheetPage {
    DialogResource dialog; // a child template; its caption is the tab's text
    DialogProc proc;
    LParam param = 0;      // WM_INITDIALOG's lParam
    std::string title;     // the tab's text instead of the caption
};

struct PropertySheetHeader {
    WindowHandle owner;
    std::string caption;
    std::vector<PropertySheetPage> pages;
    int startPage = 0;
    bool applyButton = true;  // false: PSH_NOAPPLYNOW
    bool helpButton = false;
    std::string okText = "OK";
    std::string cancelText = "Cancel";
    std::string applyText = "&Apply";
    std::string helpText = "Help";
    std::string fontName = "MS Sans Serif";
    int fontPointSize = 8;
    // Called once the sheet and its first page exist (PSCB_INITIALIZED).
    std::function<void(WindowHandle sheet)> onInitialized;
};

// IDOK or IDCANCEL; -1 when the sheet could not be built or nobody answered in time.
std::intptr_t propertySheet(const PropertySheetHeader& header);

} // namespace quen::winsys
