#pragma once
// The editor window of one document: a framework frame (menu 128 and its accelerators in the
// current language, window placement kept in the profile) holding the wave view as its pane,
// the toolbar, four dialog bars (edit history, vertical zoom, level meter, spectrum), the
// status bar with the selection and view panes, the processing plug-ins in its menu and the
// Windows menu of every open editor window. Commands go to the view first (the framework's
// active view), then to the frame's own table and the application.
//
// MainFrame.cpp: creation, closing, focus, title, routing. MainFrameBars.cpp: the bars, their
// show/hide commands, the status panes and the vertical zoom. MainFrameMenus.cpp: the
// plug-in menus, the Windows menu and dropped files.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/devices/GaugeWrappers.h"
#include "editor/framework/KelvoFrameWnd.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/bars/DialogBar.h"
#include "editor/ui/bars/FrameBars.h"
#include "editor/ui/bars/HighColorToolBar.h"
#include "editor/ui/bars/LevelBar.h"
#include "editor/ui/bars/StatusBar.h"
#include "editor/ui/spectrum/SpectrumBar.h"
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
    static constexpr std::uint32_t ID_DEVICE_SETTINGS = 32824;
    static constexpr std::uint32_t ID_WINDOW_FIRST = 4000;
    static constexpr std::uint32_t ID_WINDOW_LAST = 4100;
    static constexpr std::uint32_t ID_NOISE_ANALYSIS = 32843;
    static constexpr std::uint32_t ID_HISTORY_DELETE_KEY = 32794;
    // The registered message the frame posts itself at the end of its creation.
    static constexpr const char* PostCreateMessage = "ZPT.CMainFrm.PostCreate";

    // One editor window as the Windows menu lists it.
    struct WindowEntry {
        std::string path; // empty for an untitled document
    };

    // What the frame asks of the rest of the editor (the application object, the thread list
    // and the options sheet), so the frame does not reach up into them.
    struct Hooks {
        std::function<void()> closeAllWindows;                      // command 32816
        // Command 32827: the options sheet, owned by the frame; repaint redraws the frame and
        // its view (when the View page applies). False when the sheet was cancelled.
        std::function<bool(winsys::WindowHandle frame, std::function<void()> repaint)> showOptions;
        std::function<void(winsys::WindowHandle frame)> activated;  // the frame got the focus
        std::function<void(winsys::WindowHandle frame)> soundFormatSettings; // command 32815
        // The live editor windows of the process, in the thread list's order (taken under
        // its lock), and activating the one at an index of that list.
        std::function<std::vector<WindowEntry>()> editorWindows;
        std::function<void(std::size_t index)> activateWindow;
        // Opens a file as the recent-file commands do: in this window when its document is
        // empty, else in a new window (dropped files).
        std::function<void(winsys::WindowHandle frame, const std::string& path)> openFile;
        std::function<void()> newWindow;        // command 57600: a new, empty editor window
        std::function<std::string()> openFilter; // the audio file manager's open filter
        // The view's document has a new path (Save as): the searches by path follow it.
        std::function<void(winsys::WindowHandle frame, const std::string& path)> documentPathChanged;
    };
    static void SetHooks(Hooks hooks);
    // A copy of the hooks in force.
    static Hooks CurrentHooks();

    CMainFrame() = default;
    ~CMainFrame() override;

    // Creates the frame from resource 128 with its view and bars; false when the window or
    // the view cannot be made.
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
    winsys::LResult WindowProc(std::uint32_t message, winsys::WParam wParam, winsys::LParam lParam) override;

    // ---- Bars (MainFrameBars.cpp) -----------------------------------------------------------
    CFrameBars& Bars() { return m_bars; }
    CHighColorToolBar& ToolBar() { return m_toolBar; }
    CDialogBar& HistoryBar() { return m_historyBar; }
    CDialogBar& ZoomBar() { return m_zoomBar; }
    CLevelBar& LevelBar() { return m_levelBar; }
    CDialogBar& SpectrumBar() { return m_spectrumBar; }
    CStatusBar& StatusBar() { return m_statusBar; }
    // The bar that a show/hide command of the View menu switches (null for other ids).
    CControlBar* BarOfCommand(std::uint32_t id);
    // The status panes' texts: "Selected:"/"Viewed:" and both ends as time strings.
    std::string SelectionPaneText() const;
    std::string ViewPaneText() const;

    // The history bar's list (null when the bar could not be made).
    winsys::WindowHandle HistoryList() const { return m_historyBar.IsWindow() ? m_historyBar.GetDlgItem(resources::IDC_HISTORY_LIST) : winsys::WindowHandle{}; }

    // ---- Menus (MainFrameMenus.cpp) ---------------------------------------------------------
    // Inserts one item by its menu path ("EFFECTS\Echo..."; "SEPARATOR" as the last part
    // appends a separator) into the menu bar.
    void InsertMenuPath(const std::string& path, std::uint32_t commandId);
    // Menu 128 with the plug-in catalogue's items and the noise analysis.
    void BuildMenu();
    // Rebuilds the Windows menu from the live editor windows (WM_INITMENU).
    void UpdateWindowsMenu();
    // Opens dropped files: the first like a recent file, each further one in a new window.
    void OpenDroppedFiles(const std::vector<std::string>& paths);

protected:
    int OnCreate(winsys::CreateStruct* cs);
    void OnClose();
    bool OnQueryEndSession();
    void OnSetFocus(winsys::WindowHandle oldFocus);
    void OnInitMenu(winsys::MenuHandle menu);
    winsys::LResult OnPostCreate(winsys::WParam wParam, winsys::LParam lParam);
    winsys::LResult OnDropFiles(winsys::WParam wParam, winsys::LParam lParam);
    void OnWindowCloseAll();
    void OnEditorOptions();
    void OnSoundFormatSettings();
    void OnWindowList(std::uint32_t id);
    void OnFileNew();
    void OnFileOpen();
    void OnShowBar(std::uint32_t id);
    void OnShowLevelBar() { OnShowBar(resources::ID_VIEW_LEVEL_METER); }
    void OnShowZoomBar() { OnShowBar(resources::ID_VIEW_ZOOM_BAR); }
    void OnShowSpectrumBar() { OnShowBar(resources::ID_VIEW_SPECTRUM_ANALYZER); }
    void OnShowHistoryBar() { OnShowBar(resources::ID_VIEW_EDIT_HISTORY); }
    void OnUpdateShowBar(framework::CCmdUI* ui);
    void OnDeviceSettings();
    void OnUpdateDeviceSettings(framework::CCmdUI* ui);
    void OnLevelMute();
    void OnUpdateLevelMute(framework::CCmdUI* ui);
    void OnUpdateSelectionPane(framework::CCmdUI* ui);
    void OnUpdateViewPane(framework::CCmdUI* ui);
    void OnUpdatePluginCommand(framework::CCmdUI* ui);
    void OnZoomChanged();
    void OnUpdateHistoryList(framework::CCmdUI* ui);
    void OnHistoryDeleteKey();
    void OnHistoryDeleteSteps();
    void OnHistoryGoToLevel();
    void OnContextMenu(winsys::WindowHandle window, winsys::Point screen);

    DECLARE_MESSAGE_MAP()

private:
    bool CreateBars();
    // The level bar's gauges and toolbar; false when its gauge controls cannot be made.
    bool BindLevelBar();
    // The spectrum bar's analyser on its dialog, fed by the view (MainFrameSpectrum.cpp).
    void BindSpectrum();

    // Declared first: it outlives the bars it manages.
    CFrameBars m_bars{*this};
    CDialogBar m_historyBar;
    CWaveView m_view;
    CDialogBar m_zoomBar;
    CLevelBar m_levelBar;
    CDialogBar m_spectrumBar;
    CStatusBar m_statusBar;
    CHighColorToolBar m_toolBar;
    spectrum::CSpectrumBar m_spectrum;
    std::uint32_t m_postCreateMessage = 0;
    std::string m_publishedPath; // the document path the hooks were last told
    std::string m_titlePrefix;   // a name given instead of the document's (a client's source)
    // What the history list shows (the history, its revision and its lists' sizes).
    struct HistoryShown {
        const void* history = nullptr;
        std::uint64_t revision = 0;
        std::size_t undo = 0;
        std::size_t redo = 0;
        bool operator==(const HistoryShown&) const = default;
    };
    HistoryShown m_historyShown;
};

} // namespace quen::ui
