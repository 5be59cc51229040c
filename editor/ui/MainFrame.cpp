#include "editor/ui/MainFrame.h"

#include <mutex>

#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/gdi/Color.h"

namespace quen::ui {

using namespace winsys;

namespace {

constexpr std::uint32_t ID_WINDOW_CLOSE_ALL = 32816;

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

void registerFrameClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WindowClass windowClass;
        windowClass.name = CMainFrame::ClassName;
        windowClass.proc = [](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
            return CMainFrame::Procedure(hwnd, message, wParam, lParam);
        };
        windowClass.background = getSysColorBrush(syscolor::BtnFace);
        registerClass(windowClass);
    });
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
    if (isWindow(m_hwnd))
        destroyWindow(m_hwnd);
}

bool CMainFrame::LoadFrame()
{
    registerFrameClass();
    m_hwnd = createWindow(ClassName, "", FrameStyle & ~0x8000u, CW_USEDEFAULT, CW_USEDEFAULT, 900, 560, {}, 0, this);
    if (!m_hwnd)
        return false;
    if (!m_view.Create(m_hwnd, ViewId)) {
        destroyWindow(m_hwnd);
        return false;
    }
    UpdateTitle();
    return true;
}

void CMainFrame::UpdateTitle(const std::string& prefix)
{
    const std::string language = registry::Profile().getString("General", "Language", "eng");
    const std::string application = resources::loadString(resources::IDS_APP_TITLE, language);
    std::string name = prefix.empty() ? documentName(m_view.DocumentPath()) : prefix;
    setWindowText(m_hwnd, name.empty() ? application : name + " - " + application);
}

LResult CMainFrame::Procedure(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CreateStruct*>(lParam);
        setWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<std::intptr_t>(create->createParams));
    }
    auto* frame = reinterpret_cast<CMainFrame*>(getWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!frame)
        return defWindowProc(hwnd, message, wParam, lParam);
    frame->m_hwnd = hwnd;
    return frame->OnMessage(message, wParam, lParam);
}

LResult CMainFrame::OnMessage(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_SIZE:
        if (isWindow(m_view.Handle())) {
            const Rect client = getClientRect(m_hwnd);
            moveWindow(m_view.Handle(), 0, 0, client.width(), client.height());
        }
        return 0;
    case WM_COMMAND:
        if ((wParam & 0xFFFF) == ID_WINDOW_CLOSE_ALL) {
            if (auto closeAll = currentHooks().closeAllWindows)
                closeAll();
            return 0;
        }
        // The view sees every command first.
        return sendMessage(m_view.Handle(), message, wParam, lParam);
    case WM_QUERYENDSESSION: {
        auto saveAll = currentHooks().saveAllModified;
        return saveAll ? (saveAll() ? 1 : 0) : sendMessage(m_view.Handle(), WM_QUERYENDSESSION, 0, 0);
    }
    case WM_NCDESTROY:
        setWindowLongPtr(m_hwnd, GWLP_USERDATA, 0);
        m_hwnd = {};
        return 0;
    default:
        return defWindowProc(m_hwnd, message, wParam, lParam);
    }
}

} // namespace quen::ui
