// Windows, messages and input on one thread: creation and destruction order, bad handles,
// focus, capture and injected input, idle processing, timers, painting into the headless
// image, modal loops and the clipboard.

#include <gtest/gtest.h>

#include <fstream>

#include "WinsysTestSupport.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"
#include "platform/winsys/core/Clipboard.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/support/TempFolder.h"

using namespace quen::winsys;
using namespace quen::test;
using Lines = std::vector<std::string>;

// Each window records only the messages in the watched list. rec.take() therefore compares the
// creation and teardown sequence alone, and painting, focus and activation traffic is left out.
TEST(Window, CreationAndDestructionFollowTheSystemsOrder)
{
    Recorder rec;
    const std::vector<std::uint32_t> watched = {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE,
                                                WM_MOVE,     WM_DESTROY,    WM_NCDESTROY};
    Handler parentHandler = recording(rec, "parent", watched);
    Handler childHandler = recording(rec, "child", watched);
    const WindowHandle parent = makeWindow(&parentHandler);
    // The child gets id 7 so that getDlgItem(parent, 7) can find it. Its rectangle {5, 6, 25, 26}
    // is in the parent's coordinates, so its screen left edge is the parent's left edge plus 5.
    const WindowHandle child = makeWindow(&childHandler, WS_CHILD, parent, {5, 6, 25, 26}, 7);
    ASSERT_TRUE(parent && child);
    EXPECT_EQ(getParent(child), parent);
    EXPECT_EQ(getDlgItem(parent, 7), child);
    EXPECT_EQ(getWindow(parent, GW_CHILD), child);
    EXPECT_EQ(getWindowRect(child).left, getWindowRect(parent).left + 5);

    // Only the parent is destroyed; the child must go with it, which the two isWindow checks and
    // the recorded teardown confirm.
    ASSERT_TRUE(destroyWindow(parent));
    EXPECT_FALSE(isWindow(parent));
    EXPECT_FALSE(isWindow(child));
    // WM_DESTROY goes to the parent first, then the children; the children end (WM_NCDESTROY)
    // before the parent does.
    EXPECT_EQ(rec.take(), (Lines{"parent:WM_NCCREATE", "parent:WM_NCCALCSIZE", "parent:WM_CREATE", "parent:WM_SIZE",
                                 "parent:WM_MOVE", "child:WM_NCCREATE", "child:WM_NCCALCSIZE", "child:WM_CREATE",
                                 "child:WM_SIZE", "child:WM_MOVE", "parent:WM_DESTROY", "child:WM_DESTROY",
                                 "child:WM_NCDESTROY", "parent:WM_NCDESTROY"}));
}

TEST(Window, FailedCreationLeavesNoWindow)
{
    // Returning -1 from WM_CREATE refuses creation; std::nullopt leaves every other message to
    // default handling.
    Handler refuse = [](WindowHandle, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m == WM_CREATE)
            return -1;
        return std::nullopt;
    };
    // Three different failures each yield a null handle: a handler that refuses WM_CREATE, a class
    // that was never registered, and a WS_CHILD whose parent handle names no window.
    EXPECT_FALSE(makeWindow(&refuse));
    EXPECT_FALSE(createWindow("NoSuchClass", "", 0, 0, 0, 10, 10));
    EXPECT_FALSE(makeWindow(nullptr, WS_CHILD, WindowHandle(0x1234)));
}

TEST(Window, StaleAndForeignHandlesAreIgnored)
{
    Handler none;
    const WindowHandle old = makeWindow(&none);
    ASSERT_TRUE(destroyWindow(old));
    const WindowHandle reused = makeWindow(&none); // may take the same slot, never the same handle
    ASSERT_TRUE(reused);
    EXPECT_NE(old, reused);

    // Each call must give its plain failure value for three kinds of bad handle: a destroyed one,
    // an invented value, and one with every bit set. None of them may crash or reach the window
    // that now holds the reused slot.
    for (const WindowHandle bad : {old, WindowHandle(0x1234), WindowHandle(~0ull)}) {
        EXPECT_FALSE(isWindow(bad));
        EXPECT_EQ(sendMessage(bad, WM_USER, 1, 2), 0);
        EXPECT_FALSE(postMessage(bad, WM_USER, 1, 2));
        EXPECT_FALSE(destroyWindow(bad));
        EXPECT_FALSE(setWindowText(bad, "x"));
        EXPECT_EQ(getWindowText(bad), "");
        EXPECT_FALSE(getParent(bad));
        EXPECT_FALSE(showWindow(bad, SW_SHOW));
        EXPECT_FALSE(setFocus(bad));
        EXPECT_FALSE(invalidateRect(bad, nullptr, true));
        EXPECT_EQ(setTimer(bad, 1, 10), 0u);
        EXPECT_EQ(dispatchMessage(Message{bad, WM_CLOSE}), 0);
        EXPECT_FALSE(runOnWindowThread(bad, [] {}));
    }
    // The default-constructed handle is null and is rejected the same way; sendMessage to it
    // returns 0.
    EXPECT_FALSE(isWindow(WindowHandle{}));
    EXPECT_EQ(sendMessage(WindowHandle{}, WM_CLOSE), 0);
    // The bad-handle calls above must not have disturbed the live window.
    EXPECT_TRUE(isWindow(reused));
    destroyWindow(reused);
}

// The title is passed and read back as UTF-8, and the Cyrillic text must round-trip unchanged.
TEST(Window, TextStylesAndExtraValues)
{
    Handler none;
    const WindowHandle hwnd = makeWindow(&none, WS_OVERLAPPEDWINDOW, {}, {0, 0, 100, 80}, 0, "Заголовок");
    EXPECT_EQ(getWindowText(hwnd), "Заголовок");
    EXPECT_TRUE(setWindowText(hwnd, "Title"));
    EXPECT_EQ(getWindowText(hwnd), "Title");
    EXPECT_EQ(getWindowTextLength(hwnd), 5);
    EXPECT_EQ(getClassName(hwnd), "QuenTestWindow");
    EXPECT_FALSE(isWindowVisible(hwnd));
    // Showing a hidden window returns false, the same value the previous visibility had.
    // enableWindow likewise returns false when disabling an enabled window and true when
    // re-enabling a disabled one.
    EXPECT_FALSE(showWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(isWindowVisible(hwnd));
    EXPECT_EQ(getActiveWindow(), hwnd);
    EXPECT_FALSE(enableWindow(hwnd, false));
    EXPECT_FALSE(isWindowEnabled(hwnd));
    EXPECT_TRUE(enableWindow(hwnd, true));
    // moveWindow takes a position and a size, so 30 + 120 and 40 + 90 give the right and bottom
    // edges 150 and 130. The client rect has the same 120 by 90 size.
    EXPECT_TRUE(moveWindow(hwnd, 30, 40, 120, 90));
    EXPECT_EQ(getWindowRect(hwnd), (Rect{30, 40, 150, 130}));
    EXPECT_EQ(getClientRect(hwnd), (Rect{0, 0, 120, 90}));
    EXPECT_TRUE(setProp(hwnd, "answer", 42));
    EXPECT_EQ(getProp(hwnd, "answer"), 42);
    // Maximizing fills the driver's screen rect, and SW_RESTORE must bring back the rect set
    // before maximizing.
    showWindow(hwnd, SW_MAXIMIZE);
    EXPECT_TRUE(isZoomed(hwnd));
    EXPECT_EQ(getWindowRect(hwnd), driver().screenRect());
    showWindow(hwnd, SW_RESTORE);
    EXPECT_EQ(getWindowRect(hwnd), (Rect{30, 40, 150, 130}));
    destroyWindow(hwnd);
}

TEST(Input, FocusCaptureAndInjectedInputWithModifiers)
{
    Recorder rec;
    const std::vector<std::uint32_t> watched = {WM_SETFOCUS, WM_KILLFOCUS, WM_CAPTURECHANGED, WM_KEYDOWN, WM_KEYUP,
                                                WM_CHAR, WM_LBUTTONDOWN, WM_LBUTTONUP};
    Handler topHandler = recording(rec, "top", watched);
    Handler aHandler = recording(rec, "a", watched);
    // shiftWhileKey, buttonFlags and buttonPoint are filled by b's handler while it handles the
    // messages. This shows the state as seen at that moment rather than after pumping.
    std::int16_t shiftWhileKey = 0;
    WParam buttonFlags = 0;
    Point buttonPoint;
    Handler bHandler = [&](WindowHandle, std::uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
        if (std::find(watched.begin(), watched.end(), m) != watched.end())
            rec.add("b", m);
        if (m == WM_KEYDOWN && w == 'A')
            shiftWhileKey = getKeyState(VK_SHIFT);
        if (m == WM_LBUTTONDOWN) {
            buttonFlags = w;
            buttonPoint = {getXLParam(l), getYLParam(l)};
        }
        return std::nullopt;
    };
    const WindowHandle top = makeWindow(&topHandler, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const WindowHandle a = makeWindow(&aHandler, WS_CHILD | WS_VISIBLE, top, {0, 0, 50, 50}, 1);
    const WindowHandle b = makeWindow(&bHandler, WS_CHILD | WS_VISIBLE, top, {60, 0, 110, 50}, 2);
    EXPECT_EQ(getFocus(), top); // activation gave the new top-level window the focus
    // Drops the focus and activation messages produced during creation, so the next comparison
    // starts clean.
    rec.take();

    // Moving focus from top to a to b yields a WM_KILLFOCUS/WM_SETFOCUS pair at each step, with
    // the losing window told first.
    setFocus(a);
    setFocus(b);
    EXPECT_EQ(getFocus(), b);
    EXPECT_EQ(rec.take(), (Lines{"top:WM_KILLFOCUS", "a:WM_SETFOCUS", "a:WM_KILLFOCUS", "b:WM_SETFOCUS"}));

    // setCapture returns the previous capture window: null the first time, then a. Each window
    // that loses capture (a to b, then b on release) gets WM_CAPTURECHANGED.
    EXPECT_FALSE(setCapture(a));
    EXPECT_EQ(setCapture(b), a);
    EXPECT_TRUE(releaseCapture());
    EXPECT_FALSE(getCapture());
    EXPECT_EQ(rec.take(), (Lines{"a:WM_CAPTURECHANGED", "b:WM_CAPTURECHANGED"}));

    // Keys go to the focus window; the thread's key state follows the messages taken.
    ASSERT_TRUE(injectKey(VK_SHIFT, true));
    ASSERT_TRUE(injectKeyPress('A'));
    pumpPending();
    // A negative key state means the key is down. It is negative both inside the handler and after
    // pumping, because Shift has not been released yet.
    EXPECT_LT(shiftWhileKey, 0);
    EXPECT_LT(getKeyState(VK_SHIFT), 0);
    // The mouse goes to the window under the point, with the button and modifier flags.
    ASSERT_TRUE(injectClick(top, {70, 10}));
    injectKey(VK_SHIFT, false);
    pumpPending();
    EXPECT_GE(getKeyState(VK_SHIFT), 0);
    EXPECT_EQ(buttonFlags, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(buttonPoint, (Point{10, 10}));
    // The WM_CHAR that translateMessage posted comes before the key's WM_KEYUP.
    EXPECT_EQ(rec.take(), (Lines{"b:WM_KEYDOWN", "b:WM_KEYDOWN", "b:WM_CHAR", "b:WM_KEYUP", "b:WM_LBUTTONDOWN",
                                 "b:WM_LBUTTONUP", "b:WM_KEYUP"}));
    // Destroying top also destroys b, which had the focus, so no window keeps the focus.
    destroyWindow(top);
    EXPECT_FALSE(getFocus());
}

TEST(MessageLoop, IdleHandlersRunWhenTheQueueEmpties)
{
    Recorder rec;
    Handler handler = recording(rec, "w", {WM_USER});
    const WindowHandle hwnd = makeWindow(&handler);
    int rounds = 0;
    // The handler's count restarts at 0 each time the queue empties. Returning true (for count 0)
    // asks for one more idle call with count 1, and returning false waits for messages. Trace:
    // idle 0, idle 1 posts WM_USER; after WM_USER is dispatched the count starts again at 0; the
    // second idle 1 posts quit with code 5.
    const int id = addIdleHandler([&](long count) {
        rec.add("idle " + std::to_string(count));
        if (count == 1) { // the handler asked for more idle time once
            if (++rounds == 1)
                postMessage(hwnd, WM_USER, 0, 0);
            else
                postQuitMessage(5);
        }
        return count == 0;
    });
    EXPECT_EQ(runMessageLoop(), 5);
    // Removing the handler keeps it out of message loops run by later tests in the same process.
    removeIdleHandler(id);
    EXPECT_EQ(rec.take(), (Lines{"idle 0", "idle 1", "w:WM_USER", "idle 0", "idle 1"}));
    destroyWindow(hwnd);
}

TEST(MessageLoop, PaintComesOnlyWhenNothingIsPosted)
{
    Recorder rec;
    Handler handler = recording(rec, "w", {WM_USER, WM_PAINT});
    const WindowHandle hwnd = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Clears the paint that showing the window queued, so only the WM_USER and WM_PAINT forced
    // below are recorded.
    pumpPending();
    rec.take();
    // The window is invalidated before WM_USER is posted, yet WM_PAINT must be delivered after it.
    invalidateRect(hwnd, nullptr, false);
    postMessage(hwnd, WM_USER, 0, 0);
    pumpPending();
    EXPECT_EQ(rec.take(), (Lines{"w:WM_USER", "w:WM_PAINT"}));
    Message msg;
    EXPECT_FALSE(peekMessage(msg)); // the default handling validated the window
    destroyWindow(hwnd);
}

TEST(Timers, FireInOrderAndStopAfterKillTimer)
{
    Recorder rec;
    Handler handler = [&](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
        if (m == WM_TIMER)
            rec.add("timer " + std::to_string(w));
        return std::nullopt;
    };
    const WindowHandle hwnd = makeWindow(&handler);
    // setTimer returns the id it was given. Each interval equals its id in milliseconds, so the
    // timers are set out of order (30, 10, 20) but must first fire as 10, 20, 30.
    ASSERT_EQ(setTimer(hwnd, 30, 30), 30u);
    ASSERT_EQ(setTimer(hwnd, 10, 10), 10u);
    ASSERT_EQ(setTimer(hwnd, 20, 20), 20u);
    Message msg;
    Lines first;
    // getMessage blocks until a timer message arrives. Only the first appearance of each line is
    // kept, because the 10 ms timer can fire again before the 30 ms one first fires.
    while (first.size() < 3 && getMessage(msg)) {
        dispatchMessage(msg);
        for (const std::string& line : rec.take())
            if (std::find(first.begin(), first.end(), line) == first.end())
                first.push_back(line);
    }
    EXPECT_EQ(first, (Lines{"timer 10", "timer 20", "timer 30"}));

    EXPECT_TRUE(killTimer(hwnd, 10));
    // A second kill of the same timer fails because it is already gone.
    EXPECT_FALSE(killTimer(hwnd, 10));
    const std::uint32_t start = quen::platform::tickCount();
    // Unsigned 32-bit subtraction keeps the elapsed time right even if the tick count wraps. Over
    // 80 ms the 20 ms timer must fire at least once, and the killed 10 ms timer never.
    while (quen::platform::tickCount() - start < 80) {
        waitMessage(20);
        pumpPending();
    }
    const Lines later = rec.take();
    EXPECT_EQ(std::count(later.begin(), later.end(), "timer 10"), 0);
    EXPECT_GT(std::count(later.begin(), later.end(), "timer 20"), 0);
    destroyWindow(hwnd); // its timers go with it
    // The destroyed window's timers no longer exist, so killing one fails.
    EXPECT_FALSE(killTimer(hwnd, 20));
}

TEST(Paint, ChildrenPaintIntoTheRootImageSavedAsPng)
{
    const ColorRef red = rgb(255, 0, 0);
    const ColorRef blue = rgb(0, 0, 255);
    WindowClass painted;
    painted.name = "QuenRedBackground";
    // The class background brush fills the top window's client area with red when it is painted,
    // which is the colour expected outside the child.
    painted.background = Brush::solid(red);
    registerClass(painted);
    const WindowHandle top = createWindow("QuenRedBackground", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 64, 48);
    Handler blueChild = [&](WindowHandle hwnd, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m != WM_PAINT)
            return std::nullopt;
        PaintStruct ps;
        if (DeviceContext* dc = beginPaint(hwnd, ps))
            dc->fillSolidRect(getClientRect(hwnd), blue);
        endPaint(hwnd, ps);
        return 0;
    };
    // The child covers x 8 to 23 and y 8 to 19; its right and bottom edges are exclusive. Hence
    // pixel (23, 19) is blue, (24, 20) is red, and the child's own image is 24 - 8 by 20 - 8, or
    // 16 by 12.
    const WindowHandle child = makeWindow(&blueChild, WS_CHILD | WS_VISIBLE, top, {8, 8, 24, 20});
    ASSERT_TRUE(top && child);

    TempFolder folder;
    std::string error;
    ASSERT_TRUE(headless::saveWindowPng(top, folder / "top.png", &error)) << error;
    std::ifstream file(folder / "top.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // At least 24 bytes are required before be32 reads offsets 16 through 23.
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Reads a big-endian 32-bit value, the byte order PNG uses. After the 8-byte signature, the
    // chunk length and the IHDR tag fill bytes 8 to 15, so the width sits at offset 16 and the
    // height at 20.
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    EXPECT_EQ(be32(16), 64); // IHDR width and height
    EXPECT_EQ(be32(20), 48);

    const Bitmap image = headless::windowImage(top);
    ASSERT_EQ(image.size(), (Size{64, 48}));
    EXPECT_EQ(image.getPixel(2, 2), red);
    EXPECT_EQ(image.getPixel(10, 10), blue);
    EXPECT_EQ(image.getPixel(23, 19), blue);
    EXPECT_EQ(image.getPixel(24, 20), red);
    const Bitmap childImage = headless::windowImage(child);
    EXPECT_EQ(childImage.size(), (Size{16, 12}));
    // A handle that names no window cannot be saved, and saveWindowPng returns false.
    EXPECT_FALSE(headless::saveWindowPng(WindowHandle(0x99), folder / "none.png", &error));
    destroyWindow(top);
}

TEST(Modal, ResponderAnswersAndTheDefaultAnswerIsReported)
{
    Handler none;
    const WindowHandle owner = makeWindow(&none, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const WindowHandle box = makeWindow(&none, WS_POPUP | WS_VISIBLE, owner);
    const WindowHandle edit = makeWindow(&none, WS_CHILD | WS_VISIBLE, box, {0, 0, 50, 20}, 1001);
    ASSERT_TRUE(edit);

    bool done = false;
    bool ownerDisabledInside = false;
    // The responder runs inside runModalLoop, so it observes the owner while disabled. It finds
    // the edit through loop.window by id 1001 and sets done, the flag the loop's end condition
    // tests.
    headless::setModalResponder([&](const ModalLoop& loop) {
        ownerDisabledInside = !isWindowEnabled(owner);
        setWindowText(getDlgItem(loop.window, 1001), "typed by the test");
        done = true;
    });
    ModalLoop loop{box, owner, "Box", [&] { return done; }};
    EXPECT_EQ(runModalLoop(loop), ModalResult::Ended);
    EXPECT_TRUE(ownerDisabledInside);
    // The owner is enabled again once the loop has ended.
    EXPECT_TRUE(isWindowEnabled(owner));
    EXPECT_EQ(getWindowText(edit), "typed by the test");

    // With no responder installed, the loop calls the default action given as the fifth member,
    // which here makes the end condition true. It also writes the loop's text to stderr.
    headless::setModalResponder(std::shared_ptr<headless::ModalResponder>());
    int defaults = 0;
    ModalLoop byDefault{box, owner, "Сохранить изменения?", [&] { return defaults > 0; }, [&] { ++defaults; }};
    testing::internal::CaptureStderr();
    EXPECT_EQ(runModalLoop(byDefault), ModalResult::Ended);
    const std::string said = testing::internal::GetCapturedStderr();
    // The default action ran exactly once, since the end condition held right after it.
    EXPECT_EQ(defaults, 1);
    EXPECT_NE(said.find("Сохранить изменения?"), std::string::npos) << said;
    destroyWindow(owner);
}

TEST(Modal, GivesUpAfterTheConfiguredTime)
{
    // Shortens the wait to 150 ms, so the loop gives up quickly when the responder never sets an
    // end condition.
    headless::setModalTimeout(150);
    int asked = 0;
    headless::setModalResponder([&](const ModalLoop&) { ++asked; }); // never answers
    // Null window and owner handles are accepted; the loop still asks the responder and times out.
    ModalLoop loop{WindowHandle{}, WindowHandle{}, "Never answered", [] { return false; }};
    const std::uint32_t start = quen::platform::tickCount();
    testing::internal::CaptureStderr();
    EXPECT_EQ(runModalLoop(loop), ModalResult::TimedOut);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::uint32_t elapsed = quen::platform::tickCount() - start;
    EXPECT_GE(elapsed, 150u);
    EXPECT_LT(elapsed, 5000u);
    // More than one call shows that the responder is asked repeatedly while the loop waits.
    EXPECT_GT(asked, 1);
    EXPECT_NE(said.find("gave up"), std::string::npos);
    headless::setModalResponder(std::shared_ptr<headless::ModalResponder>());
    // Puts the timeout back to 30000 ms so that later modal tests are not cut off at 150 ms.
    headless::setModalTimeout(30000);
}

TEST(Clipboard, RegisteredAndWaveFormatsRoundTripAcrossThreads)
{
    // Registered format ids are 0xC000 or above. A name differing only in case returns the same
    // id, getClipboardFormatName keeps the first spelling, and an empty name returns 0.
    const std::uint32_t mine = registerClipboardFormat("Quen Wave Editor Selection");
    EXPECT_GE(mine, 0xC000u);
    EXPECT_EQ(registerClipboardFormat("quen wave editor selection"), mine);
    EXPECT_EQ(getClipboardFormatName(mine), "Quen Wave Editor Selection");
    EXPECT_EQ(registerClipboardFormat(""), 0u);

    const ClipboardData wave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const ClipboardData state = {1, 2, 3};
    // setClipboardData fails until this thread has opened the clipboard.
    EXPECT_FALSE(setClipboardData(CF_WAVE, wave)); // not open
    ASSERT_TRUE(openClipboard(WindowHandle{}));
    ASSERT_TRUE(emptyClipboard());
    ASSERT_TRUE(setClipboardData(CF_WAVE, wave));
    ASSERT_TRUE(setClipboardData(mine, state));

    // The thread's return value becomes its exit code, and each unexpected result adds one.
    // openClipboard must fail while the main thread holds the clipboard, but the availability
    // check works without opening it.
    quen::platform::Thread other([&] {
        std::uint32_t failures = 0;
        if (openClipboard(WindowHandle{}))
            ++failures; // held by the first thread
        if (!isClipboardFormatAvailable(CF_WAVE))
            ++failures;
        return failures;
    });
    ASSERT_TRUE(other.wait(5000));
    EXPECT_EQ(other.exitCode(), 0u);
    // The clipboard must be closed before the reader thread can open it.
    ASSERT_TRUE(closeClipboard());

    ClipboardData gotWave;
    ClipboardData gotState;
    // Exit code 1 means the open failed and 2 means CF_TEXT was unexpectedly present. Only the two
    // formats that were set may be there.
    quen::platform::Thread reader([&] {
        if (!openClipboard(WindowHandle{}))
            return 1u;
        gotWave = getClipboardData(CF_WAVE).value_or(ClipboardData{});
        gotState = getClipboardData(mine).value_or(ClipboardData{});
        const bool noText = !getClipboardData(CF_TEXT).has_value();
        closeClipboard();
        return noText ? 0u : 2u;
    });
    ASSERT_TRUE(reader.wait(5000));
    EXPECT_EQ(reader.exitCode(), 0u);
    EXPECT_EQ(gotWave, wave);
    EXPECT_EQ(gotState, state);
    // getClipboardFormats lists the formats in the order they were set.
    EXPECT_EQ(getClipboardFormats(), (std::vector<std::uint32_t>{CF_WAVE, mine}));
}

TEST(Driver, HeadlessIsChosenWithoutADisplayBackend)
{
    EXPECT_STREQ(driver().name(), "headless");
    EXPECT_TRUE(headless::isActive());
    // A null request, the name "Headless" in any case even with the second argument set, and an
    // unknown name all come out as the lowercase "headless".
    EXPECT_EQ(chooseDriverName(nullptr, nullptr), "headless");
    EXPECT_EQ(chooseDriverName("Headless", ":0"), "headless");
    EXPECT_EQ(chooseDriverName("no-such-backend", nullptr), "headless");
}
