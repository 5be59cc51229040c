/*
 * A main frame window that builds its title, translated menu and accelerators from resources,
 * registers itself as the application's main window, lays out its bars and view, and routes
 * commands to the view first, then to itself, then to the application. Menu popups are updated
 * item by item through CCmdUI just before they open, while bars and buttons are updated through
 * WM_IDLEUPDATECMDUI, sent from an idle handler that OnCreate installs. The placement is saved to
 * the profile when the window closes and restored by ActivateFrame for the default show state.
 * Closing asks the application to save modified documents and is deferred while a modal loop runs.
 */
#include "editor/framework/KelvoFrameWnd.h"

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Window.h"

namespace quen::framework {

using namespace winsys;

namespace {

const char* frameClass()
{
    // The class is registered on first use, and the static string keeps the name alive behind the
    // returned pointer.
    static const std::string name = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, IDC_ARROW,
                                                        getSysColorBrush(syscolor::BtnFace));
    return name.c_str();
}

} // namespace

CKelvoFrameWnd::CKelvoFrameWnd()
    : m_language(CKelvoWinApp::ResourceLanguageOf(AfxGetLanguage()))
{
}

CKelvoFrameWnd::~CKelvoFrameWnd()
{
    // OnDestroy clears m_idleHandler, so this removal runs only when OnDestroy did not get to it.
    if (m_idleHandler)
        removeIdleHandler(m_idleHandler);
    if (CKelvoWinApp* app = AfxGetApp())
        app->ForgetMainWnd(this);
    if (m_hAccelTable)
        destroyAcceleratorTable(m_hAccelTable);
}

bool CKelvoFrameWnd::LoadFrame(std::uint32_t nIDResource, std::uint32_t dwDefaultStyle, CWnd* pParentWnd, void*)
{
    m_nIDHelp = nIDResource;
    // The language is read again, so a frame loaded after a language change uses the current one.
    m_language = CKelvoWinApp::ResourceLanguageOf(AfxGetLanguage());
    // The title is the string's first part (before "\n").
    std::string title = LoadString(nIDResource);
    // A resource string such as "Editor\nDocument" yields the title "Editor".
    if (const auto newline = title.find('\n'); newline != std::string::npos)
        title.resize(newline);
    m_strTitle = title;

    MenuHandle menu;
    if (const MenuResource* resource = resources::findMenu(nIDResource)) {
        const std::string language = m_language;
        // Menu texts are translated into the frame's language while the menu is built.
        menu = loadMenuIndirect(*resource, [&](const std::string& text) { return resources::translate(text, language); });
    }
    // FWS_ADDTOTITLE is removed from the style given to the window, and the menu handle is passed
    // in the last argument.
    if (!CreateEx(0, frameClass(), m_strTitle, dwDefaultStyle & ~FWS_ADDTOTITLE, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, pParentWnd ? pParentWnd->m_hWnd : WindowHandle{},
                  static_cast<std::intptr_t>(menu.value))) {
        // The frame keeps no menu when creation fails, so the menu is destroyed here.
        if (menu)
            destroyMenu(menu);
        return false;
    }
    // The default menu, the accelerators and the main-window registration are set up only after
    // the window exists.
    m_hMenuDefault = menu;
    if (const AcceleratorResource* accelerators = resources::findAccelerators(nIDResource))
        m_hAccelTable = loadAccelerators(*accelerators);
    if (CKelvoWinApp* app = AfxGetApp())
        app->SetMainWnd(this);
    return true;
}

void CKelvoFrameWnd::ActivateFrame(int nCmdShow)
{
    // -1 asks for the default show state: a saved placement wins if it restores, otherwise SW_SHOW
    // is used; an explicit nCmdShow ignores the saved placement.
    if (nCmdShow == -1 && HasSavedPlacement() && RestoreWindowPlacement())
        return;
    ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
}

std::string CKelvoFrameWnd::LoadString(std::uint32_t id) const
{
    return resources::loadString(id, m_language);
}

std::string CKelvoFrameWnd::Translate(const std::string& text) const
{
    return resources::translate(text, m_language);
}

void CKelvoFrameWnd::SetTitle(const std::string& title)
{
    m_strTitle = title;
    if (m_hWnd)
        SetWindowText(title);
}

void CKelvoFrameWnd::SetActiveView(CWnd* view)
{
    m_activeView = view ? view->m_hWnd : WindowHandle{};
}

CWnd* CKelvoFrameWnd::GetActiveView() const
{
    // The view is kept as a handle and looked up each time; when that gives no object, the child
    // with id AFX_IDW_PANE_FIRST is tried.
    if (CWnd* view = FromHandlePermanent(m_activeView))
        return view;
    // Without one set: the view pane (AFX_IDW_PANE_FIRST) when it is an object.
    return m_hWnd ? FromHandlePermanent(GetDlgItem(AFX_IDW_PANE_FIRST)) : nullptr;
}

void CKelvoFrameWnd::RecalcLayout()
{
    Rect rest = GetClientRect();
    // Bars take their space out of the client rectangle first, and the view gets what remains.
    if (m_pBarHost)
        rest = m_pBarHost->RepositionBars(rest);
    WindowHandle view = m_activeView;
    if (!isWindow(view))
        view = GetDlgItem(AFX_IDW_PANE_FIRST);
    // The view is moved only when it is a direct child of this frame.
    if (view && getParent(view) == m_hWnd)
        moveWindow(view, rest.left, rest.top, rest.width(), rest.height(), true);
}

bool CKelvoFrameWnd::OnWndMsg(std::uint32_t message, WParam wParam, LParam lParam, LResult* pResult)
{
    if (message == WM_CLOSE && modalLoopDepth() > 0) {
        // Asked to close while a box or a menu of this thread is up: the box ends as a cancel
        // and the close comes back once its loop has unwound, to ask its question then.
        cancelModalLoops();
        postMessage(m_hWnd, WM_CLOSE, wParam, lParam);
        if (pResult)
            *pResult = 0;
        return true;
    }
    // The bar host sees each message before the frame's own maps and may consume it.
    if (m_pBarHost && m_pBarHost->OnFrameMessage(message, wParam, lParam, pResult))
        return true;
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- Window placement ----------------------------------------------------------------------------

bool CKelvoFrameWnd::HasSavedPlacement() const
{
    const CKelvoWinApp* app = AfxGetApp();
    // ShowCmd serves as the marker that a placement was saved, because SaveWindowPlacement always
    // writes it.
    return app && app->GetProfileInt(PlacementSection, "ShowCmd", -1) != -1;
}

bool CKelvoFrameWnd::SaveWindowPlacement()
{
    const CKelvoWinApp* app = AfxGetApp();
    WindowPlacement placement;
    if (!app || !getWindowPlacement(m_hWnd, placement))
        return false;
    const Rect& r = placement.normalPosition;
    // The && chain stops at the first failed write, so keys written before the failure stay
    // written.
    return app->WriteProfileInt(PlacementSection, "Flags", static_cast<int>(placement.flags)) &&
           app->WriteProfileInt(PlacementSection, "ShowCmd", static_cast<int>(placement.showCmd)) &&
           app->WriteProfileInt(PlacementSection, "Left", r.left) && app->WriteProfileInt(PlacementSection, "Top", r.top) &&
           app->WriteProfileInt(PlacementSection, "Right", r.right) &&
           app->WriteProfileInt(PlacementSection, "Bottom", r.bottom);
}

bool CKelvoFrameWnd::RestoreWindowPlacement()
{
    const CKelvoWinApp* app = AfxGetApp();
    WindowPlacement placement;
    if (!app || !getWindowPlacement(m_hWnd, placement))
        return false;
    // Each value defaults to the current placement.
    Rect& r = placement.normalPosition;
    placement.flags = static_cast<std::uint32_t>(app->GetProfileInt(PlacementSection, "Flags", static_cast<int>(placement.flags)));
    placement.showCmd =
        static_cast<std::uint32_t>(app->GetProfileInt(PlacementSection, "ShowCmd", static_cast<int>(placement.showCmd)));
    r.left = app->GetProfileInt(PlacementSection, "Left", r.left);
    r.top = app->GetProfileInt(PlacementSection, "Top", r.top);
    r.right = app->GetProfileInt(PlacementSection, "Right", r.right);
    r.bottom = app->GetProfileInt(PlacementSection, "Bottom", r.bottom);
    // An empty stored rectangle, such as left 100 and right 100, makes the restore fail, and
    // ActivateFrame then falls back to SW_SHOW.
    if (r.isEmpty())
        return false;
    // A frame is not brought back minimised or hidden.
    if (placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_MINIMIZE || placement.showCmd == SW_HIDE ||
        placement.showCmd == SW_SHOWMINNOACTIVE)
        placement.showCmd = SW_SHOWNORMAL;
    return setWindowPlacement(m_hWnd, placement);
}

// ---- Commands --------------------------------------------------------------------------------------

bool CKelvoFrameWnd::OnCmdMsg(std::uint32_t nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The view != this test keeps a frame that is its own active view from routing to itself
    // twice.
    if (CWnd* view = GetActiveView(); view && view != this && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return true;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return true;
    if (CKelvoWinApp* app = AfxGetApp(); app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return true;
    return false;
}

bool CKelvoFrameWnd::PreTranslateMessage(Message& msg)
{
    // Only keyboard messages are offered to the accelerator table, and a translated key is
    // reported as consumed.
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && m_hAccelTable && m_hWnd)
        return translateAccelerator(m_hWnd, m_hAccelTable, msg);
    return false;
}

void CKelvoFrameWnd::OnInitMenuPopup(MenuHandle popup, std::uint32_t, bool bSysMenu)
{
    // The system menu is not updated.
    if (bSysMenu || !popup)
        return;
    CCmdUI state;
    state.m_pMenu = popup;
    const MenuHandle bar = GetMenu();
    // m_pParentMenu is set only when the popup hangs directly from the menu bar.
    if (bar)
        for (int i = 0; i < getMenuItemCount(bar); ++i)
            if (getSubMenu(bar, i) == popup)
                state.m_pParentMenu = bar;
    state.m_nIndexMax = static_cast<std::uint32_t>(getMenuItemCount(popup));
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = getMenuItemID(popup, static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0)
            continue; // a separator
        if (state.m_nID == MenuItemNotFound) {
            // A popup item: its update goes to the popup's first command; popups are never
            // greyed for want of a handler.
            state.m_pSubMenu = getSubMenu(popup, static_cast<int>(state.m_nIndex));
            if (!state.m_pSubMenu || (state.m_nID = getMenuItemID(state.m_pSubMenu, 0)) == 0 ||
                state.m_nID == MenuItemNotFound)
                continue;
            state.DoUpdate(this, false);
        } else {
            state.m_pSubMenu = MenuHandle{};
            // Ids at or above 0xF000 are never greyed here; other ids are greyed when
            // m_bAutoMenuEnable is set and no command handler exists.
            state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
        }
        // Handlers may have added or removed items (the recent-file list does).
        const auto count = static_cast<std::uint32_t>(getMenuItemCount(popup));
        if (count < state.m_nIndexMax) {
            // After removals the index steps back by the number of removed items and then skips
            // items that still carry the id just updated: with index 5, max 8 and count 6, index
            // becomes 3; if item 3 holds that id it becomes 4, and the loop's increment then moves
            // on to 5.
            state.m_nIndex -= std::min(state.m_nIndex, state.m_nIndexMax - count);
            while (state.m_nIndex < count && getMenuItemID(popup, static_cast<int>(state.m_nIndex)) == state.m_nID)
                ++state.m_nIndex;
        }
        // Growth is accepted as it is: the index is not moved, so items inserted after the current
        // one are still visited.
        state.m_nIndexMax = count;
    }
}

// ---- Messages ---------------------------------------------------------------------------------------

int CKelvoFrameWnd::OnCreate(CreateStruct* cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // At idle: the update handlers of bars and buttons (WM_IDLEUPDATECMDUI).
    const WindowHandle self = m_hWnd;
    // The lambda captures the handle rather than this and checks isWindow, so it does nothing once
    // the frame is gone; updates are sent only on a pass with count 0.
    m_idleHandler = addIdleHandler([self](long count) {
        if (count == 0 && isWindow(self)) {
            sendMessage(self, WM_IDLEUPDATECMDUI, 1, 0);
            // When the handle has no framework object, the descendants are not updated.
            CWnd* frame = CWnd::FromHandlePermanent(self);
            if (frame)
                frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, 1, 0, true);
        }
        return false;
    });
    return 0;
}

void CKelvoFrameWnd::OnDestroy()
{
    if (m_idleHandler) {
        removeIdleHandler(m_idleHandler);
        // Zeroed so that the destructor does not remove the same handler again.
        m_idleHandler = 0;
    }
    if (CKelvoWinApp* app = AfxGetApp())
        app->ForgetMainWnd(this);
    CWnd::OnDestroy();
}

void CKelvoFrameWnd::OnClose()
{
    // The placement is saved before the save prompt, even if the user then keeps the window open.
    SaveWindowPlacement();
    CKelvoWinApp* app = AfxGetApp();
    // Only the application's main frame asks about modified documents; any other frame closes at
    // once.
    if (app && app->GetMainWnd() == this && !app->SaveAllModified())
        return; // the user kept the window
    DestroyWindow();
}

bool CKelvoFrameWnd::OnQueryEndSession()
{
    CKelvoWinApp* app = AfxGetApp();
    if (app && app->GetMainWnd() == this)
        return app->SaveAllModified();
    return true;
}

void CKelvoFrameWnd::OnSize(std::uint32_t nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // Layout is skipped while the window is minimised.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

void CKelvoFrameWnd::OnSetFocus(WindowHandle oldFocus)
{
    CWnd::OnSetFocus(oldFocus);
    // A focused frame becomes the application's main window and then hands the focus on to its
    // active view.
    if (CKelvoWinApp* app = AfxGetApp())
        app->SetMainWnd(this);
    if (CWnd* view = GetActiveView(); view && view->IsWindow())
        view->SetFocus();
}

LResult CKelvoFrameWnd::OnIdleUpdateCmdUI(WParam, LParam)
{
    // The frame itself answers the idle update with 0; its bars receive the same message through
    // SendMessageToDescendants.
    return 0;
}

BEGIN_MESSAGE_MAP(CKelvoFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_WM_INITMENUPOPUP()
    ON_WM_QUERYENDSESSION()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &CKelvoFrameWnd::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

} // namespace quen::framework
