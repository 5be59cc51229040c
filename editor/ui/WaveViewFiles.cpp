// The wave view's file commands: the selection copied into a file of any type a writer
// offers (32810), and an audio file inserted at the cursor as one step (32811).

#include <algorithm>
#include <mutex>

#include "editor/framework/KelvoWinApp.h"
#include "editor/processing/ExtFileDialog.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/settings/OptionValues.h"
#include "editor/ui/WaveView.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/dialogs/FileDialog.h"

namespace quen::ui {

using namespace winsys;
using audio::FramePos;
using audio::FrameRange;
namespace res = resources;

namespace {

std::mutex g_sourceOpenerMutex;
CWaveView::SourceOpener g_sourceOpener;

// The folder the file dialogs start in: the music folder, or the last one used when the
// settings say so; the document's own when that folder is not there.
std::string startFolder(const std::string& documentPath)
{
    const registry::Profile profile;
    std::string folder = platform::musicFolder();
    if (!settings::useMyMusicFolder())
        folder = profile.getString("Directories", "Last", folder);
    if (!platform::directoryExists(folder) && !documentPath.empty())
        folder = documentPath.substr(0, documentPath.rfind('/') + 1);
    return folder;
}

void rememberFolder(const std::string& path)
{
    if (const auto slash = path.rfind('/'); slash != std::string::npos)
        registry::Profile().writeString("Directories", "Last", path.substr(0, slash + 1));
}

} // namespace

void CWaveView::SetSourceOpener(SourceOpener opener)
{
    std::lock_guard lock(g_sourceOpenerMutex);
    g_sourceOpener = std::move(opener);
}

bool CWaveView::IsFileCommand(std::uint32_t id)
{
    return id == res::ID_FILE_COPY_TO_FILE || id == res::ID_FILE_INSERT_FILE;
}

bool CWaveView::FileCommandEnabled(std::uint32_t id) const
{
    if (!EditState() || m_playing)
        return false;
    const FrameRange selection = m_selection.Range();
    return id == res::ID_FILE_INSERT_FILE || selection.end > selection.start;
}

void CWaveView::OnFileCommand(std::uint32_t id)
{
    if (!FileCommandEnabled(id))
        return;
    const registry::Profile profile;
    if (id == res::ID_FILE_COPY_TO_FILE) {
        const auto link = PluginMgrLink();
        if (!link) {
            TellUser(res::IDS_ERROR_WRITING_FILE, std::string());
            return;
        }
        processing::CExtFileDialog dialog(*link, DocumentFormat(), m_hWnd);
        dialog.SetInitialFolder(startFolder(m_path));
        dialog.SetFilterIndex(profile.getInt("General", "LastSaveFilter", std::max(1, link->FindOutputByExtension("wav"))));
        if (!dialog.DoModal())
            return;
        profile.writeInt("General", "LastSaveFilter", dialog.FilterIndex());
        rememberFolder(dialog.PathName());
        CopySelectionToFile(dialog.PathName(), dialog.TakeWriter());
        return;
    }
    const auto link = PluginMgrLink();
    OpenFileName ofn;
    ofn.owner = m_hWnd;
    ofn.filter = (link ? link->OpenFilter() : std::string()) + framework::AfxLoadString(res::IDS_FILTER_ALL_FILES);
    ofn.filterIndex = profile.getInt("General", "LastOpenFilter", 1);
    ofn.initialDir = startFolder(m_path);
    ofn.defExt = "wav";
    ofn.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ENABLESIZING | OFN_EXPLORER;
    if (!getOpenFileName(ofn))
        return;
    profile.writeInt("General", "LastOpenFilter", ofn.filterIndex);
    rememberFolder(ofn.file);
    InsertFile(ofn.file);
}

CWaveView::SaveResult CWaveView::CopySelectionToFile(const std::string& path, std::unique_ptr<audio::FilteredOutput> writer)
{
    const audio::CEditState* state = EditState();
    const FrameRange selection = m_selection.Range();
    if (!state || selection.end <= selection.start)
        return SaveResult::Failed;
    audio::CEditState part;
    state->CopyRange(selection, part);
    part.format = DocumentFormat();
    return WriteThroughWriter(part, path, std::move(writer));
}

bool CWaveView::InsertFile(const std::string& path)
{
    audio::CEditState* state = EditState();
    if (!state)
        return false;
    SourceOpener open;
    {
        std::lock_guard lock(g_sourceOpenerMutex);
        open = g_sourceOpener;
    }
    StopPlayback();
    setCursor(IDC_WAIT);
    std::shared_ptr<audio::CMediaStream> source = open ? open(*this, path) : nullptr;
    setCursor(IDC_ARROW);
    if (!source) {
        if (!open)
            TellUser(res::IDS_ERROR_READING_FILE, path);
        return false;
    }
    const audio::WaveFormat own = DocumentFormat();
    if (own.channels != 0 && !(own == source->GetSourceFormat())) {
        TellUser(res::IDS_FILE_FORMAT_MISMATCH, path);
        return false;
    }
    audio::CEditState inserted;
    inserted.format = source->GetSourceFormat();
    inserted.pieces.emplace_back(source.get(), FrameRange{0, source->GetLength()});
    inserted.AddSource(source);
    const FramePos at = m_selection.Range().start;
    const FramePos length = source->GetLength();
    FrameRange viewRange = m_geometry.View();
    viewRange.end += length;
    OpenStep(framework::AfxLoadString(res::IDS_STEP_PASTE));
    state->InsertAt(inserted, at, true);
    // The inserted audio is selected, as after a paste.
    DocumentChanged(viewRange, {at, at + length});
    return true;
}

} // namespace quen::ui
