#pragma once
// Windows: classes registered by name, creation and destruction, the window tree (parent,
// children, owner), text, id, styles, extra bytes, show and enable state, rectangles and
// positions, and the default window procedure. The system's semantics (user32), after Wine:
//
// - A window belongs to the thread that created it. Calls that change a window (destroy,
//   position, show) run on that thread; from another thread position and show changes are
//   carried out by the owner thread (sent to it, so the caller waits), destroyWindow fails.
// - Creation sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, then shows the
//   window when WS_VISIBLE was asked for. A WM_NCCREATE answer of 0 or a WM_CREATE answer of
//   -1 destroys it again and createWindow returns the null handle.
// - destroyWindow first destroys the windows it owns, then sends WM_DESTROY to the window and
//   then to each child (parents before children), then WM_NCDESTROY to each child and last to
//   the window (children end first). Destroying a thread's main window (setThreadMainWindow)
//   posts WM_QUIT to that thread. When a thread ends, its remaining windows are removed
//   without messages.
// - Children are kept in z-order, first = top = GW_CHILD; a new child goes to the bottom,
//   so dialog controls keep their template order. A new top-level window goes to the top.
// - Top-level rectangles are in screen coordinates, child rectangles in the parent's client
//   coordinates. The client area is what WM_NCCALCSIZE leaves of the window (the default
//   procedure keeps a 1-pixel frame for a child with WS_BORDER and 2 pixels for
//   WS_EX_CLIENTEDGE, and none otherwise: top-level decoration belongs to the display).
//
// Thread safety: every function may be called from any thread. The window table and every
// window's fields are guarded by one lock (the window lock, in WindowTable.h); no window
// procedure is ever called with it held.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Thread.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Types.h"
#include "platform/winsys/gdi/GdiObjects.h"

namespace quen::winsys {

// ---- Classes ------------------------------------------------------------------------------
struct WindowClass {
    std::string name;                // compared without regard to ASCII case, like the system's
    std::uint32_t style = 0;         // CS_*
    WindowProc proc;                 // empty: defWindowProc
    std::optional<Brush> background; // WM_ERASEBKGND fills with it; none: nothing is erased
    int windowExtraBytes = 0;        // cbWndExtra: Get/SetWindowLongPtr with index >= 0
    int cursor = IDC_ARROW;          // hCursor: the IDC_* cursor a display shows over the windows
};

// False when a class of that name exists already or the name is empty.
bool registerClass(const WindowClass& windowClass);
// False when no such class exists. Windows of the class keep working.
bool unregisterClass(std::string_view name);
std::optional<WindowClass> getClassInfo(std::string_view name);
std::string getClassName(WindowHandle hwnd);

// ---- Creation and destruction -------------------------------------------------------------
// The parent of a WS_CHILD window; for any other window, its owner (the owner's root window
// is taken, as the system does). id is the control id of a child (the system's hMenu).
WindowHandle createWindowEx(std::uint32_t exStyle, std::string_view className, std::string_view text,
                            std::uint32_t style, int x, int y, int width, int height,
                            WindowHandle parent = {}, std::intptr_t id = 0,
                            void* createParam = nullptr);
inline WindowHandle createWindow(std::string_view className, std::string_view text, std::uint32_t style,
                                 int x, int y, int width, int height, WindowHandle parent = {},
                                 std::intptr_t id = 0, void* createParam = nullptr)
{
    return createWindowEx(0, className, text, style, x, y, width, height, parent, id, createParam);
}
// False for a window that is no window, belongs to another thread or is being destroyed.
bool destroyWindow(WindowHandle hwnd);
bool isWindow(WindowHandle hwnd);

// The thread whose window is destroyed ends its loop: destroying this window posts WM_QUIT
// (exit code 0) to the calling thread. Null clears it.
void setThreadMainWindow(WindowHandle hwnd);
WindowHandle getThreadMainWindow();
// The thread that created the window (the kernel thread id), 0 for no window.
platform::ThreadId getWindowThreadId(WindowHandle hwnd);

// ---- The tree -------------------------------------------------------------------------------
// The parent of a child window; the owner of a WS_POPUP top-level window; else null.
WindowHandle getParent(WindowHandle hwnd);
WindowHandle getAncestor(WindowHandle hwnd, int flags); // GA_PARENT, GA_ROOT, GA_ROOTOWNER
WindowHandle getWindow(WindowHandle hwnd, int command); // GW_*
bool isChild(WindowHandle parent, WindowHandle hwnd);   // any descendant
// The direct children, first = top.
std::vector<WindowHandle> getChildWindows(WindowHandle parent);
// Every descendant, depth first, parents before their children (EnumChildWindows);
// stops when the callback returns false.
void enumChildWindows(WindowHandle parent, const std::function<bool(WindowHandle)>& callback);
// Top-level windows, first = top; with a thread id only that thread's (EnumThreadWindows).
std::vector<WindowHandle> getTopLevelWindows(platform::ThreadId thread = 0);
// The first direct child with that id (GetDlgItem).
WindowHandle getDlgItem(WindowHandle parent, std::intptr_t id);
std::intptr_t getDlgCtrlID(WindowHandle hwnd);
// Moves a window under another parent (null: becomes top-level); returns the old parent.
WindowHandle setParent(WindowHandle hwnd, WindowHandle newParent);

// ---- Text, styles, values -------------------------------------------------------------------
// Sends WM_SETTEXT (the default procedure stores the text).
bool setWindowText(WindowHandle hwnd, std::string_view text);
// The window's own thread asks it (WM_GETTEXTLENGTH, WM_GETTEXT); another thread reads the
// stored text directly, as the system does.
std::string getWindowText(WindowHandle hwnd);
int getWindowTextLength(WindowHandle hwnd);
// GWL_STYLE, GWL_EXSTYLE, GWLP_ID, GWLP_USERDATA, GWLP_HWNDPARENT (the owner), or a byte
// offset into the class's extra bytes (8 bytes read or written). 0 for a bad index.
std::intptr_t getWindowLongPtr(WindowHandle hwnd, int index);
std::intptr_t setWindowLongPtr(WindowHandle hwnd, int index, std::intptr_t value);
// Subclassing: the new procedure replaces the current one; the old one is returned so the
// new one can pass messages on with callWindowProc.
WindowProc setWindowProc(WindowHandle hwnd, WindowProc proc);
WindowProc getWindowProc(WindowHandle hwnd);
LResult callWindowProc(const WindowProc& proc, WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam);
// Named values (SetProp / GetProp / RemoveProp).
bool setProp(WindowHandle hwnd, std::string_view name, std::intptr_t value);
std::intptr_t getProp(WindowHandle hwnd, std::string_view name);
std::intptr_t removeProp(WindowHandle hwnd, std::string_view name);

// ---- Show and enable state ------------------------------------------------------------------
// SW_* command; returns whether the window was visible before. SW_SHOW, SW_SHOWNORMAL,
// SW_SHOWMAXIMIZED, SW_RESTORE activate a top-level window (WM_ACTIVATE, then focus).
bool showWindow(WindowHandle hwnd, int command);
// WS_VISIBLE on the window and on all its ancestors.
bool isWindowVisible(WindowHandle hwnd);
// Sends WM_ENABLE when the state changes; returns whether the window was disabled before.
bool enableWindow(WindowHandle hwnd, bool enable);
bool isWindowEnabled(WindowHandle hwnd);
bool isIconic(WindowHandle hwnd);
bool isZoomed(WindowHandle hwnd);

// ---- Rectangles and positions ---------------------------------------------------------------
Rect getWindowRect(WindowHandle hwnd);   // screen coordinates
Rect getClientRect(WindowHandle hwnd);   // {0, 0, width, height}
Point clientToScreen(WindowHandle hwnd, Point p);
Point screenToClient(WindowHandle hwnd, Point p);
// From one window's client coordinates to another's (null = screen).
void mapWindowPoints(WindowHandle from, WindowHandle to, Point* points, int count);
Rect mapWindowRect(WindowHandle from, WindowHandle to, Rect r);
// Sends WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED (whose default handling
// sends WM_MOVE and WM_SIZE). x, y in the parent's client coordinates (screen for top-level).
bool setWindowPos(WindowHandle hwnd, WindowHandle insertAfter, int x, int y, int cx, int cy, std::uint32_t flags);
bool moveWindow(WindowHandle hwnd, int x, int y, int width, int height, bool repaint = true);
bool getWindowPlacement(WindowHandle hwnd, WindowPlacement& placement);
bool setWindowPlacement(WindowHandle hwnd, const WindowPlacement& placement);
// The window at a screen point (WindowFromPoint): the deepest visible, enabled window there
// whose WM_NCHITTEST does not answer HTTRANSPARENT, so that a group box, a static or the
// empty part of a tab control passes the point on to the window below it (a sibling lower
// in z-order, else the parent). Hidden windows and disabled children are skipped with
// everything inside them. Only the calling thread's windows are asked; a window of another
// thread takes the point unasked. Null when no window holds the point.
WindowHandle windowFromPoint(Point screen);
// The direct child at a point of the parent's client area (any state), the parent itself
// when no child is there, null outside (ChildWindowFromPoint).
WindowHandle childWindowFromPoint(WindowHandle parent, Point client);

// ---- The default procedure ------------------------------------------------------------------
// WM_NCCREATE stores the text; WM_NCCALCSIZE takes the frame off; WM_CLOSE destroys the
// window; WM_QUERYENDSESSION answers 1; WM_PAINT validates (beginPaint/endPaint);
// WM_ERASEBKGND fills with the class background; WM_NCPAINT draws WS_BORDER /
// WS_EX_CLIENTEDGE frames; WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH on the stored text;
// WM_WINDOWPOSCHANGED sends WM_MOVE and WM_SIZE; WM_ACTIVATE sets the focus to the window;
// WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE, SC_MINIMIZE / SC_MAXIMIZE / SC_RESTORE show;
// Alt+F4 (WM_SYSKEYDOWN) posts SC_CLOSE to the root window; WM_MOUSEWHEEL and
// WM_CONTEXTMENU go on to the parent of a child window; WM_CANCELMODE releases the capture;
// WM_NCHITTEST answers HTCLIENT. Everything else answers 0.
LResult defWindowProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam);

// Extensions of the default procedure by the window system's parts above the core (the menu
// bar of platform/winsys/menus: its non-client size, painting, hit test and menu keys). A
// hook sees every message defWindowProc gets and answers it, or passes it on with next (the
// hooks added before it, then the core's own handling above). Hooks are added at load time
// and stay; the last one added is asked first.
using DefWindowProcHook =
    std::function<LResult(WindowHandle, std::uint32_t, WParam, LParam, const WindowProc& next)>;
void addDefWindowProcHook(DefWindowProcHook hook);

} // namespace quen::winsys
