#pragma once
// Helpers for window-system tests: windows whose messages go to a handler given at creation,
// and a recorder of message sequences to compare with an expected table.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"

namespace quen::test {

using namespace quen::winsys;

// The headless backend, whatever the environment says (chosen at the first window call).
inline const bool g_headless = (::setenv("QUEN_WINSYS", "headless", 1), true);

// A message handler; nothing = pass the message to defWindowProc.
using Handler = std::function<std::optional<LResult>(WindowHandle, std::uint32_t, WParam, LParam)>;

inline const char* testClassName()
{
    static const bool registered = [] {
        WindowClass c;
        c.name = "QuenTestWindow";
        c.proc = [](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) -> LResult {
            auto* handler = message == WM_NCCREATE
                                ? static_cast<Handler*>(reinterpret_cast<CreateStruct*>(lParam)->createParams)
                                : reinterpret_cast<Handler*>(getWindowLongPtr(hwnd, GWLP_USERDATA));
            if (message == WM_NCCREATE)
                setWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<std::intptr_t>(handler));
            if (handler && *handler)
                if (const std::optional<LResult> result = (*handler)(hwnd, message, wParam, lParam))
                    return *result;
            return defWindowProc(hwnd, message, wParam, lParam);
        };
        return registerClass(c);
    }();
    (void)registered;
    return "QuenTestWindow";
}

// The handler must outlive the window.
inline WindowHandle makeWindow(Handler* handler, std::uint32_t style = WS_OVERLAPPEDWINDOW,
                               WindowHandle parent = {}, Rect rect = {10, 10, 210, 160}, std::intptr_t id = 0,
                               std::string_view text = "")
{
    return createWindow(testClassName(), text, style, rect.left, rect.top, rect.width(), rect.height(), parent, id,
                        handler);
}

inline std::string messageName(std::uint32_t m)
{
    switch (m) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_MOVE: return "WM_MOVE";
    case WM_SIZE: return "WM_SIZE";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_PAINT: return "WM_PAINT";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_QUIT: return "WM_QUIT";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_WINDOWPOSCHANGING: return "WM_WINDOWPOSCHANGING";
    case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED";
    case WM_NCCREATE: return "WM_NCCREATE";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    case WM_NCCALCSIZE: return "WM_NCCALCSIZE";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_CHAR: return "WM_CHAR";
    case WM_TIMER: return "WM_TIMER";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_CAPTURECHANGED: return "WM_CAPTURECHANGED";
    case WM_USER: return "WM_USER";
    default: return std::to_string(m);
    }
}

// Collects "who:WM_NAME" lines from any thread.
class Recorder {
public:
    void add(const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    void add(const std::string& who, std::uint32_t message) { add(who + ":" + messageName(message)); }
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A handler that records the listed messages under a name (all messages when the list is empty).
inline Handler recording(Recorder& recorder, std::string who, std::vector<std::uint32_t> only = {})
{
    return [&recorder, who = std::move(who), only = std::move(only)](WindowHandle, std::uint32_t m, WParam,
                                                                      LParam) -> std::optional<LResult> {
        if (only.empty() || std::find(only.begin(), only.end(), m) != only.end())
            recorder.add(who, m);
        return std::nullopt;
    };
}

// Dispatches everything waiting (sent, posted, paint, due timers) without blocking.
inline void pumpPending()
{
    Message msg;
    while (peekMessage(msg, WindowHandle{}, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            postQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        translateMessage(msg);
        dispatchMessage(msg);
    }
}

} // namespace quen::test
