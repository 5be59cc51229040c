/*
 * Gives control tests a visible top-level parent whose handler turns what its children send into
 * text lines: WM_COMMAND as "command id code", WM_NOTIFY as "notify id code", and scroll messages
 * as "hscroll" or "vscroll" with a code and a signed position. Tests collect and clear these with
 * take() and compare them with cmd() and ntf(), which build the same strings. For WM_NOTIFY,
 * onNotify answers first; if it gives nothing, a value set with answer() is returned, else 0. The
 * input helpers inject events and then pump pending messages, so their effects have happened by
 * the time they return.
 */
#pragma once
// Helpers for control tests: a parent window that records the WM_COMMAND and WM_NOTIFY
// messages its controls send (and answers chosen notification codes), and a way to create
// controls inside it.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/winsys/controls/Controls.h"
#include "platform/winsys/core/Input.h"
#include "tests/platform/winsys/core/WinsysTestSupport.h"

namespace quen::test {

using Lines = std::vector<std::string>;

class ControlHost {
public:
    ControlHost()
    {
        m_handler = [this](WindowHandle, std::uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
            switch (m) {
            case WM_COMMAND:
                m_log.push_back("command " + std::to_string(loWord(w)) + " " + std::to_string(hiWord(w)));
                return 0;
            case WM_NOTIFY: {
                const auto* hdr = reinterpret_cast<const NMHDR*>(l);
                // The code is printed as a signed int, as ntf() does, so codes in the upper half
                // of the range read as negative numbers.
                m_log.push_back("notify " + std::to_string(hdr->idFrom) + " " + std::to_string(static_cast<int>(hdr->code)));
                if (onNotify)
                    if (const std::optional<LResult> answer = onNotify(hdr))
                        return answer;
                auto it = m_answers.find(hdr->code);
                return it == m_answers.end() ? 0 : it->second;
            }
            case WM_HSCROLL:
            case WM_VSCROLL:
                // The high word, the position, is read as signed 16-bit, so negative positions are
                // logged as negative.
                m_log.push_back(std::string(m == WM_HSCROLL ? "hscroll " : "vscroll ") + std::to_string(loWord(w)) + " " +
                                std::to_string(static_cast<std::int16_t>(hiWord(w))));
                return 0;
            default:
                return std::nullopt;
            }
        };
        m_window = makeWindow(&m_handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, {20, 20, 620, 420});
    }
    ~ControlHost()
    {
        // A test may already have destroyed the host window, so it is destroyed only if it still
        // exists.
        if (isWindow(m_window))
            destroyWindow(m_window);
    }
    // Copying is refused because the window holds the address of m_handler, whose lambda captures
    // this.
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    WindowHandle window() const { return m_window; }

    // A control at x, y of size w x h.
    struct Box {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
    };
    WindowHandle add(const char* className, std::uint32_t style, Box b, int id, std::string_view text = "")
    {
        return createWindow(className, text, WS_CHILD | WS_VISIBLE | style, b.x, b.y, b.w, b.h, m_window, id);
    }

    // What was recorded since the last call.
    Lines take() { return std::exchange(m_log, {}); }
    // Answers a notification code with a value.
    void answer(std::uint32_t code, LResult value) { m_answers[code] = value; }
    std::function<std::optional<LResult>(const NMHDR*)> onNotify;

private:
    Handler m_handler;
    WindowHandle m_window;
    Lines m_log;
    std::map<std::uint32_t, LResult> m_answers;
};

inline std::string cmd(int id, int code)
{
    return "command " + std::to_string(id) + " " + std::to_string(code);
}

inline std::string ntf(int id, std::uint32_t code)
{
    return "notify " + std::to_string(id) + " " + std::to_string(static_cast<int>(code));
}

// Keys with modifiers, processed at once.
inline void pressKeys(int vk, bool shift = false, bool ctrl = false)
{
    if (ctrl)
        injectKey(VK_CONTROL, true);
    if (shift)
        injectKey(VK_SHIFT, true);
    injectKeyPress(vk);
    if (shift)
        injectKey(VK_SHIFT, false);
    if (ctrl)
        injectKey(VK_CONTROL, false);
    pumpPending();
}

inline void typeText(std::string_view text)
{
    injectText(text);
    pumpPending();
}

inline void click(WindowHandle hwnd, Point p)
{
    injectClick(hwnd, p);
    pumpPending();
}

inline std::string textOf(WindowHandle hwnd)
{
    return getWindowText(hwnd);
}

} // namespace quen::test
