#pragma once
// The system's numbers for dialogs and the standard controls, in one place: dialog command
// ids, WM_GETDLGCODE answers, dialog messages, and per control class its styles, messages,
// notification codes and the records some messages point to (NMHDR, LVITEM, TCITEM ...).
// Names and values are the system's own (the "A" variants of the common-control messages,
// since texts are UTF-8 byte strings here), so code written against the system reads the
// same. Lengths and positions in texts count bytes, as everywhere in this port.
//
// Conventions where the system passes handles of its own:
// - WM_SETFONT: wParam is a `const Font*` (copied by the control; null = the default GUI
//   font), lParam the redraw flag. WM_GETFONT answers a `const Font*` that stays valid while
//   the window lives (0 when the window uses the default font).
// - WM_CTLCOLOR*: wParam is the control's `DeviceContext*`, lParam the control; the parent
//   answers a `const Brush*` that outlives the paint (0: the control's own default), and may
//   set the text colour on the DC.
// - Icons are the stock icons by number (IDI_*); bitmaps are `const Bitmap*` (copied).

#include <cstdint>

#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Types.h"

namespace quen::winsys {

// ---- Dialog command ids -------------------------------------------------------------------
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;
constexpr int IDC_STATIC = 0xFFFF; // the template id of statics nobody addresses

// ---- WM_GETDLGCODE answers (wParam: the key, lParam: the Message* being handled or 0) ---
constexpr LResult DLGC_WANTARROWS = 0x0001;
constexpr LResult DLGC_WANTTAB = 0x0002;
constexpr LResult DLGC_WANTALLKEYS = 0x0004;
constexpr LResult DLGC_WANTMESSAGE = 0x0004;
constexpr LResult DLGC_HASSETSEL = 0x0008;
constexpr LResult DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LResult DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LResult DLGC_RADIOBUTTON = 0x0040;
constexpr LResult DLGC_WANTCHARS = 0x0080;
constexpr LResult DLGC_STATIC = 0x0100;
constexpr LResult DLGC_BUTTON = 0x2000;

// ---- Dialog messages, styles and window values -------------------------------------------
constexpr std::uint32_t DM_GETDEFID = WM_USER + 0;
constexpr std::uint32_t DM_SETDEFID = WM_USER + 1;
constexpr std::uint32_t DM_REPOSITION = WM_USER + 2;
constexpr LResult DC_HASDEFID = 0x534B; // high word of DM_GETDEFID's answer
// Get/SetWindowLongPtr indexes of a dialog window.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;   // not a function pointer here; see setDialogProc
constexpr int DWLP_USER = 16;
constexpr int DLGWINDOWEXTRA = 32;
// Dialog template styles (DS_*).
constexpr std::uint32_t DS_ABSALIGN = 0x01;
constexpr std::uint32_t DS_SYSMODAL = 0x02;
constexpr std::uint32_t DS_3DLOOK = 0x04;
constexpr std::uint32_t DS_FIXEDSYS = 0x08;
constexpr std::uint32_t DS_NOFAILCREATE = 0x10;
constexpr std::uint32_t DS_LOCALEDIT = 0x20;
constexpr std::uint32_t DS_SETFONT = 0x40;
constexpr std::uint32_t DS_MODALFRAME = 0x80;
constexpr std::uint32_t DS_NOIDLEMSG = 0x100;
constexpr std::uint32_t DS_SETFOREGROUND = 0x200;
constexpr std::uint32_t DS_CONTROL = 0x400;
constexpr std::uint32_t DS_CENTER = 0x800;
constexpr std::uint32_t DS_CENTERMOUSE = 0x1000;
constexpr std::uint32_t DS_CONTEXTHELP = 0x2000;
// WM_ENTERIDLE wParam.
constexpr WParam MSGF_DIALOGBOX = 0;

// ---- Images and stock icons ---------------------------------------------------------------
constexpr WParam IMAGE_BITMAP = 0;
constexpr WParam IMAGE_ICON = 1;
constexpr int IDI_APPLICATION = 32512;
constexpr int IDI_HAND = 32513;
constexpr int IDI_ERROR = IDI_HAND;
constexpr int IDI_QUESTION = 32514;
constexpr int IDI_EXCLAMATION = 32515;
constexpr int IDI_WARNING = IDI_EXCLAMATION;
constexpr int IDI_ASTERISK = 32516;
constexpr int IDI_INFORMATION = IDI_ASTERISK;

// ---- Common notification header (WM_NOTIFY lParam) ---------------------------------------
struct NMHDR {
    WindowHandle hwndFrom;
    std::uintptr_t idFrom = 0;
    std::uint32_t code = 0; // the system's negative codes as unsigned numbers
};
constexpr std::uint32_t NM_OUTOFMEMORY = 0u - 1u;
constexpr std::uint32_t NM_CLICK = 0u - 2u;
constexpr std::uint32_t NM_DBLCLK = 0u - 3u;
constexpr std::uint32_t NM_RETURN = 0u - 4u;
constexpr std::uint32_t NM_RCLICK = 0u - 5u;
constexpr std::uint32_t NM_RDBLCLK = 0u - 6u;
constexpr std::uint32_t NM_SETFOCUS = 0u - 7u;
constexpr std::uint32_t NM_KILLFOCUS = 0u - 8u;

// ---- Static ----------------------------------------------------------------------------------
constexpr std::uint32_t SS_LEFT = 0x00;
constexpr std::uint32_t SS_CENTER = 0x01;
constexpr std::uint32_t SS_RIGHT = 0x02;
constexpr std::uint32_t SS_ICON = 0x03;
constexpr std::uint32_t SS_BLACKRECT = 0x04;
constexpr std::uint32_t SS_GRAYRECT = 0x05;
constexpr std::uint32_t SS_WHITERECT = 0x06;
constexpr std::uint32_t SS_BLACKFRAME = 0x07;
constexpr std::uint32_t SS_GRAYFRAME = 0x08;
constexpr std::uint32_t SS_WHITEFRAME = 0x09;
constexpr std::uint32_t SS_SIMPLE = 0x0B;
constexpr std::uint32_t SS_LEFTNOWORDWRAP = 0x0C;
constexpr std::uint32_t SS_BITMAP = 0x0E;
constexpr std::uint32_t SS_ETCHEDHORZ = 0x10;
constexpr std::uint32_t SS_ETCHEDVERT = 0x11;
constexpr std::uint32_t SS_ETCHEDFRAME = 0x12;
constexpr std::uint32_t SS_TYPEMASK = 0x1F;
constexpr std::uint32_t SS_NOPREFIX = 0x80;
constexpr std::uint32_t SS_NOTIFY = 0x100;
constexpr std::uint32_t SS_CENTERIMAGE = 0x200;
constexpr std::uint32_t SS_SUNKEN = 0x1000;
constexpr std::uint32_t SS_ENDELLIPSIS = 0x4000;
constexpr std::uint32_t SS_PATHELLIPSIS = 0x8000;
constexpr std::uint32_t SS_WORDELLIPSIS = 0xC000;
constexpr std::uint32_t STM_SETICON = 0x0170;  // wParam: IDI_* number
constexpr std::uint32_t STM_GETICON = 0x0171;
constexpr std::uint32_t STM_SETIMAGE = 0x0172; // wParam IMAGE_ICON (lParam IDI_*) or IMAGE_BITMAP (const Bitmap*)
constexpr std::uint32_t STM_GETIMAGE = 0x0173;
constexpr std::uint16_t STN_CLICKED = 0;
constexpr std::uint16_t STN_DBLCLK = 1;
constexpr std::uint16_t STN_ENABLE = 2;
constexpr std::uint16_t STN_DISABLE = 3;

// ---- Button ----------------------------------------------------------------------------------
constexpr std::uint32_t BS_PUSHBUTTON = 0x0;
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr std::uint32_t BS_CHECKBOX = 0x2;
constexpr std::uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr std::uint32_t BS_RADIOBUTTON = 0x4;
constexpr std::uint32_t BS_3STATE = 0x5;
constexpr std::uint32_t BS_AUTO3STATE = 0x6;
constexpr std::uint32_t BS_GROUPBOX = 0x7;
constexpr std::uint32_t BS_USERBUTTON = 0x8;
constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x9;
constexpr std::uint32_t BS_PUSHBOX = 0xA;
constexpr std::uint32_t BS_OWNERDRAW = 0xB;
constexpr std::uint32_t BS_TYPEMASK = 0xF;
constexpr std::uint32_t BS_LEFTTEXT = 0x20;
constexpr std::uint32_t BS_ICON = 0x40;
constexpr std::uint32_t BS_BITMAP = 0x80;
constexpr std::uint32_t BS_LEFT = 0x100;
constexpr std::uint32_t BS_RIGHT = 0x200;
constexpr std::uint32_t BS_CENTER = 0x300;
constexpr std::uint32_t BS_TOP = 0x400;
constexpr std::uint32_t BS_BOTTOM = 0x800;
constexpr std::uint32_t BS_VCENTER = 0xC00;
constexpr std::uint32_t BS_PUSHLIKE = 0x1000;
constexpr std::uint32_t BS_MULTILINE = 0x2000;
constexpr std::uint32_t BS_NOTIFY = 0x4000;
constexpr std::uint32_t BS_FLAT = 0x8000;
constexpr std::uint32_t BM_GETCHECK = 0x00F0;
constexpr std::uint32_t BM_SETCHECK = 0x00F1;
constexpr std::uint32_t BM_GETSTATE = 0x00F2;
constexpr std::uint32_t BM_SETSTATE = 0x00F3;
constexpr std::uint32_t BM_SETSTYLE = 0x00F4;
constexpr std::uint32_t BM_CLICK = 0x00F5;
constexpr std::uint32_t BM_GETIMAGE = 0x00F6;
constexpr std::uint32_t BM_SETIMAGE = 0x00F7; // wParam IMAGE_ICON (lParam IDI_*) or IMAGE_BITMAP (const Bitmap*)
constexpr WParam BST_UNCHECKED = 0;
constexpr WParam BST_CHECKED = 1;
constexpr WParam BST_INDETERMINATE = 2;
constexpr LResult BST_PUSHED = 4;
constexpr LResult BST_FOCUS = 8;
constexpr std::uint16_t BN_CLICKED = 0;
constexpr std::uint16_t BN_PAINT = 1;
constexpr std::uint16_t BN_HILITE = 2;
constexpr std::uint16_t BN_UNHILITE = 3;
constexpr std::uint16_t BN_DISABLE = 4;
constexpr std::uint16_t BN_DOUBLECLICKED = 5;
constexpr std::uint16_t BN_SETFOCUS = 6;
constexpr std::uint16_t BN_KILLFOCUS = 7;

// ---- Edit ------------------------------------------------------------------------------------
constexpr std::uint32_t ES_LEFT = 0x0;
constexpr std::uint32_t ES_CENTER = 0x1;
constexpr std::uint32_t ES_RIGHT = 0x2;
constexpr std::uint32_t ES_MULTILINE = 0x4;
constexpr std::uint32_t ES_UPPERCASE = 0x8;
constexpr std::uint32_t ES_LOWERCASE = 0x10;
constexpr std::uint32_t ES_PASSWORD = 0x20;
constexpr std::uint32_t ES_AUTOVSCROLL = 0x40;
constexpr std::uint32_t ES_AUTOHSCROLL = 0x80;
constexpr std::uint32_t ES_NOHIDESEL = 0x100;
constexpr std::uint32_t ES_OEMCONVERT = 0x400;
constexpr std::uint32_t ES_READONLY = 0x800;
constexpr std::uint32_t ES_WANTRETURN = 0x1000;
constexpr std::uint32_t ES_NUMBER = 0x2000;
constexpr std::uint32_t EM_GETSEL = 0x00B0;       // wParam/lParam: DWORD* start/end (may be 0); answers MAKELONG(start, end)
constexpr std::uint32_t EM_SETSEL = 0x00B1;       // wParam start, lParam end; -1 end = the text's end; start -1 = no selection
constexpr std::uint32_t EM_GETRECT = 0x00B2;      // lParam: Rect*
constexpr std::uint32_t EM_SETRECT = 0x00B3;
constexpr std::uint32_t EM_SCROLL = 0x00B5;
constexpr std::uint32_t EM_LINESCROLL = 0x00B6;
constexpr std::uint32_t EM_SCROLLCARET = 0x00B7;
constexpr std::uint32_t EM_GETMODIFY = 0x00B8;
constexpr std::uint32_t EM_SETMODIFY = 0x00B9;
constexpr std::uint32_t EM_GETLINECOUNT = 0x00BA;
constexpr std::uint32_t EM_LINEINDEX = 0x00BB;
constexpr std::uint32_t EM_LINELENGTH = 0x00C1;
constexpr std::uint32_t EM_REPLACESEL = 0x00C2;   // wParam: can undo, lParam: const char*
constexpr std::uint32_t EM_GETLINE = 0x00C4;      // wParam line, lParam buffer whose first 2 bytes give its size
constexpr std::uint32_t EM_LIMITTEXT = 0x00C5;
constexpr std::uint32_t EM_SETLIMITTEXT = 0x00C5;
constexpr std::uint32_t EM_CANUNDO = 0x00C6;
constexpr std::uint32_t EM_UNDO = 0x00C7;
constexpr std::uint32_t EM_LINEFROMCHAR = 0x00C9;
constexpr std::uint32_t EM_SETPASSWORDCHAR = 0x00CC;
constexpr std::uint32_t EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr std::uint32_t EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr std::uint32_t EM_SETREADONLY = 0x00CF;
constexpr std::uint32_t EM_GETPASSWORDCHAR = 0x00D2;
constexpr std::uint32_t EM_GETLIMITTEXT = 0x00D5;
constexpr std::uint32_t EM_POSFROMCHAR = 0x00D6;
constexpr std::uint32_t EM_CHARFROMPOS = 0x00D7;
constexpr std::uint16_t EN_SETFOCUS = 0x0100;
constexpr std::uint16_t EN_KILLFOCUS = 0x0200;
constexpr std::uint16_t EN_CHANGE = 0x0300;
constexpr std::uint16_t EN_UPDATE = 0x0400;
constexpr std::uint16_t EN_ERRSPACE = 0x0500;
constexpr std::uint16_t EN_MAXTEXT = 0x0501;
constexpr std::uint16_t EN_HSCROLL = 0x0601;
constexpr std::uint16_t EN_VSCROLL = 0x0602;

// ---- Combo box -------------------------------------------------------------------------------
constexpr std::uint32_t CBS_SIMPLE = 0x1;
constexpr std::uint32_t CBS_DROPDOWN = 0x2;
constexpr std::uint32_t CBS_DROPDOWNLIST = 0x3;
constexpr std::uint32_t CBS_TYPEMASK = 0x3;
constexpr std::uint32_t CBS_AUTOHSCROLL = 0x40;
constexpr std::uint32_t CBS_SORT = 0x100;
constexpr std::uint32_t CBS_HASSTRINGS = 0x200;
constexpr std::uint32_t CBS_NOINTEGRALHEIGHT = 0x400;
constexpr std::uint32_t CB_GETEDITSEL = 0x0140;
constexpr std::uint32_t CB_LIMITTEXT = 0x0141;
constexpr std::uint32_t CB_SETEDITSEL = 0x0142;
constexpr std::uint32_t CB_ADDSTRING = 0x0143;     // lParam: const char*
constexpr std::uint32_t CB_DELETESTRING = 0x0144;
constexpr std::uint32_t CB_GETCOUNT = 0x0146;
constexpr std::uint32_t CB_GETCURSEL = 0x0147;
constexpr std::uint32_t CB_GETLBTEXT = 0x0148;     // lParam: char buffer of CB_GETLBTEXTLEN + 1 bytes
constexpr std::uint32_t CB_GETLBTEXTLEN = 0x0149;
constexpr std::uint32_t CB_INSERTSTRING = 0x014A;
constexpr std::uint32_t CB_RESETCONTENT = 0x014B;
constexpr std::uint32_t CB_FINDSTRING = 0x014C;    // wParam: start after (-1 = from the top), lParam: prefix
constexpr std::uint32_t CB_SELECTSTRING = 0x014D;
constexpr std::uint32_t CB_SETCURSEL = 0x014E;
constexpr std::uint32_t CB_SHOWDROPDOWN = 0x014F;
constexpr std::uint32_t CB_GETITEMDATA = 0x0150;
constexpr std::uint32_t CB_SETITEMDATA = 0x0151;
constexpr std::uint32_t CB_GETDROPPEDCONTROLRECT = 0x0152;
constexpr std::uint32_t CB_SETITEMHEIGHT = 0x0153;
constexpr std::uint32_t CB_GETITEMHEIGHT = 0x0154;
constexpr std::uint32_t CB_SETEXTENDEDUI = 0x0155;
constexpr std::uint32_t CB_GETEXTENDEDUI = 0x0156;
constexpr std::uint32_t CB_GETDROPPEDSTATE = 0x0157;
constexpr std::uint32_t CB_FINDSTRINGEXACT = 0x0158;
constexpr std::uint32_t CB_GETDROPPEDWIDTH = 0x015F;
constexpr std::uint32_t CB_SETDROPPEDWIDTH = 0x0160;
constexpr std::uint32_t CB_GETCOMBOBOXINFO = 0x0164; // lParam: ComboBoxInfo*
constexpr LResult CB_OKAY = 0;
constexpr LResult CB_ERR = -1;
constexpr LResult CB_ERRSPACE = -2;
constexpr std::uint16_t CBN_ERRSPACE = 0xFFFF;
constexpr std::uint16_t CBN_SELCHANGE = 1;
constexpr std::uint16_t CBN_DBLCLK = 2;
constexpr std::uint16_t CBN_SETFOCUS = 3;
constexpr std::uint16_t CBN_KILLFOCUS = 4;
constexpr std::uint16_t CBN_EDITCHANGE = 5;
constexpr std::uint16_t CBN_EDITUPDATE = 6;
constexpr std::uint16_t CBN_DROPDOWN = 7;
constexpr std::uint16_t CBN_CLOSEUP = 8;
constexpr std::uint16_t CBN_SELENDOK = 9;
constexpr std::uint16_t CBN_SELENDCANCEL = 10;
// GetComboBoxInfo: the parts of a combo box (the edit of an editable one, the drop-down list).
struct ComboBoxInfo {
    Rect item;   // the field, combo client coordinates
    Rect button; // the drop-down arrow
    std::uint32_t buttonState = 0;
    WindowHandle hwndCombo;
    WindowHandle hwndItem; // the edit (CBS_DROPDOWN), else the combo itself
    WindowHandle hwndList; // the drop-down list (a "ComboLBox" popup)
};

// ---- List box --------------------------------------------------------------------------------
constexpr std::uint32_t LBS_NOTIFY = 0x1;
constexpr std::uint32_t LBS_SORT = 0x2;
constexpr std::uint32_t LBS_NOREDRAW = 0x4;
constexpr std::uint32_t LBS_MULTIPLESEL = 0x8;
constexpr std::uint32_t LBS_OWNERDRAWFIXED = 0x10;
constexpr std::uint32_t LBS_HASSTRINGS = 0x40;
constexpr std::uint32_t LBS_USETABSTOPS = 0x80;
constexpr std::uint32_t LBS_NOINTEGRALHEIGHT = 0x100;
constexpr std::uint32_t LBS_MULTICOLUMN = 0x200;
constexpr std::uint32_t LBS_WANTKEYBOARDINPUT = 0x400;
constexpr std::uint32_t LBS_EXTENDEDSEL = 0x800;
constexpr std::uint32_t LBS_DISABLENOSCROLL = 0x1000;
constexpr std::uint32_t LBS_NOSEL = 0x4000;
constexpr std::uint32_t LBS_COMBOBOX = 0x8000;
constexpr std::uint32_t LB_ADDSTRING = 0x0180;
constexpr std::uint32_t LB_INSERTSTRING = 0x0181;
constexpr std::uint32_t LB_DELETESTRING = 0x0182;
constexpr std::uint32_t LB_SELITEMRANGEEX = 0x0183;
constexpr std::uint32_t LB_RESETCONTENT = 0x0184;
constexpr std::uint32_t LB_SETSEL = 0x0185;        // wParam: select, lParam: index (-1 = all)
constexpr std::uint32_t LB_SETCURSEL = 0x0186;
constexpr std::uint32_t LB_GETSEL = 0x0187;
constexpr std::uint32_t LB_GETCURSEL = 0x0188;
constexpr std::uint32_t LB_GETTEXT = 0x0189;
constexpr std::uint32_t LB_GETTEXTLEN = 0x018A;
constexpr std::uint32_t LB_GETCOUNT = 0x018B;
constexpr std::uint32_t LB_SELECTSTRING = 0x018C;
constexpr std::uint32_t LB_GETTOPINDEX = 0x018E;
constexpr std::uint32_t LB_FINDSTRING = 0x018F;
constexpr std::uint32_t LB_GETSELCOUNT = 0x0190;
constexpr std::uint32_t LB_GETSELITEMS = 0x0191;   // wParam: capacity, lParam: int* indexes
constexpr std::uint32_t LB_SETTOPINDEX = 0x0197;
constexpr std::uint32_t LB_GETITEMRECT = 0x0198;   // lParam: Rect*
constexpr std::uint32_t LB_GETITEMDATA = 0x0199;
constexpr std::uint32_t LB_SETITEMDATA = 0x019A;
constexpr std::uint32_t LB_SELITEMRANGE = 0x019B;
constexpr std::uint32_t LB_SETANCHORINDEX = 0x019C;
constexpr std::uint32_t LB_GETANCHORINDEX = 0x019D;
constexpr std::uint32_t LB_SETCARETINDEX = 0x019E;
constexpr std::uint32_t LB_GETCARETINDEX = 0x019F;
constexpr std::uint32_t LB_SETITEMHEIGHT = 0x01A0;
constexpr std::uint32_t LB_GETITEMHEIGHT = 0x01A1;
constexpr std::uint32_t LB_FINDSTRINGEXACT = 0x01A2;
constexpr std::uint32_t LB_ITEMFROMPOINT = 0x01A9;
constexpr LResult LB_OKAY = 0;
constexpr LResult LB_ERR = -1;
constexpr LResult LB_ERRSPACE = -2;
constexpr std::uint16_t LBN_ERRSPACE = 0xFFFE;
constexpr std::uint16_t LBN_SELCHANGE = 1;
constexpr std::uint16_t LBN_DBLCLK = 2;
constexpr std::uint16_t LBN_SELCANCEL = 3;
constexpr std::uint16_t LBN_SETFOCUS = 4;
constexpr std::uint16_t LBN_KILLFOCUS = 5;

// ---- Scroll bar ------------------------------------------------------------------------------
constexpr std::uint32_t SBS_HORZ = 0x0;
constexpr std::uint32_t SBS_VERT = 0x1;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
// WM_HSCROLL / WM_VSCROLL request codes (low word of wParam; the high word carries the
// position for SB_THUMBPOSITION and SB_THUMBTRACK; lParam is the scroll bar control).
constexpr std::uint16_t SB_LINEUP = 0;
constexpr std::uint16_t SB_LINELEFT = 0;
constexpr std::uint16_t SB_LINEDOWN = 1;
constexpr std::uint16_t SB_LINERIGHT = 1;
constexpr std::uint16_t SB_PAGEUP = 2;
constexpr std::uint16_t SB_PAGELEFT = 2;
constexpr std::uint16_t SB_PAGEDOWN = 3;
constexpr std::uint16_t SB_PAGERIGHT = 3;
constexpr std::uint16_t SB_THUMBPOSITION = 4;
constexpr std::uint16_t SB_THUMBTRACK = 5;
constexpr std::uint16_t SB_TOP = 6;
constexpr std::uint16_t SB_LEFT = 6;
constexpr std::uint16_t SB_BOTTOM = 7;
constexpr std::uint16_t SB_RIGHT = 7;
constexpr std::uint16_t SB_ENDSCROLL = 8;
constexpr std::uint32_t SBM_SETPOS = 0x00E0;       // wParam pos, lParam redraw; answers the old pos
constexpr std::uint32_t SBM_GETPOS = 0x00E1;
constexpr std::uint32_t SBM_SETRANGE = 0x00E2;     // wParam min, lParam max
constexpr std::uint32_t SBM_GETRANGE = 0x00E3;     // wParam/lParam: int* min/max
constexpr std::uint32_t SBM_ENABLE_ARROWS = 0x00E4;
constexpr std::uint32_t SBM_SETRANGEREDRAW = 0x00E6;
constexpr std::uint32_t SBM_SETSCROLLINFO = 0x00E9; // wParam redraw, lParam ScrollInfo*
constexpr std::uint32_t SBM_GETSCROLLINFO = 0x00EA; // lParam ScrollInfo*
constexpr std::uint32_t SIF_RANGE = 0x1;
constexpr std::uint32_t SIF_PAGE = 0x2;
constexpr std::uint32_t SIF_POS = 0x4;
constexpr std::uint32_t SIF_DISABLENOSCROLL = 0x8;
constexpr std::uint32_t SIF_TRACKPOS = 0x10;
constexpr std::uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
// SCROLLINFO without its size field.
struct ScrollInfo {
    std::uint32_t mask = 0;
    int min = 0;
    int max = 0;
    std::uint32_t page = 0;
    int pos = 0;
    int trackPos = 0;
};

// ---- List view (report view) -----------------------------------------------------------------
constexpr std::uint32_t LVS_ICON = 0x0;
constexpr std::uint32_t LVS_REPORT = 0x1;
constexpr std::uint32_t LVS_SMALLICON = 0x2;
constexpr std::uint32_t LVS_LIST = 0x3;
constexpr std::uint32_t LVS_TYPEMASK = 0x3;
constexpr std::uint32_t LVS_SINGLESEL = 0x4;
constexpr std::uint32_t LVS_SHOWSELALWAYS = 0x8;
constexpr std::uint32_t LVS_SORTASCENDING = 0x10;
constexpr std::uint32_t LVS_SORTDESCENDING = 0x20;
constexpr std::uint32_t LVS_NOLABELWRAP = 0x80;
constexpr std::uint32_t LVS_EDITLABELS = 0x200;
constexpr std::uint32_t LVS_NOSCROLL = 0x2000;
constexpr std::uint32_t LVS_NOCOLUMNHEADER = 0x4000;
constexpr std::uint32_t LVS_NOSORTHEADER = 0x8000;
constexpr std::uint32_t LVS_EX_GRIDLINES = 0x1;
constexpr std::uint32_t LVS_EX_CHECKBOXES = 0x4;
constexpr std::uint32_t LVS_EX_FULLROWSELECT = 0x20;
constexpr std::uint32_t LVM_FIRST = 0x1000;
constexpr std::uint32_t LVM_GETBKCOLOR = LVM_FIRST + 0;
constexpr std::uint32_t LVM_SETBKCOLOR = LVM_FIRST + 1;
constexpr std::uint32_t LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr std::uint32_t LVM_GETITEMA = LVM_FIRST + 5;         // lParam: LVITEM*
constexpr std::uint32_t LVM_SETITEMA = LVM_FIRST + 6;
constexpr std::uint32_t LVM_INSERTITEMA = LVM_FIRST + 7;      // lParam: const LVITEM*; answers the index
constexpr std::uint32_t LVM_DELETEITEM = LVM_FIRST + 8;
constexpr std::uint32_t LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr std::uint32_t LVM_GETNEXTITEM = LVM_FIRST + 12;     // wParam: start (-1), lParam: LVNI_*
constexpr std::uint32_t LVM_FINDITEMA = LVM_FIRST + 13;       // wParam: start, lParam: LVFINDINFO*
constexpr std::uint32_t LVM_GETITEMRECT = LVM_FIRST + 14;     // wParam item, lParam Rect* (left = LVIR_*)
constexpr std::uint32_t LVM_HITTEST = LVM_FIRST + 18;         // lParam: LVHITTESTINFO*
constexpr std::uint32_t LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr std::uint32_t LVM_REDRAWITEMS = LVM_FIRST + 21;
constexpr std::uint32_t LVM_EDITLABELA = LVM_FIRST + 23;      // wParam: item (-1 ends an edit); answers the edit
constexpr std::uint32_t LVM_GETEDITCONTROL = LVM_FIRST + 24;
constexpr std::uint32_t LVM_GETCOLUMNA = LVM_FIRST + 25;
constexpr std::uint32_t LVM_SETCOLUMNA = LVM_FIRST + 26;
constexpr std::uint32_t LVM_INSERTCOLUMNA = LVM_FIRST + 27;   // wParam: index, lParam: const LVCOLUMN*
constexpr std::uint32_t LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr std::uint32_t LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr std::uint32_t LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr std::uint32_t LVM_GETTEXTCOLOR = LVM_FIRST + 35;
constexpr std::uint32_t LVM_SETTEXTCOLOR = LVM_FIRST + 36;
constexpr std::uint32_t LVM_GETTEXTBKCOLOR = LVM_FIRST + 37;
constexpr std::uint32_t LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
constexpr std::uint32_t LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr std::uint32_t LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
constexpr std::uint32_t LVM_SETITEMSTATE = LVM_FIRST + 43;    // wParam: item (-1 = all), lParam: LVITEM* (state, stateMask)
constexpr std::uint32_t LVM_GETITEMSTATE = LVM_FIRST + 44;    // wParam: item, lParam: mask
constexpr std::uint32_t LVM_GETITEMTEXTA = LVM_FIRST + 45;    // wParam: item, lParam: LVITEM* (iSubItem, pszText, cchTextMax)
constexpr std::uint32_t LVM_SETITEMTEXTA = LVM_FIRST + 46;    // wParam: item, lParam: const LVITEM* (iSubItem, pszText)
constexpr std::uint32_t LVM_SETITEMCOUNT = LVM_FIRST + 47;
constexpr std::uint32_t LVM_SORTITEMS = LVM_FIRST + 48;
constexpr std::uint32_t LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr std::uint32_t LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54; // wParam mask (0 = all), lParam styles
constexpr std::uint32_t LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr std::uint32_t LVM_GETSUBITEMRECT = LVM_FIRST + 56;
constexpr std::uint32_t LVM_SUBITEMHITTEST = LVM_FIRST + 57;
constexpr std::uint32_t LVM_GETSELECTIONMARK = LVM_FIRST + 66;
constexpr std::uint32_t LVM_SETSELECTIONMARK = LVM_FIRST + 67;
constexpr std::uint32_t LVM_CANCELEDITLABEL = LVM_FIRST + 179;
constexpr std::uint32_t LVM_GETITEM = LVM_GETITEMA;
constexpr std::uint32_t LVM_SETITEM = LVM_SETITEMA;
constexpr std::uint32_t LVM_INSERTITEM = LVM_INSERTITEMA;
constexpr std::uint32_t LVM_FINDITEM = LVM_FINDITEMA;
constexpr std::uint32_t LVM_EDITLABEL = LVM_EDITLABELA;
constexpr std::uint32_t LVM_GETCOLUMN = LVM_GETCOLUMNA;
constexpr std::uint32_t LVM_SETCOLUMN = LVM_SETCOLUMNA;
constexpr std::uint32_t LVM_INSERTCOLUMN = LVM_INSERTCOLUMNA;
constexpr std::uint32_t LVM_GETITEMTEXT = LVM_GETITEMTEXTA;
constexpr std::uint32_t LVM_SETITEMTEXT = LVM_SETITEMTEXTA;
constexpr std::uint32_t LVIF_TEXT = 0x1;
constexpr std::uint32_t LVIF_IMAGE = 0x2;
constexpr std::uint32_t LVIF_PARAM = 0x4;
constexpr std::uint32_t LVIF_STATE = 0x8;
constexpr std::uint32_t LVIF_INDENT = 0x10;
constexpr std::uint32_t LVIS_FOCUSED = 0x1;
constexpr std::uint32_t LVIS_SELECTED = 0x2;
constexpr std::uint32_t LVIS_CUT = 0x4;
constexpr std::uint32_t LVIS_DROPHILITED = 0x8;
constexpr std::uint32_t LVIS_STATEIMAGEMASK = 0xF000;
constexpr LParam LVNI_ALL = 0x0;
constexpr LParam LVNI_FOCUSED = 0x1;
constexpr LParam LVNI_SELECTED = 0x2;
constexpr LParam LVNI_ABOVE = 0x100;
constexpr LParam LVNI_BELOW = 0x200;
constexpr std::uint32_t LVCF_FMT = 0x1;
constexpr std::uint32_t LVCF_WIDTH = 0x2;
constexpr std::uint32_t LVCF_TEXT = 0x4;
constexpr std::uint32_t LVCF_SUBITEM = 0x8;
constexpr int LVCFMT_LEFT = 0x0;
constexpr int LVCFMT_RIGHT = 0x1;
constexpr int LVCFMT_CENTER = 0x2;
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
constexpr std::uint32_t LVHT_NOWHERE = 0x1;
constexpr std::uint32_t LVHT_ONITEMICON = 0x2;
constexpr std::uint32_t LVHT_ONITEMLABEL = 0x4;
constexpr std::uint32_t LVHT_ONITEMSTATEICON = 0x8;
constexpr std::uint32_t LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr int LVIR_SELECTBOUNDS = 3;
constexpr std::uint32_t LVFI_PARAM = 0x1;
constexpr std::uint32_t LVFI_STRING = 0x2;
constexpr std::uint32_t LVFI_PARTIAL = 0x8;
constexpr std::uint32_t LVFI_WRAP = 0x20;
constexpr std::uint32_t LVN_FIRST = 0u - 100u;
constexpr std::uint32_t LVN_ITEMCHANGING = LVN_FIRST - 0;
constexpr std::uint32_t LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr std::uint32_t LVN_INSERTITEM = LVN_FIRST - 2;
constexpr std::uint32_t LVN_DELETEITEM = LVN_FIRST - 3;
constexpr std::uint32_t LVN_DELETEALLITEMS = LVN_FIRST - 4;
constexpr std::uint32_t LVN_BEGINLABELEDITA = LVN_FIRST - 5; // answer nonzero: no edit
constexpr std::uint32_t LVN_ENDLABELEDITA = LVN_FIRST - 6;   // answer nonzero: take the new text
constexpr std::uint32_t LVN_COLUMNCLICK = LVN_FIRST - 8;
constexpr std::uint32_t LVN_BEGINDRAG = LVN_FIRST - 9;
constexpr std::uint32_t LVN_ITEMACTIVATE = LVN_FIRST - 14;
constexpr std::uint32_t LVN_KEYDOWN = LVN_FIRST - 55;
constexpr std::uint32_t LVN_BEGINLABELEDIT = LVN_BEGINLABELEDITA;
constexpr std::uint32_t LVN_ENDLABELEDIT = LVN_ENDLABELEDITA;
struct LVITEM {
    std::uint32_t mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    std::uint32_t state = 0;
    std::uint32_t stateMask = 0;
    char* pszText = nullptr; // set: the text; get: a buffer of cchTextMax bytes
    int cchTextMax = 0;
    int iImage = 0;
    LParam lParam = 0;
    int iIndent = 0;
};
struct LVCOLUMN {
    std::uint32_t mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
};
struct LVFINDINFO {
    std::uint32_t flags = 0;
    const char* psz = nullptr;
    LParam lParam = 0;
};
struct LVHITTESTINFO {
    Point pt;
    std::uint32_t flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    std::uint32_t uNewState = 0;
    std::uint32_t uOldState = 0;
    std::uint32_t uChanged = 0;
    Point ptAction;
    LParam lParam = 0;
};
struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item; // LVN_ENDLABELEDIT: pszText null when the edit was cancelled
};
struct NMLVKEYDOWN {
    NMHDR hdr;
    std::uint16_t wVKey = 0;
    std::uint32_t flags = 0;
};
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    std::uint32_t uNewState = 0;
    std::uint32_t uOldState = 0;
    std::uint32_t uChanged = 0;
    Point ptAction;
    LParam lParam = 0;
    std::uint32_t uKeyFlags = 0;
};

// ---- Up-down (spin) --------------------------------------------------------------------------
constexpr std::uint32_t UDS_WRAP = 0x1;
constexpr std::uint32_t UDS_SETBUDDYINT = 0x2;
constexpr std::uint32_t UDS_ALIGNRIGHT = 0x4;
constexpr std::uint32_t UDS_ALIGNLEFT = 0x8;
constexpr std::uint32_t UDS_AUTOBUDDY = 0x10;
constexpr std::uint32_t UDS_ARROWKEYS = 0x20;
constexpr std::uint32_t UDS_HORZ = 0x40;
constexpr std::uint32_t UDS_NOTHOUSANDS = 0x80;
constexpr std::uint32_t UDS_HOTTRACK = 0x100;
constexpr std::uint32_t UDM_SETRANGE = WM_USER + 101;   // lParam: MAKELONG(max, min)
constexpr std::uint32_t UDM_GETRANGE = WM_USER + 102;   // answers MAKELONG(max, min)
constexpr std::uint32_t UDM_SETPOS = WM_USER + 103;     // lParam: the position (low word)
constexpr std::uint32_t UDM_GETPOS = WM_USER + 104;     // answers MAKELONG(pos, error)
constexpr std::uint32_t UDM_SETBUDDY = WM_USER + 105;   // wParam: the buddy; answers the old one
constexpr std::uint32_t UDM_GETBUDDY = WM_USER + 106;
constexpr std::uint32_t UDM_SETACCEL = WM_USER + 107;
constexpr std::uint32_t UDM_GETACCEL = WM_USER + 108;
constexpr std::uint32_t UDM_SETBASE = WM_USER + 109;
constexpr std::uint32_t UDM_GETBASE = WM_USER + 110;
constexpr std::uint32_t UDM_SETRANGE32 = WM_USER + 111; // wParam min, lParam max
constexpr std::uint32_t UDM_GETRANGE32 = WM_USER + 112; // wParam/lParam: int* min/max
constexpr std::uint32_t UDM_SETPOS32 = WM_USER + 113;   // lParam: pos; answers the old one
constexpr std::uint32_t UDM_GETPOS32 = WM_USER + 114;   // lParam: bool* error (may be 0)
constexpr std::uint32_t UDN_FIRST = 0u - 721u;
constexpr std::uint32_t UDN_DELTAPOS = UDN_FIRST - 1;   // answer nonzero: refuse the change
struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};

// ---- Progress bar ----------------------------------------------------------------------------
constexpr std::uint32_t PBS_SMOOTH = 0x1;
constexpr std::uint32_t PBS_VERTICAL = 0x4;
constexpr std::uint32_t PBM_SETRANGE = WM_USER + 1;   // lParam: MAKELPARAM(min, max); answers the old range
constexpr std::uint32_t PBM_SETPOS = WM_USER + 2;     // answers the old position
constexpr std::uint32_t PBM_DELTAPOS = WM_USER + 3;
constexpr std::uint32_t PBM_SETSTEP = WM_USER + 4;
constexpr std::uint32_t PBM_STEPIT = WM_USER + 5;
constexpr std::uint32_t PBM_SETRANGE32 = WM_USER + 6; // wParam min, lParam max
constexpr std::uint32_t PBM_GETRANGE = WM_USER + 7;   // wParam: true = min; lParam: PBRANGE* (may be 0)
constexpr std::uint32_t PBM_GETPOS = WM_USER + 8;
constexpr std::uint32_t PBM_SETBARCOLOR = WM_USER + 9;
constexpr std::uint32_t PBM_SETBKCOLOR = 0x2001;      // CCM_SETBKCOLOR
struct PBRANGE {
    int iLow = 0;
    int iHigh = 0;
};

// ---- Tab control -----------------------------------------------------------------------------
constexpr std::uint32_t TCS_BOTTOM = 0x2;
constexpr std::uint32_t TCS_BUTTONS = 0x100;
constexpr std::uint32_t TCS_MULTILINE = 0x200;
constexpr std::uint32_t TCS_FIXEDWIDTH = 0x400;
constexpr std::uint32_t TCS_TOOLTIPS = 0x4000;
constexpr std::uint32_t TCS_FOCUSNEVER = 0x8000;
constexpr std::uint32_t TCM_FIRST = 0x1300;
constexpr std::uint32_t TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr std::uint32_t TCM_GETITEMA = TCM_FIRST + 5;     // wParam index, lParam TCITEM*
constexpr std::uint32_t TCM_SETITEMA = TCM_FIRST + 6;
constexpr std::uint32_t TCM_INSERTITEMA = TCM_FIRST + 7;  // wParam index, lParam const TCITEM*; answers the index
constexpr std::uint32_t TCM_DELETEITEM = TCM_FIRST + 8;
constexpr std::uint32_t TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr std::uint32_t TCM_GETITEMRECT = TCM_FIRST + 10; // wParam index, lParam Rect*
constexpr std::uint32_t TCM_GETCURSEL = TCM_FIRST + 11;
constexpr std::uint32_t TCM_SETCURSEL = TCM_FIRST + 12;   // answers the old one; sends no notification
constexpr std::uint32_t TCM_HITTEST = TCM_FIRST + 13;     // lParam: TCHITTESTINFO*
constexpr std::uint32_t TCM_ADJUSTRECT = TCM_FIRST + 40;  // wParam: true = display to window; lParam: Rect*
constexpr std::uint32_t TCM_SETITEMSIZE = TCM_FIRST + 41;
constexpr std::uint32_t TCM_GETROWCOUNT = TCM_FIRST + 44;
constexpr std::uint32_t TCM_GETCURFOCUS = TCM_FIRST + 47;
constexpr std::uint32_t TCM_SETCURFOCUS = TCM_FIRST + 48;
constexpr std::uint32_t TCM_GETITEM = TCM_GETITEMA;
constexpr std::uint32_t TCM_SETITEM = TCM_SETITEMA;
constexpr std::uint32_t TCM_INSERTITEM = TCM_INSERTITEMA;
constexpr std::uint32_t TCIF_TEXT = 0x1;
constexpr std::uint32_t TCIF_IMAGE = 0x2;
constexpr std::uint32_t TCIF_PARAM = 0x8;
constexpr std::uint32_t TCIF_STATE = 0x10;
constexpr std::uint32_t TCHT_NOWHERE = 0x1;
constexpr std::uint32_t TCHT_ONITEM = 0x6;
constexpr std::uint32_t TCN_FIRST = 0u - 550u;
constexpr std::uint32_t TCN_KEYDOWN = TCN_FIRST - 0;
constexpr std::uint32_t TCN_SELCHANGE = TCN_FIRST - 1;
constexpr std::uint32_t TCN_SELCHANGING = TCN_FIRST - 2; // answer nonzero: keep the current tab
struct TCITEM {
    std::uint32_t mask = 0;
    std::uint32_t dwState = 0;
    std::uint32_t dwStateMask = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = -1;
    LParam lParam = 0;
};
struct TCHITTESTINFO {
    Point pt;
    std::uint32_t flags = 0;
};

// ---- Tooltip ---------------------------------------------------------------------------------
constexpr std::uint32_t TTS_ALWAYSTIP = 0x1;
constexpr std::uint32_t TTS_NOPREFIX = 0x2;
constexpr std::uint32_t TTS_BALLOON = 0x40;
constexpr std::uint32_t TTF_IDISHWND = 0x1;
constexpr std::uint32_t TTF_CENTERTIP = 0x2;
constexpr std::uint32_t TTF_SUBCLASS = 0x10;
constexpr std::uint32_t TTF_TRACK = 0x20;
constexpr std::uint32_t TTF_ABSOLUTE = 0x80;
constexpr std::uint32_t TTF_TRANSPARENT = 0x100;
constexpr std::uint32_t TTM_ACTIVATE = WM_USER + 1;
constexpr std::uint32_t TTM_SETDELAYTIME = WM_USER + 3;
constexpr std::uint32_t TTM_ADDTOOLA = WM_USER + 4;       // lParam: const TOOLINFO*
constexpr std::uint32_t TTM_DELTOOLA = WM_USER + 5;
constexpr std::uint32_t TTM_NEWTOOLRECTA = WM_USER + 6;
constexpr std::uint32_t TTM_RELAYEVENT = WM_USER + 7;     // lParam: const Message*
constexpr std::uint32_t TTM_GETTOOLINFOA = WM_USER + 8;
constexpr std::uint32_t TTM_SETTOOLINFOA = WM_USER + 9;
constexpr std::uint32_t TTM_GETTEXTA = WM_USER + 11;      // lParam: TOOLINFO* whose lpszText is a buffer (80 bytes)
constexpr std::uint32_t TTM_UPDATETIPTEXTA = WM_USER + 12;
constexpr std::uint32_t TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr std::uint32_t TTM_TRACKACTIVATE = WM_USER + 17; // wParam: on, lParam: TOOLINFO*
constexpr std::uint32_t TTM_TRACKPOSITION = WM_USER + 18; // lParam: MAKELPARAM(x, y) screen
constexpr std::uint32_t TTM_SETMAXTIPWIDTH = WM_USER + 24;
constexpr std::uint32_t TTM_POP = WM_USER + 28;
constexpr std::uint32_t TTM_UPDATE = WM_USER + 29;
constexpr std::uint32_t TTM_POPUP = WM_USER + 34;
constexpr std::uint32_t TTM_ADDTOOL = TTM_ADDTOOLA;
constexpr std::uint32_t TTM_DELTOOL = TTM_DELTOOLA;
constexpr std::uint32_t TTM_NEWTOOLRECT = TTM_NEWTOOLRECTA;
constexpr std::uint32_t TTM_GETTEXT = TTM_GETTEXTA;
constexpr std::uint32_t TTM_UPDATETIPTEXT = TTM_UPDATETIPTEXTA;
constexpr WParam TTDT_AUTOMATIC = 0;
constexpr WParam TTDT_RESHOW = 1;
constexpr WParam TTDT_AUTOPOP = 2;
constexpr WParam TTDT_INITIAL = 3;
constexpr std::uint32_t TTN_FIRST = 0u - 520u;
constexpr std::uint32_t TTN_GETDISPINFOA = TTN_FIRST - 0;
constexpr std::uint32_t TTN_SHOW = TTN_FIRST - 1;
constexpr std::uint32_t TTN_POP = TTN_FIRST - 2;
constexpr std::uint32_t TTN_GETDISPINFO = TTN_GETDISPINFOA;
constexpr std::uint32_t TTN_NEEDTEXT = TTN_GETDISPINFOA;
// LPSTR_TEXTCALLBACK: the tool's text is asked for with TTN_GETDISPINFO each time it shows.
inline char* const LPSTR_TEXTCALLBACK = reinterpret_cast<char*>(static_cast<std::intptr_t>(-1));
struct TOOLINFO {
    std::uint32_t uFlags = 0;
    WindowHandle hwnd;         // the window holding the tool
    std::uintptr_t uId = 0;    // with TTF_IDISHWND: the tool window's handle value
    Rect rect;                 // the tool's area in hwnd's client coordinates
    void* hinst = nullptr;
    char* lpszText = nullptr;  // the text, or LPSTR_TEXTCALLBACK
    LParam lParam = 0;
};
struct NMTTDISPINFO {
    NMHDR hdr;
    char* lpszText = nullptr; // point it at the text, or fill szText
    char szText[80] = {};
    void* hinst = nullptr;
    std::uint32_t uFlags = 0;
    LParam lParam = 0;
};

// ---- Parameter helpers -------------------------------------------------------------------------
constexpr LResult makeLResult(int lo, int hi) { return makeLParam(lo, hi); }

} // namespace quen::winsys
