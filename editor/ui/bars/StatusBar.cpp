#include "editor/ui/bars/StatusBar.h"

#include <algorithm>

#include "editor/framework/KelvoFrameWnd.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/bars/FrameBars.h"
#include "platform/winsys/controls/Controls.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"

namespace quen::ui {

using namespace winsys;
using namespace winsys::bars;

namespace {

// Room around a pane's text: the part's frame and padding.
constexpr int PaneExtra = 12;

// The update of one status pane.
class CStatusCmdUI : public framework::CCmdUI {
public:
    explicit CStatusCmdUI(CStatusBar& bar) : m_bar(bar) {}
    void Enable(bool bOn) override
    {
        m_bar.EnablePane(static_cast<int>(m_nIndex), bOn);
        m_bEnableChanged = true;
    }
    void SetCheck(int) override {}
    void SetText(const std::string& text) override { m_bar.SetPaneText(static_cast<int>(m_nIndex), text); }

private:
    CStatusBar& m_bar;
};

} // namespace

bool CStatusBar::Create(framework::CWnd* pParent, std::uint32_t windowStyle, std::uint32_t id)
{
    if (!pParent || !pParent->IsWindow() || m_hWnd)
        return false;
    const bool sizeGrip = dynamic_cast<framework::CKelvoFrameWnd*>(pParent) != nullptr;
    if (!CreateEx(0, StatusBarClass, "", (windowStyle | WS_CHILD) | (sizeGrip ? SBARS_SIZEGRIP : 0), 0, 0, 0, 0,
                  pParent->m_hWnd, static_cast<std::intptr_t>(id)))
        return false;
    m_pOwner = pParent;
    if (auto* frame = dynamic_cast<framework::CKelvoFrameWnd*>(pParent))
        if (auto* host = dynamic_cast<CFrameBars*>(frame->GetBarHost()))
            host->SetStatusBar(this);
    return true;
}

std::string CStatusBar::LoadText(std::uint32_t id) const
{
    if (auto* frame = dynamic_cast<framework::CKelvoFrameWnd*>(m_pOwner))
        return frame->LoadString(id);
    return framework::AfxLoadString(id);
}

bool CStatusBar::SetIndicators(const std::uint32_t* ids, int count)
{
    if (!IsWindow() || !ids || count < 1 || count > 255)
        return false;
    m_panes.assign(static_cast<std::size_t>(count), {});
    const Font font = windowFont(m_hWnd);
    MemoryDC measure(1, 1);
    auto keep = measure.select(font);
    for (int i = 0; i < count; ++i) {
        Pane& pane = m_panes[static_cast<std::size_t>(i)];
        pane.id = ids[i];
        if (pane.id == 0)
            continue;
        pane.text = LoadText(pane.id);
        pane.width = measure.getTextExtent(pane.text).cx + PaneExtra;
    }
    if (m_panes[0].id == 0)
        m_panes[0].text = LoadText(resources::IDS_STATUS_READY);
    UpdateParts();
    for (int i = 0; i < count; ++i)
        ShowPane(i);
    return true;
}

void CStatusBar::UpdateParts()
{
    if (m_panes.empty())
        return;
    // The grip keeps its corner; the message pane gets what the others leave.
    const int right = GetClientRect().width() - 16;
    std::vector<int> edges(m_panes.size());
    int fixed = 0;
    for (std::size_t i = 1; i < m_panes.size(); ++i)
        fixed += m_panes[i].width + 2;
    int x = std::max(m_panes[0].width, right - fixed);
    edges[0] = x;
    for (std::size_t i = 1; i < m_panes.size(); ++i) {
        x += 2 + m_panes[i].width;
        edges[i] = i + 1 == m_panes.size() ? -1 : x;
    }
    if (m_panes.size() == 1)
        edges[0] = -1;
    sendMessage(m_hWnd, SB_SETPARTS, edges.size(), reinterpret_cast<LParam>(edges.data()));
}

void CStatusBar::ShowPane(int index)
{
    const Pane& pane = m_panes[static_cast<std::size_t>(index)];
    const WParam flags = static_cast<WParam>(index) | (pane.enabled ? 0 : SBT_QUEN_DISABLED);
    sendMessage(m_hWnd, SB_SETTEXT, flags, reinterpret_cast<LParam>(pane.text.c_str()));
}

int CStatusBar::CommandToIndex(std::uint32_t id) const
{
    for (std::size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == id)
            return static_cast<int>(i);
    return -1;
}

std::uint32_t CStatusBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].id : 0;
}

Rect CStatusBar::GetItemRect(int index) const
{
    Rect r;
    if (index >= 0 && index < GetCount())
        sendMessage(m_hWnd, SB_GETRECT, static_cast<WParam>(index), reinterpret_cast<LParam>(&r));
    return r;
}

bool CStatusBar::SetPaneText(int index, const std::string& text)
{
    if (index < 0 || index >= GetCount())
        return false;
    Pane& pane = m_panes[static_cast<std::size_t>(index)];
    if (pane.text != text) {
        pane.text = text;
        ShowPane(index);
    }
    return true;
}

std::string CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].text : std::string();
}

void CStatusBar::EnablePane(int index, bool enable)
{
    if (index < 0 || index >= GetCount())
        return;
    Pane& pane = m_panes[static_cast<std::size_t>(index)];
    if (pane.enabled != enable) {
        pane.enabled = enable;
        ShowPane(index);
    }
}

bool CStatusBar::IsPaneEnabled(int index) const
{
    return index >= 0 && index < GetCount() && m_panes[static_cast<std::size_t>(index)].enabled;
}

void CStatusBar::OnUpdateCmdUI(framework::CCmdTarget* pTarget, bool)
{
    CStatusCmdUI state(*this);
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<std::uint32_t>(GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        state.m_nID = m_panes[static_cast<std::size_t>(i)].id;
        if (state.m_nID == 0)
            continue; // the message pane
        state.m_nIndex = static_cast<std::uint32_t>(i);
        state.DoUpdate(pTarget, false);
    }
}

LResult CStatusBar::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    const LResult result = CControlBar::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE)
        UpdateParts();
    return result;
}

} // namespace quen::ui
