#include "editor/settings/ViewPage.h"

#include "editor/resources/ResourceIds.h"
#include "platform/winsys/dialogs/Dialog.h"

namespace quen::settings {

using namespace winsys;
namespace res = resources;

CViewPage::CViewPage(std::string language, std::function<void()> onApplied)
    : COptionsPage(res::IDD_VIEW_PAGE, std::move(language)), m_values(ViewOptions::load()),
      m_onApplied(std::move(onApplied))
{
}

void CViewPage::exchangeIn()
{
    checkDlgButton(window(), res::IDC_VIEW_SHOW_AXIS, m_values.showAxis ? BST_CHECKED : BST_UNCHECKED);
    checkDlgButton(window(), res::IDC_VIEW_SHOW_RULER, m_values.showRuler ? BST_CHECKED : BST_UNCHECKED);
    checkDlgButton(window(), res::IDC_VIEW_TRACE_PLAYBACK, m_values.tracePlayback ? BST_CHECKED : BST_UNCHECKED);
}

void CViewPage::onCommand(int, int code)
{
    if (code == BN_CLICKED)
        setModified();
}

void CViewPage::apply()
{
    m_values.showAxis = isDlgButtonChecked(window(), res::IDC_VIEW_SHOW_AXIS) == BST_CHECKED;
    m_values.showRuler = isDlgButtonChecked(window(), res::IDC_VIEW_SHOW_RULER) == BST_CHECKED;
    m_values.tracePlayback = isDlgButtonChecked(window(), res::IDC_VIEW_TRACE_PLAYBACK) == BST_CHECKED;
    m_values.save();
    if (m_onApplied)
        m_onApplied();
}

} // namespace quen::settings
