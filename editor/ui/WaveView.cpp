#include "editor/ui/WaveView.h"

#include <mutex>

#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/gdi/Color.h"

namespace quen::ui {

using namespace winsys;

namespace {

std::mutex g_openerMutex;
CWaveView::DocumentOpener& opener()
{
    // Process-wide: the same reader serves every editor window.
    static CWaveView::DocumentOpener instance;
    return instance;
}

void registerViewClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WindowClass windowClass;
        windowClass.name = CWaveView::ClassName;
        windowClass.proc = [](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
            return CWaveView::Procedure(hwnd, message, wParam, lParam);
        };
        windowClass.background = getSysColorBrush(syscolor::Window);
        registerClass(windowClass);
    });
}

} // namespace

void CWaveView::SetDocumentOpener(DocumentOpener newOpener)
{
    std::lock_guard lock(g_openerMutex);
    opener() = std::move(newOpener);
}

CWaveView::~CWaveView()
{
    if (isWindow(m_hwnd))
        destroyWindow(m_hwnd);
}

bool CWaveView::Create(WindowHandle frame, int id)
{
    registerViewClass();
    const Rect client = getClientRect(frame);
    m_hwnd = createWindow(ClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, client.width(), client.height(), frame, id, this);
    return static_cast<bool>(m_hwnd);
}

bool CWaveView::OpenDocument(const std::string& path)
{
    DocumentOpener open;
    {
        std::lock_guard lock(g_openerMutex);
        open = opener();
    }
    // Without a reader no file can be opened: the open fails as it does for an unreadable file.
    if (!open || !open(*this, path))
        return false;
    m_path = path;
    return true;
}

LResult CWaveView::Procedure(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CreateStruct*>(lParam);
        setWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<std::intptr_t>(create->createParams));
    }
    auto* view = reinterpret_cast<CWaveView*>(getWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!view)
        return defWindowProc(hwnd, message, wParam, lParam);
    view->m_hwnd = hwnd;
    return view->OnMessage(message, wParam, lParam);
}

LResult CWaveView::OnMessage(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_COMMAND:
        m_commands.push_back(static_cast<std::uint32_t>(wParam & 0xFFFF));
        return 0;
    case WM_QUERYENDSESSION:
        // The save question: nothing here can be modified yet, so there is nothing to ask.
        return 1;
    case WM_DESTROY:
        // The host hears once, with the path the document has now.
        if (m_closeSink && m_closeSink->vtbl && m_closeSink->vtbl->OnDocumentClosed)
            m_closeSink->vtbl->OnDocumentClosed(m_closeSink, m_path.c_str());
        m_closeSink = nullptr;
        return 0;
    case WM_NCDESTROY:
        setWindowLongPtr(m_hwnd, GWLP_USERDATA, 0);
        m_hwnd = {};
        return 0;
    default:
        return defWindowProc(m_hwnd, message, wParam, lParam);
    }
}

} // namespace quen::ui
