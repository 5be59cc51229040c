#include "editor/host/EditorApp.h"

#include "editor/audio/FilteredIO.h"
#include "editor/devices/DeviceChoice.h"
#include "editor/host/AboutBox.h"
#include "editor/host/DocumentOpener.h"
#include "editor/host/EditorComponents.h"
#include "editor/host/EditorThreadList.h"
#include "editor/host/EntryPointsImpl.h"
#include "editor/host/HostServices.h"
#include "editor/host/WEThread.h"
#include "editor/settings/DirectorySettings.h"
#include "editor/settings/OptionsSheet.h"
#include "editor/ui/MainFrame.h"
#include "platform/base/DynamicLibrary.h"
#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/Window.h"

namespace quen::host {

using namespace winsys;

CWaveEditorApp& CWaveEditorApp::instance()
{
    static CWaveEditorApp app;
    return app;
}

CWaveEditorApp::CWaveEditorApp()
    : m_instanceLock(std::make_unique<platform::InstanceLock>(InstanceLockName))
    , m_otherInstance(m_instanceLock->heldByAnother())
{
    InitInstance();
}

CWaveEditorApp::~CWaveEditorApp()
{
    // Library unload: the instance lock goes first, then the recent-file list is saved.
    m_instanceLock.reset();
    SaveStdProfileSettings();
}

bool CWaveEditorApp::InitInstance()
{
    // The profile lives under "Software\Kelvo\Quen Wave Editor\" with six recent files; the
    // language is read from it whenever a window is built.
    if (!CKelvoWinApp::InitInstance())
        return false;
    RegisterEditorComponents();
    // The plug-ins' own texts (a file no plug-in decodes ...) reach the user as messages.
    audio::SetPluginMessageSink([](const std::string& text) { services().userMessages->showText(text); });

    // The shared "Lib" folder joins the library search of this process.
    if (const auto shared = registry::RegistryKey::open(registry::HiveId::LocalMachine, settings::SharedKey)) {
        m_libraryFolder = shared->readString("Lib", "");
        if (!m_libraryFolder.empty())
            platform::addLibrarySearchFolder(m_libraryFolder);
    }

    // The output volume found now is what the last window puts back; the first process
    // records it, later ones restore the same one.
    m_outputDevice = devices::ChosenDevice(false);
    m_volumeToRestore = TakeVolumeToRestore(m_otherInstance, services().outputVolume->volume(m_outputDevice));

    ui::CMainFrame::SetHooks({
        [] { CloseAllWindows(); },
        [](WindowHandle frame, std::function<void()> repaint) {
            return settings::ShowOptionsSheet(frame, std::move(repaint));
        },
        [](WindowHandle frame) { CWaveEditorApp::instance().SetMainWindow(frame); },
        [](WindowHandle frame) { services().pluginManagerLink->showSetup(frame); },
        [] {
            std::vector<ui::CMainFrame::WindowEntry> windows;
            EditorThreadList::instance().ForEach([&](CWEThread& thread) {
                if (thread.IsLive())
                    windows.push_back({thread.DocumentPath()});
                return true;
            });
            return windows;
        },
        [](std::size_t index) { ActivateEditorWindow(index); },
        [](WindowHandle frame, const std::string& path) { CWaveEditorApp::instance().OpenInWindow(frame, path); },
        [] { OpenNewWindow(std::string(), nullptr); },
        [] { return services().pluginManagerLink->openFilter(); },
        [](WindowHandle frame, const std::string& path) {
            EditorThreadList::instance().ForEach([&](CWEThread& thread) {
                if (thread.MainWindow() != frame)
                    return true;
                thread.PublishDocumentPath(path);
                return false;
            });
        },
    });
    // Documents are read, and saved, through the plug-in manager link.
    ui::CWaveView::SetDefaultDocumentOpener(&OpenDocumentIntoView);
    ui::CWaveView::SetPluginMgrLinkSource([] { return services().pluginManagerLink->link(); });
    ui::CWaveView::SetSourceOpener(&OpenSourceForView);
    return true;
}


std::optional<std::uint32_t> TakeVolumeToRestore(bool otherInstance, std::optional<std::uint32_t> current)
{
    const registry::Profile profile;
    if (!otherInstance) {
        if (current)
            profile.writeInt("AudioOutput", "OriginalVolume", static_cast<int>(*current));
        return current;
    }
    // Presence is asked of the registry itself: every 32-bit value, full volume
    // 0xFFFFFFFF included, is a volume.
    const auto key = registry::RegistryKey::open(registry::HiveId::CurrentUser, profile.sectionKey("AudioOutput"));
    const auto stored = key ? key->read("OriginalVolume") : std::nullopt;
    if (const auto* volume = stored ? std::get_if<std::uint32_t>(&*stored) : nullptr)
        return *volume;
    return current;
}

bool CWaveEditorApp::OpenDocumentFile(const std::string& path)
{
    return OpenInWindow(MainWindow(), path);
}

void ActivateEditorWindow(std::size_t index)
{
    std::shared_ptr<CWEThread> target;
    std::size_t live = 0;
    EditorThreadList::instance().ForEach([&](CWEThread& thread) {
        if (!thread.IsLive())
            return true;
        if (live++ == index)
            target = thread.shared_from_this();
        return !target;
    });
    if (!target)
        return;
    const WindowHandle frame = target->MainWindow();
    // The frame belongs to its own thread: restored and brought to the front there.
    runOnWindowThread(frame, [frame] {
        if (isIconic(frame))
            showWindow(frame, SW_RESTORE);
        setActiveWindow(frame);
        setFocus(frame);
    });
}

bool CWaveEditorApp::OpenInWindow(WindowHandle mainWindow, const std::string& path)
{
    std::shared_ptr<CWEThread> owner;
    EditorThreadList::instance().ForEach([&](CWEThread& thread) {
        if (thread.MainWindow() == mainWindow && thread.IsLive())
            owner = thread.shared_from_this();
        return !owner;
    });
    if (owner) {
        bool handled = false;
        bool opened = false;
        // The view belongs to its own thread: ask there whether it is empty and open there.
        runOnWindowThread(mainWindow, [&] {
            ui::CMainFrame* frame = owner->Frame();
            // "Empty" is a document without audio: a recovered document has no path but
            // must not be replaced.
            if (!frame || !frame->View().IsDocumentEmpty())
                return;
            handled = true;
            opened = frame->View().OpenDocument(path);
            if (opened) {
                owner->PublishDocumentPath(frame->View().DocumentPath());
                AddToRecentFileList(frame->View().DocumentPath());
                frame->UpdateTitle();
            }
        });
        if (handled)
            return opened;
    }
    return OpenNewWindow(path, nullptr) == CWEThread::Opened;
}

bool CWaveEditorApp::SaveAllModified()
{
    const WindowHandle frame = getThreadMainWindow();
    const WindowHandle view = getDlgItem(frame, ui::CMainFrame::ViewId);
    return !isWindow(view) || sendMessage(view, WM_QUERYENDSESSION, 0, 0) != 0;
}

void CWaveEditorApp::OnAppAbout()
{
    ShowAboutBox(getThreadMainWindow());
}

void CWaveEditorApp::RestoreOutputVolume()
{
    if (m_volumeToRestore)
        services().outputVolume->setVolume(m_outputDevice, *m_volumeToRestore);
}

BEGIN_MESSAGE_MAP(CWaveEditorApp, framework::CKelvoWinApp)
    ON_COMMAND(framework::ID_APP_ABOUT, &CWaveEditorApp::OnAppAbout)
END_MESSAGE_MAP()

} // namespace quen::host
