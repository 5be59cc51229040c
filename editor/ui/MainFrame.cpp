#include "editor/ui/MainFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "editor/resources/ResourceIds.h"
#include "editor/processing/PluginCatalogue.h"
#include "editor/resources/Resources.h"
#include "editor/ui/bars/ResourceImages.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/DropFiles.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/RegisteredNames.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"

namespace quen::ui {

using namespace winsys;

namespace {

// The smallest frame that still shows its menus, bars and some of the wave.
constexpr int kMinFrameWidth = 320;
constexpr int kMinFrameHeight = 240;

// One side of a saved rectangle made to fit [low, high): the length at least minimum (as
// far as the range allows) and at most the range, the start moved so that all of it is in.
void fitSpan(std::int64_t& start, std::int64_t& length, std::int64_t low, std::int64_t high, std::int64_t minimum)
{
    const std::int64_t range = std::max<std::int64_t>(1, high - low);
    length = std::clamp(length, std::min(minimum, range), range);
    start = std::clamp(start, low, high - length);
}

// A saved placement comes from the profile unchecked: another screen's, one wrapped to 16
// bits, or a window made tiny. The normal rectangle is brought onto the screen's work area at
// a usable size.
void keepPlacementOnScreen(WindowHandle frame)
{
    WindowPlacement placement;
    if (!getWindowPlacement(frame, placement))
        return;
    const Rect screen = driver().screenRect();
    Rect& r = placement.normalPosition;
    std::int64_t left = r.left;
    std::int64_t top = r.top;
    std::int64_t width = static_cast<std::int64_t>(r.right) - r.left;
    std::int64_t height = static_cast<std::int64_t>(r.bottom) - r.top;
    fitSpan(left, width, screen.left, screen.right, kMinFrameWidth);
    fitSpan(top, height, screen.top, screen.bottom, kMinFrameHeight);
    const Rect fitted{static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width),
        static_cast<int>(top + height)};
    if (fitted.left == r.left && fitted.top == r.top && fitted.right == r.right && fitted.bottom == r.bottom)
        return;
    r = fitted;
    setWindowPlacement(frame, placement);
}

std::mutex g_hooksMutex;
CMainFrame::Hooks& hooks()
{
    static CMainFrame::Hooks instance;
    return instance;
}

CMainFrame::Hooks currentHooks()
{
    std::lock_guard lock(g_hooksMutex);
    return hooks();
}

std::string documentName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

CMainFrame::Hooks CMainFrame::CurrentHooks()
{
    return currentHooks();
}

void CMainFrame::SetHooks(Hooks newHooks)
{
    std::lock_guard lock(g_hooksMutex);
    hooks() = std::move(newHooks);
}

CMainFrame::~CMainFrame()
{
    // The view goes with the frame; destroying the frame's window takes the view's first.
    if (isWindow(m_hWnd))
        DestroyWindow();
}

bool CMainFrame::LoadFrame()
{
    if (!CKelvoFrameWnd::LoadFrame(ResourceId, FrameStyle))
        return false;
    if (!m_view.IsWindow()) {
        DestroyWindow();
        return false;
    }
    BuildMenu();
    RecalcLayout();
    UpdateTitle();
    if (auto activated = currentHooks().activated)
        activated(m_hWnd);
    return true;
}

void CMainFrame::UpdateTitle(const std::string& prefix)
{
    const std::string application = LoadString(resources::IDS_APP_TITLE);
    if (!prefix.empty())
        m_titlePrefix = prefix;
    std::string name = m_titlePrefix.empty() || !m_view.DocumentPath().empty() ? documentName(m_view.DocumentPath())
                                                                               : m_titlePrefix;
    // A leading "*" marks changes not saved yet.
    if (m_view.IsModified())
        name = "*" + (name.empty() ? LoadString(resources::IDS_UNTITLED_RECORDING) : name);
    SetTitle(name.empty() ? application : name + " - " + application);
}

int CMainFrame::OnCreate(CreateStruct* cs)
{
    if (CKelvoFrameWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_view.Create(m_hWnd, ViewId))
        return -1;
    m_view.SetDocumentStateSink([this] {
        if (m_publishedPath != m_view.DocumentPath()) {
            m_publishedPath = m_view.DocumentPath();
            if (auto changed = currentHooks().documentPathChanged)
                changed(m_hWnd, m_publishedPath);
        }
        UpdateTitle();
    });
    SetActiveView(&m_view);
    // Bars that cannot be made leave the window without them rather than without a window.
    if (!CreateBars())
        std::fprintf(stderr, "Quen Wave Editor: the window's bars could not all be made\n");
    dragAcceptFiles(m_hWnd, true);
    // The application icon (128) on every editor window.
    if (const Bitmap icon = LoadIconResource(resources::IDI_MAINFRAME, 48); icon.width() > 0)
        setWindowIcon(m_hWnd, icon);
    m_postCreateMessage = registerWindowMessage(PostCreateMessage);
    if (m_postCreateMessage)
        postMessage(m_hWnd, m_postCreateMessage, 0, 0);
    return 0;
}

LResult CMainFrame::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    if (m_postCreateMessage && message == m_postCreateMessage)
        return OnPostCreate(wParam, lParam);
    return CKelvoFrameWnd::WindowProc(message, wParam, lParam);
}

LResult CMainFrame::OnPostCreate(WParam, LParam)
{
    // The placement the window had when it was last closed (a picture-taking run keeps the
    // size it was given).
    if (!std::getenv("QUEN_WINDOW_SIZE") && HasSavedPlacement()) {
        RestoreWindowPlacement();
        keepPlacementOnScreen(m_hWnd);
    }
    return 0;
}

bool CMainFrame::OnCmdMsg(std::uint32_t nID, int nCode, void* pExtra, framework::AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The history list takes its own id first; everything else goes to the view first (the
    // framework's active view), then to the frame's own table and the application. A
    // command nobody handles is reported as not handled.
    if (nID == resources::IDW_HISTORY_BAR && m_historyBar.IsWindow()
        && m_historyBar.OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return true;
    return CKelvoFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMainFrame::OnClose()
{
    m_bars.SaveBarState();
    SaveWindowPlacement();
    // Every window asks its own document's save question before it goes, whether or not it
    // was the last to have the focus: closing must never drop unsaved work unasked.
    if (!OnQueryEndSession())
        return;
    DestroyWindow();
}

bool CMainFrame::OnQueryEndSession()
{
    // The save question of this frame's document (also weSaveFile's question).
    return !isWindow(m_view.Handle()) || sendMessage(m_view.Handle(), WM_QUERYENDSESSION, 0, 0) != 0;
}

void CMainFrame::OnSetFocus(WindowHandle oldFocus)
{
    CKelvoFrameWnd::OnSetFocus(oldFocus);
    if (auto activated = currentHooks().activated)
        activated(m_hWnd);
    if (isWindow(m_view.Handle())) {
        setFocus(m_view.Handle());
        // Files changed by other programs meanwhile are told of once the focus has settled.
        postMessage(m_view.Handle(), CWaveView::CheckSourceFilesMessage, 0, 0);
    }
}

void CMainFrame::OnWindowCloseAll()
{
    if (auto closeAll = currentHooks().closeAllWindows)
        closeAll();
}

void CMainFrame::ActivateFrame(int nCmdShow)
{
    const char* size = std::getenv("QUEN_WINDOW_SIZE");
    int width = 0;
    int height = 0;
    if (!size || std::sscanf(size, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        CKelvoFrameWnd::ActivateFrame(nCmdShow);
        keepPlacementOnScreen(m_hWnd);
        return;
    }
    showWindow(m_hWnd, SW_SHOWNORMAL);
    setWindowPos(m_hWnd, {}, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainFrame::Repaint()
{
    m_view.ReloadOptions();
    invalidateRect(m_hWnd, nullptr, true);
    if (isWindow(m_view.Handle()))
        invalidateRect(m_view.Handle(), nullptr, true);
}

void CMainFrame::OnEditorOptions()
{
    auto showOptions = currentHooks().showOptions;
    // Anything but Cancel may have changed what the window shows (ruler, axes, position line).
    if (showOptions && showOptions(m_hWnd, [this] { Repaint(); }))
        Repaint();
}

void CMainFrame::OnSoundFormatSettings()
{
    if (auto settings = currentHooks().soundFormatSettings)
        settings(m_hWnd);
}

LResult CMainFrame::OnDropFiles(WParam wParam, LParam)
{
    const DropHandle drop = wParam;
    std::vector<std::string> paths;
    const std::uint32_t count = dragQueryFileCount(drop);
    for (std::uint32_t i = 0; i < count; ++i)
        paths.push_back(dragQueryFile(drop, i));
    dragFinish(drop);
    OpenDroppedFiles(paths);
    return 0;
}

BEGIN_MESSAGE_MAP(CMainFrame, CKelvoFrameWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_QUERYENDSESSION()
    ON_WM_SETFOCUS()
    ON_COMMAND(ID_WINDOW_CLOSE_ALL, &CMainFrame::OnWindowCloseAll)
    ON_COMMAND(ID_EDITOR_OPTIONS, &CMainFrame::OnEditorOptions)
    ON_COMMAND(ID_SOUND_FORMAT_SETTINGS, &CMainFrame::OnSoundFormatSettings)
    ON_WM_INITMENU()
    ON_COMMAND(resources::ID_FILE_NEW, &CMainFrame::OnFileNew)
    ON_COMMAND(resources::ID_FILE_OPEN, &CMainFrame::OnFileOpen)
    ON_MESSAGE(WM_DROPFILES, &CMainFrame::OnDropFiles)
    ON_COMMAND_RANGE(ID_WINDOW_FIRST, ID_WINDOW_LAST, &CMainFrame::OnWindowList)
    ON_COMMAND_RANGE(resources::ID_VIEW_TOOLBAR, resources::ID_VIEW_STATUS_BAR, &CMainFrame::OnShowBar)
    ON_UPDATE_COMMAND_UI_RANGE(resources::ID_VIEW_TOOLBAR, resources::ID_VIEW_STATUS_BAR, &CMainFrame::OnUpdateShowBar)
    ON_COMMAND(resources::ID_VIEW_LEVEL_METER, &CMainFrame::OnShowLevelBar)
    ON_COMMAND(resources::ID_VIEW_ZOOM_BAR, &CMainFrame::OnShowZoomBar)
    ON_COMMAND(resources::ID_VIEW_SPECTRUM_ANALYZER, &CMainFrame::OnShowSpectrumBar)
    ON_COMMAND(resources::ID_VIEW_EDIT_HISTORY, &CMainFrame::OnShowHistoryBar)
    ON_UPDATE_COMMAND_UI(resources::ID_VIEW_LEVEL_METER, &CMainFrame::OnUpdateShowBar)
    ON_UPDATE_COMMAND_UI(resources::ID_VIEW_ZOOM_BAR, &CMainFrame::OnUpdateShowBar)
    ON_UPDATE_COMMAND_UI(resources::ID_VIEW_SPECTRUM_ANALYZER, &CMainFrame::OnUpdateShowBar)
    ON_UPDATE_COMMAND_UI(resources::ID_VIEW_EDIT_HISTORY, &CMainFrame::OnUpdateShowBar)
    ON_UPDATE_COMMAND_UI(ID_DEVICE_SETTINGS, &CMainFrame::OnUpdateDeviceSettings)
    ON_COMMAND(ID_DEVICE_SETTINGS, &CMainFrame::OnDeviceSettings)
    ON_COMMAND(resources::ID_LEVEL_MUTE, &CMainFrame::OnLevelMute)
    ON_UPDATE_COMMAND_UI(resources::ID_LEVEL_MUTE, &CMainFrame::OnUpdateLevelMute)
    ON_UPDATE_COMMAND_UI(resources::ID_INDICATOR_SELECTION, &CMainFrame::OnUpdateSelectionPane)
    ON_UPDATE_COMMAND_UI(resources::ID_INDICATOR_VIEW, &CMainFrame::OnUpdateViewPane)
    ON_UPDATE_COMMAND_UI_RANGE(processing::CPluginCatalogue::FirstCommandId, 3000, &CMainFrame::OnUpdatePluginCommand)
    ON_UPDATE_COMMAND_UI(ID_NOISE_ANALYSIS, &CMainFrame::OnUpdatePluginCommand)
    ON_CONTROL(CBN_SELCHANGE, resources::IDC_ZOOM_FACTOR, &CMainFrame::OnZoomChanged)
    ON_UPDATE_COMMAND_UI(resources::IDC_HISTORY_LIST, &CMainFrame::OnUpdateHistoryList)
    ON_COMMAND(resources::ID_HISTORY_DELETE_KEY, &CMainFrame::OnHistoryDeleteKey)
    ON_COMMAND(resources::ID_HISTORY_DELETE_STEPS, &CMainFrame::OnHistoryDeleteSteps)
    ON_COMMAND(resources::ID_HISTORY_GO_TO_LEVEL, &CMainFrame::OnHistoryGoToLevel)
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

} // namespace quen::ui
