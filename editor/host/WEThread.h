#pragma once
// The user-interface thread of one editor window. It creates the frame and its wave view,
// lets the view open the document, reports its start to the entry point that made it
// through the ready/go/result handshake, enters itself in the thread list and runs the
// window's message loop until the main window is destroyed.
//
// The thread object is shared: the thread holds it while it runs, the list while it is
// listed, and the starting entry point while it waits, so no side reads a deleted object.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "editor/host/ScriptParser.h"
#include "include/quen_wave_editor.h"
#include "platform/base/Thread.h"
#include "platform/winsys/core/Types.h"

namespace quen::ui {
class CMainFrame;
}

namespace quen::host {

// Thread messages the entry points post to editor threads.
inline constexpr std::uint32_t WM_WE_LANGUAGE = 100;
inline constexpr std::uint32_t WM_WE_CLOSE = 101;
// Our own: take the window's picture for the host's --screenshot (QUEN_SCREENSHOT).
inline constexpr std::uint32_t WM_WE_SCREENSHOT = 0x8001;
// Our own: carry out the scripted commands given with SetScript (the host's --do).
inline constexpr std::uint32_t WM_WE_SCRIPT = 0x8002;

// An audio source handed over by a component client (opaque here).
class CMediaStream;

class CWEThread : public std::enable_shared_from_this<CWEThread> {
public:
    enum Result { Opened = 0, OpenFailed = 5 };

    // weOpenFile / weNewFile: the document path (empty: a new document) and the host's sink.
    static std::shared_ptr<CWEThread> Create(std::string path, WeCloseSink* closeSink);
    // A component client's window over a source, titled "<title> - <application>".
    static std::shared_ptr<CWEThread> Create(CMediaStream* source, std::string title);
    ~CWEThread();

    // Starts the thread.
    void Start();
    // The entry point's side of the handshake: waits (10 ms polls) until the thread is
    // ready or has ended without getting ready; then takes the result and sets go.
    // Returns the result, or OpenFailed when the thread ended before it was ready.
    int WaitForStart();

    bool IsReady() const { return m_ready.load(); }
    // Ready, and both its main window and its wave view are windows.
    bool IsLive() const;
    std::uint32_t ExitCode() const;
    platform::ThreadId Id() const;
    winsys::WindowHandle ViewWindow() const { return winsys::WindowHandle(m_viewWindow.load()); }
    winsys::WindowHandle MainWindow() const { return winsys::WindowHandle(m_mainWindow.load()); }
    // The wave view's document path, as the thread last published it (the searches read it
    // from other threads).
    std::string DocumentPath() const;
    void PublishDocumentPath(const std::string& path);
    // Commands to carry out once the document is open; the window closes after them. Set
    // before Start.
    void SetScript(std::vector<ScriptCommand> commands);
    // After the thread has ended: 0 when every command succeeded, 1 when one failed.
    int ScriptResult() const { return m_scriptResult.load(); }
    // The frame, for code running on this thread (tests, the application object).
    ui::CMainFrame* Frame() { return m_frame.get(); }

private:
    CWEThread(std::string path, WeCloseSink* closeSink, CMediaStream* source, std::string title);
    std::uint32_t Run();
    bool InitInstance();
    int ExitInstance();
    bool PreTranslateMessage(const winsys::Message& msg);
    void OnWeClose();
    void RunScript();
    void TakeScreenshot();

    std::vector<ScriptCommand> m_script;
    bool m_hasScript = false;
    std::atomic<int> m_scriptResult{0};
    std::atomic<int> m_ready{0};
    std::atomic<int> m_go{0};
    std::atomic<int> m_result{0};
    std::atomic<std::uint64_t> m_viewWindow{0};
    std::atomic<std::uint64_t> m_mainWindow{0};
    CMediaStream* m_source = nullptr;
    WeCloseSink* m_closeSink = nullptr;
    const std::string m_path;
    const std::string m_title;

    mutable std::mutex m_pathMutex;
    std::string m_documentPath; // guarded by m_pathMutex

    std::unique_ptr<ui::CMainFrame> m_frame;
    std::unique_ptr<platform::Thread> m_thread;
};

} // namespace quen::host
