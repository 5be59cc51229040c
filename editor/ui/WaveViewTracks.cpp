// The wave view's track commands: pause detection (its settings dialog, then the pauses
// found from the document's peaks turned into track dividers, cut out, or both, as one
// step) and saving the tracks between the dividers into files of their own, with a
// playlist of them.

#include <algorithm>
#include <cmath>

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/tracks/DocumentPauses.h"
#include "editor/ui/tracks/PauseDetectionDialog.h"
#include "editor/ui/tracks/SaveTracksDialog.h"
#include "editor/ui/tracks/TrackSaving.h"
#include "platform/base/File.h"
#include "platform/base/FileError.h"
#include "platform/base/FileSystem.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"

namespace quen::ui {

using audio::FramePos;
using audio::FrameRange;
namespace res = resources;

bool CWaveView::IsTrackCommand(std::uint32_t id)
{
    return id == res::ID_EDIT_PAUSE_DETECTION || id == res::ID_FILE_SAVE_TRACKS;
}

bool CWaveView::TrackCommandEnabled(std::uint32_t id) const
{
    const audio::CEditState* state = EditState();
    if (!state || m_playing || !m_document || m_document->Length() <= 0)
        return false;
    if (id == res::ID_FILE_SAVE_TRACKS)
        return !state->labels.empty();
    return id == res::ID_EDIT_PAUSE_DETECTION;
}

void CWaveView::OnTrackCommand(std::uint32_t id)
{
    m_lastEditMessage.clear();
    if (!TrackCommandEnabled(id))
        return;
    if (id == res::ID_EDIT_PAUSE_DETECTION) {
        tracks::CPauseDetectionDlg dialog;
        if (dialog.DoModal(m_hWnd))
            DetectPauses(dialog.threshold, dialog.minPause, dialog.minSong, dialog.action);
        return;
    }
    const auto link = PluginMgrLink();
    audio::CEditState* state = EditState();
    if (!link || !state) {
        TellUser(res::IDS_ERROR_WRITING_FILE, std::string());
        return;
    }
    const auto count = static_cast<int>(tracks::TrackRanges(*state).size());
    TrackSavePlan plan;
    std::unique_ptr<audio::FilteredOutput> writer;
    {
        tracks::CSaveTracksDlg dialog(*link, count, DocumentFormat());
        if (!dialog.DoModal(m_hWnd))
            return;
        plan.paths = dialog.fullNames;
        plan.titles = dialog.names;
        plan.playlist = dialog.createPlaylist ? dialog.playlistPath : std::string();
        plan.writerItem = dialog.WriterItem();
        writer = dialog.TakeWriter();
    }
    SaveTracks(plan, std::move(writer));
}

bool CWaveView::DetectPauses(int thresholdDb, float minPause, float minSong, int action)
{
    audio::CEditState* state = EditState();
    if (!state || m_playing || !m_document || m_document->Length() <= 0 || action < 0 || action > 2)
        return false;
    OpenStep(framework::AfxLoadString(res::IDS_STEP_PAUSE_DETECTION));
    winsys::setCursor(winsys::IDC_WAIT);
    const auto pauses = tracks::FindPauses(*m_document, thresholdDb, minPause, minSong);
    audio::ApplyPauses(*state, pauses, static_cast<audio::PauseAction>(action));
    winsys::setCursor(winsys::IDC_ARROW);
    DocumentChanged(m_geometry.View(), m_selection.Range());
    return true;
}

int CWaveView::SaveTracks(const TrackSavePlan& plan, std::unique_ptr<audio::FilteredOutput> writer)
{
    const audio::CEditState* state = EditState();
    if (!state)
        return -1;
    StopPlayback();
    const std::vector<FrameRange> ranges = tracks::TrackRanges(*state);
    const std::size_t count = std::min(ranges.size(), plan.paths.size());
    if (count == 0)
        return -1;

    // The playlist is made first, held exclusively while the tracks are written; when it
    // cannot be made the tracks are saved all the same.
    platform::File playlist;
    if (!plan.playlist.empty()) {
        try {
            playlist.open(plan.playlist, platform::File::ReadWrite | platform::File::Create | platform::File::Exclusive);
        } catch (const platform::FileError&) {
            const auto slash = plan.playlist.rfind('/');
            TellUser(res::IDS_ERROR_WRITING_FILE, plan.playlist.substr(slash == std::string::npos ? 0 : slash + 1));
        }
    }

    const auto link = PluginMgrLink();
    const audio::WaveFormat format = DocumentFormat();
    const std::uint32_t rate = std::max<std::uint32_t>(format.samplesPerSec, 1);
    std::vector<tracks::PlaylistEntry> entries;
    int failed = 0;
    bool stopped = false;
    std::string firstMessage;
    for (std::size_t k = 0; k < count; ++k) {
        const std::string& path = plan.paths[k];
        entries.push_back({path, k < plan.titles.size() ? plan.titles[k] : std::string(),
            std::llround(static_cast<double>(ranges[k].Length()) / rate)});
        if (stopped) {
            ++failed;
            continue;
        }
        if (k > 0 || !writer)
            writer = link && plan.writerItem >= 0 ? link->CreateWriter<audio::FilteredOutput>(plan.writerItem, format)
                                                  : nullptr;
        m_lastEditMessage.clear();
        if (!writer) {
            TellUser(res::IDS_ERROR_WRITING_FILE, path);
        } else {
            audio::CEditState part;
            state->CopyRange(ranges[k], part);
            part.format = format;
            if (WriteThroughWriter(part, path, std::move(writer)) == SaveResult::Written)
                continue;
            // A write that failed without a word was stopped by the user: the rest is not tried.
            stopped = m_lastEditMessage.empty();
        }
        ++failed;
        if (firstMessage.empty())
            firstMessage = m_lastEditMessage;
    }

    if (playlist.isOpen()) {
        try {
            const std::string text = tracks::PlaylistText(entries);
            playlist.write(text.data(), text.size());
            playlist.close();
        } catch (const platform::FileError&) {
            TellUser(res::IDS_ERROR_WRITING_FILE, plan.playlist);
        }
    }
    m_lastEditMessage = firstMessage;
    return failed;
}

bool CWaveView::SaveTracksTo(const std::string& folder, const std::string& extension, const std::string& playlist)
{
    m_lastEditMessage.clear();
    const auto link = PluginMgrLink();
    audio::CEditState* state = EditState();
    if (!state || !link)
        return false;
    const auto ranges = tracks::TrackRanges(*state);
    if (ranges.empty()) {
        m_lastEditMessage = "the document has no track dividers";
        return false;
    }
    if (folder.empty() || !platform::directoryExists(folder)) {
        m_lastEditMessage = framework::AfxLoadString(res::IDS_TRACKS_INVALID_FOLDER);
        return false;
    }
    const int position = link->FindOutputByExtension(extension);
    TrackSavePlan plan;
    plan.writerItem = position > 0 ? link->OutputItemAt(position) : -1;
    if (plan.writerItem < 0) {
        m_lastEditMessage = "no writer saves files of the extension \"" + extension + "\"";
        return false;
    }
    // The names the dialog starts with.
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        plan.titles.push_back(tracks::DefaultTrackName(static_cast<int>(k) + 1));
        plan.paths.push_back(tracks::TrackFileName(folder, plan.titles.back(), extension));
    }
    if (!playlist.empty())
        plan.playlist = folder + (folder.back() == '/' ? "" : "/") + playlist;
    return SaveTracks(plan, nullptr) == 0;
}

} // namespace quen::ui
