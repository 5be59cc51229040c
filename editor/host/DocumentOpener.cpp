#include "editor/host/DocumentOpener.h"

#include <algorithm>
#include <cctype>

#include "editor/audio/PCMAudio.h"
#include "editor/host/HostServices.h"
#include "editor/host/Language.h"
#include "editor/processing/PluginMgrLink.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/settings/DirectorySettings.h"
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

} // namespace

bool OpenDocumentIntoView(ui::CWaveView& view, const std::string& path)
{
    const auto fail = [&] {
        showMessage(resources::IDS_ERROR_READING_FILE, path);
        return false;
    };
    // Saved editor documents and store files are read with the document's edit state;
    // until it can read them they are refused like any unreadable file.
    std::string extension = path.size() >= 3 ? path.substr(path.size() - 3) : std::string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "qwf" || extension == "qcg")
        return fail();
    const auto link = services().pluginManagerLink->link();
    if (!link)
        return fail();
    std::string peakFolder;
    std::string tempFolder;
    if (!settings::GetDirectory(settings::DirectoryKind::PeakFiles, peakFolder))
        peakFolder = platform::tempFolder();
    if (!settings::GetDirectory(settings::DirectoryKind::Temporary, tempFolder))
        tempFolder = platform::tempFolder();
    // The peak file is built (or found) under the progress dialog, owned by the view, with
    // its caption in the user's language.
    TranslatingRunner runner(view.Handle());
    audio::SourceServices sources;
    sources.manager = link->Manager();
    sources.peakFolder = peakFolder;
    sources.tempFolder = tempFolder;
    sources.runner = &runner;
    sources.showMessage = [](const audio::AudioMessage& message) {
        showMessage(static_cast<std::uint32_t>(message.id), message.argument);
    };
    auto source = audio::CPCMAudio::OpenFile(sources, path);
    if (!source)
        return fail();
    view.AdoptSource(std::move(source));
    return true;
}

} // namespace quen::host
