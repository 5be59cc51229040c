#pragma once
// CControlBar: the framework object over a control bar of the window system
// (platform/winsys/bars/ControlBar.h) - the base of toolbars, dialog bars and the status
// bar (MFC's CControlBar, in the system's names).
//
// - A bar belongs to its owner, the window it was made in: a frame (whose bar host,
//   CFrameBars, docks and floats it) or a dialog (where it stays where it is put). The
//   commands and notifications of its content go to the owner.
// - At idle the owner's frame sends WM_IDLEUPDATECMDUI down its windows (and CFrameBars to the
//   floating ones): a visible bar runs the update handlers of its parts then (OnUpdateCmdUI),
//   with the owner as the target, so buttons and panes follow the commands' state.

#include <cstdint>

#include "editor/framework/Wnd.h"
#include "platform/winsys/bars/BarMessages.h"

namespace quen::ui {

using winsys::LParam;
using winsys::LResult;
using winsys::WParam;

class CFrameBars;

class CControlBar : public framework::CWnd {
public:
    CControlBar() = default;
    ~CControlBar() override;

    std::uint32_t GetBarStyle() const;
    void SetBarStyle(std::uint32_t barStyle);
    // The sides (CBRS_ALIGN_*) the bar may be dragged to in a frame that allows them.
    void EnableDocking(std::uint32_t sides);
    // Shown where it stands (docked, or in its floating window).
    bool IsVisible() const;
    // The size the bar takes docked along the top or bottom (horizontal) or a side.
    winsys::Size CalcFixedLayout(bool horizontal) const;

    framework::CWnd* GetOwnerWnd() const { return m_pOwner; }
    CFrameBars* GetFrameBars() const { return m_pFrameBars; }

    // Runs the update handlers of the bar's parts through the target.
    virtual void OnUpdateCmdUI(framework::CCmdTarget* pTarget, bool bDisableIfNoHndler);

protected:
    // Takes a bar window made for this object: its messages come here from now on, and a
    // bar of a frame with a bar host joins it.
    bool AttachBar(winsys::WindowHandle bar, framework::CWnd* owner);
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;
    // A notification of the bar's content (WM_NOTIFY); true when the bar answered it.
    virtual bool OnBarNotify(const winsys::NMHDR* hdr, LResult* pResult);

    framework::CWnd* m_pOwner = nullptr;
    CFrameBars* m_pFrameBars = nullptr;

private:
    friend class CFrameBars;
};

} // namespace quen::ui
