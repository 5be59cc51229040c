// The "tooltips_class32" class: a popup that shows a tool's text near the mouse after it has
// rested on the tool (500 ms) and hides it again after 5 s, on a click or when the mouse
// leaves the tool. Tools are areas of windows (TTM_ADDTOOL); the owner relays its mouse
// messages (TTM_RELAYEVENT), or TTF_SUBCLASS lets the tooltip watch the tool window itself.
// A tool's text is fixed or asked for with TTN_GETDISPINFO (LPSTR_TEXTCALLBACK). TTM_POPUP
// shows the tip at once; TTF_TRACK tools show where TTM_TRACKPOSITION says while
// TTM_TRACKACTIVATE has them on. The shown text is also the window's text.

#include <algorithm>
#include <cstring>

#include "platform/winsys/controls/ControlBase.h"

namespace quen::winsys::controls {

namespace {

// Tool records sit in a vector and are addressed by index; m_shown, m_pending and m_tracking hold
// such indices, with -1 meaning none. Mouse input reaches relay either through TTM_RELAYEVENT or
// through the procedure that watch installs on a tool window. A move over a tool arms ShowTimer,
// and when it fires show runs only if the cursor is still over that same tool. show fetches the
// text, sizes and places the popup, sends TTN_SHOW and arms HideTimer unless tracking; hide clears
// m_shown, hides the window and sends TTN_POP. While a tool is tracked, relay and the timed hide
// are both suspended.
constexpr std::uintptr_t ShowTimer = 1;
// Timer ids on the tooltip's own window; WM_TIMER tells them apart by wParam.
constexpr std::uintptr_t HideTimer = 2;
// Pixel gaps between the frame and the text, used both when painting and when show computes the
// window size, so the two agree.
constexpr int PaddingX = 5;
constexpr int PaddingY = 3;

class Tooltip : public Control {
public:
    using Control::Control;

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        // Mouse hits fall through the popup to the window beneath, so a tip lying under the cursor
        // does not take the mouse away from the tool.
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case TTM_ADDTOOLA: {
            const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
            if (!info)
                return 0;
            Tool tool;
            // No check is made for an existing tool with the same hwnd and uId; a second add
            // appends another entry, and findTool always returns the earlier one.
            fill(tool, *info);
            m_tools.push_back(tool);
            // watch ignores windows it already hooks, so several tools on one window share one
            // hook.
            if (info->uFlags & TTF_SUBCLASS)
                watch(toolWindow(tool));
            return 1;
        }
        case TTM_DELTOOLA: {
            const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
            const int index = info ? findTool(*info) : -1;
            if (index >= 0) {
                // hide has to run before the erase, because it reads m_tools[m_shown] to send
                // TTN_POP.
                if (index == m_shown)
                    hide();
                m_tools.erase(m_tools.begin() + index);
                // Later entries shift down by one, so m_shown follows them; for example, shown 3
                // and erased 1 gives 2.
                if (m_shown > index)
                    --m_shown;
            }
            return 0;
        }
        case TTM_NEWTOOLRECTA:
        case TTM_SETTOOLINFOA:
        case TTM_UPDATETIPTEXTA: {
            const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
            const int index = info ? findTool(*info) : -1;
            if (index < 0)
                return 0;
            Tool& tool = m_tools[static_cast<std::size_t>(index)];
            if (message == TTM_NEWTOOLRECTA)
                tool.rect = info->rect;
            else if (message == TTM_UPDATETIPTEXTA)
                setText(tool, info->lpszText);
            else
                fill(tool, *info);
            // A change to the tool now on screen is shown again at once, at the same point and
            // with freshly fetched text.
            if (index == m_shown)
                show(index, m_shownAt);
            return 0;
        }
        case TTM_GETTOOLINFOA: {
            auto* info = reinterpret_cast<TOOLINFO*>(lParam);
            const int index = info ? findTool(*info) : -1;
            if (index < 0)
                return 0;
            const Tool& tool = m_tools[static_cast<std::size_t>(index)];
            // Only flags, rect and lParam are copied back; the text is read with TTM_GETTEXT.
            info->uFlags = tool.flags;
            info->rect = tool.rect;
            info->lParam = tool.lParam;
            return 1;
        }
        case TTM_GETTEXTA: {
            auto* info = reinterpret_cast<TOOLINFO*>(lParam);
            const int index = info ? findTool(*info) : -1;
            if (index < 0 || !info->lpszText)
                return 0;
            const std::string text = textOf(index);
            // wParam is the buffer size, with 0 meaning 80. At most size - 1 bytes are copied,
            // passed through snapToChar, then terminated; for example, size 80 with 100 bytes of
            // text copies at most 79. The result is the byte count copied.
            const std::size_t size = wParam ? static_cast<std::size_t>(wParam) : 80;
            const std::size_t n = snapToChar(text, std::min(text.size(), size - 1));
            std::memcpy(info->lpszText, text.data(), n);
            info->lpszText[n] = '\0';
            return static_cast<LResult>(n);
        }
        case TTM_GETTOOLCOUNT:
            return static_cast<LResult>(m_tools.size());
        case TTM_ACTIVATE:
            // relay ignores events while inactive, and any tip already up is hidden now.
            m_active = wParam != 0;
            if (!m_active)
                hide();
            return 0;
        case TTM_SETDELAYTIME:
            // Delays below 10 ms are raised to 10. TTDT_AUTOMATIC sets only the initial delay.
            if (wParam == TTDT_INITIAL || wParam == TTDT_AUTOMATIC)
                m_initialDelay = static_cast<std::uint32_t>(std::max<LParam>(lParam, 10));
            else if (wParam == TTDT_AUTOPOP)
                m_autoPop = static_cast<std::uint32_t>(std::max<LParam>(lParam, 10));
            return 0;
        case TTM_SETMAXTIPWIDTH: {
            const int old = m_maxWidth;
            // Any positive width turns on word breaking in textFlags; zero or negative keeps a
            // single line. The previous width is returned.
            m_maxWidth = static_cast<int>(lParam);
            return old;
        }
        case TTM_POP:
            hide();
            return 0;
        case TTM_UPDATE:
            if (m_shown >= 0)
                show(m_shown, m_shownAt);
            return 0;
        case TTM_POPUP: {
            // With no tool under the cursor the first tool is used, so the tip appears whenever
            // any tool exists.
            int index = toolAt(getCursorPos());
            if (index < 0 && !m_tools.empty())
                index = 0;
            if (index >= 0)
                show(index, getCursorPos());
            return 0;
        }
        case TTM_TRACKACTIVATE: {
            const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
            const int index = info ? findTool(*info) : -1;
            // An unknown tool, or wParam 0, clears tracking and hides whatever is shown.
            if (wParam && index >= 0) {
                m_tracking = index;
                // The tip appears at the last TTM_TRACKPOSITION point, so the position is best set
                // before activating.
                show(index, m_trackPoint);
            } else {
                m_tracking = -1;
                hide();
            }
            return 0;
        }
        case TTM_TRACKPOSITION:
            // Screen coordinates packed in lParam; the tip moves only while the tracked tool is
            // still the one shown.
            m_trackPoint = {getXLParam(lParam), getYLParam(lParam)};
            if (m_tracking >= 0 && m_shown == m_tracking)
                show(m_tracking, m_trackPoint);
            return 0;
        case TTM_RELAYEVENT: {
            const auto* msg = reinterpret_cast<const Message*>(lParam);
            if (msg)
                relay(*msg);
            return 0;
        }
        case WM_TIMER:
            if (wParam == ShowTimer) {
                // Killed at once, so the show delay fires once. The cursor is checked again
                // because it may have left the tool without a relayed move.
                killTimer(m_hwnd, ShowTimer);
                if (m_pending >= 0 && m_pending == toolAt(getCursorPos()))
                    show(m_pending, getCursorPos());
                return 0;
            }
            if (wParam == HideTimer) {
                // hide kills HideTimer itself; while tracking, the auto-pop does not apply and the
                // timer keeps running.
                if (m_tracking < 0)
                    hide();
                return 0;
            }
            return Control::wndProc(message, wParam, lParam);
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
            // The mouse reaching the popup itself ends a tip that is not tracked.
            if (m_tracking < 0)
                hide();
            return 0;
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        dc.fillSolidRect(r, getSysColor(syscolor::InfoBk));
        // The frame colour mixes InfoText and InfoBk with weight 0.45, and the text is inset by
        // the padding on each side.
        dc.frameRect(r, Brush::solid(blend(getSysColor(syscolor::InfoText), getSysColor(syscolor::InfoBk), 0.45)));
        dc.setTextColor(getSysColor(syscolor::InfoText));
        dc.drawText(m_text, Rect{r.left + PaddingX, r.top + PaddingY, r.right - PaddingX, r.bottom - PaddingY},
                    textFlags());
    }

private:
    // A tool is keyed by hwnd plus id; with callback set, text is asked for on each show and the
    // stored text stays empty.
    struct Tool {
        std::uint32_t flags = 0;
        WindowHandle hwnd;
        std::uintptr_t id = 0;
        Rect rect;
        std::string text;
        bool callback = false;
        LParam lParam = 0;
    };

    // Shared by paint and by the measurement in show, so the measured size matches the drawn text.
    unsigned textFlags() const
    {
        unsigned flags = m_maxWidth > 0 ? dt::WordBreak : dt::SingleLine;
        if (style() & TTS_NOPREFIX)
            flags |= dt::NoPrefix;
        return flags | dt::ExpandTabs;
    }

    static void setText(Tool& tool, const char* text)
    {
        tool.callback = text == LPSTR_TEXTCALLBACK;
        // A small number names a string resource the window system does not hold: no text.
        tool.text = (!text || tool.callback || reinterpret_cast<std::uintptr_t>(text) < 0x10000) ? "" : text;
    }

    static void fill(Tool& tool, const TOOLINFO& info)
    {
        tool.flags = info.uFlags;
        tool.hwnd = info.hwnd;
        tool.id = info.uId;
        tool.rect = info.rect;
        tool.lParam = info.lParam;
        setText(tool, info.lpszText);
    }

    static WindowHandle toolWindow(const Tool& tool)
    {
        // With TTF_IDISHWND the id carries the tool's own window handle and the rect is not used
        // for hit testing.
        return (tool.flags & TTF_IDISHWND) ? WindowHandle(tool.id) : tool.hwnd;
    }

    int findTool(const TOOLINFO& info) const
    {
        // Linear search; the first match by hwnd and id wins.
        for (std::size_t i = 0; i < m_tools.size(); ++i)
            if (m_tools[i].hwnd == info.hwnd && m_tools[i].id == info.uId)
                return static_cast<int>(i);
        return -1;
    }

    // The tool under a screen point.
    int toolAt(Point screen) const
    {
        // Tools are tried in insertion order and the first hit wins. A TTF_IDISHWND tool covers
        // its whole window and its descendants; other tools also need the point inside rect, taken
        // in hwnd's client coordinates.
        const WindowHandle under = windowFromPoint(screen);
        for (std::size_t i = 0; i < m_tools.size(); ++i) {
            const Tool& tool = m_tools[i];
            if (tool.flags & TTF_IDISHWND) {
                const WindowHandle w = toolWindow(tool);
                if (under == w || isChild(w, under))
                    return static_cast<int>(i);
            } else if (isWindow(tool.hwnd) && (under == tool.hwnd || isChild(tool.hwnd, under))) {
                if (tool.rect.contains(screenToClient(tool.hwnd, screen)))
                    return static_cast<int>(i);
            }
        }
        return -1;
    }

    std::string textOf(int index)
    {
        // Callback tools ask the owner with TTN_GETDISPINFO each time. A returned pointer at or
        // above 0x10000 is read as the text; otherwise szText is read, bounded by its size, so a
        // missing terminator cannot overrun.
        Tool& tool = m_tools[static_cast<std::size_t>(index)];
        if (!tool.callback)
            return tool.text;
        NMTTDISPINFO info;
        info.hdr.hwndFrom = m_hwnd;
        info.hdr.idFrom = tool.id;
        info.hdr.code = TTN_GETDISPINFOA;
        info.uFlags = tool.flags;
        info.lParam = tool.lParam;
        if (isWindow(tool.hwnd))
            sendMessage(tool.hwnd, WM_NOTIFY, static_cast<WParam>(tool.id), reinterpret_cast<LParam>(&info));
        if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK && reinterpret_cast<std::uintptr_t>(info.lpszText) >= 0x10000)
            return info.lpszText;
        return std::string(info.szText, strnlen(info.szText, sizeof info.szText));
    }

    void relay(const Message& msg)
    {
        // Nothing is relayed while inactive or tracking.
        if (!m_active || m_tracking >= 0)
            return;
        switch (msg.message) {
        case WM_MOUSEMOVE: {
            const int index = toolAt(msg.pt);
            // Moving within the shown tool keeps the tip. Moving to another tool hides it and
            // restarts the full initial delay.
            if (index == m_shown && index >= 0)
                return;
            if (m_shown >= 0)
                hide();
            m_pending = index;
            if (index >= 0)
                setTimer(m_hwnd, ShowTimer, m_initialDelay);
            else
                killTimer(m_hwnd, ShowTimer);
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            // Any button press or release cancels a pending show and hides the tip.
            m_pending = -1;
            killTimer(m_hwnd, ShowTimer);
            hide();
            return;
        default:
            return;
        }
    }

    // Watches the tool window's mouse messages (TTF_SUBCLASS), once per window.
    void watch(WindowHandle tool)
    {
        // m_watched keeps the hook from being chained twice onto one window. The hook captures the
        // old procedure and the tooltip handle rather than this, and checks isWindow(self), so
        // relays stop after the tooltip is destroyed. Mouse coordinates are converted to screen
        // points because relay and toolAt work in screen coordinates.
        if (!isWindow(tool) || std::find(m_watched.begin(), m_watched.end(), tool) != m_watched.end())
            return;
        m_watched.push_back(tool);
        const WindowProc old = getWindowProc(tool);
        const WindowHandle self = m_hwnd;
        setWindowProc(tool, [old, self](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) -> LResult {
            if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && isWindow(self)) {
                Message msg{hwnd, message, wParam, lParam, getMessageTime(),
                            clientToScreen(hwnd, {getXLParam(lParam), getYLParam(lParam)})};
                sendMessage(self, TTM_RELAYEVENT, 0, reinterpret_cast<LParam>(&msg));
            }
            return callWindowProc(old, hwnd, message, wParam, lParam);
        });
    }

    void show(int index, Point at)
    {
        const std::string text = textOf(index);
        // Empty text, including a callback that supplies none, hides the tip instead of showing an
        // empty box.
        if (text.empty()) {
            hide();
            return;
        }
        m_text = text;
        m_shown = index;
        m_shownAt = at;
        // The window text is set through the default procedure, so it follows the shown text.
        defWindowProc(m_hwnd, WM_SETTEXT, 0, reinterpret_cast<LParam>(m_text.c_str()));
        // Without a maximum width, the text is measured against 2000 px. The extra 2 in w and h
        // leaves room for the one-pixel frame on each side.
        const int width = m_maxWidth > 0 ? m_maxWidth : 2000;
        const Size size = measureDrawText(font(), m_text, width, textFlags());
        const int w = size.cx + 2 * PaddingX + 2;
        const int h = size.cy + 2 * PaddingY + 2;
        const Tool& tool = m_tools[static_cast<std::size_t>(index)];
        int x = at.x;
        // By default the tip sits 20 px below the point. Track tools sit at the point, plus 2 px
        // without TTF_ABSOLUTE. TTF_CENTERTIP centres the tip under the tool's area in screen
        // coordinates; for example, area left 100, width 80 and w 50 gives x 115.
        int y = at.y + 20;
        if (tool.flags & TTF_TRACK) {
            y = at.y;
            if (!(tool.flags & TTF_ABSOLUTE))
                y += 2;
        } else if ((tool.flags & TTF_CENTERTIP) && isWindow(tool.hwnd)) {
            const Rect area = mapWindowRect(tool.hwnd, WindowHandle{}, (tool.flags & TTF_IDISHWND) ? getClientRect(toolWindow(tool)) : tool.rect);
            x = area.left + (area.width() - w) / 2;
            y = area.bottom + 2;
        }
        setWindowPos(m_hwnd, HWND_TOP, x, y, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
        invalidate();
        NMHDR hdr;
        hdr.hwndFrom = m_hwnd;
        hdr.idFrom = tool.id;
        hdr.code = TTN_SHOW;
        if (isWindow(tool.hwnd))
            sendMessage(tool.hwnd, WM_NOTIFY, static_cast<WParam>(tool.id), reinterpret_cast<LParam>(&hdr));
        // Each show restarts the auto-pop, so TTM_UPDATE or a text change gives the tip another
        // full period.
        if (m_tracking < 0)
            setTimer(m_hwnd, HideTimer, m_autoPop);
    }

    void hide()
    {
        // HideTimer is killed even when nothing is shown.
        killTimer(m_hwnd, HideTimer);
        if (m_shown < 0)
            return;
        const int index = m_shown;
        // m_shown is cleared before TTN_POP is sent, so a handler that messages the tooltip finds
        // no tip shown.
        m_shown = -1;
        if (isWindowVisible(m_hwnd))
            setWindowPos(m_hwnd, WindowHandle{}, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The index is checked against the tool count before the tool is read.
        if (index < static_cast<int>(m_tools.size())) {
            const Tool& tool = m_tools[static_cast<std::size_t>(index)];
            NMHDR hdr;
            hdr.hwndFrom = m_hwnd;
            hdr.idFrom = tool.id;
            hdr.code = TTN_POP;
            if (isWindow(tool.hwnd))
                sendMessage(tool.hwnd, WM_NOTIFY, static_cast<WParam>(tool.id), reinterpret_cast<LParam>(&hdr));
        }
    }

    // Insertion order here is both the index used by the other fields and the priority order in
    // toolAt.
    std::vector<Tool> m_tools;
    std::vector<WindowHandle> m_watched;
    std::string m_text;
    bool m_active = true;
    int m_shown = -1;
    int m_pending = -1;
    int m_tracking = -1;
    // m_shownAt is where the current tip was placed; refreshes reuse it.
    Point m_shownAt;
    Point m_trackPoint;
    int m_maxWidth = -1;
    // Delays in milliseconds: 500 before showing and 5000 before the automatic hide.
    std::uint32_t m_initialDelay = 500;
    std::uint32_t m_autoPop = 5000;
};

} // namespace

void registerTooltip()
{
    registerControlClass<Tooltip>("tooltips_class32", 0);
}

} // namespace quen::winsys::controls
