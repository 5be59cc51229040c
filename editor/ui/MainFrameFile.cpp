// The frame's file commands: a new window, and the open dialog over every format the audio
// file manager reads, remembering its folder and filter.

#include "editor/settings/OptionValues.h"
#include "editor/ui/MainFrame.h"
#include "platform/base/Paths.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/dialogs/FileDialog.h"

namespace quen::ui {

using namespace winsys;
namespace res = resources;

void CMainFrame::OnFileNew()
{
    if (const auto newWindow = CurrentHooks().newWindow)
        newWindow();
}

void CMainFrame::OnFileOpen()
{
    const Hooks hooks = CurrentHooks();
    const registry::Profile profile;
    OpenFileName ofn;
    ofn.owner = m_hWnd;
    ofn.filter = (hooks.openFilter ? hooks.openFilter() : std::string()) + LoadString(res::IDS_FILTER_ALL_FILES);
    ofn.filterIndex = profile.getInt("General", "LastOpenFilter", 1);
    ofn.initialDir = settings::useMyMusicFolder() ? platform::musicFolder() : profile.getString("Directories", "Last", "");
    ofn.defExt = "wav";
    ofn.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLESIZING | OFN_EXPLORER;
    if (!getOpenFileName(ofn))
        return;
    profile.writeInt("General", "LastOpenFilter", ofn.filterIndex);
    const auto slash = ofn.file.rfind('/');
    if (slash != std::string::npos)
        profile.writeString("Directories", "Last", ofn.file.substr(0, slash + 1));
    // In this window when it holds no audio, else in a new one.
    if (hooks.openFile)
        hooks.openFile(m_hWnd, ofn.file);
}

} // namespace quen::ui
