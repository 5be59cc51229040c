/*
 * Gathers, as compile-time integers only, the codes that the window system and code written
 * against it both use; there are no types, functions or state. The values are of three kinds:
 * single codes compared with == (messages, virtual keys, ShowWindow and GetWindow codes), bit
 * flags joined with | and tested with & (MK_, WS_, WS_EX_, CS_, SWP_, PM_, WPF_), and FIRST/LAST
 * pairs that bound an inclusive range for the min/max filter of getMessage and peekMessage.
 * Messages and flags are std::uint32_t; keys, cursors, hit-test results and window-long indexes
 * are int, since some of those are negative. Several names share one value, so such a pair cannot
 * both be case labels in one switch.
 */
#pragma once
// The system's numbers for the window system, in one place: window messages, virtual-key
// codes, mouse-key flags, window and class styles, ShowWindow / SetWindowPos / GetWindow
// codes, PeekMessage flags, clipboard formats. Names and values are the system's own, so
// code written against the system reads the same here.
//
// Thread messages are plain numbers that the window system never interprets (the editor
// posts 100 and 101 to its threads); anything from WM_USER (0x0400) and WM_APP (0x8000)
// up belongs to the application. Numbers with the top bit set are the window system's own
// internal messages and never reach a window procedure.

#include <cstdint>

namespace quen::winsys {

// ---- Window messages ----------------------------------------------------------------------
constexpr std::uint32_t WM_NULL = 0x0000;
constexpr std::uint32_t WM_CREATE = 0x0001;
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_MOVE = 0x0003;
constexpr std::uint32_t WM_SIZE = 0x0005;
constexpr std::uint32_t WM_ACTIVATE = 0x0006;
constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
constexpr std::uint32_t WM_ENABLE = 0x000A;
constexpr std::uint32_t WM_SETREDRAW = 0x000B;
constexpr std::uint32_t WM_SETTEXT = 0x000C;
constexpr std::uint32_t WM_GETTEXT = 0x000D;
constexpr std::uint32_t WM_GETTEXTLENGTH = 0x000E;
// getMessage and peekMessage return it only when no posted, quit or input message waits, and a
// PM_REMOVE peek leaves it queued until the window's invalid area is validated, so a handler that
// never validates gets it again whenever the queue is otherwise empty.
constexpr std::uint32_t WM_PAINT = 0x000F;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUERYENDSESSION = 0x0011;
// postQuitMessage queues it behind the posted messages; getMessage then returns false with the
// exit code in wParam, and runMessageLoop returns that code.
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_ERASEBKGND = 0x0014;
constexpr std::uint32_t WM_SYSCOLORCHANGE = 0x0015;
constexpr std::uint32_t WM_ENDSESSION = 0x0016;
constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;
constexpr std::uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr std::uint32_t WM_CANCELMODE = 0x001F;
constexpr std::uint32_t WM_SETCURSOR = 0x0020;
constexpr std::uint32_t WM_MOUSEACTIVATE = 0x0021;
constexpr std::uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr std::uint32_t WM_NEXTDLGCTL = 0x0028;
constexpr std::uint32_t WM_DRAWITEM = 0x002B;
constexpr std::uint32_t WM_MEASUREITEM = 0x002C;
constexpr std::uint32_t WM_SETFONT = 0x0030;
constexpr std::uint32_t WM_GETFONT = 0x0031;
constexpr std::uint32_t WM_WINDOWPOSCHANGING = 0x0046;
constexpr std::uint32_t WM_WINDOWPOSCHANGED = 0x0047;
constexpr std::uint32_t WM_NOTIFY = 0x004E;
constexpr std::uint32_t WM_HELP = 0x0053;
constexpr std::uint32_t WM_CONTEXTMENU = 0x007B;
constexpr std::uint32_t WM_STYLECHANGING = 0x007C;
constexpr std::uint32_t WM_STYLECHANGED = 0x007D;
constexpr std::uint32_t WM_SETICON = 0x0080;
constexpr std::uint32_t WM_NCCREATE = 0x0081;
constexpr std::uint32_t WM_NCDESTROY = 0x0082;
constexpr std::uint32_t WM_NCCALCSIZE = 0x0083;
constexpr std::uint32_t WM_NCHITTEST = 0x0084;
constexpr std::uint32_t WM_NCPAINT = 0x0085;
constexpr std::uint32_t WM_NCACTIVATE = 0x0086;
constexpr std::uint32_t WM_GETDLGCODE = 0x0087;
// Mouse messages over the non-client area (a point outside the client area whose
// WM_NCHITTEST answer is not HTCLIENT): wParam the hit-test code, lParam the screen point.
constexpr std::uint32_t WM_NCMOUSEMOVE = 0x00A0;
// Each non-client button code is its client counterpart less 0x160 and in the same order:
// WM_NCLBUTTONDOWN 0x00A1 + 0x160 = 0x0201 = WM_LBUTTONDOWN.
constexpr std::uint32_t WM_NCLBUTTONDOWN = 0x00A1;
constexpr std::uint32_t WM_NCLBUTTONUP = 0x00A2;
constexpr std::uint32_t WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr std::uint32_t WM_NCRBUTTONDOWN = 0x00A4;
constexpr std::uint32_t WM_NCRBUTTONUP = 0x00A5;
constexpr std::uint32_t WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr std::uint32_t WM_NCMBUTTONDOWN = 0x00A7;
constexpr std::uint32_t WM_NCMBUTTONUP = 0x00A8;
constexpr std::uint32_t WM_NCMBUTTONDBLCLK = 0x00A9;
// Passing WM_KEYFIRST and WM_KEYLAST as min and max takes only 0x0100 to 0x0109 inclusive, WM_CHAR
// and WM_SYSCHAR among them.
constexpr std::uint32_t WM_KEYFIRST = 0x0100;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
// Posted by translateMessage for a WM_KEYDOWN of a character key; posted messages are taken before
// input messages, so it arrives ahead of that key's WM_KEYUP.
constexpr std::uint32_t WM_CHAR = 0x0102;        // wParam: the character as a Unicode code point
constexpr std::uint32_t WM_DEADCHAR = 0x0103;
constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
// The counterpart that translateMessage posts for a WM_SYSKEYDOWN of a character key.
constexpr std::uint32_t WM_SYSCHAR = 0x0106;
constexpr std::uint32_t WM_KEYLAST = 0x0109;
constexpr std::uint32_t WM_INITDIALOG = 0x0110;
constexpr std::uint32_t WM_COMMAND = 0x0111;
constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
// Taken last, earliest due first; a timer has at most one pending, and its next period counts from
// the moment this is removed, so a handler slower than the interval lowers the rate instead of
// piling up messages.
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_HSCROLL = 0x0114;
constexpr std::uint32_t WM_VSCROLL = 0x0115;
constexpr std::uint32_t WM_INITMENU = 0x0116;
constexpr std::uint32_t WM_INITMENUPOPUP = 0x0117;
constexpr std::uint32_t WM_MENUSELECT = 0x011F;
constexpr std::uint32_t WM_MENUCHAR = 0x0120;
constexpr std::uint32_t WM_ENTERIDLE = 0x0121;
constexpr std::uint32_t WM_UNINITMENUPOPUP = 0x0125;
constexpr std::uint32_t WM_CTLCOLORMSGBOX = 0x0132;
constexpr std::uint32_t WM_CTLCOLOREDIT = 0x0133;
constexpr std::uint32_t WM_CTLCOLORLISTBOX = 0x0134;
constexpr std::uint32_t WM_CTLCOLORBTN = 0x0135;
constexpr std::uint32_t WM_CTLCOLORDLG = 0x0136;
constexpr std::uint32_t WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr std::uint32_t WM_CTLCOLORSTATIC = 0x0138;
// This range, 0x0200 to 0x020A inclusive, covers WM_MOUSEWHEEL but not the non-client mouse
// messages at 0x00A0 to 0x00A9.
constexpr std::uint32_t WM_MOUSEFIRST = 0x0200;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A; // wParam: MAKEWPARAM(MK_ flags, delta); lParam: screen point
constexpr std::uint32_t WM_MOUSELAST = 0x020A;
constexpr std::uint32_t WM_PARENTNOTIFY = 0x0210;
constexpr std::uint32_t WM_ENTERMENULOOP = 0x0211;
constexpr std::uint32_t WM_EXITMENULOOP = 0x0212;
constexpr std::uint32_t WM_CAPTURECHANGED = 0x0215; // lParam: the window taking the capture
constexpr std::uint32_t WM_DROPFILES = 0x0233;
constexpr std::uint32_t WM_CUT = 0x0300;
constexpr std::uint32_t WM_COPY = 0x0301;
constexpr std::uint32_t WM_PASTE = 0x0302;
constexpr std::uint32_t WM_CLEAR = 0x0303;
constexpr std::uint32_t WM_UNDO = 0x0304;
constexpr std::uint32_t WM_DESTROYCLIPBOARD = 0x0307;
// The application framework's own (MFC numbers): idle update of command user interface,
// status-bar message text, idle kick of modal loops.
constexpr std::uint32_t WM_SETMESSAGESTRING = 0x0362;
// These framework numbers sit below WM_USER, so application numbers counted from WM_USER never
// meet them.
constexpr std::uint32_t WM_IDLEUPDATECMDUI = 0x0364;
constexpr std::uint32_t WM_KICKIDLE = 0x036A;
// Application messages are counted from here, e.g. WM_USER + 5 = 0x0405.
constexpr std::uint32_t WM_USER = 0x0400;
constexpr std::uint32_t WM_APP = 0x8000;

// ---- Parameters of some messages ----------------------------------------------------------
constexpr std::uint32_t SIZE_RESTORED = 0;  // WM_SIZE wParam
constexpr std::uint32_t SIZE_MINIMIZED = 1;
constexpr std::uint32_t SIZE_MAXIMIZED = 2;
constexpr std::uint32_t WA_INACTIVE = 0;    // WM_ACTIVATE low word
constexpr std::uint32_t WA_ACTIVE = 1;
constexpr std::uint32_t WA_CLICKACTIVE = 2;
constexpr std::uint32_t SC_SIZE = 0xF000;   // WM_SYSCOMMAND wParam
constexpr std::uint32_t SC_MOVE = 0xF010;
constexpr std::uint32_t SC_MINIMIZE = 0xF020;
constexpr std::uint32_t SC_MAXIMIZE = 0xF030;
constexpr std::uint32_t SC_CLOSE = 0xF060;
constexpr std::uint32_t SC_MOUSEMENU = 0xF090;
constexpr std::uint32_t SC_KEYMENU = 0xF100;
constexpr std::uint32_t SC_RESTORE = 0xF120;
// Hit-test results are int because HTTRANSPARENT is negative.
constexpr int HTTRANSPARENT = -1;           // WM_NCHITTEST results
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTSYSMENU = 3;
constexpr int HTMENU = 5;
constexpr int HTBORDER = 18;
// One wheel notch; dividing the delta from WM_MOUSEWHEEL's wParam by it gives notches, so 360 is
// three and 60 is half of one.
constexpr int WHEEL_DELTA = 120;

// ---- Cursors (IDC_*): the class cursor of a window class (WindowClass::cursor) ----------
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;

// ---- Mouse-key flags (wParam of mouse messages) -------------------------------------------
constexpr std::uint32_t MK_LBUTTON = 0x0001;
constexpr std::uint32_t MK_RBUTTON = 0x0002;
constexpr std::uint32_t MK_SHIFT = 0x0004;
constexpr std::uint32_t MK_CONTROL = 0x0008;
constexpr std::uint32_t MK_MBUTTON = 0x0010;

// ---- Virtual-key codes ('0'..'9' and 'A'..'Z' are their ASCII codes) ----------------------
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_CANCEL = 0x03;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12; // Alt
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21; // Page Up
constexpr int VK_NEXT = 0x22;  // Page Down
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_HELP = 0x2F;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
// Keypad digits are consecutive, so digit n is VK_NUMPAD0 + n: VK_NUMPAD7 = 0x67.
constexpr int VK_NUMPAD0 = 0x60; // .. VK_NUMPAD9 = 0x69
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
// Function keys are consecutive as well, Fn = VK_F1 + (n - 1): F5 = 0x70 + 4 = 0x74, matching
// VK_F5.
constexpr int VK_F1 = 0x70; // .. VK_F24 = 0x87
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
// Side-specific codes with values of their own, so a comparison with VK_SHIFT (0x10) does not
// match VK_LSHIFT (0xA0), and the same holds for Control and Alt.
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
// The trailing characters are the unshifted and shifted marks of a US layout, the layout
// translateMessage uses when the driver knows no other.
constexpr int VK_OEM_1 = 0xBA;      // ;:
constexpr int VK_OEM_PLUS = 0xBB;   // =+
constexpr int VK_OEM_COMMA = 0xBC;  // ,<
constexpr int VK_OEM_MINUS = 0xBD;  // -_
constexpr int VK_OEM_PERIOD = 0xBE; // .>
constexpr int VK_OEM_2 = 0xBF;      // /?
constexpr int VK_OEM_3 = 0xC0;      // `~
constexpr int VK_OEM_4 = 0xDB;      // [{
constexpr int VK_OEM_5 = 0xDC;      // \|
constexpr int VK_OEM_6 = 0xDD;      // ]}
constexpr int VK_OEM_7 = 0xDE;      // '"

// ---- Window styles (WS_*) and extended styles (WS_EX_*) -----------------------------------
constexpr std::uint32_t WS_OVERLAPPED = 0x00000000;
// WS_OVERLAPPED above is 0, so & cannot test it; an overlapped window is one whose style has
// neither WS_POPUP nor WS_CHILD.
constexpr std::uint32_t WS_POPUP = 0x80000000;
constexpr std::uint32_t WS_CHILD = 0x40000000;
constexpr std::uint32_t WS_MINIMIZE = 0x20000000;
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_DISABLED = 0x08000000;
constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr std::uint32_t WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER | WS_DLGFRAME = 0x00800000 | 0x00400000; a border alone makes (style &
// WS_CAPTION) non-zero, so test (style & WS_CAPTION) == WS_CAPTION.
constexpr std::uint32_t WS_CAPTION = 0x00C00000;
constexpr std::uint32_t WS_BORDER = 0x00800000;
constexpr std::uint32_t WS_DLGFRAME = 0x00400000;
constexpr std::uint32_t WS_VSCROLL = 0x00200000;
constexpr std::uint32_t WS_HSCROLL = 0x00100000;
constexpr std::uint32_t WS_SYSMENU = 0x00080000;
constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
// WS_GROUP shares 0x00020000 with WS_MINIMIZEBOX, and WS_TABSTOP shares 0x00010000 with
// WS_MAXIMIZEBOX; the style word alone cannot tell which name was meant.
constexpr std::uint32_t WS_GROUP = 0x00020000;
constexpr std::uint32_t WS_TABSTOP = 0x00010000;
constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
// WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX: 0x00C00000 |
// 0x00080000 | 0x00040000 | 0x00020000 | 0x00010000 = 0x00CF0000.
constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
// WS_POPUP | WS_BORDER | WS_SYSMENU: 0x80000000 | 0x00800000 | 0x00080000 = 0x80880000.
constexpr std::uint32_t WS_POPUPWINDOW = 0x80880000;
// Extended styles are a separate word, read through GWL_EXSTYLE; ORing them into the WS_ word sets
// unrelated bits there.
constexpr std::uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
constexpr std::uint32_t WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr std::uint32_t WS_EX_ACCEPTFILES = 0x00000010;
constexpr std::uint32_t WS_EX_TRANSPARENT = 0x00000020;
constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr std::uint32_t WS_EX_WINDOWEDGE = 0x00000100;
constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200;
constexpr std::uint32_t WS_EX_CONTROLPARENT = 0x00010000;
constexpr std::uint32_t WS_EX_STATICEDGE = 0x00020000;
constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;

// Class styles (CS_*).
constexpr std::uint32_t CS_VREDRAW = 0x0001;
// Class styles combine with |: CS_HREDRAW | CS_VREDRAW = 0x0003.
constexpr std::uint32_t CS_HREDRAW = 0x0002;
constexpr std::uint32_t CS_DBLCLKS = 0x0008;
constexpr std::uint32_t CS_PARENTDC = 0x0080;

// CreateWindow position/size meaning "the system chooses".
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ---- ShowWindow commands -----------------------------------------------------------------
constexpr int SW_HIDE = 0;
// SW_NORMAL equals SW_SHOWNORMAL and SW_MAXIMIZE equals SW_SHOWMAXIMIZED, so a switch may list
// only one name of each pair.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// ---- SetWindowPos flags ------------------------------------------------------------------
constexpr std::uint32_t SWP_NOSIZE = 0x0001;
// Flags combine with |: SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER = 0x0007 leaves position, size and
// stacking order unchanged.
constexpr std::uint32_t SWP_NOMOVE = 0x0002;
constexpr std::uint32_t SWP_NOZORDER = 0x0004;
constexpr std::uint32_t SWP_NOREDRAW = 0x0008;
constexpr std::uint32_t SWP_NOACTIVATE = 0x0010;
constexpr std::uint32_t SWP_FRAMECHANGED = 0x0020;
constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr std::uint32_t SWP_HIDEWINDOW = 0x0080;
constexpr std::uint32_t SWP_NOOWNERZORDER = 0x0200;

// ---- GetWindow, GetAncestor, Get/SetWindowLongPtr ----------------------------------------
constexpr int GW_HWNDFIRST = 0;
constexpr int GW_HWNDLAST = 1;
constexpr int GW_HWNDNEXT = 2;
constexpr int GW_HWNDPREV = 3;
constexpr int GW_OWNER = 4;
constexpr int GW_CHILD = 5;
// GetAncestor codes start at 1, while GetWindow codes start at 0, so the two sets are not
// interchangeable.
constexpr int GA_PARENT = 1;
constexpr int GA_ROOT = 2;
constexpr int GA_ROOTOWNER = 3;
// Negative indexes name fixed fields of the window: GWL_STYLE (-16) reads the WS_ word,
// GWL_EXSTYLE (-20) the WS_EX_ word.
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
// Non-negative indexes address the class's extra window bytes (WindowClass::windowExtraBytes).

// ---- PeekMessage flags --------------------------------------------------------------------
constexpr std::uint32_t PM_NOREMOVE = 0x0000;
// PM_NOREMOVE is 0 and peekMessage's default, so it means only that PM_REMOVE is absent; PM_REMOVE
// | PM_NOYIELD = 0x0003.
constexpr std::uint32_t PM_REMOVE = 0x0001;
constexpr std::uint32_t PM_NOYIELD = 0x0002;

// ---- Timers ------------------------------------------------------------------------------
constexpr std::uint32_t USER_TIMER_MINIMUM = 0x0000000A; // shorter intervals are raised to this

// ---- Clipboard formats (standard ones; registered formats start at 0xC000) ---------------
constexpr std::uint32_t CF_TEXT = 1;         // here: UTF-8 bytes with a terminating zero
constexpr std::uint32_t CF_BITMAP = 2;
constexpr std::uint32_t CF_DIB = 8;
constexpr std::uint32_t CF_WAVE = 12;        // a RIFF/WAVE image
constexpr std::uint32_t CF_UNICODETEXT = 13;
constexpr std::uint32_t CF_HDROP = 15;
// Standard formats are small numbers and registered ones start here, so the value alone tells the
// two kinds apart.
constexpr std::uint32_t CF_REGISTERED_FIRST = 0xC000;

// ---- Window placement flags ------------------------------------------------------------
constexpr std::uint32_t WPF_SETMINPOSITION = 0x0001;
// Bits that combine: both set gives 0x0003.
constexpr std::uint32_t WPF_RESTORETOMAXIMIZED = 0x0002;

} // namespace quen::winsys
