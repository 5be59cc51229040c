// The host's entry points (C linkage). Nothing thrown inside the editor passes them.

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "editor/audio/TempStore.h"
#include "editor/devices/LostRecordings.h"
#include "editor/host/EditorApp.h"
#include "editor/host/EditorComponents.h"
#include "editor/host/EditorThreadList.h"
#include "editor/host/EntryPointsImpl.h"
#include "editor/resources/ResourceIds.h"
#include "editor/host/HostServices.h"
#include "editor/host/ScriptPlaceholders.h"
#include "editor/host/Language.h"
#include "editor/host/WEThread.h"
#include "editor/settings/DirectorySettings.h"
#include "include/quen_wave_editor.h"
#include "platform/base/Paths.h"
#include "platform/base/Time.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"

namespace quen::host {

using namespace winsys;

namespace {

constexpr std::uint32_t ID_SOUND_RECORD = 32775;

// The library's own folder, for the last plug-in folder fallback.
std::string libraryFolder()
{
    return platform::folderOf(platform::modulePathOf(reinterpret_cast<const void*>(&weGetVersion)));
}

// Component servers from the plug-in folder: the configured folder, then the installed
// one (stored as the folder when it has servers), then the library's own folder (stored
// whatever it holds).
void loadFolderServers()
{
    auto& servers = *services().componentServers;
    std::string configured;
    if (settings::GetDirectory(settings::DirectoryKind::Plugin, configured) && servers.loadFolderServers(configured) > 0)
        return;
    // The installed folder, unless it is the one just scanned.
    std::string folder;
    if (settings::GetDirectory(settings::DirectoryKind::Plugin, folder, true) && folder != configured
        && servers.loadFolderServers(folder) > 0) {
        settings::SetDirectory(settings::DirectoryKind::Plugin, folder);
        return;
    }
    folder = libraryFolder();
    servers.loadFolderServers(folder);
    settings::SetDirectory(settings::DirectoryKind::Plugin, folder);
}

template <typename Function>
auto guarded(Function fn, decltype(fn()) onFailure) -> decltype(fn())
{
    try {
        return fn();
    } catch (...) {
        return onFailure;
    }
}

} // namespace

int OpenNewWindow(const std::string& path, WeCloseSink* sink)
{
    auto thread = CWEThread::Create(path, sink);
    thread->Start();
    return thread->WaitForStart();
}

std::int32_t SelectLanguage(const char* language)
{
    storeLanguage(language ? language : "");
    EditorThreadList::instance().ForEach([](CWEThread& thread) {
        postThreadMessage(thread.Id(), WM_WE_LANGUAGE, 0, 0);
        return true;
    });
    return 0;
}

void CloseAllWindows()
{
    // Ask each live window in list order, outside the list lock: a view's save question
    // runs on its own thread, which may be ending and waiting for that lock itself.
    std::vector<WindowHandle> views;
    EditorThreadList::instance().ForEach([&](CWEThread& thread) {
        if (thread.IsLive())
            views.push_back(thread.ViewWindow());
        return true;
    });
    for (WindowHandle view : views) {
        // A window that closed meanwhile has nothing to ask; only a live "cancel" stops.
        if (isWindow(view) && sendMessage(view, WM_QUERYENDSESSION, 0, 0) == 0 && isWindow(view))
            return;
    }
    EditorThreadList::instance().ForEach([](CWEThread& thread) {
        postThreadMessage(thread.Id(), WM_WE_CLOSE, 0, 0);
        return true;
    });
}

} // namespace quen::host

using namespace quen;
using namespace quen::host;

extern "C" {

int32_t weInitDLL(void)
{
    return guarded([] {
        auto& app = CWaveEditorApp::instance();
        app.SetInitialised();
        services().componentServers->loadRegistryServers();
        loadFolderServers();
        if (!StartPluginManagerLink())
            return 0;
        BuildPluginCatalogue();
        return 1;
    }, 0);
}

int32_t weShutdown(void)
{
    guarded([] {
        EditorThreadList::instance().ForEach([](CWEThread& thread) {
            postThreadMessage(thread.Id(), WM_WE_CLOSE, 0, 0);
            return true;
        });
        return 0;
    }, 0);
    return 0;
}

int32_t weOpenFile(const char* path, WeCloseSink* sink)
{
    if (!path || !*path)
        return CWEThread::OpenFailed;
    return guarded([&] { return OpenNewWindow(path, sink); }, static_cast<int>(CWEThread::OpenFailed));
}

int32_t weNewFile(WeCloseSink* sink, const char* options)
{
    return guarded([&] {
        auto thread = CWEThread::Create(std::string(), sink);
        thread->Start();
        // A window that could not start is reported, not passed off as opened.
        if (thread->WaitForStart() != CWEThread::Opened)
            return static_cast<int>(CWEThread::OpenFailed);
        if (options && std::strstr(options, "/Dialog:Record"))
            postMessage(thread->ViewWindow(), WM_COMMAND, ID_SOUND_RECORD, 0);
        return 0;
    }, static_cast<int>(CWEThread::OpenFailed));
}

int32_t weQueryFileOpened(const char* path)
{
    if (!path)
        return 0;
    return guarded([&] { return EditorThreadList::instance().FindLive(path) ? 1 : 0; }, 0);
}

int32_t weSaveFile(const char* path)
{
    if (!path)
        return 1;
    return guarded([&] {
        const auto thread = EditorThreadList::instance().FindLive(path);
        if (!thread)
            return 1;
        return sendMessage(thread->MainWindow(), WM_QUERYENDSESSION, 0, 0) != 0 ? 1 : 0;
    }, 0);
}

int32_t weCloseFile(const char* path)
{
    if (!path)
        return 0;
    return guarded([&] {
        const auto thread = EditorThreadList::instance().FindLive(path);
        if (!thread)
            return 0;
        sendMessage(thread->MainWindow(), WM_CLOSE, 0, 0);
        return 1;
    }, 0);
}

int32_t weQueryRunStatus(void)
{
    return guarded([] { return EditorThreadList::instance().AnyRunning() ? 1 : 0; }, 0);
}

int32_t weSelectLanguage(const char* language)
{
    return guarded([&] { return SelectLanguage(language); }, 0);
}

int32_t weRunScript(const char* path, const char* script)
{
    return guarded([&] {
        std::string error;
        std::vector<ScriptCommand> commands = ParseScript(script ? script : "", error);
        if (!error.empty()) {
            std::fprintf(stderr, "quen-wave-editor: %s\n", error.c_str());
            return static_cast<int>(WE_SCRIPT_BAD_SCRIPT);
        }
        if (const std::string unfilled = ExpandFilePlaceholders(commands, path ? path : ""); !unfilled.empty()) {
            std::fprintf(stderr, "quen-wave-editor: %s\n", unfilled.c_str());
            return static_cast<int>(WE_SCRIPT_BAD_SCRIPT);
        }
        // Runs on several files at once share the process's clipboard: those that use it
        // take turns, from the open to the window's end (which empties the clipboard).
        static std::mutex clipboardTurn;
        std::unique_lock<std::mutex> turn(clipboardTurn, std::defer_lock);
        if (UsesClipboard(commands))
            turn.lock();
        auto thread = CWEThread::Create(path ? std::string(path) : std::string(), nullptr);
        thread->SetScript(std::move(commands));
        thread->Start();
        if (thread->WaitForStart() != CWEThread::Opened)
            return static_cast<int>(CWEThread::OpenFailed);
        while (thread->ExitCode() == platform::Thread::StillActive)
            platform::sleepMs(10);
        return thread->ScriptResult();
    }, static_cast<int>(CWEThread::OpenFailed));
}

int32_t weGetVersion(void)
{
    return WE_INTERFACE_VERSION;
}

int32_t weCheckForLostTempFiles(void)
{
    return guarded([] {
        auto& app = CWaveEditorApp::instance();
        if (app.OtherInstance())
            return 0;
        std::string folder;
        if (!settings::GetDirectory(settings::DirectoryKind::Temporary, folder))
            return 0;
        const auto outcome = audio::CheckForLostTempFiles(folder, false,
            [](const std::vector<std::string>& found) { return services().crashGuard->choose(found); },
            [](const std::string& path) { return OpenNewWindow(path, nullptr) == CWEThread::Opened; });
        for (const std::string& aside : outcome.setAside)
            showMessage(resources::IDS_LOST_STORE_SET_ASIDE, aside);
        // Recordings whose editor died while they ran are offered back the same way.
        const auto recordings = devices::RecoverLostRecordings(folder,
            [](const std::vector<std::string>& found) { return services().crashGuard->choose(found); },
            [](const std::string& path) { return OpenNewWindow(path, nullptr) == CWEThread::Opened; });
        return outcome.reopened || recordings.reopened ? 1 : 0;
    }, 0);
}

} // extern "C"
