// Top-level windows on the X server: title, size, placement and states, what the window
// manager asks (moves, the close button), double-buffered painting and exposure, windows
// on two threads, a modal loop on a transient window, an override-redirect popup closed by
// a click outside.

#include "X11TestSupport.h"

#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/gdi/Bitmap.h"

using namespace quen::winsys;
using namespace quen::test::x11;
namespace x11 = quen::winsys::x11;

namespace {

// True only when the server has the window and reports it viewable. A window the server no longer
// knows gives an empty geometry and counts as not viewable, so the same check also works while
// waiting for a window to disappear.
bool viewable(XClient& client, unsigned long xid)
{
    const auto g = client.geometry(xid);
    return g && g->viewable;
}

// Linear search over the atom names that atomListProperty returns, so each property check reads as
// a single call.
bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

TEST(X11Windows, TheBackendIsChosenFromTheEnvironment)
{
    // The suite runs with its own X display set up, so the driver in use must be the X11 one and
    // report itself active.
    EXPECT_STREQ(driver().name(), "x11");
    EXPECT_TRUE(x11::isActive());
    // From the three cases: an explicit name wins over the display, a display alone picks x11, and
    // with neither the choice falls back to headless.
    EXPECT_EQ(chooseDriverName(nullptr, ":5"), "x11");
    EXPECT_EQ(chooseDriverName("headless", ":5"), "headless");
    EXPECT_EQ(chooseDriverName(nullptr, nullptr), "headless");
}

TEST(X11Windows, TopLevelWindowHasTitleSizePlacementAndStates)
{
    Recorder rec;
    Handler handler = [&](WindowHandle, std::uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
        if (m == WM_SIZE)
            rec.add("size " + std::to_string(w) + " " + std::to_string(getXLParam(l)) + "x" +
                    std::to_string(getYLParam(l)));
        return std::nullopt;
    };
    WindowHandle hwnd;
    UiThread ui([&] {
        // The title mixes Cyrillic with a dash, so the check on _NET_WM_NAME (UTF-8 by the window
        // manager hints standard) proves the text is not squeezed into Latin-1.
        hwnd = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(50, 60, 320, 200),
                          "Проба — окно");
    });
    XClient client;
    const unsigned long xid = x11::nativeWindow(hwnd);
    // nativeWindow gives 0 for windows without an X window of their own, as the child in the
    // painting test shows, so a nonzero id proves this top-level window got one.
    ASSERT_NE(xid, 0u);
    ASSERT_TRUE(waitUntil([&] { return viewable(client, xid); }));
    auto g = client.geometry(xid);
    EXPECT_EQ(g->x, 50);
    EXPECT_EQ(g->y, 60);
    EXPECT_EQ(g->width, 320);
    EXPECT_EQ(g->height, 200);
    EXPECT_FALSE(g->overrideRedirect);
    EXPECT_EQ(client.textProperty(xid, "_NET_WM_NAME"), "Проба — окно");
    EXPECT_TRUE(contains(client.atomListProperty(xid, "WM_PROTOCOLS"), "WM_DELETE_WINDOW"));
    EXPECT_TRUE(contains(client.atomListProperty(xid, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_NORMAL"));
    // _NET_WM_PID must hold exactly one value, this process's id.
    EXPECT_EQ(client.longProperty(xid, "_NET_WM_PID"), std::vector<long>{static_cast<long>(::getpid())});
    EXPECT_NE(client.textProperty(xid, "WM_CLASS").find("Quen"), std::string::npos);

    // The title follows the window text; a Latin-1 title is also the plain WM_NAME.
    EXPECT_TRUE(setWindowText(hwnd, "Renamed"));
    EXPECT_TRUE(waitUntil([&] { return client.textProperty(xid, "_NET_WM_NAME") == "Renamed"; }));
    EXPECT_EQ(client.textProperty(xid, "WM_NAME"), "Renamed");

    // Size and place.
    EXPECT_TRUE(moveWindow(hwnd, 100, 120, 400, 300));
    // The move reaches the server asynchronously, so the geometry is polled until all four numbers
    // match rather than read once.
    EXPECT_TRUE(waitUntil([&] {
        g = client.geometry(xid);
        return g->x == 100 && g->y == 120 && g->width == 400 && g->height == 300;
    }));

    // Maximised: the whole screen (no window manager here), the normal rectangle is kept.
    showWindow(hwnd, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(isZoomed(hwnd));
    // With no window manager, maximising covers the test server's whole screen, so the expected
    // rectangle is 0,0 at 1024x768.
    EXPECT_TRUE(waitUntil([&] {
        g = client.geometry(xid);
        return g->x == 0 && g->y == 0 && g->width == 1024 && g->height == 768;
    }));
    EXPECT_TRUE(contains(client.atomListProperty(xid, "_NET_WM_STATE"), "_NET_WM_STATE_MAXIMIZED_VERT"));
    EXPECT_TRUE(contains(client.atomListProperty(xid, "_NET_WM_STATE"), "_NET_WM_STATE_MAXIMIZED_HORZ"));
    // The placement still remembers the rectangle from moveWindow, 100,120 at 400x300, while the X
    // window is full-screen.
    WindowPlacement placement;
    ASSERT_TRUE(getWindowPlacement(hwnd, placement));
    EXPECT_EQ(placement.showCmd, static_cast<std::uint32_t>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(placement.normalPosition, Rect::fromSize(100, 120, 400, 300));
    // The handler logs wParam first, so the 2 here is the maximised kind of WM_SIZE.
    EXPECT_TRUE(rec.waitFor("size 2 1024x768"));

    showWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(isZoomed(hwnd));
    EXPECT_TRUE(waitUntil([&] {
        g = client.geometry(xid);
        return g->x == 100 && g->y == 120 && g->width == 400 && g->height == 300;
    }));
    // Restoring must remove both maximised atoms, leaving _NET_WM_STATE with no entries at all.
    EXPECT_TRUE(client.atomListProperty(xid, "_NET_WM_STATE").empty());

    // Minimised and back: the placement keeps the normal rectangle; the X window keeps its size.
    showWindow(hwnd, SW_MINIMIZE);
    EXPECT_TRUE(isIconic(hwnd));
    ASSERT_TRUE(getWindowPlacement(hwnd, placement));
    EXPECT_EQ(placement.normalPosition, Rect::fromSize(100, 120, 400, 300));
    showWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(isIconic(hwnd));
    // Read straight away with no wait: after minimise and restore the library's own rectangle must
    // already be back at the normal one.
    EXPECT_EQ(getWindowRect(hwnd), Rect::fromSize(100, 120, 400, 300));

    // A new normal rectangle.
    placement.showCmd = SW_SHOWNORMAL;
    placement.normalPosition = Rect::fromSize(30, 40, 250, 150);
    EXPECT_TRUE(setWindowPlacement(hwnd, placement));
    EXPECT_TRUE(waitUntil([&] {
        g = client.geometry(xid);
        return g->x == 30 && g->y == 40 && g->width == 250 && g->height == 150;
    }));

    // The icon.
    Bitmap icon(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            icon.setPixel(x, y, rgb(255, 0, 0));
    setWindowIcon(hwnd, icon);
    // _NET_WM_ICON is width, height, then one ARGB value per pixel: 2 + 16 × 16 = 258 longs.
    EXPECT_TRUE(waitUntil([&] { return client.longProperty(xid, "_NET_WM_ICON").size() == 2 + 256; }));
    const std::vector<long> iconData = client.longProperty(xid, "_NET_WM_ICON");
    ASSERT_EQ(iconData.size(), 2u + 256u);
    EXPECT_EQ(iconData[0], 16);
    EXPECT_EQ(iconData[1], 16);
    // Xlib hands back 32-bit property items as longs, which may be 64 bits wide, so only the low
    // 32 bits are compared: opaque alpha FF with pure red.
    EXPECT_EQ(static_cast<unsigned long>(iconData[2]) & 0xFFFFFFFFul, 0xFFFF0000ul);

    // Hidden, shown, destroyed.
    showWindow(hwnd, SW_HIDE);
    EXPECT_TRUE(waitUntil([&] { return !viewable(client, xid); }));
    showWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(waitUntil([&] { return viewable(client, xid); }));
    // The window is destroyed on the UI thread that created it. The X window must then vanish from
    // the server, not just stop being viewable.
    ui.run([&] { destroyWindow(hwnd); });
    EXPECT_TRUE(waitUntil([&] { return !client.exists(xid); }));
}

TEST(X11Windows, WhatTheWindowManagerDoesReachesTheWindow)
{
    Recorder rec;
    Handler handler = [&](WindowHandle, std::uint32_t m, WParam, LParam l) -> std::optional<LResult> {
        if (m == WM_SIZE)
            rec.add("size " + std::to_string(getXLParam(l)) + "x" + std::to_string(getYLParam(l)));
        if (m == WM_CLOSE)
            rec.add("close");
        return std::nullopt;
    };
    WindowHandle hwnd;
    UiThread ui([&] { hwnd = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(40, 40, 300, 200)); });
    XClient client;
    const unsigned long xid = x11::nativeWindow(hwnd);
    ASSERT_TRUE(waitUntil([&] { return viewable(client, xid); }));

    // Moved and resized from outside, as a window manager does.
    XMoveResizeWindow(client.display(), xid, 200, 210, 350, 250);
    client.sync();
    EXPECT_TRUE(waitUntil([&] { return getWindowRect(hwnd) == Rect::fromSize(200, 210, 350, 250); }));
    EXPECT_TRUE(rec.waitFor("size 350x250"));

    // The close button: WM_DELETE_WINDOW becomes WM_CLOSE, whose default destroys the window.
    client.sendDeleteWindow(xid);
    EXPECT_TRUE(rec.waitFor("close"));
    EXPECT_TRUE(waitUntil([&] { return !isWindow(hwnd); }));
    EXPECT_TRUE(waitUntil([&] { return !client.exists(xid); }));
}

TEST(X11Painting, PaintingIsDoubleBufferedAndSurvivesExposure)
{
    // Atomic because the UI thread increments it inside WM_PAINT while the test thread reads it.
    std::atomic<int> paints{0};
    Handler parentHandler = [&](WindowHandle h, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m != WM_PAINT)
            return std::nullopt;
        PaintStruct ps;
        DeviceContext* dc = beginPaint(h, ps);
        // Rect here takes left, top, right, bottom, so the red square spans 10..60 and client
        // pixel 30,30 falls inside it.
        dc->fillSolidRect(Rect{10, 10, 60, 60}, rgb(255, 0, 0));
        dc->setTextColor(rgb(0, 0, 0));
        dc->setBkMode(BkMode::Transparent);
        dc->textOut(10, 70, "Привет, X11");
        endPaint(h, ps);
        ++paints;
        return 0;
    };
    Handler childHandler = [&](WindowHandle h, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m != WM_PAINT)
            return std::nullopt;
        PaintStruct ps;
        DeviceContext* dc = beginPaint(h, ps);
        dc->fillSolidRect(getClientRect(h), rgb(0, 0, 255));
        endPaint(h, ps);
        return 0;
    };
    WindowHandle parent;
    WindowHandle child;
    UiThread ui([&] {
        parent = makeWindow(&parentHandler, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, {},
                            Rect::fromSize(30, 30, 300, 200));
        child = makeWindow(&childHandler, WS_CHILD | WS_VISIBLE, parent, Rect::fromSize(100, 20, 80, 40));
    });
    XClient client;
    const unsigned long xid = x11::nativeWindow(parent);
    // The child has no X window of its own, so its blue shows up in the parent's pixels: child
    // origin 100,20 plus 20,20 gives 120,40.
    EXPECT_EQ(x11::nativeWindow(child), 0u); // children are drawn into their top-level window
    ASSERT_TRUE(waitUntil([&] { return viewable(client, xid); }));
    // Pixels are compared as 0xRRGGBB. The point 5,5 lies outside the red square and must show the
    // white background.
    ASSERT_TRUE(waitUntil([&] {
        return client.pixel(xid, 30, 30) == 0xFF0000 && client.pixel(xid, 120, 40) == 0x0000FF &&
               client.pixel(xid, 5, 5) == 0xFFFFFF;
    }));
    const int paintedBefore = paints.load();

    // Another window covers ours and goes away: the exposed part comes back from the
    // picture, without painting again.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = XTrue;
    attributes.background_pixel = 0x00FF00;
    const ::Window cover = XCreateWindow(client.display(), client.root(), 20, 20, 250, 150, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(client.display(), cover);
    client.sync();
    // What the screen shows (the root window's pixels): the cover, then our picture again.
    const ::Window screen = client.root();
    EXPECT_TRUE(waitUntil([&] { return client.pixel(screen, 30 + 30, 30 + 30) == 0x00FF00; }));
    XDestroyWindow(client.display(), cover);
    client.sync();
    EXPECT_TRUE(waitUntil([&] {
        return client.pixel(screen, 30 + 30, 30 + 30) == 0xFF0000 && client.pixel(screen, 30 + 120, 30 + 40) == 0x0000FF;
    }));
    // An unchanged paint count shows the uncovered area was restored from the kept picture, not
    // from a new WM_PAINT.
    EXPECT_EQ(paints.load(), paintedBefore);

    // Invalidating paints again.
    EXPECT_TRUE(invalidateRect(parent, nullptr, true));
    EXPECT_TRUE(waitUntil([&] { return paints.load() > paintedBefore; }));
    EXPECT_TRUE(waitUntil([&] { return client.pixel(xid, 30, 30) == 0xFF0000; }));

    // Another thread draws into the window (getDC): its owner puts it on the screen.
    {
        // The DC is taken on the test thread. It is released at the end of the scope, and the
        // window's owning thread then puts the green square (200..240 × 100..140) on screen, where
        // pixel 220,120 checks it.
        std::unique_ptr<WindowDC> dc = getDC(parent);
        ASSERT_TRUE(dc);
        dc->fillSolidRect(Rect{200, 100, 240, 140}, rgb(0, 128, 0));
    }
    EXPECT_TRUE(waitUntil([&] { return client.pixel(xid, 220, 120) == 0x008000; }));
}

TEST(X11Threads, WindowsOnTwoThreadsEachWithItsOwnConnection)
{
    Recorder rec;
    const auto makeHandler = [&](const std::string& who) {
        return [&rec, who](WindowHandle, std::uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
            // The thread id in the log proves each window's handler runs on the thread that
            // created it.
            const std::string thread = std::to_string(quen::platform::currentThreadId());
            if (m == WM_LBUTTONDOWN)
                rec.add(who + " click " + std::to_string(getXLParam(l)) + "," + std::to_string(getYLParam(l)) +
                        " on " + thread);
            if (m == WM_CHAR)
                rec.add(who + " char " + std::string(1, static_cast<char>(w)));
            // WM_USER answers 1000 plus wParam, so the value sendMessage returns shows the other
            // thread's handler produced it.
            if (m == WM_USER)
                return 1000 + static_cast<LResult>(w);
            return std::nullopt;
        };
    };
    Handler handlerA = makeHandler("A");
    Handler handlerB = makeHandler("B");
    WindowHandle a;
    WindowHandle b;
    std::string displayA;
    std::string displayB;
    UiThread threadA([&] {
        a = makeWindow(&handlerA, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(20, 20, 200, 150), "A");
        displayA = x11::threadDisplay();
    });
    UiThread threadB([&] {
        b = makeWindow(&handlerB, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(300, 20, 200, 150), "B");
        displayB = x11::threadDisplay();
    });
    // Each thread opens its own connection, yet both must point at the suite's display.
    EXPECT_EQ(displayA, suiteDisplay());
    EXPECT_EQ(displayB, suiteDisplay());
    XClient client;
    const unsigned long xa = x11::nativeWindow(a);
    const unsigned long xb = x11::nativeWindow(b);
    ASSERT_TRUE(waitUntil([&] { return viewable(client, xa) && viewable(client, xb); }));

    // Clicks reach each window on its own thread; a click activates, so typing follows.
    client.clickAt(xa, 15, 25);
    EXPECT_TRUE(rec.waitFor("A click 15,25 on " + std::to_string(threadA.id())));
    // A click activates the window. The test waits for the focus to move before typing, so the
    // character goes to the window just clicked.
    EXPECT_TRUE(waitUntil([&] { return client.inputFocus() == xa; }));
    client.typeText("a");
    EXPECT_TRUE(rec.waitFor("A char a"));
    client.clickAt(xb, 40, 50);
    EXPECT_TRUE(rec.waitFor("B click 40,50 on " + std::to_string(threadB.id())));
    EXPECT_TRUE(waitUntil([&] { return client.inputFocus() == xb; }));
    client.typeText("b");
    EXPECT_TRUE(rec.waitFor("B char b"));
    // The second character must reach only B, never the window that lost the focus.
    EXPECT_FALSE(rec.has("A char b"));

    // The threads send to each other while both wait on their displays.
    LResult answer = 0;
    // Each send blocks the sending thread until the other thread's handler answers: 1000 + 5 from
    // B, then 1000 + 6 from A.
    threadA.run([&] { answer = sendMessage(b, WM_USER, 5); });
    EXPECT_EQ(answer, 1005);
    threadB.run([&] { answer = sendMessage(a, WM_USER, 6); });
    EXPECT_EQ(answer, 1006);
}

TEST(X11Modal, ModalLoopOnATransientDialog)
{
    Recorder rec;
    // Set by the dialog's handler on the UI thread and polled by the modal loop's ended callback.
    std::atomic<bool> done{false};
    Handler ownerHandler = [&](WindowHandle, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m == WM_LBUTTONDOWN)
            rec.add("owner click");
        if (m == WM_CLOSE) {
            rec.add("owner close");
            // Returning 0 swallows WM_CLOSE, so a close that got through would only be logged,
            // leaving the owner alive.
            return 0;
        }
        return std::nullopt;
    };
    Handler dialogHandler = [&](WindowHandle, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m == WM_LBUTTONDOWN) {
            rec.add("dialog click");
            done.store(true);
        }
        return std::nullopt;
    };
    WindowHandle owner;
    // The dialog is created inside the posted task, so its handle travels to the test thread as a
    // raw atomic value; 0 means not created yet.
    std::atomic<std::uint64_t> dialog{0};
    UiThread ui([&] { owner = makeWindow(&ownerHandler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(20, 20, 400, 300)); });
    XClient client;
    const unsigned long ownerX = x11::nativeWindow(owner);
    ASSERT_TRUE(waitUntil([&] { return viewable(client, ownerX); }));

    // Posted rather than run, because the task stays inside runModalLoop until the dialog is
    // clicked, and the test thread must stay free to do that click.
    ui.post([&] {
        const WindowHandle box = makeWindow(&dialogHandler, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, owner,
                                            Rect::fromSize(100, 100, 200, 120), "Вопрос");
        dialog.store(box.value);
        ModalLoop loop;
        loop.window = box;
        loop.owner = owner;
        loop.description = "Вопрос";
        loop.ended = [&] { return done.load(); };
        const ModalResult result = runModalLoop(loop);
        rec.add("modal ended " + std::to_string(static_cast<int>(result)));
        destroyWindow(box);
    });
    ASSERT_TRUE(waitUntil([&] { return dialog.load() != 0; }));
    const WindowHandle box(dialog.load());
    const unsigned long boxX = x11::nativeWindow(box);
    ASSERT_TRUE(waitUntil([&] { return viewable(client, boxX); }));
    // WM_TRANSIENT_FOR must hold exactly the owner's X window id.
    EXPECT_EQ(client.longProperty(boxX, "WM_TRANSIENT_FOR"), std::vector<long>{static_cast<long>(ownerX)});
    EXPECT_TRUE(contains(client.atomListProperty(boxX, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_TRUE(waitUntil([&] { return contains(client.atomListProperty(boxX, "_NET_WM_STATE"), "_NET_WM_STATE_MODAL"); }));
    // While the modal loop runs, the owner is disabled.
    EXPECT_FALSE(isWindowEnabled(owner));

    // The owner takes no clicks and no close while the box is up; the box gets the focus.
    client.clickAt(ownerX, 10, 10);
    client.sendDeleteWindow(ownerX);
    EXPECT_TRUE(waitUntil([&] { return client.inputFocus() == boxX; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(rec.has("owner click"));
    EXPECT_FALSE(rec.has("owner close"));

    client.clickAt(boxX, 50, 50);
    EXPECT_TRUE(rec.waitFor("dialog click"));
    // The click sets done, the loop sees ended return true and reports Ended. The task then
    // destroys the box, so the X window must go and the owner must be enabled again.
    EXPECT_TRUE(rec.waitFor("modal ended " + std::to_string(static_cast<int>(ModalResult::Ended))));
    EXPECT_TRUE(isWindowEnabled(owner));
    EXPECT_TRUE(waitUntil([&] { return !client.exists(boxX); }));
}

TEST(X11Popup, OverrideRedirectPopupClosedByAClickOutside)
{
    Recorder rec;
    Handler ownerHandler = [&](WindowHandle, std::uint32_t, WParam, LParam) -> std::optional<LResult> { return std::nullopt; };
    // Under capture, every click reaches the popup, even one outside it, with coordinates outside
    // its client rectangle; that test tells inside from outside.
    Handler popupHandler = [&](WindowHandle h, std::uint32_t m, WParam, LParam l) -> std::optional<LResult> {
        if (m == WM_LBUTTONDOWN) {
            const Point p{getXLParam(l), getYLParam(l)};
            if (getClientRect(h).contains(p)) {
                rec.add("inside " + std::to_string(p.x) + "," + std::to_string(p.y));
            } else {
                rec.add("outside");
                // Capture is released before the window is destroyed, in the same order a
                // drop-down list uses.
                releaseCapture();
                destroyWindow(h);
            }
            return 0;
        }
        return std::nullopt;
    };
    WindowHandle owner;
    WindowHandle popup;
    UiThread ui([&] {
        owner = makeWindow(&ownerHandler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(50, 50, 300, 200));
        popup = makeWindow(&popupHandler, WS_POPUP | WS_BORDER, owner, Rect::fromSize(60, 250, 150, 100));
        // SW_SHOWNA shows the popup without activating it, so the owner keeps its active state.
        showWindow(popup, SW_SHOWNA);
        setCapture(popup); // a drop-down list takes the capture
    });
    XClient client;
    const unsigned long popupX = x11::nativeWindow(popup);
    ASSERT_TRUE(waitUntil([&] { return viewable(client, popupX); }));
    EXPECT_TRUE(client.geometry(popupX)->overrideRedirect);
    EXPECT_TRUE(contains(client.atomListProperty(popupX, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"));
    // The capture of a popup grabs the pointer.
    EXPECT_TRUE(waitUntil([&] {
        const int status = XGrabPointer(client.display(), client.root(), XFalse, ButtonPressMask, GrabModeAsync,
                                        GrabModeAsync, XNone, XNone, CurrentTime);
        if (status == GrabSuccess)
            XUngrabPointer(client.display(), CurrentTime);
        client.sync();
        return status == AlreadyGrabbed;
    }));

    client.clickAt(popupX, 20, 30);
    EXPECT_TRUE(rec.waitFor("inside 20,30"));
    // Screen point 900,700 lies outside both the owner (50..350 × 50..250) and the popup (60..210
    // × 250..350).
    client.clickScreen(900, 700); // nowhere near our windows
    EXPECT_TRUE(rec.waitFor("outside"));
    EXPECT_TRUE(waitUntil([&] { return !client.exists(popupX); }));
    // Closing the popup from a click outside must leave its owner alive.
    EXPECT_TRUE(isWindow(owner));
}
