#include "editor/ui/bars/FrameBars.h"

#include <algorithm>

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/bars/CommandStrings.h"
#include "editor/ui/bars/ControlBar.h"
#include "editor/ui/bars/StatusBar.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/menus/Menu.h"

namespace quen::ui {

using namespace winsys;
using namespace winsys::bars;

CFrameBars::CFrameBars(framework::CKelvoFrameWnd& frame) : m_frame(frame)
{
    m_frame.SetBarHost(this);
    // The loop command's own id holds the record console's "Pause": its prompt lives apart.
    m_messageIds[resources::ID_PLAY_LOOP] = resources::IDS_PROMPT_PLAY_LOOP;
}

CFrameBars::~CFrameBars()
{
    if (m_frame.GetBarHost() == this)
        m_frame.SetBarHost(nullptr);
    for (CControlBar* bar : m_bars)
        bar->m_pFrameBars = nullptr;
    if (m_status)
        m_status->m_pFrameBars = nullptr;
}

DockSite* CFrameBars::Site()
{
    if (!m_site && m_frame.IsWindow()) {
        m_site = std::make_unique<DockSite>(m_frame.m_hWnd, m_allowed);
        m_site->setRelayout([this] { m_frame.RecalcLayout(); });
    }
    return m_site.get();
}

DockSite* CFrameBars::GetDockSite()
{
    return Site();
}

void CFrameBars::EnableDocking(std::uint32_t sides)
{
    m_allowed = sides & CBRS_ALIGN_ANY;
    if (m_site)
        m_site->setAllowedSides(m_allowed);
}

void CFrameBars::AddControlBar(CControlBar* bar)
{
    if (!bar || std::find(m_bars.begin(), m_bars.end(), bar) != m_bars.end())
        return;
    m_bars.push_back(bar);
    bar->m_pFrameBars = this;
    if (DockSite* site = Site())
        site->addBar(bar->m_hWnd);
}

void CFrameBars::RemoveControlBar(CControlBar* bar)
{
    std::erase(m_bars, bar);
    if (m_status == bar) {
        m_status = nullptr;
        if (m_site)
            m_site->setStatusBar({});
    }
}

void CFrameBars::SetStatusBar(CStatusBar* bar)
{
    m_status = bar;
    bar->m_pFrameBars = this;
    if (DockSite* site = Site())
        site->setStatusBar(bar->m_hWnd);
}

void CFrameBars::DockControlBar(CControlBar* bar, DockSide side, int row, int pos)
{
    if (bar && Site())
        m_site->dockBar(bar->m_hWnd, side, row, pos);
}

void CFrameBars::DockControlBarAfter(CControlBar* bar, CControlBar* before)
{
    if (bar && before && Site()) {
        m_frame.RecalcLayout(); // the bar before must stand where it will stay
        m_site->dockBarAfter(bar->m_hWnd, before->m_hWnd);
    }
}

void CFrameBars::FloatControlBar(CControlBar* bar, Point screen)
{
    if (bar && Site())
        m_site->floatBar(bar->m_hWnd, screen);
}

void CFrameBars::ShowControlBar(CControlBar* bar, bool show)
{
    if (!bar || !bar->IsWindow())
        return;
    if (bar == m_status) {
        bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
        m_frame.RecalcLayout();
    } else if (Site()) {
        m_site->showBar(bar->m_hWnd, show);
    }
}

bool CFrameBars::IsBarVisible(const CControlBar* bar) const
{
    if (!bar || !bar->IsWindow())
        return false;
    if (bar == m_status)
        return (bar->GetStyle() & WS_VISIBLE) != 0;
    return m_site && m_site->isBarVisible(bar->m_hWnd);
}

// ---- The saved layout ---------------------------------------------------------------------------

bool CFrameBars::SaveBarState() const
{
    if (!m_site)
        return false;
    const std::string value = m_site->saveState();
    if (const framework::CKelvoWinApp* app = framework::AfxGetApp())
        return app->WriteProfileString(StateSection, StateEntry, value);
    return registry::Profile().writeString(StateSection, StateEntry, value);
}

bool CFrameBars::LoadBarState(std::string* error)
{
    if (!Site()) {
        if (error)
            *error = "the frame has no window";
        return false;
    }
    const framework::CKelvoWinApp* app = framework::AfxGetApp();
    const std::string value = app ? app->GetProfileString(StateSection, StateEntry, "")
                                  : registry::Profile().getString(StateSection, StateEntry, "");
    if (value.empty()) {
        if (error)
            *error = "no layout was saved";
        return false;
    }
    return m_site->loadState(value, error);
}

// ---- Messages -------------------------------------------------------------------------------------

void CFrameBars::SetMessageStringId(std::uint32_t command, std::uint32_t stringId)
{
    m_messageIds[command] = stringId;
}

std::string CFrameBars::GetMessageString(std::uint32_t command) const
{
    const auto it = m_messageIds.find(command);
    return m_frame.LoadString(it == m_messageIds.end() ? command : it->second);
}

std::string CFrameBars::IdleText() const
{
    return m_frame.LoadString(resources::IDS_STATUS_READY);
}

void CFrameBars::SetMessageText(const std::string& text)
{
    if (m_status && m_status->GetCount() > 0 && m_status->GetItemID(0) == 0)
        m_status->SetPaneText(0, text);
}

std::string CFrameBars::GetMessageText() const
{
    return m_status ? m_status->GetPaneText(0) : std::string();
}

Rect CFrameBars::RepositionBars(const Rect& client)
{
    DockSite* site = Site();
    return site ? site->layout(client) : client;
}

bool CFrameBars::OnFrameMessage(std::uint32_t message, WParam wParam, LParam lParam, LResult* pResult)
{
    switch (message) {
    case WM_SETMESSAGESTRING: {
        // wParam: a string id (the idle text's, or a command's), else lParam the text itself.
        if (wParam == resources::IDS_STATUS_READY)
            SetMessageText(IdleText());
        else if (wParam != 0)
            SetMessageText(PromptOf(GetMessageString(static_cast<std::uint32_t>(wParam))));
        else
            SetMessageText(lParam ? reinterpret_cast<const char*>(lParam) : "");
        *pResult = 0;
        return true;
    }
    case WM_MENUSELECT: {
        const std::uint32_t flags = hiWord(wParam);
        if (flags == 0xFFFF && lParam == 0)
            SetMessageText(IdleText());
        else if (flags & (MF_POPUP | MF_SEPARATOR))
            SetMessageText("");
        else
            SetMessageText(PromptOf(GetMessageString(loWord(wParam))));
        return false;
    }
    case WM_EXITMENULOOP:
        SetMessageText(IdleText());
        return false;
    case WM_IDLEUPDATECMDUI:
        // Floating bars stand in windows of their own: they are updated from here.
        if (m_site)
            for (CControlBar* bar : m_bars)
                if (m_site->floatingWindow(bar->m_hWnd))
                    bar->SendMessage(WM_IDLEUPDATECMDUI, wParam, lParam);
        return false;
    default:
        return false;
    }
}

} // namespace quen::ui
