#pragma once
// CWnd: a C++ object that owns a window of the window system (MFC's CWnd, in the system's
// names). Messages to the window reach the object's WindowProc, which looks them up in the
// message map (OnWndMsg) and otherwise passes them to DefWindowProc; WM_COMMAND goes through
// OnCommand to the command routing (OnCmdMsg).
//
// - Ownership: the object owns its window; destroying the object destroys the window (the
//   window first forgets the object, so no message reaches a half-destroyed object) unless it
//   was detached. When the window is destroyed first, the object lets go of it at
//   WM_NCDESTROY and PostNcDestroy runs (frames may delete themselves there: m_bAutoDelete).
// - Windows made by Create / CreateEx of a class registered with AfxRegisterWndClass (the
//   default "QuenAfxWnd") are attached from their first message on (WM_NCCREATE); windows of
//   other classes (controls) are subclassed after creation, and existing windows with
//   SubclassWindow / SubclassDlgItem.
// - Handlers of ON_WM_* entries are plain member functions with the system's names and
//   decoded parameters (OnCreate, OnSize, OnLButtonDown ...); CWnd's own versions run the
//   default handling (Default()), so a derived handler can call its base's version.
// - PreTranslateMessage is asked before a message is dispatched (AfxPreTranslateMessage
//   walks from the message's window up through its parents); frames translate their
//   accelerators there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor/framework/CmdTarget.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Types.h"
#include "platform/winsys/gdi/DeviceContext.h"
#include "platform/winsys/gdi/GdiObjects.h"

namespace quen::framework {

using winsys::CreateStruct;
using winsys::DeviceContext;
using winsys::Message;
using winsys::Point;
using winsys::Rect;

// AFX_IDW_PANE_FIRST: the id of a frame's view.
constexpr std::uint32_t AFX_IDW_PANE_FIRST = 0xE900;
// The default window class of CWnd::Create.
inline constexpr const char* AfxWndClassName = "QuenAfxWnd";

// Registers (once) a window class whose procedure is the framework's, with the given class
// style, IDC_* cursor and background, and returns its name.
std::string AfxRegisterWndClass(std::uint32_t classStyle, int cursor = winsys::IDC_ARROW,
                                std::optional<winsys::Brush> background = std::nullopt);
// Registers a framework class under a name of one's own (for dialog templates that name it).
bool AfxRegisterNamedWndClass(const std::string& name, std::uint32_t classStyle, int cursor = winsys::IDC_ARROW,
                              std::optional<winsys::Brush> background = std::nullopt);

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;

    WindowHandle m_hWnd;
    WindowHandle GetSafeHwnd() const { return m_hWnd; }
    bool IsWindow() const;

    // The object attached to a window (null when none).
    static CWnd* FromHandlePermanent(WindowHandle hwnd);
    static CWnd* FromHandle(WindowHandle hwnd) { return FromHandlePermanent(hwnd); }
    bool Attach(WindowHandle hwnd);
    WindowHandle Detach();
    // Routes an existing window's messages through this object (its procedure is replaced;
    // DefWindowProc passes on to the old one).
    bool SubclassWindow(WindowHandle hwnd);
    bool SubclassDlgItem(std::uint32_t id, CWnd* parent);
    WindowHandle UnsubclassWindow();

    // ---- Creation ------------------------------------------------------------------------
    virtual bool PreCreateWindow(CreateStruct& cs);
    // className null: AfxWndClassName. For a top-level window idOrMenu may be a menu handle.
    virtual bool CreateEx(std::uint32_t exStyle, const char* className, std::string_view windowName,
                          std::uint32_t style, int x, int y, int width, int height, WindowHandle parent,
                          std::intptr_t idOrMenu = 0, void* createParam = nullptr);
    bool CreateEx(std::uint32_t exStyle, const char* className, std::string_view windowName, std::uint32_t style,
                  const Rect& rect, CWnd* parent, std::uint32_t id, void* createParam = nullptr);
    virtual bool Create(const char* className, std::string_view windowName, std::uint32_t style, const Rect& rect,
                        CWnd* parent, std::uint32_t id, void* createParam = nullptr);
    virtual bool DestroyWindow();

    // ---- Messages --------------------------------------------------------------------------
    virtual LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam);
    virtual bool OnWndMsg(std::uint32_t message, WParam wParam, LParam lParam, LResult* pResult);
    virtual LResult DefWindowProc(std::uint32_t message, WParam wParam, LParam lParam);
    // The default handling of the message being handled now.
    LResult Default();
    virtual bool OnCommand(WParam wParam, LParam lParam);
    // A message a child sent its parent (WM_COMMAND or WM_NOTIFY of a control), offered to the
    // child's object first (message reflection); true when it took it (for WM_NOTIFY its
    // *pResult is the answer).
    virtual bool OnChildNotify(std::uint32_t message, WParam wParam, LParam lParam, LResult* pResult);
    virtual bool PreTranslateMessage(Message& msg);
    virtual void PostNcDestroy();
    bool m_bAutoDelete = false; // PostNcDestroy deletes the object (it was made with new)

    // ---- Conveniences (the system's calls on m_hWnd) ---------------------------------------
    LResult SendMessage(std::uint32_t message, WParam wParam = 0, LParam lParam = 0) const;
    bool PostMessage(std::uint32_t message, WParam wParam = 0, LParam lParam = 0) const;
    void SendMessageToDescendants(std::uint32_t message, WParam wParam = 0, LParam lParam = 0, bool bDeep = true) const;
    void SetWindowText(std::string_view text);
    std::string GetWindowText() const;
    bool ShowWindow(int nCmdShow);
    bool EnableWindow(bool bEnable = true);
    bool IsWindowVisible() const;
    bool IsWindowEnabled() const;
    bool MoveWindow(int x, int y, int width, int height, bool repaint = true);
    bool MoveWindow(const Rect& rect, bool repaint = true);
    bool SetWindowPos(WindowHandle insertAfter, int x, int y, int cx, int cy, std::uint32_t flags);
    Rect GetClientRect() const;
    Rect GetWindowRect() const;
    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;
    void Invalidate(bool bErase = true);
    void InvalidateRect(const Rect* rect, bool bErase = true);
    void UpdateWindow();
    WindowHandle SetFocus();
    WindowHandle GetDlgItem(std::uint32_t id) const;
    std::uint32_t GetDlgCtrlID() const;
    CWnd* GetParent() const;
    std::uintptr_t SetTimer(std::uintptr_t id, std::uint32_t elapseMs);
    bool KillTimer(std::uintptr_t id);
    MenuHandle GetMenu() const;
    bool SetMenu(MenuHandle menu);
    void DrawMenuBar();
    std::uint32_t GetStyle() const;
    std::uint32_t GetExStyle() const;
    bool ModifyStyle(std::uint32_t remove, std::uint32_t add, std::uint32_t swpFlags = 0);

    // ---- Default handlers of the ON_WM_* entries (each runs Default()) -----------------------
    int OnCreate(CreateStruct* cs);
    void OnDestroy();
    void OnNcDestroy();
    void OnClose();
    void OnSize(std::uint32_t nType, int cx, int cy);
    void OnMove(int x, int y);
    void OnPaint();
    bool OnEraseBkgnd(DeviceContext* dc);
    void OnTimer(std::uintptr_t nIDEvent);
    void OnSetFocus(WindowHandle oldFocus);
    void OnKillFocus(WindowHandle newFocus);
    void OnActivate(std::uint32_t nState, WindowHandle other, bool bMinimized);
    void OnShowWindow(bool bShow, std::uint32_t nStatus);
    void OnEnable(bool bEnable);
    void OnKeyDown(std::uint32_t nChar, std::uint32_t nRepCnt, std::uint32_t nFlags);
    void OnKeyUp(std::uint32_t nChar, std::uint32_t nRepCnt, std::uint32_t nFlags);
    void OnSysKeyDown(std::uint32_t nChar, std::uint32_t nRepCnt, std::uint32_t nFlags);
    void OnChar(std::uint32_t nChar, std::uint32_t nRepCnt, std::uint32_t nFlags);
    void OnMouseMove(std::uint32_t nFlags, Point point);
    void OnLButtonDown(std::uint32_t nFlags, Point point);
    void OnLButtonUp(std::uint32_t nFlags, Point point);
    void OnLButtonDblClk(std::uint32_t nFlags, Point point);
    void OnRButtonDown(std::uint32_t nFlags, Point point);
    void OnRButtonUp(std::uint32_t nFlags, Point point);
    void OnMButtonDown(std::uint32_t nFlags, Point point);
    void OnMButtonUp(std::uint32_t nFlags, Point point);
    bool OnMouseWheel(std::uint32_t nFlags, short zDelta, Point point);
    void OnCaptureChanged(WindowHandle newCapture);
    void OnContextMenu(WindowHandle wnd, Point screen);
    void OnHScroll(std::uint32_t nSBCode, std::uint32_t nPos, WindowHandle scrollBar);
    void OnVScroll(std::uint32_t nSBCode, std::uint32_t nPos, WindowHandle scrollBar);
    void OnInitMenu(MenuHandle menu);
    void OnInitMenuPopup(MenuHandle popup, std::uint32_t nIndex, bool bSysMenu);
    void OnMenuSelect(std::uint32_t nItemID, std::uint32_t nFlags, MenuHandle menu);
    bool OnQueryEndSession();
    void OnEndSession(bool bEnding);

    DECLARE_MESSAGE_MAP()

private:
    friend LResult afxWndProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam);
    void attachFromProc(WindowHandle hwnd);
    void releaseAfterNcDestroy();

    winsys::WindowProc m_oldProc; // the procedure before subclassing
};

// Asks the objects of the message's window and its parents (PreTranslateMessage); true when
// one handled the message (it is then not dispatched).
bool AfxPreTranslateMessage(Message& msg);
// The thread's message loop with the framework's pre-translation (CWinThread::Run): keys
// reach the accelerators of the frame they are typed in, whichever of its windows has the
// focus. Thread messages (no window) go to threadMessages first (true: handled), also while
// a modal loop of the thread (a dialog, a message box, a menu) runs, so none is lost there.
// Returns the exit code of WM_QUIT.
int AfxRunMessageLoop(std::function<bool(Message&)> threadMessages = {});

} // namespace quen::framework

// ---- ON_WM_* entries: the handler is the member with the system's name ----------------------
#define QUEN_AFX_DECODED(msg, body) ::quen::framework::afx::decoded<ThisClass>(msg, body),

#define ON_WM_CREATE()                                                                                  \
    QUEN_AFX_DECODED(::quen::winsys::WM_CREATE, [](ThisClass& t, ::quen::winsys::WParam, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        return t.OnCreate(reinterpret_cast<::quen::winsys::CreateStruct*>(l)); })
#define ON_WM_DESTROY()                                                                                 \
    QUEN_AFX_DECODED(::quen::winsys::WM_DESTROY, [](ThisClass& t, ::quen::winsys::WParam, ::quen::winsys::LParam) -> ::quen::winsys::LResult { \
        t.OnDestroy(); return 0; })
#define ON_WM_NCDESTROY()                                                                               \
    QUEN_AFX_DECODED(::quen::winsys::WM_NCDESTROY, [](ThisClass& t, ::quen::winsys::WParam, ::quen::winsys::LParam) -> ::quen::winsys::LResult { \
        t.OnNcDestroy(); return 0; })
#define ON_WM_CLOSE()                                                                                   \
    QUEN_AFX_DECODED(::quen::winsys::WM_CLOSE, [](ThisClass& t, ::quen::winsys::WParam, ::quen::winsys::LParam) -> ::quen::winsys::LResult { \
        t.OnClose(); return 0; })
#define ON_WM_SIZE()                                                                                    \
    QUEN_AFX_DECODED(::quen::winsys::WM_SIZE, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        t.OnSize(static_cast<std::uint32_t>(w), ::quen::winsys::loWord(static_cast<std::uint64_t>(l)), \
                 ::quen::winsys::hiWord(static_cast<std::uint64_t>(l))); return 0; })
#define ON_WM_MOVE()                                                                                    \
    QUEN_AFX_DECODED(::quen::winsys::WM_MOVE, [](ThisClass& t, ::quen::winsys::WParam, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        t.OnMove(::quen::winsys::getXLParam(l), ::quen::winsys::getYLParam(l)); return 0; })
#define ON_WM_PAINT()                                                                                   \
    QUEN_AFX_DECODED(::quen::winsys::WM_PAINT, [](ThisClass& t, ::quen::winsys::WParam, ::quen::winsys::LParam) -> ::quen::winsys::LResult { \
        t.OnPaint(); return 0; })
#define ON_WM_ERASEBKGND()                                                                              \
    QUEN_AFX_DECODED(::quen::winsys::WM_ERASEBKGND, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam) -> ::quen::winsys::LResult { \
        return t.OnEraseBkgnd(reinterpret_cast<::quen::winsys::DeviceContext*>(w)) ? 1 : 0; })
#define ON_WM_TIMER()                                                                                   \
    QUEN_AFX_DECODED(::quen::winsys::WM_TIMER, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam) -> ::quen::winsys::LResult { \
        t.OnTimer(static_cast<std::uintptr_t>(w)); return 0; })
#define ON_WM_SETFOCUS()                                                                                \
    QUEN_AFX_DECODED(::quen::winsys::WM_SETFOCUS, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam) -> ::quen::winsys::LResult { \
        t.OnSetFocus(::quen::winsys::WindowHandle::fromParam(static_cast<std::uint64_t>(w))); return 0; })
#define ON_WM_KILLFOCUS()                                                                               \
    QUEN_AFX_DECODED(::quen::winsys::WM_KILLFOCUS, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam) -> ::quen::winsys::LResult { \
        t.OnKillFocus(::quen::winsys::WindowHandle::fromParam(static_cast<std::uint64_t>(w))); return 0; })
#define ON_WM_ACTIVATE()                                                                                \
    QUEN_AFX_DECODED(::quen::winsys::WM_ACTIVATE, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        t.OnActivate(::quen::winsys::loWord(w), ::quen::winsys::WindowHandle::fromParam(static_cast<std::int64_t>(l)), \
                     ::quen::winsys::hiWord(w) != 0); return 0; })
#define ON_WM_SHOWWINDOW()                                                                              \
    QUEN_AFX_DECODED(::quen::winsys::WM_SHOWWINDOW, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        t.OnShowWindow(w != 0, static_cast<std::uint32_t>(l)); return 0; })
#define ON_WM_ENABLE()                                                                                  \
    QUEN_AFX_DECODED(::quen::winsys::WM_ENABLE, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam) -> ::quen::winsys::LResult { \
        t.OnEnable(w != 0); return 0; })
#define QUEN_AFX_KEY(msg, fn)                                                                           \
    QUEN_AFX_DECODED(msg, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        t.fn(static_cast<std::uint32_t>(w), ::quen::winsys::loWord(static_cast<std::uint64_t>(l)),      \
             ::quen::winsys::hiWord(static_cast<std::uint64_t>(l))); return 0; })
#define ON_WM_KEYDOWN() QUEN_AFX_KEY(::quen::winsys::WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() QUEN_AFX_KEY(::quen::winsys::WM_KEYUP, OnKeyUp)
#define ON_WM_SYSKEYDOWN() QUEN_AFX_KEY(::quen::winsys::WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_CHAR() QUEN_AFX_KEY(::quen::winsys::WM_CHAR, OnChar)
#define QUEN_AFX_MOUSE(msg, fn)                                                                         \
    QUEN_AFX_DECODED(msg, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        t.fn(static_cast<std::uint32_t>(w), ::quen::winsys::Point{::quen::winsys::getXLParam(l), ::quen::winsys::getYLParam(l)}); \
        return 0; })
#define ON_WM_MOUSEMOVE() QUEN_AFX_MOUSE(::quen::winsys::WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() QUEN_AFX_MOUSE(::quen::winsys::WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() QUEN_AFX_MOUSE(::quen::winsys::WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() QUEN_AFX_MOUSE(::quen::winsys::WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() QUEN_AFX_MOUSE(::quen::winsys::WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() QUEN_AFX_MOUSE(::quen::winsys::WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MBUTTONDOWN() QUEN_AFX_MOUSE(::quen::winsys::WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() QUEN_AFX_MOUSE(::quen::winsys::WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MOUSEWHEEL()                                                                              \
    QUEN_AFX_DECODED(::quen::winsys::WM_MOUSEWHEEL, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        return t.OnMouseWheel(::quen::winsys::loWord(w), static_cast<short>(::quen::winsys::getWheelDeltaWParam(w)), \
                              ::quen::winsys::Point{::quen::winsys::getXLParam(l), ::quen::winsys::getYLParam(l)}) ? 1 : 0; })
#define ON_WM_CAPTURECHANGED()                                                                          \
    QUEN_AFX_DECODED(::quen::winsys::WM_CAPTURECHANGED, [](ThisClass& t, ::quen::winsys::WParam, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        t.OnCaptureChanged(::quen::winsys::WindowHandle::fromParam(static_cast<std::int64_t>(l))); return 0; })
#define ON_WM_CONTEXTMENU()                                                                             \
    QUEN_AFX_DECODED(::quen::winsys::WM_CONTEXTMENU, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        t.OnContextMenu(::quen::winsys::WindowHandle::fromParam(static_cast<std::uint64_t>(w)),          \
                        ::quen::winsys::Point{::quen::winsys::getXLParam(l), ::quen::winsys::getYLParam(l)}); return 0; })
#define QUEN_AFX_SCROLL(msg, fn)                                                                        \
    QUEN_AFX_DECODED(msg, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        t.fn(::quen::winsys::loWord(w), ::quen::winsys::hiWord(w),                                      \
             ::quen::winsys::WindowHandle::fromParam(static_cast<std::int64_t>(l))); return 0; })
#define ON_WM_HSCROLL() QUEN_AFX_SCROLL(::quen::winsys::WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() QUEN_AFX_SCROLL(::quen::winsys::WM_VSCROLL, OnVScroll)
#define ON_WM_INITMENU()                                                                                \
    QUEN_AFX_DECODED(::quen::winsys::WM_INITMENU, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam) -> ::quen::winsys::LResult { \
        t.OnInitMenu(::quen::winsys::MenuHandle::fromParam(static_cast<std::uint64_t>(w))); return 0; })
#define ON_WM_INITMENUPOPUP()                                                                           \
    QUEN_AFX_DECODED(::quen::winsys::WM_INITMENUPOPUP, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        t.OnInitMenuPopup(::quen::winsys::MenuHandle::fromParam(static_cast<std::uint64_t>(w)),          \
                          ::quen::winsys::loWord(static_cast<std::uint64_t>(l)),                         \
                          ::quen::winsys::hiWord(static_cast<std::uint64_t>(l)) != 0); return 0; })
#define ON_WM_MENUSELECT()                                                                              \
    QUEN_AFX_DECODED(::quen::winsys::WM_MENUSELECT, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam l) -> ::quen::winsys::LResult { \
        t.OnMenuSelect(::quen::winsys::loWord(w), ::quen::winsys::hiWord(w),                             \
                       ::quen::winsys::MenuHandle::fromParam(static_cast<std::int64_t>(l))); return 0; })
#define ON_WM_QUERYENDSESSION()                                                                         \
    QUEN_AFX_DECODED(::quen::winsys::WM_QUERYENDSESSION, [](ThisClass& t, ::quen::winsys::WParam, ::quen::winsys::LParam) -> ::quen::winsys::LResult { \
        return t.OnQueryEndSession() ? 1 : 0; })
#define ON_WM_ENDSESSION()                                                                              \
    QUEN_AFX_DECODED(::quen::winsys::WM_ENDSESSION, [](ThisClass& t, ::quen::winsys::WParam w, ::quen::winsys::LParam) -> ::quen::winsys::LResult { \
        t.OnEndSession(w != 0); return 0; })
