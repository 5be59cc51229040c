#include "editor/settings/VstPage.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "editor/resources/ResourceIds.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/FileDialog.h"
#include "platform/winsys/dialogs/MessageBox.h"

namespace quen::settings {

using namespace winsys;
namespace res = resources;

namespace {

// The wait cursor for the length of a folder scan.
class WaitCursor {
public:
    WaitCursor() { setCursor(IDC_WAIT); }
    ~WaitCursor() { setCursor(IDC_ARROW); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

CVstPage::CVstPage(std::string language) : COptionsPage(res::IDD_VST_PAGE, std::move(language))
{
    m_list.load();
}

void CVstPage::exchangeIn()
{
    fillList();
}

void CVstPage::fillList()
{
    sendDlgItemMessage(window(), res::IDC_VST_LIST, LB_RESETCONTENT);
    for (const std::string& path : m_list.paths())
        sendDlgItemMessage(window(), res::IDC_VST_LIST, LB_ADDSTRING, 0, reinterpret_cast<LParam>(path.c_str()));
}

void CVstPage::onCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return;
    if (id == static_cast<int>(res::IDC_VST_ADD))
        addPlugin();
    else if (id == static_cast<int>(res::IDC_VST_REMOVE))
        removeSelected();
    else if (id == static_cast<int>(res::IDC_VST_SCAN))
        scanFolder();
}

void CVstPage::addPlugin()
{
    OpenFileName ofn;
    ofn.owner = window();
    ofn.filter = loadString(res::IDS_FILTER_VST_PLUGINS);
    ofn.defExt = "so";
    ofn.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!getOpenFileName(ofn))
        return;
    switch (m_list.add(ofn.file)) {
    case VstPluginList::AddResult::Added:
        sendDlgItemMessage(window(), res::IDC_VST_LIST, LB_ADDSTRING, 0, reinterpret_cast<LParam>(ofn.file.c_str()));
        setModified();
        break;
    case VstPluginList::AddResult::AlreadyListed:
        break;
    case VstPluginList::AddResult::NotAPlugin:
        messageBox(window(), loadString(res::IDS_NOT_A_VST_PLUGIN), loadString(res::IDS_APP_TITLE),
                   MB_OK | MB_ICONEXCLAMATION);
        break;
    }
}

void CVstPage::removeSelected()
{
    const LResult count = sendDlgItemMessage(window(), res::IDC_VST_LIST, LB_GETSELCOUNT);
    if (count <= 0)
        return;
    std::vector<int> selected(static_cast<std::size_t>(count));
    const LResult got = sendDlgItemMessage(window(), res::IDC_VST_LIST, LB_GETSELITEMS, static_cast<WParam>(count),
                                           reinterpret_cast<LParam>(selected.data()));
    selected.resize(static_cast<std::size_t>(std::clamp<LResult>(got, 0, count)));
    m_list.remove(selected);
    // Last to first, so that the indices still to delete stay valid.
    std::sort(selected.begin(), selected.end(), std::greater<>());
    for (const int index : selected)
        sendDlgItemMessage(window(), res::IDC_VST_LIST, LB_DELETESTRING, static_cast<WParam>(index));
    if (!selected.empty())
        setModified();
}

void CVstPage::scanFolder()
{
    BrowseFolderOptions options;
    options.owner = window();
    const std::optional<std::string> folder = browseForFolder(options);
    if (!folder)
        return;
    int added = 0;
    {
        const WaitCursor wait;
        added = m_list.scanFolder(*folder);
    }
    if (added > 0) {
        fillList();
        setModified();
    }
}

void CVstPage::apply()
{
    m_list.save();
}

} // namespace quen::settings
