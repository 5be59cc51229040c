#include "editor/host/DocumentOpener.h"

#include <atomic>

#include "editor/host/Language.h"
#include "platform/winsys/dialogs/MessageBox.h"

#include "editor/audio/EditHistoryRecords.h"
#include "editor/audio/PCMAudio.h"
#include "editor/audio/TempStore.h"
#include "editor/host/HostServices.h"
#include "editor/host/Language.h"
#include "editor/processing/PluginMgrLink.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/settings/DirectorySettings.h"
#include "editor/ui/view/EditStateDocument.h"
#include "editor/ui/view/StoreFolder.h"
#include "platform/base/Paths.h"
#include "platform/winsys/dialogs/ProgressDialog.h"

namespace quen::host {

using namespace winsys;

namespace {

// The audio layer names its progress captions with the string table's own texts; they are
// shown in the user's language.
class TranslatingRunner : public platform::TaskRunner {
public:
    explicit TranslatingRunner(WindowHandle owner) : m_dialogs(owner) {}
    platform::ProgressTask::Outcome run(platform::ProgressTask& task, const std::string& caption) override
    {
        return m_dialogs.run(task, resources::translate(caption, currentLanguage()));
    }

private:
    ProgressDialogRunner m_dialogs;
};

// A saved editor document or store file: the store delivers the edit state, the history
// lists, the view range and the selection. The store stays with the view's document.
bool OpenStoreFile(ui::CWaveView& view, const std::string& path, const audio::SourceServices& sources)
{
    auto folder = std::make_unique<ui::view::DirectoryTempFolder>();
    auto store = std::make_unique<audio::CTempStore>(*folder);
    audio::CEditState state;
    audio::CEditStepList undo;
    audio::CEditStepList redo;
    audio::EditServices services;
    services.sources = sources;
    services.showMessage = [](const audio::AudioMessage& message) {
        showMessage(static_cast<std::uint32_t>(message.id), message.argument);
    };
    audio::FrameRange viewRange;
    audio::FrameRange selection;
    {
        audio::CDocumentDirectory directory(state, undo, redo, services, store.get());
        if (!store->Load(path, directory, viewRange, selection))
            return false;
    }
    auto document = std::make_unique<ui::view::EditStateDocument>(
        std::move(folder), std::move(store), std::move(state), std::move(undo), std::move(redo));
    view.AdoptDocument(std::move(document));
    if (viewRange.Length() > 0)
        view.SetViewRange(viewRange);
    view.SetSelection(selection);
    return true;
}

} // namespace

namespace {

void tellCannotRead(ui::CWaveView& view, const std::string& path)
{
    // Owned by the view: the window stays disabled while the box is up.
    std::string text = loadString(resources::IDS_ERROR_READING_FILE);
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, path);
    winsys::messageBox(view.Handle(), text, loadString(resources::IDS_APP_TITLE), winsys::MB_OK | winsys::MB_ICONEXCLAMATION);
}

// What a source read through the manager needs: the peak and temporary folders, and the
// progress dialog (owned by the view, its caption in the user's language) for the peaks.
audio::SourceServices sourceServices(const std::shared_ptr<processing::CPluginMgrLink>& link, platform::TaskRunner& runner)
{
    std::string peakFolder;
    std::string tempFolder;
    if (!settings::GetDirectory(settings::DirectoryKind::PeakFiles, peakFolder))
        peakFolder = platform::tempFolder();
    if (!settings::GetDirectory(settings::DirectoryKind::Temporary, tempFolder))
        tempFolder = platform::tempFolder();
    audio::SourceServices sources;
    sources.manager = link ? link->Manager() : nullptr;
    sources.peakFolder = peakFolder;
    sources.tempFolder = tempFolder;
    sources.runner = &runner;
    sources.showMessage = [](const audio::AudioMessage& message) {
        showMessage(static_cast<std::uint32_t>(message.id), message.argument);
    };
    // Peaks kept in memory because their folder is full or closed are told of once per run:
    // every file opened afterwards would meet the same folder.
    static std::atomic<bool> peaksInMemoryTold{false};
    sources.peaksInMemoryTold = &peaksInMemoryTold;
    return sources;
}

} // namespace

bool OpenDocumentIntoView(ui::CWaveView& view, const std::string& path)
{
    const auto fail = [&] {
        tellCannotRead(view, path);
        return false;
    };
    const bool storeFile = audio::CTempStore::IsDocumentFileName(path);
    const auto link = services().pluginManagerLink->link();
    // A store file may name sources in files of their own, which need the manager; one
    // that holds all its audio opens without it.
    if (!link && !storeFile)
        return fail();
    TranslatingRunner runner(view.Handle());
    const audio::SourceServices sources = sourceServices(link, runner);
    if (storeFile)
        return OpenStoreFile(view, path, sources) || fail();
    auto source = audio::CPCMAudio::OpenFile(sources, path);
    if (!source)
        return fail();
    // The document's edit state: one piece over the whole source.
    audio::CEditState state;
    state.format = source->GetSourceFormat();
    state.pieces.emplace_back(source.get(), audio::FrameRange{0, source->GetLength()});
    state.AddSource(source);
    view.AdoptDocument(std::make_unique<ui::view::EditStateDocument>(std::move(state)));
    return true;
}

std::shared_ptr<audio::CMediaStream> OpenSourceForView(ui::CWaveView& view, const std::string& path)
{
    const auto link = services().pluginManagerLink->link();
    // The editor's own documents are whole documents, not audio to insert.
    if (!link || audio::CTempStore::IsDocumentFileName(path)) {
        tellCannotRead(view, path);
        return nullptr;
    }
    TranslatingRunner runner(view.Handle());
    auto source = audio::CPCMAudio::OpenFile(sourceServices(link, runner), path);
    if (!source)
        tellCannotRead(view, path);
    return source;
}

} // namespace quen::host
