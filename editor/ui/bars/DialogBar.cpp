#include "editor/ui/bars/DialogBar.h"

#include "editor/framework/KelvoFrameWnd.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/bars/ControlBar.h"
#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"

namespace quen::ui {

using namespace winsys;
using namespace winsys::bars;

namespace {

// The update of one control of the dialog.
class CDialogControlCmdUI : public framework::CCmdUI {
public:
    WindowHandle control;

    void Enable(bool bOn) override
    {
        if (isWindowEnabled(control) != bOn)
            enableWindow(control, bOn);
        m_bEnableChanged = true;
    }
    void SetCheck(int nCheck) override
    {
        if (sendMessage(control, BM_GETCHECK) != nCheck)
            sendMessage(control, BM_SETCHECK, static_cast<WParam>(nCheck));
    }
    void SetText(const std::string& text) override
    {
        if (getWindowText(control) != text)
            setWindowText(control, text);
    }
};

bool isPushButton(WindowHandle control)
{
    std::string name = getClassName(control);
    for (char& c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name != "button")
        return false;
    const auto kind = static_cast<std::uint32_t>(getWindowLongPtr(control, GWL_STYLE)) & 0xF;
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

} // namespace

bool CDialogBar::Create(framework::CWnd* pParent, std::uint32_t templateId, std::uint32_t barStyle, std::uint32_t id,
                        std::uint32_t windowStyle)
{
    m_error.clear();
    if (!pParent || !pParent->IsWindow() || m_hWnd) {
        m_error = "the bar needs a parent window and may be made once";
        return false;
    }
    const DialogResource* dialog = resources::findDialog(templateId);
    if (!dialog) {
        m_error = "there is no dialog template " + std::to_string(templateId);
        return false;
    }
    auto* frame = dynamic_cast<framework::CKelvoFrameWnd*>(pParent);
    const std::string language = frame ? frame->GetLanguage() : framework::AfxGetLanguage();
    const DialogResource translated = resources::translatedDialog(*dialog, language);
    const WindowHandle bar = createDialogBar(pParent->m_hWnd, translated, static_cast<int>(id), "", barStyle, &m_error,
                                             windowStyle);
    if (!bar)
        return false;
    m_dialog = getBarContent(bar);
    if (!AttachBar(bar, pParent)) {
        destroyWindow(bar);
        m_dialog = {};
        m_error = "the bar could not be attached";
        return false;
    }
    return true;
}

WindowHandle CDialogBar::GetDlgItem(std::uint32_t id) const
{
    return getDlgItem(m_dialog, static_cast<std::intptr_t>(id));
}

void CDialogBar::OnUpdateCmdUI(framework::CCmdTarget* pTarget, bool bDisableIfNoHndler)
{
    CDialogControlCmdUI state;
    state.m_pOther = this;
    for (const WindowHandle control : getChildWindows(m_dialog)) {
        const auto id = static_cast<std::uint32_t>(getDlgCtrlID(control));
        if (id == 0 || id == 0xFFFF)
            continue;
        state.control = control;
        state.m_nID = id;
        state.DoUpdate(pTarget, bDisableIfNoHndler && isPushButton(control));
    }
}

} // namespace quen::ui
