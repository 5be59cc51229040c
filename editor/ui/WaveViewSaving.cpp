// The wave view's saving: the modified state, the save question (dialog 6015), Save (57603),
// Save as (57604) through the extended save dialog, and writing the document either as the
// editor's own document (".qwf": a copy of the document's store) or through a writer of the
// plug-in manager. The document's store is brought up to date after every change, so that
// a crash loses at most the step in progress.
//
// A save never damages the file it replaces: writers write a new file beside the target
// and move it into place only once it is complete, and the store's copy does the same. A
// cancelled or failed save leaves the old file as it was and the document open and
// unchanged.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <utility>

#include "editor/audio/DocumentWriter.h"
#include "editor/audio/EditHistoryRecords.h"
#include "editor/audio/EditStateSnapshot.h"
#include "editor/audio/PCMAudio.h"
#include "editor/audio/SourceRegistry.h"
#include "editor/audio/StoreSources.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/processing/ComponentRef.h"
#include "editor/processing/ExtFileDialog.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/settings/OptionValues.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/view/EditStateDocument.h"
#include "editor/ui/view/StoreFolder.h"
#include "platform/base/File.h"
#include "platform/base/FileError.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/MessageBox.h"
#include "platform/winsys/dialogs/ProgressDialog.h"

namespace quen::ui {

using namespace winsys;
using audio::FramePos;
using audio::FrameRange;
namespace res = resources;

namespace {

std::mutex g_saveHooksMutex;
CWaveView::LinkSource g_linkSource;
platform::TaskRunner* g_saveRunner = nullptr;

std::string withArgument(std::uint32_t id, const std::string& argument)
{
    const std::string pattern = framework::AfxLoadString(id);
    const auto at = pattern.find("%s");
    return at == std::string::npos ? pattern : pattern.substr(0, at) + argument + pattern.substr(at + 2);
}

bool endsWithNoCase(const std::string& text, const std::string& tail)
{
    if (text.size() < tail.size())
        return false;
    return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

// Whether another program (another editor's store, a writer at work) holds the file.
bool heldByAnother(const std::string& path)
{
    if (!platform::fileExists(path))
        return false;
    try {
        platform::File probe(path, platform::File::Read | platform::File::Exclusive);
        return false;
    } catch (const platform::FileError& error) {
        return error.cause() == platform::FileError::SharingViolation;
    }
}

// Dialog 6015: 1 save, 2 save as, 3 do not save, 0 cancel.
int askSaveQuestion(WindowHandle owner, const std::string& text)
{
    const DialogResource* resource = res::findDialog(res::IDD_SAVE_QUESTION);
    if (!resource)
        return 0;
    const std::string language = framework::CKelvoWinApp::ResourceLanguageOf(framework::AfxGetLanguage());
    const DialogResource dialog = res::translatedDialog(*resource, language);
    int choice = 0;
    const auto result = dialogBoxIndirect(dialog, owner, [&](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam) -> LResult {
        if (message == WM_INITDIALOG) {
            setDlgItemText(hwnd, res::IDC_SAVEQ_TEXT, text);
            return 1;
        }
        if (message != WM_COMMAND)
            return 0;
        switch (loWord(wParam)) {
        case res::IDC_SAVEQ_SAVE:
            choice = 1;
            break;
        case res::IDC_SAVEQ_SAVE_AS:
            choice = 2;
            break;
        case res::IDC_SAVEQ_DONT_SAVE:
            choice = 3;
            break;
        case IDCANCEL:
            endDialog(hwnd, IDCANCEL);
            return 1;
        default:
            return 0;
        }
        endDialog(hwnd, IDOK);
        return 1;
    });
    return result == IDOK ? choice : 0;
}

} // namespace

void CWaveView::SetPluginMgrLinkSource(LinkSource source)
{
    std::lock_guard lock(g_saveHooksMutex);
    g_linkSource = std::move(source);
}

void CWaveView::SetSaveTaskRunner(platform::TaskRunner* runner)
{
    std::lock_guard lock(g_saveHooksMutex);
    g_saveRunner = runner;
}

std::shared_ptr<processing::CPluginMgrLink> CWaveView::PluginMgrLink()
{
    LinkSource source;
    {
        std::lock_guard lock(g_saveHooksMutex);
        source = g_linkSource;
    }
    return source ? source() : nullptr;
}

bool CWaveView::IsSaveCommand(std::uint32_t id)
{
    return id == res::ID_FILE_SAVE || id == res::ID_FILE_SAVE_AS;
}

void CWaveView::OnSaveCommand(std::uint32_t id)
{
    if (id == res::ID_FILE_SAVE)
        Save();
    else if (id == res::ID_FILE_SAVE_AS)
        SaveAs();
}

// ---- The modified state and the store ---------------------------------------------------

bool CWaveView::IsModified() const
{
    if (!m_history)
        return false;
    return m_changedOutsideHistory || m_history->StateId() != m_savedStateId;
}

void CWaveView::MarkSaved()
{
    m_changedOutsideHistory = false;
    m_savedStateId = m_history ? m_history->StateId() : 0;
    m_seenRevision = m_history ? m_history->Revision() : 0;
    NoteDocumentState();
}

void CWaveView::NoteDocumentChange()
{
    // A change that did not go through the history (an effect's settings) still modifies.
    if (m_history) {
        if (m_history->Revision() == m_seenRevision)
            m_changedOutsideHistory = true;
        m_seenRevision = m_history->Revision();
    }
    // A drag is one step: it is kept when it ends, not at every move of the pointer.
    if (!m_markDrag)
        KeepInStore();
    NoteDocumentState();
}

void CWaveView::NoteDocumentState()
{
    const bool modified = IsModified();
    if (modified == m_shownModified && m_path == m_shownPath)
        return;
    m_shownModified = modified;
    m_shownPath = m_path;
    if (m_stateSink)
        m_stateSink();
}

bool CWaveView::KeepInStore()
{
    auto* document = dynamic_cast<view::EditStateDocument*>(m_document.get());
    if (!document || document->Length() <= 0)
        return false;
    if (!document->Store()) {
        auto folder = std::make_unique<view::DirectoryTempFolder>();
        auto store = std::make_unique<audio::CTempStore>(*folder);
        std::optional<audio::AudioMessage> message;
        const bool opened = store->Open(&message);
        // Said once per document: every later step would meet the same folder.
        if (message && !std::exchange(m_storeTroubleTold, true))
            messageBox(m_hWnd, withArgument(static_cast<std::uint32_t>(message->id), message->argument),
                framework::AfxLoadString(res::IDS_APP_TITLE), MB_OK | MB_ICONEXCLAMATION);
        if (!opened)
            return false;
        document->AttachStore(std::move(folder), std::move(store));
    }
    // Audio pasted from elsewhere (the system clipboard, another window) gets a copy in this
    // document's store first: the store can only name its own blocks and the user's files.
    // When that cannot be done yet (peaks still being built), the store keeps the last step
    // it could take, and the next step tries again.
    if (!audio::KeepSourcesIn(document->State(), document->UndoList(), document->RedoList(), *document->Store()))
        return false;
    audio::CDocumentDirectory directory(document->State(), document->UndoList(), document->RedoList(),
        audio::EditServices{}, document->Store());
    try {
        return document->Store()->WriteDirectory(directory, m_geometry.View(), m_selection.Range());
    } catch (const processing::CClassComException&) {
        return false; // an effect that cannot describe itself: the last good state stays
    }
}

void CWaveView::KeepStoreForRecovery()
{
    auto* document = dynamic_cast<view::EditStateDocument*>(m_document.get());
    if (!document || !document->Store())
        return;
    KeepInStore();
    document->Store()->KeepAfterClose();
}

// ---- Source files changed by other programs ----------------------------------------------

std::vector<std::string> CWaveView::ChangedSourceFiles() const
{
    std::vector<std::string> changed;
    if (const audio::CEditState* state = EditState())
        for (const auto& source : state->sources)
            if (auto* pcm = dynamic_cast<audio::CPCMAudio*>(source.get()); pcm && pcm->FileChangedInPlace())
                changed.push_back(pcm->UserFileName());
    return changed;
}

std::vector<std::string> CWaveView::CheckSourceFiles()
{
    std::vector<std::string> told;
    for (const std::string& path : ChangedSourceFiles()) {
        if (std::find(m_toldChangedFiles.begin(), m_toldChangedFiles.end(), path) != m_toldChangedFiles.end())
            continue;
        m_toldChangedFiles.push_back(path);
        told.push_back(path);
        TellUser(res::IDS_SOURCE_CHANGED_WHILE_OPEN, path);
    }
    return told;
}

// ---- The save question ------------------------------------------------------------------

bool CWaveView::SaveQuestion()
{
    if (!IsModified() || IsDocumentEmpty())
        return true;
    WindowHandle frame = getParent(m_hWnd);
    if (isWindow(frame)) {
        showWindow(frame, isIconic(frame) ? SW_RESTORE : SW_SHOW);
        setActiveWindow(frame);
    }
    const std::string name = m_path.empty() ? framework::AfxLoadString(res::IDS_UNTITLED_RECORDING) : m_path;
    switch (askSaveQuestion(m_hWnd, withArgument(res::IDS_SAVE_CHANGES_QUESTION, name))) {
    case 1:
        // A failed write keeps the window: closing would lose the changes the user wanted
        // kept. Cancelling the file dialog of an unnamed document lets it close.
        return Save() != SaveResult::Failed;
    case 2:
        return SaveAs() == SaveResult::Written;
    case 3:
        return true;
    default:
        return false;
    }
}

// ---- Save and Save as ----------------------------------------------------------------------

CWaveView::SaveResult CWaveView::Save()
{
    if (IsDocumentEmpty())
        return SaveResult::Cancelled;
    if (m_path.empty() || audio::CTempStore::IsStoreFileName(m_path))
        return SaveAs();
    return WriteDocument(m_path, nullptr);
}

CWaveView::SaveResult CWaveView::SaveAs()
{
    if (IsDocumentEmpty())
        return SaveResult::Cancelled;
    const auto link = PluginMgrLink();
    if (!link) {
        TellUser(res::IDS_ERROR_WRITING_FILE, m_path);
        return SaveResult::Failed;
    }
    const registry::Profile profile;
    processing::CExtFileDialog dialog(*link, DocumentFormat(), m_hWnd);
    std::string folder = platform::musicFolder();
    if (!settings::useMyMusicFolder())
        folder = profile.getString("Directories", "Last", folder);
    // A folder that is not there (no music folder on this system) gives way to the
    // document's own.
    if (!platform::directoryExists(folder) && !m_path.empty())
        folder = m_path.substr(0, m_path.rfind('/') + 1);
    dialog.SetInitialFolder(folder);
    dialog.SetFilterIndex(profile.getInt("General", "LastSaveFilter", std::max(1, link->FindOutputByExtension("wav"))));
    if (!dialog.DoModal())
        return SaveResult::Cancelled;
    const std::string path = dialog.PathName();
    profile.writeInt("General", "LastSaveFilter", dialog.FilterIndex());
    if (const auto slash = path.rfind('/'); slash != std::string::npos)
        profile.writeString("Directories", "Last", path.substr(0, slash + 1));
    return WriteDocument(path, dialog.TakeWriter());
}

audio::WaveFormat CWaveView::DocumentFormat() const
{
    const audio::CEditState* state = EditState();
    if (!state)
        return {};
    if (state->format.channels != 0)
        return state->format;
    return state->sources.empty() ? audio::WaveFormat{} : state->sources.front()->GetSourceFormat();
}

CWaveView::SaveResult CWaveView::WriteThroughWriter(const audio::CEditState& state, const std::string& path,
    std::unique_ptr<audio::FilteredOutput> writer)
{
    // What a source reads after another program changed its file is not what the user
    // heard: nothing is written from it without a yes.
    for (const std::string& changed : ChangedSourceFiles()) {
        const std::string question = withArgument(res::IDS_SAVE_FROM_CHANGED_SOURCE, changed);
        if (messageBox(m_hWnd, question, framework::AfxLoadString(res::IDS_APP_TITLE), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return SaveResult::Failed;
        if (std::find(m_toldChangedFiles.begin(), m_toldChangedFiles.end(), changed) == m_toldChangedFiles.end())
            m_toldChangedFiles.push_back(changed);
    }
    const audio::WaveFormat format = DocumentFormat();
    if (!writer) {
        if (const auto link = PluginMgrLink())
            writer = link->CreateWriterForFile<audio::FilteredOutput>(path, format);
        if (!writer) {
            TellUser(res::IDS_ERROR_WRITING_FILE, path);
            return SaveResult::Failed;
        }
    }
    setCursor(IDC_WAIT);
    std::string errorText;
    if (!writer->OpenWrite(path, errorText, withArgument(res::IDS_ERROR_WRITING_FILE, path))) {
        writer.reset();
        setCursor(IDC_ARROW);
        if (heldByAnother(path))
            TellUser(res::IDS_ERROR_FILE_IN_USE, path);
        else
            TellUserText(errorText);
        return SaveResult::Failed;
    }

    // The worker renders a copy with effect instances of its own.
    std::optional<audio::CEditState> copy;
    try {
        copy = audio::CopyWithOwnEffects(state);
    } catch (const processing::CClassComException&) {
        writer->Abandon();
        setCursor(IDC_ARROW);
        TellUser(res::IDS_ERROR_WRITING_FILE, path);
        return SaveResult::Failed;
    }
    audio::CDocumentWriteTask task(std::move(*copy), *writer, format);
    platform::TaskRunner* runner = nullptr;
    {
        std::lock_guard lock(g_saveHooksMutex);
        runner = g_saveRunner;
    }
    ProgressDialogRunner dialogRunner(m_hWnd);
    const auto slash = path.rfind('/');
    const std::string caption = withArgument(res::IDS_SAVING_FILE, slash == std::string::npos ? path : path.substr(slash + 1));
    const auto outcome = (runner ? *runner : static_cast<platform::TaskRunner&>(dialogRunner)).run(task, caption);
    setCursor(IDC_ARROW);
    if (outcome != platform::ProgressTask::Outcome::Completed) {
        // Nothing is moved into place: the file that was there stays as it was.
        writer->Abandon();
        if (outcome == platform::ProgressTask::Outcome::Failed)
            TellUser(res::IDS_ERROR_WRITING_FILE, path);
        return SaveResult::Failed;
    }
    if (!writer->Finish()) {
        writer.reset();
        TellUser(res::IDS_ERROR_WRITING_FILE, path);
        return SaveResult::Failed;
    }
    // Sources still reading an older file of that name keep it; later opens read this one.
    audio::OpenSourceRegistry::Instance().Forget(path);
    return SaveResult::Written;
}

CWaveView::SaveResult CWaveView::WriteDocument(const std::string& path, std::unique_ptr<audio::FilteredOutput> writer)
{
    StopPlayback();
    auto* document = dynamic_cast<view::EditStateDocument*>(m_document.get());
    if (!document || path.empty())
        return SaveResult::Failed;
    if (endsWithNoCase(path, "qwf")) {
        // The editor's own document: the store as it stands now, copied beside the target
        // and moved into place.
        if (!KeepInStore() || !document->Store()->SaveCopy(path)) {
            TellUser(res::IDS_ERROR_WRITING_FILE, path);
            return SaveResult::Failed;
        }
        m_path = path;
        if (auto* app = framework::AfxGetApp())
            app->AddToRecentFileList(path);
        MarkSaved();
        return SaveResult::Written;
    }

    const SaveResult written = WriteThroughWriter(document->State(), path, std::move(writer));
    if (written != SaveResult::Written)
        return written;

    // The file now holds the document: it is opened again (sources still reading the old
    // file keep it), with the selection and the view as they were.
    const FrameRange viewRange = m_geometry.View();
    const FrameRange selection = m_selection.Range();
    // The track dividers are not part of an audio file: they stay with the reopened document.
    const audio::CLabelList dividers = document->State().labels;
    if (OpenDocument(path)) {
        if (audio::CEditState* reopened = EditState()) {
            reopened->labels = dividers;
            reopened->NormaliseLabels();
        }
        const FramePos length = m_geometry.DocumentLength();
        const auto limit = [length](FrameRange range) {
            return FrameRange{std::clamp<FramePos>(range.start, 0, length), std::clamp<FramePos>(range.end, 0, length)};
        };
        if (limit(viewRange).Length() > 0)
            SetViewRange(limit(viewRange));
        SetSelection(limit(selection));
    }
    m_path = path;
    if (auto* app = framework::AfxGetApp())
        app->AddToRecentFileList(path);
    MarkSaved();
    KeepInStore();
    return SaveResult::Written;
}

} // namespace quen::ui
