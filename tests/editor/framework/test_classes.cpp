// The message maps of the test classes (FrameworkTestSupport.h).

#include "FrameworkTestSupport.h"

namespace quen::test {

// Binds the messages and command IDs of the test view and the test frame to their handlers. Both
// maps list ID_EDIT_CUT, so which object answers a cut depends on the order in which the framework
// routes a command.
BEGIN_MESSAGE_MAP(CTestView, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_COMMAND(resources::ID_EDIT_UNDO, &CTestView::OnEditUndo)
    ON_UPDATE_COMMAND_UI(resources::ID_EDIT_UNDO, &CTestView::OnUpdateEditUndo)
    ON_COMMAND(resources::ID_EDIT_CUT, &CTestView::OnEditCut)
    ON_COMMAND(resources::ID_PLAY_ALL, &CTestView::OnPlayAll)
    ON_COMMAND_RANGE(resources::ID_ZOOM_IN, resources::ID_ZOOM_SELECTION, &CTestView::OnZoom)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CTestFrame, CKelvoFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(resources::ID_EDIT_CUT, &CTestFrame::OnEditCut)
    ON_COMMAND(resources::ID_VIEW_TOOLBAR, &CTestFrame::OnViewToolbar)
    ON_UPDATE_COMMAND_UI(resources::ID_VIEW_TOOLBAR, &CTestFrame::OnUpdateViewToolbar)
    ON_COMMAND(resources::ID_HISTORY_DELETE_KEY, &CTestFrame::OnHistoryDeleteKey)
END_MESSAGE_MAP()

} // namespace quen::test
