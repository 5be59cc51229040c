#pragma once
// The editor window of one document: a top-level frame holding the wave view as its only
// pane. Commands go to the view first; the frame handles close-all and the end-session
// question. Menus, bars and placement come with the frame's own work.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editor/ui/WaveView.h"
#include "platform/winsys/core/Types.h"

namespace quen::ui {

class CMainFrame {
public:
    static constexpr const char* ClassName = "QuenMainFrame";
    static constexpr int ViewId = 59648; // AFX_IDW_PANE_FIRST
    static constexpr std::uint32_t FrameStyle = 0x00CF8000; // WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE

    // What the frame asks of the rest of the editor (the application object and the
    // thread list), so the frame does not reach up into them.
    struct Hooks {
        std::function<void()> closeAllWindows;      // command 32816
        std::function<bool()> saveAllModified;      // the end-session question
    };
    static void SetHooks(Hooks hooks);

    CMainFrame() = default;
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Creates the frame and its view; false when either window cannot be made.
    bool LoadFrame();
    winsys::WindowHandle Handle() const { return m_hwnd; }
    CWaveView& View() { return m_view; }

    // "<document name> - <application title>", or the application title alone.
    void UpdateTitle(const std::string& prefix = {});

    // The class's window procedure: finds the object the window was created for.
    static winsys::LResult Procedure(winsys::WindowHandle hwnd, std::uint32_t message, winsys::WParam wParam, winsys::LParam lParam);

private:
    winsys::LResult OnMessage(std::uint32_t message, winsys::WParam wParam, winsys::LParam lParam);

    winsys::WindowHandle m_hwnd{};
    CWaveView m_view;
};

} // namespace quen::ui
