#include "editor/ui/tracks/SaveTracksDialog.h"

#include <algorithm>
#include <cctype>

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/settings/DirectorySettings.h"
#include "editor/processing/PluginOptionsWindows.h"
#include "platform/base/FileSystem.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/controls/Controls.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/FileDialog.h"
#include "platform/winsys/dialogs/MessageBox.h"
#include "platform/winsys/gdi/DeviceContext.h"

namespace quen::ui::tracks {

using namespace winsys;
namespace res = resources;

namespace {

constexpr int kColumnWidth = 400;

bool sameNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

int id(std::uint32_t resourceId)
{
    return static_cast<int>(resourceId);
}

} // namespace

CSaveTracksDlg::CSaveTracksDlg(const processing::CPluginMgrLink& link, int trackCount, audio::WaveFormat format)
    : m_link(link), m_format(format), m_formats(SaveFormats(link.SaveFilter()))
{
    for (int i = 0; i < trackCount; ++i)
        names.push_back(DefaultTrackName(i + 1));
    const registry::Profile profile;
    createPlaylist = profile.getInt(Section, "CreatePlaylist", 0) != 0;
    lastFormat = profile.getInt(Section, "LastFormat", 0);
    playlistName = framework::AfxLoadString(res::IDS_PLAYLIST_DEFAULT_NAME);
    settings::GetDirectory(settings::DirectoryKind::MyMusic, folder);
}

CSaveTracksDlg::~CSaveTracksDlg()
{
    const registry::Profile profile;
    profile.writeInt(Section, "CreatePlaylist", createPlaylist ? 1 : 0);
    profile.writeInt(Section, "LastFormat", lastFormat);
}

void CSaveTracksDlg::OnFormatChange(int index)
{
    m_writer.reset();
    lastFormat = std::max(index, 0);
    const int item = m_link.OutputItemAt(lastFormat + 1);
    if (item >= 0)
        m_writer = m_link.CreateWriter<audio::FilteredOutput>(item, m_format);
}

std::string CSaveTracksDlg::DefaultExtension() const
{
    return lastFormat < static_cast<int>(m_formats.size()) ? m_formats[static_cast<std::size_t>(lastFormat)].extension
                                                            : std::string("wav");
}

int CSaveTracksDlg::WriterItem() const
{
    return m_link.OutputItemAt(lastFormat + 1);
}

bool CSaveTracksDlg::MayRename(int row, const std::string& name) const
{
    if (name.empty() || name.find('/') != std::string::npos)
        return false;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (static_cast<int>(i) != row && sameNoCase(names[i], name))
            return false;
    return true;
}

CSaveTracksDlg::Check CSaveTracksDlg::CheckTargets(const std::string& chosenFolder, bool playlist,
    const std::string& chosenPlaylistName)
{
    if (chosenFolder.empty() || !platform::directoryExists(chosenFolder))
        return Check::InvalidFolder;
    folder = chosenFolder;
    bool exists = false;
    fullNames.clear();
    for (const std::string& name : names) {
        fullNames.push_back(TrackFileName(folder, name, DefaultExtension()));
        exists = exists || platform::fileExists(fullNames.back());
    }
    playlistName = chosenPlaylistName;
    playlistPath.clear();
    if (playlist) {
        playlistPath = folder + (folder.back() == '/' ? "" : "/") + playlistName;
        exists = exists || platform::fileExists(playlistPath);
    }
    return exists ? Check::FilesExist : Check::Ok;
}

void CSaveTracksDlg::Tell(WindowHandle dialog, const std::string& text) const
{
    messageBox(dialog, text, framework::AfxLoadString(res::IDS_APP_TITLE), MB_OK | MB_ICONEXCLAMATION);
}

void CSaveTracksDlg::OnInitDialog(WindowHandle dialog)
{
    const WindowHandle list = getDlgItem(dialog, id(res::IDC_TRACKS_LIST));
    sendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    std::string heading = framework::AfxLoadString(res::IDS_TRACKS_COLUMN_FILE_NAME);
    LVCOLUMN column;
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = kColumnWidth;
    column.pszText = heading.data();
    sendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LParam>(&column));
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string text = names[i];
        LVITEM item;
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = text.data();
        sendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LParam>(&item));
    }

    const WindowHandle formats = getDlgItem(dialog, id(res::IDC_TRACKS_FORMAT));
    for (const SaveFormat& format : m_formats)
        sendMessage(formats, CB_ADDSTRING, 0, reinterpret_cast<LParam>(format.name.c_str()));
    sendMessage(formats, CB_SETCURSEL, static_cast<WParam>(lastFormat), 0);
    const auto selected = static_cast<int>(sendMessage(formats, CB_GETCURSEL, 0, 0));
    OnFormatChange(selected < 0 ? 0 : selected);

    setDlgItemText(dialog, id(res::IDC_TRACKS_FOLDER), folder);
    checkDlgButton(dialog, id(res::IDC_TRACKS_PLAYLIST), createPlaylist ? BST_CHECKED : BST_UNCHECKED);
    setDlgItemText(dialog, id(res::IDC_TRACKS_PLAYLIST_NAME), playlistName);

    // The check box as wide as its text and its box.
    const WindowHandle box = getDlgItem(dialog, id(res::IDC_TRACKS_PLAYLIST));
    MemoryDC measure(1, 1);
    auto keep = measure.select(windowFont(box));
    const int width = measure.getTextExtent(getWindowText(box)).cx + CheckBoxExtra;
    const Rect rect = getWindowRect(box);
    const Point topLeft = screenToClient(dialog, {rect.left, rect.top});
    moveWindow(box, topLeft.x, topLeft.y, width, rect.height());
}

bool CSaveTracksDlg::OnOk(WindowHandle dialog)
{
    const bool playlist = isDlgButtonChecked(dialog, id(res::IDC_TRACKS_PLAYLIST)) == BST_CHECKED;
    switch (CheckTargets(getDlgItemText(dialog, id(res::IDC_TRACKS_FOLDER)), playlist,
        getDlgItemText(dialog, id(res::IDC_TRACKS_PLAYLIST_NAME)))) {
    case Check::InvalidFolder:
        Tell(dialog, framework::AfxLoadString(res::IDS_TRACKS_INVALID_FOLDER));
        return false;
    case Check::FilesExist:
        if (messageBox(dialog, framework::AfxLoadString(res::IDS_TRACKS_OVERWRITE_QUESTION),
                framework::AfxLoadString(res::IDS_APP_TITLE), MB_YESNO | MB_ICONQUESTION)
            != IDYES)
            return false;
        break;
    case Check::Ok:
        break;
    }
    createPlaylist = playlist;
    return true;
}

std::intptr_t CSaveTracksDlg::OnMessage(WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return 1;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->idFrom != res::IDC_TRACKS_LIST || header->code != LVN_ENDLABELEDIT)
            return 0;
        const auto* info = reinterpret_cast<const NMLVDISPINFO*>(lParam);
        const int row = info->item.iItem;
        bool accept = false;
        if (info->item.pszText && row >= 0 && row < static_cast<int>(names.size())) {
            const std::string name = info->item.pszText;
            accept = MayRename(row, name);
            if (accept)
                names[static_cast<std::size_t>(row)] = name;
            else if (!name.empty() && name.find('/') == std::string::npos)
                Tell(dialog, framework::AfxLoadString(res::IDS_TRACK_NAME_EXISTS));
        }
        setWindowLongPtr(dialog, DWLP_MSGRESULT, accept ? 1 : 0);
        return 1;
    }
    case WM_COMMAND:
        switch (loWord(wParam)) {
        case IDOK:
            if (OnOk(dialog))
                endDialog(dialog, IDOK);
            return 1;
        case IDCANCEL:
            endDialog(dialog, IDCANCEL);
            return 1;
        default:
            break;
        }
        if (loWord(wParam) == res::IDC_TRACKS_FORMAT && hiWord(wParam) == CBN_SELCHANGE) {
            const auto selected = static_cast<int>(sendDlgItemMessage(dialog, id(res::IDC_TRACKS_FORMAT), CB_GETCURSEL));
            OnFormatChange(selected < 0 ? 0 : selected);
            return 1;
        }
        if (loWord(wParam) == res::IDC_TRACKS_OPTIONS && hiWord(wParam) == BN_CLICKED) {
            if (m_writer)
                m_writer->ShowOptions(processing::OwnerFromWindow(dialog));
            return 1;
        }
        if (loWord(wParam) == res::IDC_TRACKS_BROWSE && hiWord(wParam) == BN_CLICKED) {
            BrowseFolderOptions options;
            options.owner = dialog;
            options.initialFolder = getDlgItemText(dialog, id(res::IDC_TRACKS_FOLDER));
            if (const auto chosen = browseForFolder(options))
                setDlgItemText(dialog, id(res::IDC_TRACKS_FOLDER), *chosen);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

bool CSaveTracksDlg::DoModal(WindowHandle owner)
{
    const auto* dialog = res::findDialog(res::IDD_SAVE_TRACKS);
    if (!dialog)
        return false;
    const auto result = dialogBoxIndirect(res::translatedDialog(*dialog, framework::AfxGetLanguage()), owner,
        [this](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
            return OnMessage(hwnd, message, wParam, lParam);
        });
    if (result != IDOK)
        m_writer.reset();
    return result == IDOK;
}

} // namespace quen::ui::tracks
