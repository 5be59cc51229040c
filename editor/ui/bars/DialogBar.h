#pragma once
// CDialogBar: a control bar made from a dialog template of the editor's resources (MFC's
// CDialogBar, in the system's names). Its controls notify the owner (the frame) with
// WM_COMMAND and WM_NOTIFY, so the frame's routing hands them to whoever handles them. At
// idle every control with an id follows that id's update handler; push buttons nobody
// handles are disabled.

#include <cstdint>
#include <string>

#include "editor/ui/bars/ControlBar.h"

namespace quen::ui {

class CDialogBar : public CControlBar {
public:
    // Template templateId in the owner's language (the frame's; else the application's).
    // barStyle: CBRS_* bits. False when the template is missing or cannot be built.
    bool Create(framework::CWnd* pParent, std::uint32_t templateId, std::uint32_t barStyle, std::uint32_t id,
                std::uint32_t windowStyle = winsys::WS_CHILD | winsys::WS_VISIBLE);

    // The dialog inside the bar, and its controls by id.
    winsys::WindowHandle GetDialog() const { return m_dialog; }
    winsys::WindowHandle GetDlgItem(std::uint32_t id) const;
    const std::string& GetLastError() const { return m_error; }

    void OnUpdateCmdUI(framework::CCmdTarget* pTarget, bool bDisableIfNoHndler) override;

private:
    winsys::WindowHandle m_dialog;
    std::string m_error;
};

} // namespace quen::ui
