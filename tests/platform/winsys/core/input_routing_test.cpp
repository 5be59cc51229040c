// Where mouse input goes: the hit test lets windows that answer HTTRANSPARENT pass the point
// to what lies below them (also for input another thread injects).

#include <gtest/gtest.h>

#include "WinsysTestSupport.h"
#include "platform/base/Thread.h"
#include "platform/winsys/core/Input.h"

using namespace quen::winsys;
using namespace quen::test;
using Lines = std::vector<std::string>;

namespace {

// Records the mouse buttons a window gets, with their points.
Handler buttons(Lines& log, std::string who, bool transparent = false)
{
    return [&log, who = std::move(who), transparent](WindowHandle, std::uint32_t m, WParam, LParam l) -> std::optional<LResult> {
        if (m == WM_NCHITTEST && transparent)
            return HTTRANSPARENT;
        if (m == WM_LBUTTONDOWN)
            log.push_back(who + " " + std::to_string(getXLParam(l)) + "," + std::to_string(getYLParam(l)));
        return std::nullopt;
    };
}

} // namespace

// A frame-like window lies over a page (first in z-order, so on top of it) and lets the mouse
// through; the page holds a control. The control is a grandchild of the top-level window, as
// the controls of a property page or a dialog bar are.
TEST(Input, TransparentWindowsPassTheMouseToTheWindowsBelow)
{
    Lines log;
    Handler topHandler = buttons(log, "top");
    Handler coverHandler = buttons(log, "cover", true);
    Handler pageHandler = buttons(log, "page");
    Handler controlHandler = buttons(log, "control");
    const WindowHandle top = makeWindow(&topHandler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, {10, 10, 310, 210});
    makeWindow(&coverHandler, WS_CHILD | WS_VISIBLE, top, {0, 0, 200, 150}, 1); // on top of the page
    const WindowHandle page = makeWindow(&pageHandler, WS_CHILD | WS_VISIBLE, top, {20, 20, 180, 130}, 2);
    const WindowHandle control = makeWindow(&controlHandler, WS_CHILD | WS_VISIBLE, page, {10, 10, 60, 30}, 3);
    pumpPending();

    EXPECT_EQ(windowFromPoint(clientToScreen(control, {5, 5})), control);
    EXPECT_EQ(windowFromPoint(clientToScreen(page, {100, 80})), page);
    EXPECT_EQ(windowFromPoint(clientToScreen(top, {5, 5})), top); // under the cover only the frame
    EXPECT_EQ(windowFromPoint(clientToScreen(top, {250, 5})), top);
    enableWindow(control, false); // a disabled control's point belongs to what holds it
    EXPECT_EQ(windowFromPoint(clientToScreen(control, {5, 5})), page);
    enableWindow(control, true);

    // A click as the display reports it: at a point of the top-level window.
    const Point overControl = screenToClient(top, clientToScreen(control, {7, 8}));
    ASSERT_TRUE(injectClick(top, overControl));
    pumpPending();
    EXPECT_EQ(log, (Lines{"control 7,8"}));

    // Another thread cannot ask our windows: the message is queued for the window on top, and
    // this thread finds the right one when it takes it.
    log.clear();
    quen::platform::Thread other([&] { return injectClick(top, overControl) ? 0u : 1u; });
    ASSERT_TRUE(other.wait(5000));
    EXPECT_EQ(other.exitCode(), 0u);
    pumpPending();
    EXPECT_EQ(log, (Lines{"control 7,8"}));
    destroyWindow(top);
}
