#pragma once
// CKelvoFrameWnd: the base of the editor's frame window (the Kelvo framework's frame over the
// system's CFrameWnd), on the window system's top-level windows.
//
// - LoadFrame(id) makes the window with the title of string id, the menu id and the
//   accelerator table id of the resources, their texts in the current language (read when the
//   frame is made: a later language change applies to frames made afterwards).
// - Commands (WM_COMMAND) go to the active view first (a child CWnd, SetActiveView), then to
//   the frame itself, then to the application (OnCmdMsg).
// - Update handlers run before a popup opens (WM_INITMENUPOPUP): each item's command is asked
//   through the same routing with a CCmdUI (enable, check, set text); an item nobody handles
//   is greyed (m_bAutoMenuEnable). At idle the frame sends WM_IDLEUPDATECMDUI to itself and
//   its descendants so bars can update their buttons the same way.
// - Keys go through the accelerator table first (PreTranslateMessage).
// - The window placement is kept in the profile, section "LastWindowState", values "Flags",
//   "ShowCmd", "Left", "Top", "Right", "Bottom": saved on close, applied by ActivateFrame.
// - Close asks the application's save-all question when the frame is the main window; the
//   frame that gets the focus becomes the application's main window. A close that arrives
//   while a modal loop of the thread runs (a dialog, a message box, menu mode) first ends
//   those loops as a cancel and is taken up again once they have returned.

#include <cstdint>
#include <string>

#include "editor/framework/Wnd.h"
#include "platform/winsys/menus/Accelerator.h"

namespace quen::framework {

// Frame style: the document's name goes into the title (MFC).
constexpr std::uint32_t FWS_ADDTOTITLE = 0x00008000;

// The bars of a frame (toolbars, dialog bars, the status bar; editor/ui/bars): they take
// their place in the client area before the view does, and see the frame's messages before
// its message map (menu prompts, idle updates of floating bars).
class CFrameBarHost {
public:
    virtual ~CFrameBarHost() = default;
    // Places the bars in the client area and returns what is left for the view.
    virtual Rect RepositionBars(const Rect& client) = 0;
    // True when the host answered the message itself (*pResult); false lets the frame go on.
    virtual bool OnFrameMessage(std::uint32_t message, WParam wParam, LParam lParam, LResult* pResult) = 0;
};

class CKelvoFrameWnd : public CWnd {
public:
    static constexpr const char* PlacementSection = "LastWindowState";

    CKelvoFrameWnd();
    ~CKelvoFrameWnd() override;

    virtual bool LoadFrame(std::uint32_t nIDResource,
                           std::uint32_t dwDefaultStyle = winsys::WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, void* pContext = nullptr);
    // Shows the frame: with the placement kept in the profile, else with nCmdShow (-1: SW_SHOW).
    virtual void ActivateFrame(int nCmdShow = -1);

    // The language the frame was made in ("eng" / "rus"), and texts in it.
    const std::string& GetLanguage() const { return m_language; }
    std::string LoadString(std::uint32_t id) const;
    std::string Translate(const std::string& text) const;

    void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return m_strTitle; }

    // The view commands go to first (a child window object; null for none).
    void SetActiveView(CWnd* view);
    CWnd* GetActiveView() const;
    // Lays the children out: the bars (when the frame has a bar host) take their place, the
    // active view (or the child AFX_IDW_PANE_FIRST) fills what is left.
    virtual void RecalcLayout();
    // The frame's bars (null: none); the host outlives its use or is set back to null.
    void SetBarHost(CFrameBarHost* host) { m_pBarHost = host; }
    CFrameBarHost* GetBarHost() const { return m_pBarHost; }

    bool SaveWindowPlacement();
    bool RestoreWindowPlacement();
    bool HasSavedPlacement() const;

    bool OnCmdMsg(std::uint32_t nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    bool PreTranslateMessage(Message& msg) override;
    bool OnWndMsg(std::uint32_t message, WParam wParam, LParam lParam, LResult* pResult) override;

    MenuHandle m_hMenuDefault;            // the menu loaded by LoadFrame
    winsys::AccelHandle m_hAccelTable;    // the accelerators loaded by LoadFrame
    bool m_bAutoMenuEnable = true;        // items without a handler are greyed
    std::uint32_t m_nIDHelp = 0;          // the resource id

protected:
    int OnCreate(CreateStruct* cs);
    void OnDestroy();
    void OnClose();
    void OnSize(std::uint32_t nType, int cx, int cy);
    void OnSetFocus(WindowHandle oldFocus);
    void OnInitMenuPopup(MenuHandle popup, std::uint32_t nIndex, bool bSysMenu);
    bool OnQueryEndSession();
    LResult OnIdleUpdateCmdUI(WParam wParam, LParam lParam);

    DECLARE_MESSAGE_MAP()

private:
    std::string m_language;
    std::string m_strTitle;
    WindowHandle m_activeView;
    int m_idleHandler = 0;
    CFrameBarHost* m_pBarHost = nullptr;
};

} // namespace quen::framework
