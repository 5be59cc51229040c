#pragma once
// Helpers of the bar tests: a strip of solid-coloured images, waiting for a condition while
// messages are pumped, and a frame window whose bars a dock site lays out.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/Time.h"
#include "platform/winsys/bars/BarMessages.h"
#include "platform/winsys/bars/DockSite.h"
#include "platform/winsys/gdi/Bitmap.h"
#include "tests/platform/winsys/core/WinsysTestSupport.h"

namespace quen::test {

using namespace quen::winsys::bars;

// One image per colour, each cx x cy pixels, side by side.
inline Bitmap solidStrip(const std::vector<ColorRef>& colors, int cx, int cy)
{
    Bitmap strip(static_cast<int>(colors.size()) * cx, cy, BitmapFormat::Xrgb32);
    for (std::size_t i = 0; i < colors.size(); ++i)
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x)
                strip.setPixel(static_cast<int>(i) * cx + x, y, colors[i]);
    strip.changed();
    return strip;
}

// Pumps messages until the condition holds or the time is up; the condition's last answer.
inline bool waitFor(const std::function<bool()>& condition, std::uint32_t timeoutMs = 2000)
{
    const std::uint32_t start = platform::tickCount();
    while (!condition()) {
        if (platform::tickCount() - start > timeoutMs)
            return false;
        waitMessage(10);
        pumpPending();
    }
    return true;
}

// A top-level frame with a view child; its bars are laid out by a dock site on WM_SIZE and
// whenever the site asks. It logs the commands that reach it.
class DockFrame {
public:
    static constexpr int ViewId = 59648;

    explicit DockFrame(Rect rect = {100, 100, 900, 700})
    {
        m_handler = [this](WindowHandle hwnd, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
            if (m == WM_SIZE && site)
                relayout();
            if (m == WM_COMMAND) {
                commands.push_back(static_cast<int>(loWord(w)));
                return 0;
            }
            (void)hwnd;
            return std::nullopt;
        };
        window = makeWindow(&m_handler, WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN, {}, rect);
        view = makeWindow(&m_viewHandler, WS_CHILD | WS_VISIBLE, window, {0, 0, 10, 10}, ViewId);
        site = std::make_unique<DockSite>(window);
        site->setRelayout([this] { relayout(); });
    }
    ~DockFrame()
    {
        site.reset();
        if (isWindow(window))
            destroyWindow(window);
    }
    DockFrame(const DockFrame&) = delete;
    DockFrame& operator=(const DockFrame&) = delete;

    void relayout()
    {
        const Rect rest = site->layout(getClientRect(window));
        moveWindow(view, rest.left, rest.top, rest.width(), rest.height(), true);
    }
    // The view's rectangle in the frame's client area.
    Rect viewRect() const { return mapWindowRect(view, window, getClientRect(view)); }
    // A window's rectangle in the frame's client area.
    Rect rectOf(WindowHandle hwnd) const { return mapWindowRect({}, window, getWindowRect(hwnd)); }

    WindowHandle window;
    WindowHandle view;
    std::unique_ptr<DockSite> site;
    std::vector<int> commands;

private:
    Handler m_handler;
    Handler m_viewHandler;
};

} // namespace quen::test
