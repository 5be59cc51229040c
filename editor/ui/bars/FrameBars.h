#pragma once
// CFrameBars: the bars of one frame window - what MFC's CFrameWnd does for its control bars.
// A frame holds one as a member (declared before its bars, so it outlives them), which makes
// itself the frame's bar host:
//
//     CFrameBars m_bars{*this};   // then, in OnCreate, after the bars are made:
//     m_bars.EnableDocking(CBRS_ALIGN_ANY);
//     m_toolBar.EnableDocking(CBRS_ALIGN_ANY);
//     m_bars.DockControlBar(&m_toolBar, DockSide::Top);
//     m_bars.DockControlBarAfter(&m_zoomBar, &m_toolBar);
//     m_bars.LoadBarState();       // the saved layout, or the one just made
//
// - Layout: the frame's RecalcLayout asks it to place the bars (rows per side, the status
//   bar at the bottom); the view gets the rest. Bars float in their own tool windows and are
//   dragged between sides by their grippers (platform/winsys/bars/DockSite.h).
// - Messages: the status bar's message pane shows a command's prompt (the part of its string
//   before "\n", in the frame's language) while a menu item or a toolbar button is under the
//   mouse (WM_MENUSELECT, WM_SETMESSAGESTRING), and the idle text ("Ready") after.
// - Idle updates reach the floating bars too, which are no children of the frame.
// - The whole arrangement is one profile value (section "LastWindowState", value "BarState"):
//   a missing, damaged or foreign value leaves the layout made in code.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/framework/KelvoFrameWnd.h"
#include "platform/winsys/bars/DockSite.h"

namespace quen::ui {

using winsys::LParam;
using winsys::LResult;
using winsys::WParam;

class CControlBar;
class CStatusBar;

class CFrameBars : public framework::CFrameBarHost {
public:
    static constexpr const char* StateSection = "LastWindowState";
    static constexpr const char* StateEntry = "BarState";

    explicit CFrameBars(framework::CKelvoFrameWnd& frame);
    ~CFrameBars() override;
    CFrameBars(const CFrameBars&) = delete;
    CFrameBars& operator=(const CFrameBars&) = delete;

    framework::CKelvoFrameWnd& Frame() const { return m_frame; }
    // The frame's sides bars may be dragged to (CBRS_ALIGN_*).
    void EnableDocking(std::uint32_t sides);
    // The docking of the frame's bars (null until the frame has its window).
    winsys::bars::DockSite* GetDockSite();

    void DockControlBar(CControlBar* bar, winsys::bars::DockSide side, int row = -1, int pos = 0);
    // In the row of another bar, one pixel after it.
    void DockControlBarAfter(CControlBar* bar, CControlBar* before);
    void FloatControlBar(CControlBar* bar, winsys::Point screen);
    void ShowControlBar(CControlBar* bar, bool show);
    bool IsBarVisible(const CControlBar* bar) const;
    std::vector<CControlBar*> GetControlBars() const { return m_bars; }
    CStatusBar* GetMessageBar() const { return m_status; }

    bool SaveBarState() const;
    // False, with the layout left as it is, when the value is missing, damaged or foreign.
    bool LoadBarState(std::string* error = nullptr);

    // A command's string in the frame's language ("" when it has none). A command may take
    // its string from another id (the frame's loop command, whose own id the record
    // console's pause button uses).
    void SetMessageStringId(std::uint32_t command, std::uint32_t stringId);
    std::string GetMessageString(std::uint32_t command) const;
    // The message pane's text.
    void SetMessageText(const std::string& text);
    std::string GetMessageText() const;

    // CFrameBarHost
    winsys::Rect RepositionBars(const winsys::Rect& client) override;
    bool OnFrameMessage(std::uint32_t message, WParam wParam, LParam lParam, LResult* pResult) override;

    // From the bars as they are made and go.
    void AddControlBar(CControlBar* bar);
    void RemoveControlBar(CControlBar* bar);
    void SetStatusBar(CStatusBar* bar);

private:
    winsys::bars::DockSite* Site();
    std::string IdleText() const;

    framework::CKelvoFrameWnd& m_frame;
    std::unique_ptr<winsys::bars::DockSite> m_site;
    std::uint32_t m_allowed = 0;
    std::vector<CControlBar*> m_bars;
    CStatusBar* m_status = nullptr;
    std::map<std::uint32_t, std::uint32_t> m_messageIds;
};

} // namespace quen::ui
