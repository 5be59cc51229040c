// Where mouse input and dropped files go: the hit test lets windows that answer HTTRANSPARENT
// pass the point to what lies below them (also for input another thread injects), and
// dropped files reach the nearest window that accepts them, with their paths and point.

#include <gtest/gtest.h>

#include "WinsysTestSupport.h"
#include "platform/base/Thread.h"
#include "platform/winsys/core/DropFiles.h"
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

TEST(DropFiles, ReachTheNearestWindowThatAcceptsThemWithPathsAndPoint)
{
    struct Received {
        std::string who;
        Lines paths;
        Point point;
        bool inClient = false;
        std::uint32_t countAfterFinish = 99;
    };
    std::vector<Received> received;
    const auto receiver = [&received](std::string who) -> Handler {
        return [&received, who](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
            if (m != WM_DROPFILES)
                return std::nullopt;
            Received r{who};
            for (std::uint32_t i = 0; i < dragQueryFileCount(w); ++i)
                r.paths.push_back(dragQueryFile(w, i));
            EXPECT_EQ(dragQueryFile(w, dragQueryFileCount(w)), ""); // past the end
            r.inClient = dragQueryPoint(w, r.point);
            dragFinish(w);
            r.countAfterFinish = dragQueryFileCount(w);
            received.push_back(r);
            return 0;
        };
    };
    Handler topHandler = receiver("top");
    Handler childHandler = receiver("child");
    Handler acceptingHandler = receiver("accepting");
    const WindowHandle top = makeWindow(&topHandler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, {10, 10, 310, 210});
    const WindowHandle child = makeWindow(&childHandler, WS_CHILD | WS_VISIBLE, top, {20, 20, 120, 80}, 1);
    const WindowHandle accepting = makeWindow(&acceptingHandler, WS_CHILD | WS_VISIBLE, top, {150, 20, 250, 80}, 2);
    ASSERT_TRUE(dragAcceptFiles(top, true));
    ASSERT_TRUE(dragAcceptFiles(accepting, true));
    EXPECT_TRUE(getWindowLongPtr(top, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

    EXPECT_TRUE(injectDropFiles(child, {5, 6}, {"/tmp/a b.wav", "/tmp/Ёлка.flac"}));
    EXPECT_TRUE(injectDropFiles(accepting, {1, 2}, {"/x.wav"}));
    pumpPending();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].who, "top"); // the child does not take files: its parent does
    EXPECT_EQ(received[0].paths, (Lines{"/tmp/a b.wav", "/tmp/Ёлка.flac"}));
    EXPECT_EQ(received[0].point, (Point{25, 26}));
    EXPECT_TRUE(received[0].inClient);
    EXPECT_EQ(received[0].countAfterFinish, 0u);
    EXPECT_EQ(received[1].who, "accepting");
    EXPECT_EQ(received[1].paths, (Lines{"/x.wav"}));
    EXPECT_EQ(received[1].point, (Point{1, 2}));

    // Nothing to drop, a window a modal dialog disabled, no window that accepts files,
    // handles that were never given.
    EXPECT_FALSE(injectDropFiles(child, {5, 6}, {}));
    enableWindow(top, false);
    EXPECT_FALSE(injectDropFiles(accepting, {1, 2}, {"/x.wav"}));
    enableWindow(top, true);
    ASSERT_TRUE(dragAcceptFiles(top, false));
    EXPECT_FALSE(injectDropFiles(child, {5, 6}, {"/tmp/a.wav"}));
    EXPECT_FALSE(dragAcceptFiles(WindowHandle{}, true));
    EXPECT_EQ(dragQueryFileCount(0), 0u);
    EXPECT_EQ(dragQueryFile(0x7FFF'FFFF, 0), "");
    Point untouched{-1, -1};
    EXPECT_FALSE(dragQueryPoint(0x7FFF'FFFF, untouched));
    EXPECT_EQ(untouched, (Point{-1, -1}));
    pumpPending();
    EXPECT_EQ(received.size(), 2u);
    destroyWindow(top);
}
