#pragma once
// CStatusBar: the status bar along the bottom of a frame (MFC's CStatusBar, in the system's
// names), over the window system's status bar control.
//
// - SetIndicators: pane 0 (id 0) is the message pane and takes the width the others leave;
//   every other pane is as wide as its id's string (its sample text, in the frame's
//   language) needs.
// - At idle each pane but the message pane follows its id's update handler: its text, and
//   when disabled it shows nothing.
// - The message pane shows the frame's messages (CFrameBars): a command's prompt while a
//   menu item or a toolbar button is under the mouse, the idle text ("Ready") otherwise.

#include <cstdint>
#include <string>
#include <vector>

#include "editor/ui/bars/ControlBar.h"

namespace quen::ui {

class CStatusBar : public CControlBar {
public:
    // AFX_IDW_STATUS_BAR
    static constexpr std::uint32_t DefaultId = 59393;

    bool Create(framework::CWnd* pParent, std::uint32_t windowStyle = winsys::WS_CHILD | winsys::WS_VISIBLE,
                std::uint32_t id = DefaultId);
    bool SetIndicators(const std::uint32_t* ids, int count);

    int GetCount() const { return static_cast<int>(m_panes.size()); }
    int CommandToIndex(std::uint32_t id) const;
    std::uint32_t GetItemID(int index) const;
    winsys::Rect GetItemRect(int index) const;
    bool SetPaneText(int index, const std::string& text);
    std::string GetPaneText(int index) const;
    // A disabled pane shows no text.
    void EnablePane(int index, bool enable);
    bool IsPaneEnabled(int index) const;

    void OnUpdateCmdUI(framework::CCmdTarget* pTarget, bool bDisableIfNoHndler) override;

protected:
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;

private:
    struct Pane {
        std::uint32_t id = 0;
        int width = 0;
        std::string text;
        bool enabled = true;
    };
    void UpdateParts();
    void ShowPane(int index);
    std::string LoadText(std::uint32_t id) const;

    std::vector<Pane> m_panes;
};

} // namespace quen::ui
