#include "editor/ui/MainFrame.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"

namespace quen::ui {

using namespace winsys;

namespace {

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
    if (!m_view.Create(m_hWnd, ViewId)) {
        DestroyWindow();
        return false;
    }
    SetActiveView(&m_view);
    RecalcLayout();
    UpdateTitle();
    if (auto activated = currentHooks().activated)
        activated(m_hWnd);
    return true;
}

void CMainFrame::UpdateTitle(const std::string& prefix)
{
    const std::string application = LoadString(resources::IDS_APP_TITLE);
    const std::string name = prefix.empty() ? documentName(m_view.DocumentPath()) : prefix;
    SetTitle(name.empty() ? application : name + " - " + application);
}

bool CMainFrame::OnCmdMsg(std::uint32_t nID, int nCode, void* pExtra, framework::AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The view first (the framework's active view), then the frame's own table and the
    // application; a command nobody handles is reported as not handled.
    return CKelvoFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMainFrame::OnClose()
{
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
    if (isWindow(m_view.Handle()))
        setFocus(m_view.Handle());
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

BEGIN_MESSAGE_MAP(CMainFrame, CKelvoFrameWnd)
    ON_WM_CLOSE()
    ON_WM_QUERYENDSESSION()
    ON_WM_SETFOCUS()
    ON_COMMAND(ID_WINDOW_CLOSE_ALL, &CMainFrame::OnWindowCloseAll)
    ON_COMMAND(ID_EDITOR_OPTIONS, &CMainFrame::OnEditorOptions)
    ON_COMMAND(ID_SOUND_FORMAT_SETTINGS, &CMainFrame::OnSoundFormatSettings)
END_MESSAGE_MAP()

} // namespace quen::ui
