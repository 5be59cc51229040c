#include "editor/host/WEThread.h"

#include "editor/host/EditorApp.h"
#include "editor/host/EditorThreadList.h"
#include "editor/host/HostServices.h"
#include "editor/host/EditorComponents.h"
#include "editor/host/ScriptRunner.h"
#include "editor/settings/OptionValues.h"
#include "editor/framework/Wnd.h"
#include "editor/ui/MainFrame.h"
#include "platform/base/Time.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/headless/Headless.h"
#include "platform/winsys/x11/X11.h"

#include <cstdio>
#include <cstdlib>

namespace quen::host {

using namespace winsys;

std::shared_ptr<CWEThread> CWEThread::Create(std::string path, WeCloseSink* closeSink)
{
    return std::shared_ptr<CWEThread>(new CWEThread(std::move(path), closeSink, nullptr, {}));
}

std::shared_ptr<CWEThread> CWEThread::Create(CMediaStream* source, std::string title)
{
    return std::shared_ptr<CWEThread>(new CWEThread({}, nullptr, source, std::move(title)));
}

CWEThread::CWEThread(std::string path, WeCloseSink* closeSink, CMediaStream* source, std::string title)
    : m_source(source)
    , m_closeSink(closeSink)
    , m_path(std::move(path))
    , m_title(std::move(title))
{
}

CWEThread::~CWEThread() = default;

void CWEThread::Start()
{
    // The thread keeps its object alive until it has ended.
    EditorThreadList::instance().ThreadBodyStarted();
    m_thread = std::make_unique<platform::Thread>([self = shared_from_this()] {
        const std::uint32_t code = self->Run();
        EditorThreadList::instance().ThreadBodyFinished();
        return code;
    });
}

int CWEThread::WaitForStart()
{
    while (!m_ready.load()) {
        // A start that fails before ready (the plug-in manager link) ends the thread: the
        // entry point must not wait for it forever.
        if (ExitCode() != platform::Thread::StillActive)
            return OpenFailed;
        platform::sleepMs(10);
    }
    // The result is final once ready is set; read it before go lets the thread end.
    const int result = m_result.load();
    m_go.store(1);
    return result;
}

bool CWEThread::IsLive() const
{
    return m_ready.load() && isWindow(MainWindow()) && isWindow(ViewWindow());
}

std::uint32_t CWEThread::ExitCode() const
{
    return m_thread ? m_thread->exitCode() : platform::Thread::StillActive;
}

platform::ThreadId CWEThread::Id() const
{
    return m_thread ? m_thread->id() : 0;
}

std::string CWEThread::DocumentPath() const
{
    std::lock_guard lock(m_pathMutex);
    return m_documentPath;
}

void CWEThread::PublishDocumentPath(const std::string& path)
{
    std::lock_guard lock(m_pathMutex);
    m_documentPath = path;
}

std::uint32_t CWEThread::Run()
{
    ensureMessageQueue();
    std::uint32_t code = 0;
    if (InitInstance())
        code = static_cast<std::uint32_t>(
            framework::AfxRunMessageLoop([this](Message& msg) { return PreTranslateMessage(msg); }));
    // The loop also ends when the display goes away, with the windows still there: they go
    // now, before anything they use is released (the plug-in manager link goes with the
    // last thread), and the document's store stays for the next start.
    if (m_frame && isWindow(MainWindow())) {
        if (code == static_cast<std::uint32_t>(winsys::x11::ConnectionLostExitCode))
            m_frame->View().KeepStoreForRecovery();
        destroyWindow(MainWindow());
    }
    m_frame.reset();
    ExitInstance();
    return code;
}

bool CWEThread::InitInstance()
{
    // The plug-in manager link: made here when weInitDLL did not make it (or the last
    // window released it). It starts with the audio plug-in folder, as in weInitDLL.
    if (!services().pluginManagerLink->isStarted() && !StartPluginManagerLink())
        return false;

    EditorThreadList::instance().Add(shared_from_this());

    m_frame = std::make_unique<ui::CMainFrame>();
    if (!m_frame->LoadFrame()) {
        m_frame.reset();
        m_result = OpenFailed;
        m_ready = 1;
        return false;
    }
    setThreadMainWindow(m_frame->Handle());
    m_mainWindow = m_frame->Handle().value;
    ui::CWaveView& view = m_frame->View();

    if (!m_path.empty()) {
        if (!view.OpenDocument(m_path)) {
            m_result = OpenFailed;
            m_ready = 1;
            while (!m_go.load())
                platform::sleepMs(10);
            // The window closes itself through its own message loop.
            postThreadMessage(platform::currentThreadId(), WM_WE_CLOSE, 0, 0);
            return true;
        }
        PublishDocumentPath(view.DocumentPath());
        CWaveEditorApp::instance().AddToRecentFileList(view.DocumentPath());
        m_frame->UpdateTitle();
    }
    if (m_source)
        m_frame->UpdateTitle(m_title); // adopting the source comes with the view's sources
    if (m_closeSink)
        view.SetCloseSink(m_closeSink);
    m_frame->ActivateFrame();
    CWaveEditorApp::instance().SetMainWindow(m_frame->Handle());
    m_viewWindow = view.Handle().value;
    m_ready = 1;
    // A script runs first; the picture of --screenshot is taken after it.
    if (m_hasScript)
        postThreadMessage(platform::currentThreadId(), WM_WE_SCRIPT, 0, 0);
    else if (const char* screenshot = std::getenv("QUEN_SCREENSHOT"); screenshot && *screenshot)
        postThreadMessage(platform::currentThreadId(), WM_WE_SCREENSHOT, 0, 0);
    return true;
}

bool CWEThread::PreTranslateMessage(const Message& msg)
{
    if (msg.hwnd)
        return false;
    if (msg.message == WM_WE_CLOSE) {
        OnWeClose();
        return true;
    }
    if (msg.message == WM_WE_SCREENSHOT) {
        TakeScreenshot();
        return true;
    }
    if (msg.message == WM_WE_SCRIPT) {
        RunScript();
        return true;
    }
    // The stored language applies to windows opened afterwards.
    return msg.message == WM_WE_LANGUAGE;
}

void CWEThread::SetScript(std::vector<ScriptCommand> commands)
{
    m_script = std::move(commands);
    m_hasScript = true;
}

void CWEThread::TakeScreenshot()
{
    const char* screenshot = std::getenv("QUEN_SCREENSHOT");
    if (!screenshot || !*screenshot)
        return;
    std::string error;
    if (!headless::saveWindowPng(MainWindow(), screenshot, &error))
        std::fprintf(stderr, "Quen Wave Editor: no screenshot: %s\n", error.c_str());
}

void CWEThread::RunScript()
{
    if (!m_frame)
        return;
    CScriptRunner runner(*m_frame);
    const bool ok = runner.Run(m_script);
    if (!ok)
        std::fprintf(stderr, "quen-wave-editor: %s\n", runner.Error().c_str());
    m_scriptResult = ok ? 0 : 1;
    // The picture shows the window as the commands left it.
    if (isWindow(MainWindow())) {
        updateWindow(MainWindow());
        TakeScreenshot();
    }
    OnWeClose();
}

void CWEThread::OnWeClose()
{
    if (!m_ready.load() || !isWindow(MainWindow()))
        return;
    // A box or a menu is up (the request came through its loop): it ends as a cancel, and the
    // request comes back once the loops have unwound, so no window goes from under them.
    if (modalLoopDepth() > 0) {
        cancelModalLoops();
        postThreadMessage(platform::currentThreadId(), WM_WE_CLOSE, 0, 0);
        return;
    }
    destroyWindow(MainWindow());
}

int CWEThread::ExitInstance()
{
    services().internalClipboard->empty();
    const bool listEmpty = EditorThreadList::instance().Remove(this);
    auto& app = CWaveEditorApp::instance();
    if (!listEmpty)
        return 0;
    if (app.IsInitialised())
        services().pluginManagerLink->release();
    if (settings::AudioOutputOptions::load().restoreVolume)
        app.RestoreOutputVolume();
    return 0;
}

} // namespace quen::host
