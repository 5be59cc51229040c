// Keyboard and mouse through the X server's own input path (XTest): virtual keys, scan
// codes and characters (Cyrillic layout included), buttons, moves, the wheel, double
// clicks, capture while a button is held, WM_SETCURSOR and cursors.

#include "X11TestSupport.h"

#include "platform/winsys/core/Driver.h"

using namespace quen::winsys;
using namespace quen::test::x11;
namespace x11 = quen::winsys::x11;

namespace {

// A window that logs its keys and characters; shown, active and with the X focus.
struct KeyWindow {
    Recorder rec;
    std::mutex mutex;
    std::u32string chars;
    std::vector<int> downs;
    std::vector<LParam> downParams;
    std::vector<bool> shiftAtDown;
    Handler handler = [this](WindowHandle, std::uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
        std::lock_guard lock(mutex);
        if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
            downs.push_back(static_cast<int>(w));
            downParams.push_back(l);
            shiftAtDown.push_back(getKeyState(VK_SHIFT) < 0);
        } else if (m == WM_CHAR) {
            chars.push_back(static_cast<char32_t>(w));
        }
        return std::nullopt;
    };
    WindowHandle hwnd;
    std::unique_ptr<UiThread> ui;
    unsigned long xid = 0;

    void start(XClient& client)
    {
        ui = std::make_unique<UiThread>([this] {
            hwnd = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(100, 100, 300, 200), "keys");
        });
        xid = x11::nativeWindow(hwnd);
        ASSERT_TRUE(waitUntil([&] { return client.inputFocus() == xid; }));
    }
    std::u32string takeChars(std::size_t count)
    {
        waitUntil([&] {
            std::lock_guard lock(mutex);
            return chars.size() >= count;
        });
        std::lock_guard lock(mutex);
        return std::exchange(chars, {});
    }
    std::vector<int> takeDowns(std::size_t count)
    {
        waitUntil([&] {
            std::lock_guard lock(mutex);
            return downs.size() >= count;
        });
        std::lock_guard lock(mutex);
        downParams.clear();
        shiftAtDown.clear();
        return std::exchange(downs, {});
    }
};

} // namespace

TEST(X11Keyboard, KeysArriveWithVirtualKeysScanCodesAndCharacters)
{
    XClient client;
    KeyWindow w;
    w.start(client);

    client.typeText("Hello 19");
    EXPECT_EQ(w.takeChars(8), U"Hello 19");
    {
        std::lock_guard lock(w.mutex);
        // H comes with Shift held (the thread's key state follows the keys).
        ASSERT_GE(w.downs.size(), 3u);
        EXPECT_EQ(w.downs[0], VK_SHIFT);
        EXPECT_EQ(w.downs[1], 'H');
        EXPECT_TRUE(w.shiftAtDown[1]);
        EXPECT_EQ((w.downParams[1] >> 16) & 0xFF, 0x23); // the scan code of H
        EXPECT_EQ(w.downs[2], 'E');
        EXPECT_FALSE(w.shiftAtDown[2]);
    }
    EXPECT_EQ(w.takeDowns(9), (std::vector<int>{VK_SHIFT, 'H', 'E', 'L', 'L', 'O', VK_SPACE, '1', '9'}));

    // The keys the editor uses.
    const std::vector<std::pair<KeySym, int>> keys = {
        {XK_Left, VK_LEFT},     {XK_Right, VK_RIGHT},   {XK_Up, VK_UP},         {XK_Down, VK_DOWN},
        {XK_Home, VK_HOME},     {XK_End, VK_END},       {XK_Delete, VK_DELETE}, {XK_Escape, VK_ESCAPE},
        {XK_Return, VK_RETURN}, {XK_Tab, VK_TAB},       {XK_space, VK_SPACE},   {XK_F1, VK_F1},
        {XK_F5, VK_F5},         {XK_F12, VK_F12},       {XK_Prior, VK_PRIOR},   {XK_Next, VK_NEXT},
        {XK_BackSpace, VK_BACK}, {XK_Insert, VK_INSERT}};
    std::vector<int> expected;
    for (const auto& [keysym, vk] : keys) {
        client.pressKey(keysym);
        expected.push_back(vk);
    }
    EXPECT_EQ(w.takeDowns(expected.size()), expected);
    // Characters only where the system makes them: Escape, Enter, Tab, Space, Backspace.
    EXPECT_EQ(w.takeChars(5), (std::u32string{27, 13, 9, ' ', 8}));

    // Arrows are extended keys.
    client.pressKey(XK_Left);
    waitUntil([&] {
        std::lock_guard lock(w.mutex);
        return !w.downParams.empty();
    });
    {
        std::lock_guard lock(w.mutex);
        ASSERT_FALSE(w.downParams.empty());
        EXPECT_EQ((w.downParams[0] >> 24) & 1, 1);
        EXPECT_EQ((w.downParams[0] >> 16) & 0xFF, 0x4B);
    }
    w.takeDowns(1);

    // Ctrl+C: the control character; Shift+Tab: a tab.
    client.pressKey(XK_c, false, true);
    EXPECT_EQ(w.takeDowns(2), (std::vector<int>{VK_CONTROL, 'C'}));
    EXPECT_EQ(w.takeChars(1), std::u32string(1, 3));
    client.pressKey(XK_Tab, true);
    EXPECT_EQ(w.takeDowns(2), (std::vector<int>{VK_SHIFT, VK_TAB}));
    EXPECT_EQ(w.takeChars(1), std::u32string(1, 9));
}

TEST(X11Keyboard, ACyrillicLayoutTypesCyrillicLetters)
{
    XClient client;
    // A second layout group on two keys, as "us,ru" has: z/я and q/й.
    Display* d = client.display();
    const unsigned z = client.keycodeOf(XK_z);
    const unsigned q = client.keycodeOf(XK_q);
    KeySym zSyms[4] = {XK_z, XK_Z, XK_Cyrillic_ya, XK_Cyrillic_YA};
    KeySym qSyms[4] = {XK_q, XK_Q, XK_Cyrillic_shorti, XK_Cyrillic_SHORTI};
    XChangeKeyboardMapping(d, static_cast<int>(z), 4, zSyms, 1);
    XChangeKeyboardMapping(d, static_cast<int>(q), 4, qSyms, 1);
    client.sync();

    KeyWindow w;
    w.start(client);
    XkbLockGroup(d, XkbUseCoreKbd, 1);
    client.sync();
    client.key(z, true);
    client.key(z, false);
    client.key(q, true);
    client.key(q, false);
    client.pressKey(XK_Shift_L); // nothing typed
    const unsigned shift = client.keycodeOf(XK_Shift_L);
    client.key(shift, true);
    client.key(z, true);
    client.key(z, false);
    client.key(shift, false);
    EXPECT_EQ(w.takeChars(3), U"яйЯ");
    // The keys keep their places' codes, so shortcuts work in any layout.
    EXPECT_EQ(w.takeDowns(5), (std::vector<int>{'Z', 'Q', VK_SHIFT, VK_SHIFT, 'Z'}));
    XkbLockGroup(d, XkbUseCoreKbd, 0);
    client.sync();
    client.key(z, true);
    client.key(z, false);
    EXPECT_EQ(w.takeChars(1), U"z");
}

TEST(X11Mouse, ButtonsMovesWheelDoubleClicksAndCapture)
{
    Recorder rec;
    const auto point = [](LParam l) { return std::to_string(getXLParam(l)) + "," + std::to_string(getYLParam(l)); };
    Handler parentHandler = [&](WindowHandle, std::uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
        switch (m) {
        case WM_LBUTTONDOWN: rec.add("parent ldown " + point(l)); break;
        case WM_RBUTTONDOWN: rec.add("parent rdown " + point(l)); break;
        case WM_MBUTTONDOWN: rec.add("parent mdown " + point(l)); break;
        case WM_MOUSEWHEEL: rec.add("parent wheel " + std::to_string(getWheelDeltaWParam(w))); break;
        case WM_MOUSEMOVE: rec.add("parent move " + point(l)); break;
        default: break;
        }
        return std::nullopt;
    };
    Handler childHandler = [&](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
        switch (m) {
        case WM_LBUTTONDOWN:
            rec.add("child ldown " + point(l));
            setCapture(h);
            break;
        case WM_LBUTTONDBLCLK: rec.add("child dblclk " + point(l)); break;
        case WM_LBUTTONUP:
            rec.add("child lup " + point(l) + (w & MK_LBUTTON ? " held" : ""));
            releaseCapture();
            break;
        case WM_MOUSEMOVE:
            rec.add("child move " + point(l) + (getCapture() == h ? " captured" : ""));
            break;
        case WM_SETCURSOR:
            rec.add("child setcursor " + std::to_string(loWord(static_cast<std::uint64_t>(l))));
            setCursor(IDC_SIZEWE);
            return 1;
        default: break;
        }
        return std::nullopt;
    };
    WindowHandle parent;
    WindowHandle child;
    UiThread ui([&] {
        parent = makeWindow(&parentHandler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(100, 100, 400, 300));
        child = makeWindow(&childHandler, WS_CHILD | WS_VISIBLE, parent, Rect::fromSize(50, 60, 120, 80), "", 1,
                           CS_DBLCLKS);
    });
    XClient client;
    const unsigned long xid = x11::nativeWindow(parent);
    ASSERT_TRUE(waitUntil([&] {
        const auto g = client.geometry(xid);
        return g && g->viewable;
    }));

    client.clickAt(xid, 10, 20);
    EXPECT_TRUE(rec.waitFor("parent ldown 10,20"));
    client.clickAt(xid, 300, 200, 3);
    EXPECT_TRUE(rec.waitFor("parent rdown 300,200"));
    client.clickAt(xid, 301, 201, 2);
    EXPECT_TRUE(rec.waitFor("parent mdown 301,201"));
    client.clickAt(xid, 200, 150, 4); // the wheel turns away from the user
    EXPECT_TRUE(rec.waitFor("parent wheel 120"));
    client.clickAt(xid, 200, 150, 5);
    EXPECT_TRUE(rec.waitFor("parent wheel -120"));
    client.moveTo(100 + 250, 100 + 40);
    EXPECT_TRUE(rec.waitFor("parent move 250,40"));

    // Into the child: client coordinates of the child; it asks for its cursor.
    client.moveTo(100 + 60, 100 + 70);
    EXPECT_TRUE(rec.waitFor("child move 10,10"));
    EXPECT_TRUE(rec.waitFor("child setcursor " + std::to_string(HTCLIENT)));

    // Two quick clicks on a CS_DBLCLKS window.
    client.button(1, true);
    client.button(1, false);
    client.button(1, true);
    client.button(1, false);
    EXPECT_TRUE(rec.waitFor("child dblclk 10,10"));

    // The child captures the mouse while the button is down: moves outside stay with it.
    rec.take();
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // no double click now
    client.moveTo(100 + 70, 100 + 80);
    client.button(1, true);
    EXPECT_TRUE(rec.waitFor("child ldown 20,20"));
    client.moveTo(100 + 380, 100 + 290); // over the parent, outside the child
    EXPECT_TRUE(rec.waitFor("child move 330,230 captured"));
    client.moveTo(20, 20); // outside every window of ours
    EXPECT_TRUE(rec.waitFor("child move -130,-140 captured"));
    client.button(1, false);
    EXPECT_TRUE(rec.waitFor("child lup -130,-140"));
    EXPECT_FALSE(rec.has("parent move 280,180"));
}

// A quick turn of the wheel: every step is one WM_MOUSEWHEEL of ±120 to the focus window,
// none merged or dropped, even when the steps come faster than the window handles them.
TEST(X11Mouse, EveryWheelStepArrivesAsOneMessage)
{
    std::mutex mutex;
    std::vector<int> deltas;
    Handler handler = [&](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
        if (m == WM_MOUSEWHEEL) {
            std::lock_guard lock(mutex);
            deltas.push_back(getWheelDeltaWParam(w));
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a view that redraws
        }
        return std::nullopt;
    };
    WindowHandle hwnd;
    UiThread ui([&] {
        hwnd = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(100, 100, 300, 200), "wheel");
    });
    XClient client;
    const unsigned long xid = x11::nativeWindow(hwnd);
    ASSERT_TRUE(waitUntil([&] { return client.inputFocus() == xid; }));
    const auto [x, y] = client.toScreen(xid, 150, 100);
    client.moveTo(x, y);

    constexpr int Steps = 30;
    for (const unsigned button : {4u, 5u}) {
        for (int i = 0; i < Steps; ++i) { // as fast as the server takes them: no sync between
            XTestFakeButtonEvent(client.display(), button, XTrue, 0);
            XTestFakeButtonEvent(client.display(), button, XFalse, 0);
        }
        client.sync();
    }
    const std::vector<int> expected = [] {
        std::vector<int> all(Steps, WHEEL_DELTA);
        all.insert(all.end(), Steps, -WHEEL_DELTA);
        return all;
    }();
    waitUntil([&] {
        std::lock_guard lock(mutex);
        return deltas.size() >= expected.size();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // nothing more comes
    std::lock_guard lock(mutex);
    EXPECT_EQ(deltas, expected);
}
