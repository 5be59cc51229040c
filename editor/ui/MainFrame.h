#pragma once
// The editor window of one document: a framework frame (menu 128 and its accelerators in the
// current language, window placement kept in the profile) holding the wave view as its only
// pane. Commands go through the framework's routing (frame, then application: about box,
// help, recent files); commands nobody there handles go on to the view. Bars and the rest of
// the frame's own commands come with the frame's own work.

#include <cstdint>
#include <functional>
#include <string>

#include "editor/framework/KelvoFrameWnd.h"
#include "editor/ui/WaveView.h"
#include "platform/winsys/core/Types.h"

namespace quen::ui {

class CMainFrame : public framework::CKelvoFrameWnd {
public:
    static constexpr std::uint32_t ResourceId = 128;
    static constexpr int ViewId = 59648; // AFX_IDW_PANE_FIRST
    static constexpr std::uint32_t FrameStyle = 0x00CF8000; // WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE
    static constexpr std::uint32_t ID_WINDOW_CLOSE_ALL = 32816;
    static constexpr std::uint32_t ID_EDITOR_OPTIONS = 32827;
    static constexpr std::uint32_t ID_SOUND_FORMAT_SETTINGS = 32815;

    // What the frame asks of the rest of the editor (the application object, the thread list
    // and the options sheet), so the frame does not reach up into them.
    struct Hooks {
        std::function<void()> closeAllWindows;                      // command 32816
        // Command 32827: the options sheet, owned by the frame; repaint redraws the frame and
        // its view (when the View page applies). False when the sheet was cancelled.
        std::function<bool(winsys::WindowHandle frame, std::function<void()> repaint)> showOptions;
        std::function<void(winsys::WindowHandle frame)> activated;  // the frame got the focus
        std::function<void(winsys::WindowHandle frame)> soundFormatSettings; // command 32815
    };
    static void SetHooks(Hooks hooks);

    CMainFrame() = default;
    ~CMainFrame() override;

    // Creates the frame from resource 128 and its view; false when either window cannot be made.
    bool LoadFrame();
    winsys::WindowHandle Handle() const { return m_hWnd; }
    CWaveView& View() { return m_view; }

    // "<document name> - <application title>", or the application title alone.
    void UpdateTitle(const std::string& prefix = {});
    // Redraws the frame and its view (what they show follows the "View" options).
    void Repaint();
    // Shows the frame as its saved placement says; a picture-taking run (QUEN_WINDOW_SIZE
    // set to "WxH" by the host's --size) gets exactly that size instead.
    void ActivateFrame(int nCmdShow = -1) override;

    bool OnCmdMsg(std::uint32_t nID, int nCode, void* pExtra, framework::AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    void OnClose();
    bool OnQueryEndSession();
    void OnSetFocus(winsys::WindowHandle oldFocus);
    void OnWindowCloseAll();
    void OnEditorOptions();
    void OnSoundFormatSettings();

    DECLARE_MESSAGE_MAP()

private:
    CWaveView m_view;
};

} // namespace quen::ui
