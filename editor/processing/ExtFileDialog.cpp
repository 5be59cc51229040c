#include "editor/processing/ExtFileDialog.h"

#include "editor/framework/KelvoWinApp.h"
#include "editor/processing/PluginOptionsWindows.h"
#include "editor/resources/ResourceIds.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/FileDialog.h"

namespace quen::processing {

using namespace winsys;

CExtFileDialog::CExtFileDialog(const CPluginMgrLink& link, audio::WaveFormat format, WindowHandle parent)
    : m_link(link), m_format(format), m_parent(parent)
{
}

CExtFileDialog::~CExtFileDialog() = default;

void CExtFileDialog::OnTypeChange(int filterIndex)
{
    m_filterIndex = filterIndex;
    // The old writer goes first: only one is ever alive.
    m_writer.reset();
    const int item = m_link.OutputItemAt(filterIndex);
    if (item >= 0)
        m_writer = m_link.CreateWriter<audio::FilteredOutput>(item, m_format);
}

apm::HResult CExtFileDialog::OnOptions(WindowHandle owner)
{
    return m_writer ? m_writer->ShowOptions(OwnerFromWindow(owner)) : apm::E_NotImpl;
}

bool CExtFileDialog::DoModal()
{
    OnTypeChange(m_filterIndex);
    OpenFileName ofn;
    ofn.owner = m_parent;
    ofn.filter = m_link.SaveFilter();
    ofn.filterIndex = m_filterIndex;
    ofn.file = m_fileName;
    ofn.initialDir = m_initialFolder;
    ofn.defExt = "wav";
    ofn.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE
        | OFN_ENABLESIZING;
    // The options button below the dialog's own controls, in the extra area.
    DialogResource extra{0, "", {0, 0, 560, ExtraHeight + 14}};
    extra.style = style::Child;
    DialogItemResource button{static_cast<std::uint32_t>(OptionsButtonId), controlclass::Button,
        framework::AfxLoadString(resources::IDS_OPTIONS_BUTTON), {11, 2, 88, 23},
        style::Child | style::Visible | style::TabStop | style::Group};
    extra.items.push_back(button);
    ofn.extraControls = extra;
    const auto enableOptions = [this](WindowHandle hook) {
        enableWindow(getDlgItem(hook, OptionsButtonId), m_writer != nullptr);
    };
    ofn.hook = [&](WindowHandle hook, std::uint32_t message, WParam wParam, LParam lParam) -> LResult {
        if (message == WM_INITDIALOG) {
            enableOptions(hook);
            return 1;
        }
        if (message == WM_COMMAND && loWord(wParam) == OptionsButtonId && hiWord(wParam) == BN_CLICKED) {
            OnOptions(getParent(hook));
            return 1;
        }
        if (message == WM_NOTIFY) {
            const auto* notify = reinterpret_cast<const OFNOTIFY*>(lParam);
            if (notify && notify->hdr.code == CDN_TYPECHANGE && notify->lpOFN) {
                OnTypeChange(notify->lpOFN->filterIndex);
                enableOptions(hook);
            }
        }
        return 0;
    };
    if (!getSaveFileName(ofn)) {
        m_writer.reset();
        return false;
    }
    m_path = ofn.file;
    if (ofn.filterIndex != m_filterIndex)
        OnTypeChange(ofn.filterIndex);
    return true;
}

} // namespace quen::processing
