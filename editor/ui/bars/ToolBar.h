#pragma once
// CToolBar: a control bar holding a toolbar control (MFC's CToolBar, in the system's names).
//
// - LoadToolBar(id) builds the buttons of a toolbar resource (editor/resources); images come
//   from image lists (CHighColorToolBar installs them).
// - At idle each button follows its command's update handler through the owner: enabled,
//   checked; a command nobody handles is disabled.
// - A click sends WM_COMMAND (the button's id) to the owner once. With CBRS_TOOLTIPS the
//   tooltip shows the part of the command's string after "\n"; with CBRS_FLYBY the frame's
//   message pane shows the part before it while the mouse is over the button.

#include <cstdint>
#include <functional>
#include <string>

#include "editor/ui/bars/ControlBar.h"

namespace quen::ui {

class CToolBar : public CControlBar {
public:
    // AFX_IDW_TOOLBAR: the default id of a frame's toolbar.
    static constexpr std::uint32_t DefaultId = 0xE800;

    // A bar in pParent (a frame, or a dialog) holding a toolbar control with toolbarStyle
    // (TBSTYLE_FLAT ...; TBSTYLE_TOOLTIPS follows CBRS_TOOLTIPS). barStyle: CBRS_* bits.
    bool CreateEx(framework::CWnd* pParent, std::uint32_t toolbarStyle = winsys::bars::TBSTYLE_FLAT,
                  std::uint32_t windowStyle = winsys::WS_CHILD | winsys::WS_VISIBLE,
                  std::uint32_t barStyle = winsys::bars::CBRS_TOP, std::uint32_t id = DefaultId);
    // The buttons of toolbar resource id; false when there is none.
    bool LoadToolBar(std::uint32_t id);

    winsys::WindowHandle GetToolBarCtrl() const { return m_toolbar; }
    int GetCount() const;
    int CommandToIndex(std::uint32_t id) const;
    std::uint32_t GetItemID(int index) const;
    winsys::Rect GetItemRect(int index) const;
    // TBSTYLE_CHECK / TBSTYLE_CHECKGROUP buttons keep their checked state.
    void SetButtonStyle(int index, std::uint8_t style);

    // Where a command's string comes from (default: the frame's bars, else the application's
    // string table in the current language).
    void SetMessageSource(std::function<std::string(std::uint32_t)> source) { m_messageSource = std::move(source); }
    std::string GetMessageString(std::uint32_t id) const;

    void OnUpdateCmdUI(framework::CCmdTarget* pTarget, bool bDisableIfNoHndler) override;

protected:
    bool OnBarNotify(const winsys::NMHDR* hdr, LResult* pResult) override;
    // The layout changed (buttons or images): the frame places its bars again.
    void LayoutChanged();

    winsys::WindowHandle m_toolbar;
    std::function<std::string(std::uint32_t)> m_messageSource;
    std::string m_tipText;
};

} // namespace quen::ui
