// The message map of the test frame with the main window's bars.

#include "tests/editor/ui/BarsTestSupport.h"

namespace quen::ui::test {

BEGIN_MESSAGE_MAP(CBarsFrame, framework::CKelvoFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(res::ID_FILE_SAVE, &CBarsFrame::OnFileSave)
    ON_UPDATE_COMMAND_UI(res::ID_FILE_SAVE, &CBarsFrame::OnUpdateFileSave)
    ON_COMMAND(res::ID_PLAY_LOOP, &CBarsFrame::OnPlayLoop)
    ON_UPDATE_COMMAND_UI(res::ID_PLAY_LOOP, &CBarsFrame::OnUpdatePlayLoop)
    ON_COMMAND(res::ID_EDIT_CUT, &CBarsFrame::OnEditCut)
    ON_UPDATE_COMMAND_UI(res::ID_INDICATOR_SELECTION, &CBarsFrame::OnUpdateSelection)
    ON_UPDATE_COMMAND_UI(res::ID_INDICATOR_VIEW, &CBarsFrame::OnUpdateView)
END_MESSAGE_MAP()

} // namespace quen::ui::test
