#pragma once
// The application object: one per process, made when the library loads (the framework's
// application, AfxGetApp). It holds the instance lock and the other-instance flag, the
// profile under "Software\Kelvo\Quen Wave Editor\" with six recent files, registers the
// editor's component classes, records the output volume to restore, routes document opening
// and the save-all question to the right window, and answers the about box (57664) and help
// (57670) commands that reach it from any frame.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "editor/framework/KelvoWinApp.h"
#include "platform/base/InstanceLock.h"
#include "platform/winsys/core/Types.h"

namespace quen::host {

// The volume the last window restores: the first process records the one found now (the
// value "OriginalVolume" of section "AudioOutput"); a later process takes the recorded one,
// or the one found now when none is recorded.
std::optional<std::uint32_t> TakeVolumeToRestore(bool otherInstance, std::optional<std::uint32_t> current);

class CWaveEditorApp : public framework::CKelvoWinApp {
public:
    static constexpr const char* InstanceLockName = "{D63FAA8F-B86A-40a7-97F0-8A8A720413A1} = Quen ZozeRive.DLL";

    // The process's application object, started on first use (the library starts it when
    // it is loaded).
    static CWaveEditorApp& instance();

    bool OtherInstance() const { return m_otherInstance; }
    bool IsInitialised() const { return m_initialised.load(); }
    void SetInitialised() { m_initialised = true; }

    // The frame that last got the focus or was last created.
    void SetMainWindow(winsys::WindowHandle frame) { m_mainWindow = frame.value; }
    winsys::WindowHandle MainWindow() const { return winsys::WindowHandle(m_mainWindow.load()); }

    // Opens a path in the main window's view when that holds no document, else in a new
    // window; false when the open failed.
    bool OpenDocumentFile(const std::string& path) override;
    // Opens path in the window whose frame is mainWindow when its document holds no audio,
    // else in a new window (a null frame: always a new window).
    bool OpenInWindow(winsys::WindowHandle mainWindow, const std::string& path);
    // The save question of the calling thread's main window; false when the user cancelled.
    bool SaveAllModified() override;

    // Sets the recorded output device back to the volume found at start.
    void RestoreOutputVolume();
    std::optional<std::uint32_t> VolumeToRestore() const { return m_volumeToRestore; }

    // The folders the "Lib" value added to the library search.
    const std::string& LibraryFolder() const { return m_libraryFolder; }

    // Command 57664: the about box, owned by the frame that sent the command.
    void OnAppAbout();
    // Help (57670) is the framework's: the help contents in finder mode.

    ~CWaveEditorApp() override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    CWaveEditorApp();
    bool InitInstance() override;

    std::unique_ptr<platform::InstanceLock> m_instanceLock;
    bool m_otherInstance = false;
    std::atomic<bool> m_initialised{false};
    std::atomic<std::uint64_t> m_mainWindow{0};
    int m_outputDevice = -1;
    std::optional<std::uint32_t> m_volumeToRestore;
    std::string m_libraryFolder;
};

// Restores and activates the live editor window at index of the thread list (the Windows
// menu's commands).
void ActivateEditorWindow(std::size_t index);

} // namespace quen::host
