#include "editor/settings/DirectoriesPage.h"

#include "editor/resources/ResourceIds.h"
#include "platform/base/Paths.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/FileDialog.h"

namespace quen::settings {

using namespace winsys;
namespace res = resources;

namespace {

struct FolderRow {
    int editId;
    int browseId;
    std::string DirectoryPageValues::*value;
};

const FolderRow folderRows[] = {
    {static_cast<int>(res::IDC_DIR_TEMPORARY), static_cast<int>(res::IDC_DIR_TEMPORARY_BROWSE), &DirectoryPageValues::temporary},
    {static_cast<int>(res::IDC_DIR_MY_MUSIC), static_cast<int>(res::IDC_DIR_MY_MUSIC_BROWSE), &DirectoryPageValues::myMusic},
    {static_cast<int>(res::IDC_DIR_PLUGIN), static_cast<int>(res::IDC_DIR_PLUGIN_BROWSE), &DirectoryPageValues::plugin},
    {static_cast<int>(res::IDC_DIR_PEAKFILES), static_cast<int>(res::IDC_DIR_PEAKFILES_BROWSE), &DirectoryPageValues::peakFiles},
};

} // namespace

CDirectoriesPage::CDirectoriesPage(std::string language)
    : COptionsPage(res::IDD_DIRECTORIES_PAGE, std::move(language)), m_values(DirectoryPageValues::load())
{
}

void CDirectoriesPage::exchangeIn()
{
    checkDlgButton(window(), res::IDC_DIR_USE_MY_MUSIC, m_values.useMyMusic ? BST_CHECKED : BST_UNCHECKED);
    for (const FolderRow& row : folderRows)
        setDlgItemText(window(), row.editId, m_values.*row.value);
}

void CDirectoriesPage::onCommand(int id, int code)
{
    for (const FolderRow& row : folderRows) {
        if (id == row.editId && code == EN_CHANGE) {
            setModified();
            return;
        }
        if (id == row.browseId && code == BN_CLICKED) {
            browse(row.editId);
            return;
        }
    }
    if (id == static_cast<int>(res::IDC_DIR_USE_MY_MUSIC) && code == BN_CLICKED)
        setModified();
}

void CDirectoriesPage::browse(int editId)
{
    BrowseFolderOptions options;
    options.owner = window();
    options.initialFolder = getDlgItemText(window(), editId);
    const std::optional<std::string> chosen = browseForFolder(options);
    if (!chosen)
        return;
    setDlgItemText(window(), editId, platform::withTrailingSlash(*chosen));
    setModified();
}

void CDirectoriesPage::apply()
{
    for (const FolderRow& row : folderRows)
        m_values.*row.value = getDlgItemText(window(), row.editId);
    m_values.useMyMusic = isDlgButtonChecked(window(), res::IDC_DIR_USE_MY_MUSIC) == BST_CHECKED;
    // Adds the missing trailing "/" and writes the folders, then the music-folder flag.
    m_values.save();
}

} // namespace quen::settings
