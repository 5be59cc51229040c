#pragma once
// The save-tracks dialog (6061): the output folder, one editable file name per track, the
// file format from the writers' save filter with the writer's own options, and whether a
// playlist of the saved files is made. While it is open the dialog keeps exactly one
// writer, for the format selected, so that the options the user sets belong to the writer
// the tracks are saved with; after OK the caller takes it.
//
// Profile section "SaveTracks": "LastFormat" follows every change of the format at once,
// "CreatePlaylist" is read from the check box on OK only; both are written back when the
// dialog object goes, however the dialog ended.

#include <memory>
#include <string>
#include <vector>

#include "editor/audio/FilteredIO.h"
#include "editor/audio/WaveFormat.h"
#include "editor/processing/PluginMgrLink.h"
#include "editor/ui/tracks/TrackSaving.h"
#include "platform/winsys/core/Types.h"

namespace quen::ui::tracks {

class CSaveTracksDlg {
public:
    static constexpr const char* Section = "SaveTracks";
    // How much wider than its text the playlist check box is made (its box and gap).
    static constexpr int CheckBoxExtra = 18;

    // trackCount rows named "Дорожка<n> " (string 240); format: the document's, for writers.
    CSaveTracksDlg(const processing::CPluginMgrLink& link, int trackCount, audio::WaveFormat format);
    ~CSaveTracksDlg();
    CSaveTracksDlg(const CSaveTracksDlg&) = delete;
    CSaveTracksDlg& operator=(const CSaveTracksDlg&) = delete;

    // True after OK; the results below are then filled in.
    bool DoModal(winsys::WindowHandle owner);

    // ---- The dialog's reactions, callable without a window ------------------------------
    // A new format: the old writer goes, "LastFormat" = index, a writer for the format.
    void OnFormatChange(int index);
    // Whether row may be renamed to name: not when another row has that name (letter case
    // aside), nor an empty name or one holding "/" (it would name another folder).
    bool MayRename(int row, const std::string& name) const;
    enum class Check { Ok, InvalidFolder, FilesExist };
    // OK's check of folder and the rows' names: fills FullNames (and the playlist's path).
    Check CheckTargets(const std::string& folder, bool playlist, const std::string& playlistName);

    // ---- State and results ----------------------------------------------------------------
    std::vector<std::string> names;      // the rows' texts
    std::vector<std::string> fullNames;  // after OK: one path per row
    std::string folder;
    std::string playlistName;
    std::string playlistPath;            // after OK with the box set: folder + "/" + name
    bool createPlaylist = false;         // the profile value; set from the box on OK
    int lastFormat = 0;

    const std::vector<SaveFormat>& Formats() const { return m_formats; }
    std::string DefaultExtension() const;
    // The plug-in item of the selected format (new writers for the other tracks); −1: none.
    int WriterItem() const;
    audio::FilteredOutput* Writer() const { return m_writer.get(); }
    std::unique_ptr<audio::FilteredOutput> TakeWriter() { return std::move(m_writer); }

private:
    std::intptr_t OnMessage(winsys::WindowHandle dialog, std::uint32_t message, winsys::WParam wParam,
        winsys::LParam lParam);
    void OnInitDialog(winsys::WindowHandle dialog);
    bool OnOk(winsys::WindowHandle dialog);
    void Tell(winsys::WindowHandle dialog, const std::string& text) const;

    const processing::CPluginMgrLink& m_link;
    audio::WaveFormat m_format;
    std::vector<SaveFormat> m_formats;
    std::unique_ptr<audio::FilteredOutput> m_writer;
};

} // namespace quen::ui::tracks
