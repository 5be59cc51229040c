#include "editor/framework/Wnd.h"

#include <mutex>
#include <set>

#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"

namespace quen::framework {

using namespace winsys;

namespace {

// The window property that names a window's object.
constexpr const char* ObjectProp = "QuenAfxCWnd";

// The object a window being created on this thread is to be attached to (from its first
// message on), and the message being handled now (for Default()).
thread_local CWnd* t_wndInit = nullptr;

struct CurrentMessage {
    WindowHandle hwnd;
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};
thread_local CurrentMessage t_current;

struct CurrentScope {
    CurrentMessage saved;
    CurrentScope(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) : saved(t_current)
    {
        t_current = {hwnd, message, wParam, lParam};
    }
    ~CurrentScope() { t_current = saved; }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;
};

} // namespace

// The procedure of every framework window class and of subclassed windows.
LResult afxWndProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
{
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (!wnd && t_wndInit) {
        wnd = t_wndInit;
        t_wndInit = nullptr;
        wnd->attachFromProc(hwnd);
    }
    if (!wnd)
        return defWindowProc(hwnd, message, wParam, lParam);
    LResult result = 0;
    {
        CurrentScope scope(hwnd, message, wParam, lParam);
        result = wnd->WindowProc(message, wParam, lParam);
    }
    if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) {
        wnd->releaseAfterNcDestroy();
        wnd->PostNcDestroy(); // may delete the object
    }
    return result;
}

namespace {

bool registerFrameworkClass(const std::string& name, std::uint32_t classStyle, int cursor,
                            std::optional<Brush> background)
{
    WindowClass c;
    c.name = name;
    c.style = classStyle;
    c.proc = afxWndProc;
    c.background = background;
    c.cursor = cursor;
    return registerClass(c);
}

} // namespace

std::string AfxRegisterWndClass(std::uint32_t classStyle, int cursor, std::optional<Brush> background)
{
    std::string name = "QuenAfx:" + std::to_string(classStyle) + ":" + std::to_string(cursor);
    if (background)
        name += ":" + std::to_string(static_cast<int>(background->style)) + ":" + std::to_string(background->color);
    static std::mutex mutex;
    static std::set<std::string> done;
    std::lock_guard lock(mutex);
    if (done.insert(name).second)
        registerFrameworkClass(name, classStyle, cursor, background);
    return name;
}

bool AfxRegisterNamedWndClass(const std::string& name, std::uint32_t classStyle, int cursor,
                              std::optional<Brush> background)
{
    if (getClassInfo(name))
        return true;
    return registerFrameworkClass(name, classStyle, cursor, background);
}

namespace {

const char* defaultClass()
{
    static const bool registered = AfxRegisterNamedWndClass(AfxWndClassName, CS_DBLCLKS);
    (void)registered;
    return AfxWndClassName;
}

} // namespace

// ---- Attachment ----------------------------------------------------------------------------

CWnd::~CWnd()
{
    if (m_hWnd && ::quen::winsys::isWindow(m_hWnd)) {
        // The window forgets the object first: no message reaches a half-destroyed object.
        const WindowHandle hwnd = m_hWnd;
        removeProp(hwnd, ObjectProp);
        if (m_oldProc)
            setWindowProc(hwnd, m_oldProc);
        m_hWnd = WindowHandle{};
        destroyWindow(hwnd);
    }
}

bool CWnd::IsWindow() const
{
    return m_hWnd && ::quen::winsys::isWindow(m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(WindowHandle hwnd)
{
    return hwnd ? reinterpret_cast<CWnd*>(getProp(hwnd, ObjectProp)) : nullptr;
}

void CWnd::attachFromProc(WindowHandle hwnd)
{
    m_hWnd = hwnd;
    setProp(hwnd, ObjectProp, reinterpret_cast<std::intptr_t>(this));
}

void CWnd::releaseAfterNcDestroy()
{
    removeProp(m_hWnd, ObjectProp);
    m_hWnd = WindowHandle{};
    m_oldProc = nullptr;
}

bool CWnd::Attach(WindowHandle hwnd)
{
    if (m_hWnd || !::quen::winsys::isWindow(hwnd) || FromHandlePermanent(hwnd))
        return false;
    attachFromProc(hwnd);
    return true;
}

WindowHandle CWnd::Detach()
{
    const WindowHandle hwnd = m_hWnd;
    if (hwnd && FromHandlePermanent(hwnd) == this)
        removeProp(hwnd, ObjectProp);
    m_hWnd = WindowHandle{};
    return hwnd;
}

bool CWnd::SubclassWindow(WindowHandle hwnd)
{
    if (!Attach(hwnd))
        return false;
    m_oldProc = setWindowProc(hwnd, afxWndProc);
    return true;
}

bool CWnd::SubclassDlgItem(std::uint32_t id, CWnd* parent)
{
    return parent && SubclassWindow(getDlgItem(parent->m_hWnd, id));
}

WindowHandle CWnd::UnsubclassWindow()
{
    if (m_oldProc && m_hWnd)
        setWindowProc(m_hWnd, m_oldProc);
    m_oldProc = nullptr;
    return Detach();
}

// ---- Creation -------------------------------------------------------------------------------

bool CWnd::PreCreateWindow(CreateStruct& cs)
{
    if (!cs.className)
        cs.className = defaultClass();
    return true;
}

bool CWnd::CreateEx(std::uint32_t exStyle, const char* className, std::string_view windowName, std::uint32_t style,
                    int x, int y, int width, int height, WindowHandle parent, std::intptr_t idOrMenu,
                    void* createParam)
{
    if (m_hWnd)
        return false;
    const std::string name(windowName);
    CreateStruct cs;
    cs.createParams = createParam;
    cs.menu = idOrMenu;
    cs.parent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = style;
    cs.name = name.c_str();
    cs.className = className;
    cs.exStyle = exStyle;
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return false;
    }
    const std::string cls = cs.className ? cs.className : defaultClass();
    const std::string text = cs.name ? cs.name : "";
    CWnd* const outer = t_wndInit;
    t_wndInit = this;
    const WindowHandle hwnd = createWindowEx(cs.exStyle, cls, text, cs.style, cs.x, cs.y, cs.cx, cs.cy, cs.parent,
                                             cs.menu, cs.createParams);
    if (t_wndInit == this)
        t_wndInit = outer;
    if (!hwnd)
        return false;
    // A class of its own (a control): its messages come through the object from now on.
    if (!m_hWnd)
        SubclassWindow(hwnd);
    return m_hWnd == hwnd;
}

bool CWnd::CreateEx(std::uint32_t exStyle, const char* className, std::string_view windowName, std::uint32_t style,
                    const Rect& rect, CWnd* parent, std::uint32_t id, void* createParam)
{
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.width(), rect.height(),
                    parent ? parent->m_hWnd : WindowHandle{}, static_cast<std::intptr_t>(id), createParam);
}

bool CWnd::Create(const char* className, std::string_view windowName, std::uint32_t style, const Rect& rect,
                  CWnd* parent, std::uint32_t id, void* createParam)
{
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, createParam);
}

bool CWnd::DestroyWindow()
{
    return m_hWnd && destroyWindow(m_hWnd);
}

void CWnd::PostNcDestroy()
{
    if (m_bAutoDelete)
        delete this;
}

// ---- Messages ----------------------------------------------------------------------------------

LResult CWnd::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    LResult result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

bool CWnd::OnWndMsg(std::uint32_t message, WParam wParam, LParam lParam, LResult* pResult)
{
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *pResult = 1;
            return true;
        }
        return false;
    }
    if (message == WM_NOTIFY) {
        // Offered to the child's object first (message reflection), as WM_COMMAND is.
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (CWnd* child = hdr ? FromHandlePermanent(hdr->hwndFrom) : nullptr; child && child != this)
            if (child->OnChildNotify(message, wParam, lParam, pResult))
                return true;
    }
    const MessageMapEntry* entry = FindMessageEntry(message);
    if (!entry)
        return false;
    *pResult = entry->onMessage(*this, wParam, lParam);
    return true;
}

LResult CWnd::DefWindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    if (m_oldProc)
        return callWindowProc(m_oldProc, m_hWnd, message, wParam, lParam);
    return defWindowProc(m_hWnd, message, wParam, lParam);
}

LResult CWnd::Default()
{
    return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam);
}

namespace {

// CTestCmdUI: finds out whether a command is enabled, changing nothing.
class CTestCmdUI : public CCmdUI {
public:
    void Enable(bool bOn) override
    {
        m_bEnabled = bOn;
        m_bEnableChanged = true;
    }
    void SetCheck(int) override {}
    void SetRadio(bool) override {}
    void SetText(const std::string&) override {}
    bool m_bEnabled = true;
};

} // namespace

bool CWnd::OnCommand(WParam wParam, LParam lParam)
{
    const std::uint32_t nID = loWord(wParam);
    const WindowHandle control = WindowHandle::fromParam(static_cast<std::int64_t>(lParam));
    int nCode = hiWord(wParam);
    if (!control) {
        if (nID == 0)
            return false;
        // A command its update handler disables is not carried out (it may have been
        // disabled since the menu was shown).
        CTestCmdUI state;
        state.m_nID = nID;
        OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (!state.m_bEnabled)
            return true;
        nCode = CN_COMMAND; // a menu (0) or an accelerator (1)
    } else if (CWnd* child = FromHandlePermanent(control); child && child != this) {
        LResult ignored = 0;
        if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored))
            return true;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

bool CWnd::OnChildNotify(std::uint32_t, WParam, LParam, LResult*)
{
    return false;
}

bool CWnd::PreTranslateMessage(Message&)
{
    return false;
}

bool AfxPreTranslateMessage(Message& msg)
{
    int depth = 0;
    for (WindowHandle hwnd = msg.hwnd; hwnd && depth < 64; ++depth) {
        if (CWnd* wnd = CWnd::FromHandlePermanent(hwnd))
            if (wnd->PreTranslateMessage(msg))
                return true;
        hwnd = getParent(hwnd);
    }
    return false;
}

int AfxRunMessageLoop(std::function<bool(Message&)> threadMessages)
{
    const auto threadMessage = [&threadMessages](Message& msg) {
        return !msg.hwnd && threadMessages && threadMessages(msg);
    };
    setModalFilter(threadMessage);
    struct FilterScope {
        ~FilterScope() { setModalFilter({}); }
    } scope;
    return runMessageLoop([&](Message& msg) { return threadMessage(msg) || AfxPreTranslateMessage(msg); });
}

// ---- Conveniences --------------------------------------------------------------------------------

LResult CWnd::SendMessage(std::uint32_t message, WParam wParam, LParam lParam) const
{
    return sendMessage(m_hWnd, message, wParam, lParam);
}

bool CWnd::PostMessage(std::uint32_t message, WParam wParam, LParam lParam) const
{
    return m_hWnd && postMessage(m_hWnd, message, wParam, lParam);
}

namespace {

void sendToDescendants(WindowHandle parent, std::uint32_t message, WParam wParam, LParam lParam, bool deep)
{
    for (const WindowHandle child : getChildWindows(parent)) {
        sendMessage(child, message, wParam, lParam);
        if (deep)
            sendToDescendants(child, message, wParam, lParam, true);
    }
}

} // namespace

void CWnd::SendMessageToDescendants(std::uint32_t message, WParam wParam, LParam lParam, bool bDeep) const
{
    sendToDescendants(m_hWnd, message, wParam, lParam, bDeep);
}

void CWnd::SetWindowText(std::string_view text)
{
    setWindowText(m_hWnd, text);
}

std::string CWnd::GetWindowText() const
{
    return getWindowText(m_hWnd);
}

bool CWnd::ShowWindow(int nCmdShow)
{
    return showWindow(m_hWnd, nCmdShow);
}

bool CWnd::EnableWindow(bool bEnable)
{
    return enableWindow(m_hWnd, bEnable);
}

bool CWnd::IsWindowVisible() const
{
    return isWindowVisible(m_hWnd);
}

bool CWnd::IsWindowEnabled() const
{
    return isWindowEnabled(m_hWnd);
}

bool CWnd::MoveWindow(int x, int y, int width, int height, bool repaint)
{
    return moveWindow(m_hWnd, x, y, width, height, repaint);
}

bool CWnd::MoveWindow(const Rect& rect, bool repaint)
{
    return MoveWindow(rect.left, rect.top, rect.width(), rect.height(), repaint);
}

bool CWnd::SetWindowPos(WindowHandle insertAfter, int x, int y, int cx, int cy, std::uint32_t flags)
{
    return setWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
}

Rect CWnd::GetClientRect() const
{
    return getClientRect(m_hWnd);
}

Rect CWnd::GetWindowRect() const
{
    return getWindowRect(m_hWnd);
}

Point CWnd::ClientToScreen(Point p) const
{
    return clientToScreen(m_hWnd, p);
}

Point CWnd::ScreenToClient(Point p) const
{
    return screenToClient(m_hWnd, p);
}

void CWnd::Invalidate(bool bErase)
{
    invalidateRect(m_hWnd, nullptr, bErase);
}

void CWnd::InvalidateRect(const Rect* rect, bool bErase)
{
    invalidateRect(m_hWnd, rect, bErase);
}

void CWnd::UpdateWindow()
{
    updateWindow(m_hWnd);
}

WindowHandle CWnd::SetFocus()
{
    return setFocus(m_hWnd);
}

WindowHandle CWnd::GetDlgItem(std::uint32_t id) const
{
    return getDlgItem(m_hWnd, static_cast<std::intptr_t>(id));
}

std::uint32_t CWnd::GetDlgCtrlID() const
{
    return static_cast<std::uint32_t>(getDlgCtrlID(m_hWnd));
}

CWnd* CWnd::GetParent() const
{
    return FromHandlePermanent(getParent(m_hWnd));
}

std::uintptr_t CWnd::SetTimer(std::uintptr_t id, std::uint32_t elapseMs)
{
    return setTimer(m_hWnd, id, elapseMs);
}

bool CWnd::KillTimer(std::uintptr_t id)
{
    return killTimer(m_hWnd, id);
}

MenuHandle CWnd::GetMenu() const
{
    return getMenu(m_hWnd);
}

bool CWnd::SetMenu(MenuHandle menu)
{
    return setMenu(m_hWnd, menu);
}

void CWnd::DrawMenuBar()
{
    drawMenuBar(m_hWnd);
}

std::uint32_t CWnd::GetStyle() const
{
    return static_cast<std::uint32_t>(getWindowLongPtr(m_hWnd, GWL_STYLE));
}

std::uint32_t CWnd::GetExStyle() const
{
    return static_cast<std::uint32_t>(getWindowLongPtr(m_hWnd, GWL_EXSTYLE));
}

bool CWnd::ModifyStyle(std::uint32_t remove, std::uint32_t add, std::uint32_t swpFlags)
{
    const std::uint32_t style = GetStyle();
    const std::uint32_t next = (style & ~remove) | add;
    if (next == style)
        return false;
    setWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<std::intptr_t>(next));
    if (swpFlags)
        setWindowPos(m_hWnd, WindowHandle{}, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return true;
}

// ---- Default handlers ----------------------------------------------------------------------------

int CWnd::OnCreate(CreateStruct*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(std::uint32_t, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnPaint() { Default(); }
bool CWnd::OnEraseBkgnd(DeviceContext*) { return Default() != 0; }
void CWnd::OnTimer(std::uintptr_t) { Default(); }
void CWnd::OnSetFocus(WindowHandle) { Default(); }
void CWnd::OnKillFocus(WindowHandle) { Default(); }
void CWnd::OnActivate(std::uint32_t, WindowHandle, bool) { Default(); }
void CWnd::OnShowWindow(bool, std::uint32_t) { Default(); }
void CWnd::OnEnable(bool) { Default(); }
void CWnd::OnKeyDown(std::uint32_t, std::uint32_t, std::uint32_t) { Default(); }
void CWnd::OnKeyUp(std::uint32_t, std::uint32_t, std::uint32_t) { Default(); }
void CWnd::OnSysKeyDown(std::uint32_t, std::uint32_t, std::uint32_t) { Default(); }
void CWnd::OnChar(std::uint32_t, std::uint32_t, std::uint32_t) { Default(); }
void CWnd::OnMouseMove(std::uint32_t, Point) { Default(); }
void CWnd::OnLButtonDown(std::uint32_t, Point) { Default(); }
void CWnd::OnLButtonUp(std::uint32_t, Point) { Default(); }
void CWnd::OnLButtonDblClk(std::uint32_t, Point) { Default(); }
void CWnd::OnRButtonDown(std::uint32_t, Point) { Default(); }
void CWnd::OnRButtonUp(std::uint32_t, Point) { Default(); }
void CWnd::OnMButtonDown(std::uint32_t, Point) { Default(); }
void CWnd::OnMButtonUp(std::uint32_t, Point) { Default(); }
bool CWnd::OnMouseWheel(std::uint32_t, short, Point) { return Default() != 0; }
void CWnd::OnCaptureChanged(WindowHandle) { Default(); }
void CWnd::OnContextMenu(WindowHandle, Point) { Default(); }
void CWnd::OnHScroll(std::uint32_t, std::uint32_t, WindowHandle) { Default(); }
void CWnd::OnVScroll(std::uint32_t, std::uint32_t, WindowHandle) { Default(); }
void CWnd::OnInitMenu(MenuHandle) { Default(); }
void CWnd::OnInitMenuPopup(MenuHandle, std::uint32_t, bool) { Default(); }
void CWnd::OnMenuSelect(std::uint32_t, std::uint32_t, MenuHandle) { Default(); }
bool CWnd::OnQueryEndSession() { return Default() != 0; }
void CWnd::OnEndSession(bool) { Default(); }

// CWnd's own map is empty: every message goes to the default handling.
const MessageMap* CWnd::GetThisMessageMap()
{
    static const MessageMap map{&CCmdTarget::GetThisMessageMap, {}};
    return &map;
}

const MessageMap* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

} // namespace quen::framework
