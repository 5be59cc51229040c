#pragma once
// A frame with the main window's bars, built the way the editor's frame builds them: the
// high-colour toolbar 128 at the top with the vertical zoom bar after it, the edit history
// bar at the bottom, the status bar with the selection and view panes, and a plain view.
// Its handlers stand in for the editor's: save (enabled while canSave), loop (checked while
// looping), cut, and the two status panes.

#include <string>
#include <vector>

#include "editor/framework/KelvoFrameWnd.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/bars/DialogBar.h"
#include "editor/ui/bars/FrameBars.h"
#include "editor/ui/bars/HighColorToolBar.h"
#include "editor/ui/bars/StatusBar.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"

namespace quen::ui::test {

using namespace winsys;
using namespace winsys::bars;
namespace res = resources;

class CBarsFrame : public framework::CKelvoFrameWnd {
public:
    CFrameBars bars{*this};
    CHighColorToolBar toolBar;
    CDialogBar zoomBar;
    CDialogBar historyBar;
    CStatusBar statusBar;
    framework::CWnd view;

    std::vector<std::string> log;
    bool canSave = false;
    bool looping = false;
    std::string selection = "Selected: 00:00:01:000 - 00:00:02:000";
    double imageScale = 1.0;

    ~CBarsFrame() override
    {
        if (IsWindow())
            DestroyWindow();
    }

    // Made, 800 x 600, shown.
    bool Make()
    {
        if (!LoadFrame(res::IDR_MAINFRAME))
            return false;
        setWindowPos(m_hWnd, {}, 100, 100, 800, 600, SWP_NOZORDER | SWP_SHOWWINDOW);
        return true;
    }

    void OnFileSave() { log.push_back("save"); }
    void OnUpdateFileSave(framework::CCmdUI* ui) { ui->Enable(canSave); }
    void OnPlayLoop() { log.push_back("loop"); }
    void OnUpdatePlayLoop(framework::CCmdUI* ui) { ui->SetCheck(looping ? 1 : 0); }
    void OnEditCut() { log.push_back("cut"); }
    void OnUpdateSelection(framework::CCmdUI* ui) { ui->SetText(selection); }
    void OnUpdateView(framework::CCmdUI* ui) { ui->Enable(false); }

protected:
    int OnCreate(CreateStruct* cs)
    {
        if (CKelvoFrameWnd::OnCreate(cs) == -1)
            return -1;
        if (!view.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, Rect{0, 0, 10, 10}, this, framework::AFX_IDW_PANE_FIRST))
            return -1;
        const std::uint32_t common = CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY;
        if (!toolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE, CBRS_TOP | common | CBRS_SIZE_DYNAMIC,
                              res::IDW_TOOLBAR) ||
            !toolBar.LoadToolBar(res::IDR_TOOLBAR_MAIN) ||
            !toolBar.LoadHighColorImages(res::IDB_MAIN_TOOLBAR_NORMAL, res::IDB_MAIN_TOOLBAR_HOT,
                                         res::IDB_MAIN_TOOLBAR_DISABLED, imageScale))
            return -1;
        toolBar.SetWindowText(LoadString(res::IDS_BAR_STANDARD));
        if (!zoomBar.Create(this, res::IDD_ZOOM_BAR, CBRS_TOP | common, res::IDW_ZOOM_BAR) ||
            !historyBar.Create(this, res::IDD_HISTORY_BAR, CBRS_BOTTOM | common | CBRS_SIZE_DYNAMIC, res::IDW_HISTORY_BAR))
            return -1;
        zoomBar.SetWindowText(LoadString(res::IDS_BAR_VERTICAL_ZOOM));
        historyBar.SetWindowText(LoadString(res::IDS_BAR_EDIT_HISTORY));
        const std::uint32_t indicators[] = {0, res::ID_INDICATOR_SELECTION, res::ID_INDICATOR_VIEW};
        if (!statusBar.Create(this) || !statusBar.SetIndicators(indicators, 3))
            return -1;
        bars.EnableDocking(CBRS_ALIGN_ANY);
        toolBar.EnableDocking(CBRS_ALIGN_ANY);
        zoomBar.EnableDocking(CBRS_ALIGN_ANY);
        historyBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
        bars.DockControlBar(&toolBar, DockSide::Top);
        bars.DockControlBarAfter(&zoomBar, &toolBar);
        bars.DockControlBar(&historyBar, DockSide::Bottom);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// Takes every waiting message and runs the thread's idle handlers once (the frame's update
// of its bars).
inline void pumpAndIdle()
{
    Message msg;
    while (peekMessage(msg, WindowHandle{}, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            break;
        translateMessage(msg);
        dispatchMessage(msg);
    }
    runIdleHandlers(0);
    while (peekMessage(msg, WindowHandle{}, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            break;
        translateMessage(msg);
        dispatchMessage(msg);
    }
}

} // namespace quen::ui::test
