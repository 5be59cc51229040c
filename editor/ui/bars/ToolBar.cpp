#include "editor/ui/bars/ToolBar.h"

#include <vector>

#include "editor/framework/KelvoFrameWnd.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ImageResources.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/bars/CommandStrings.h"
#include "editor/ui/bars/FrameBars.h"
#include "platform/winsys/bars/ControlBar.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"

namespace quen::ui {

using namespace winsys;
using namespace winsys::bars;

namespace {

// The update of one toolbar button.
class CToolCmdUI : public framework::CCmdUI {
public:
    explicit CToolCmdUI(WindowHandle toolbar) : m_toolbar(toolbar) {}

    void Enable(bool bOn) override
    {
        const LResult state = sendMessage(m_toolbar, TB_GETSTATE, m_nID);
        if (state >= 0) {
            auto next = static_cast<std::uint8_t>(state);
            next = bOn ? (next | TBSTATE_ENABLED) : (next & ~(TBSTATE_ENABLED | TBSTATE_PRESSED));
            if (next != state)
                sendMessage(m_toolbar, TB_SETSTATE, m_nID, next);
        }
        m_bEnableChanged = true;
    }
    void SetCheck(int nCheck) override
    {
        if (sendMessage(m_toolbar, TB_ISBUTTONCHECKED, m_nID) != (nCheck != 0 ? 1 : 0))
            sendMessage(m_toolbar, TB_CHECKBUTTON, m_nID, nCheck != 0);
    }
    void SetText(const std::string&) override {} // buttons show no text

private:
    WindowHandle m_toolbar;
};

} // namespace

bool CToolBar::CreateEx(framework::CWnd* pParent, std::uint32_t toolbarStyle, std::uint32_t windowStyle,
                        std::uint32_t barStyle, std::uint32_t id)
{
    if (!pParent || !pParent->IsWindow() || m_hWnd)
        return false;
    const WindowHandle bar = createControlBar(pParent->m_hWnd, static_cast<int>(id), "", barStyle, windowStyle);
    if (!bar)
        return false;
    if (barStyle & CBRS_TOOLTIPS)
        toolbarStyle |= TBSTYLE_TOOLTIPS;
    m_toolbar = createWindowEx(0, ToolbarClass, "", WS_CHILD | WS_VISIBLE | (toolbarStyle & 0xFFFF), 0, 0, 0, 0, bar,
                               static_cast<std::intptr_t>(id));
    if (!m_toolbar || !setBarContent(bar, m_toolbar) || !AttachBar(bar, pParent)) {
        destroyWindow(bar);
        m_toolbar = {};
        return false;
    }
    return true;
}

bool CToolBar::LoadToolBar(std::uint32_t id)
{
    const resources::ToolBarResource* resource = resources::findToolBar(id);
    if (!resource || !isWindow(m_toolbar))
        return false;
    while (sendMessage(m_toolbar, TB_BUTTONCOUNT) > 0)
        sendMessage(m_toolbar, TB_DELETEBUTTON, 0);
    sendMessage(m_toolbar, TB_SETBITMAPSIZE, 0, makeLParam(resource->imageWidth, resource->imageHeight));
    std::vector<TBBUTTON> buttons;
    int image = 0;
    for (const std::uint32_t command : resource->items) {
        TBBUTTON b;
        if (command == 0) {
            b.fsStyle = TBSTYLE_SEP;
            b.fsState = 0;
        } else {
            b.idCommand = static_cast<int>(command);
            b.iBitmap = image++;
        }
        buttons.push_back(b);
    }
    sendMessage(m_toolbar, TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LParam>(buttons.data()));
    LayoutChanged();
    return true;
}

int CToolBar::GetCount() const
{
    return static_cast<int>(sendMessage(m_toolbar, TB_BUTTONCOUNT));
}

int CToolBar::CommandToIndex(std::uint32_t id) const
{
    return static_cast<int>(sendMessage(m_toolbar, TB_COMMANDTOINDEX, id));
}

std::uint32_t CToolBar::GetItemID(int index) const
{
    TBBUTTON b;
    if (index < 0 || !sendMessage(m_toolbar, TB_GETBUTTON, static_cast<WParam>(index), reinterpret_cast<LParam>(&b)))
        return 0;
    return (b.fsStyle & TBSTYLE_SEP) ? 0 : static_cast<std::uint32_t>(b.idCommand);
}

Rect CToolBar::GetItemRect(int index) const
{
    Rect r;
    if (index >= 0)
        sendMessage(m_toolbar, TB_GETITEMRECT, static_cast<WParam>(index), reinterpret_cast<LParam>(&r));
    return r;
}

void CToolBar::SetButtonStyle(int index, std::uint8_t style)
{
    TBBUTTON b;
    if (index < 0 || !sendMessage(m_toolbar, TB_GETBUTTON, static_cast<WParam>(index), reinterpret_cast<LParam>(&b)) ||
        b.fsStyle == style)
        return;
    b.fsStyle = style;
    sendMessage(m_toolbar, TB_DELETEBUTTON, static_cast<WParam>(index));
    sendMessage(m_toolbar, TB_INSERTBUTTON, static_cast<WParam>(index), reinterpret_cast<LParam>(&b));
    LayoutChanged();
}

std::string CToolBar::GetMessageString(std::uint32_t id) const
{
    if (m_messageSource)
        return m_messageSource(id);
    if (m_pFrameBars)
        return m_pFrameBars->GetMessageString(id);
    return framework::AfxLoadString(id);
}

void CToolBar::OnUpdateCmdUI(framework::CCmdTarget* pTarget, bool bDisableIfNoHndler)
{
    CToolCmdUI state(m_toolbar);
    state.m_pOther = this;
    const int count = GetCount();
    state.m_nIndexMax = static_cast<std::uint32_t>(count);
    for (int i = 0; i < count && isWindow(m_toolbar); ++i) {
        state.m_nID = GetItemID(i);
        if (state.m_nID == 0)
            continue;
        state.m_nIndex = static_cast<std::uint32_t>(i);
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

bool CToolBar::OnBarNotify(const NMHDR* hdr, LResult* pResult)
{
    if (hdr->code == TTN_GETDISPINFO) {
        auto* info = reinterpret_cast<NMTTDISPINFO*>(const_cast<NMHDR*>(hdr));
        // The text stays in the bar until the tooltip has taken it.
        m_tipText = TipOf(GetMessageString(static_cast<std::uint32_t>(hdr->idFrom)));
        info->lpszText = m_tipText.data();
        *pResult = 0;
        return true;
    }
    if (hdr->code == TBN_HOTITEMCHANGE && hdr->hwndFrom == m_toolbar) {
        const auto* info = reinterpret_cast<const NMTBHOTITEM*>(hdr);
        if ((GetBarStyle() & CBRS_FLYBY) && m_pOwner && m_pOwner->IsWindow()) {
            const bool leaving = (info->dwFlags & HICF_LEAVING) || info->idNew == 0;
            m_pOwner->SendMessage(WM_SETMESSAGESTRING, leaving ? resources::IDS_STATUS_READY : static_cast<WParam>(info->idNew));
        }
        *pResult = 0;
        return true;
    }
    return false;
}

void CToolBar::LayoutChanged()
{
    if (m_pFrameBars)
        m_pFrameBars->Frame().RecalcLayout();
}

} // namespace quen::ui
