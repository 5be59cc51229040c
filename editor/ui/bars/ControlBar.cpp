#include "editor/ui/bars/ControlBar.h"

#include "editor/framework/KelvoFrameWnd.h"
#include "editor/ui/bars/FrameBars.h"
#include "platform/winsys/bars/ControlBar.h"
#include "platform/winsys/core/Window.h"

namespace quen::ui {

using namespace winsys;

CControlBar::~CControlBar()
{
    if (m_pFrameBars)
        m_pFrameBars->RemoveControlBar(this);
}

bool CControlBar::AttachBar(WindowHandle bar, framework::CWnd* owner)
{
    if (!bar || !SubclassWindow(bar))
        return false;
    m_pOwner = owner;
    if (auto* frame = dynamic_cast<framework::CKelvoFrameWnd*>(owner))
        if (auto* host = dynamic_cast<CFrameBars*>(frame->GetBarHost()))
            host->AddControlBar(this);
    return true;
}

std::uint32_t CControlBar::GetBarStyle() const
{
    return bars::getBarStyle(m_hWnd);
}

void CControlBar::SetBarStyle(std::uint32_t barStyle)
{
    bars::setBarStyle(m_hWnd, barStyle);
}

void CControlBar::EnableDocking(std::uint32_t sides)
{
    bars::enableBarDocking(m_hWnd, sides);
}

bool CControlBar::IsVisible() const
{
    return IsWindow() && IsWindowVisible();
}

Size CControlBar::CalcFixedLayout(bool horizontal) const
{
    return bars::calcBarSize(m_hWnd, horizontal ? bars::BarMode::Horizontal : bars::BarMode::Vertical);
}

void CControlBar::OnUpdateCmdUI(framework::CCmdTarget*, bool)
{
}

bool CControlBar::OnBarNotify(const NMHDR*, LResult*)
{
    return false;
}

LResult CControlBar::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == WM_IDLEUPDATECMDUI) {
        if (IsVisible() && m_pOwner)
            OnUpdateCmdUI(m_pOwner, wParam != 0);
        return 0;
    }
    if (message == WM_NOTIFY && lParam) {
        LResult result = 0;
        if (OnBarNotify(reinterpret_cast<const NMHDR*>(lParam), &result))
            return result;
    }
    return framework::CWnd::WindowProc(message, wParam, lParam);
}

} // namespace quen::ui
