// The display as a whole: a screenshot of a painted dialog taken by another program, the
// HiDPI scale from Xft.dpi, and a display that goes away under one thread's windows.

#include "X11TestSupport.h"

#include <filesystem>

#include "../../../support/TempFolder.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/gdi/Bitmap.h"

using namespace quen::winsys;
using namespace quen::test::x11;
namespace x11 = quen::winsys::x11;

namespace {

bool viewable(XClient& client, unsigned long xid)
{
    // The window counts as viewable only when the server reports it so; if the geometry cannot be
    // fetched, it is not viewable.
    const auto g = client.geometry(xid);
    return g && g->viewable;
}

// Paints a dialog-like window: a face, two lines of text and two buttons.
std::optional<LResult> paintDialog(WindowHandle h, std::uint32_t m)
{
    // Every message other than WM_PAINT is left to default handling.
    if (m != WM_PAINT)
        return std::nullopt;
    PaintStruct ps;
    DeviceContext* dc = beginPaint(h, ps);
    const Rect client = getClientRect(h);
    dc->fillSolidRect(client, getSysColor(syscolor::BtnFace));
    dc->setBkMode(BkMode::Transparent);
    dc->setTextColor(rgb(0, 0, 0));
    // The two text rows, 16..40 and 44..68, are the bands that AScreenshotOfADialogShowsItsTexts
    // scans for dark pixels.
    dc->drawText("Сохранить изменения в «запись.wav»?", Rect{16, 16, client.right - 16, 40}, dt::Left | dt::SingleLine);
    dc->drawText("Save the changes before closing?", Rect{16, 44, client.right - 16, 68}, dt::Left | dt::SingleLine);
    // Two buttons 80 wide at x 120 and 220, both spanning y 90..116. The test looks for label
    // pixels inside them at 130..190 and 230..290, between y 95 and 112.
    for (const auto& [label, x] : {std::pair<const char*, int>{"Да", 120}, std::pair<const char*, int>{"Нет", 220}}) {
        Rect button{x, 90, x + 80, 116};
        dc->fillSolidRect(button, getSysColor(syscolor::BtnFace));
        dc->drawEdge(button, edge::Raised, bf::Rect);
        dc->drawText(label, Rect{x, 90, x + 80, 116}, dt::Center | dt::VCenter | dt::SingleLine);
    }
    endPaint(h, ps);
    // Returning 0 marks WM_PAINT as handled.
    return 0;
}

} // namespace

TEST(X11Display, AScreenshotOfADialogShowsItsTexts)
{
    if (!haveProgram("import"))
        FAIL() << "import is missing (Debian package imagemagick)";
    Handler handler = [](WindowHandle h, std::uint32_t m, WParam, LParam) { return paintDialog(h, m); };
    WindowHandle hwnd;
    UiThread ui([&] {
        hwnd = makeWindow(&handler, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, {}, Rect::fromSize(80, 80, 420, 130),
                          "Звукозапись");
    });
    XClient client;
    const unsigned long xid = x11::nativeWindow(hwnd);
    // Packs the button-face colour as 0xRRGGBB, the form client.pixel returns. For example,
    // rgb(240,240,240) becomes 0xF0F0F0.
    const ColorRef face = getSysColor(syscolor::BtnFace);
    const std::uint32_t faceRgb = (static_cast<std::uint32_t>(getRValue(face)) << 16) |
                                  (static_cast<std::uint32_t>(getGValue(face)) << 8) | getBValue(face);
    // The point 5,75 lies left of the text margin and between the second line (ending at 68) and
    // the buttons (starting at 90), so only face is painted there. Waiting for it ensures the
    // first paint reached the server before import runs.
    ASSERT_TRUE(waitUntil([&] { return viewable(client, xid) && client.pixel(xid, 5, 75) == faceRgb; }));

    quen::test::TempFolder folder;
    const std::string png = folder / "dialog.png";
    // import captures the window by its X id on the suite's display; stderr is merged into out for
    // the failure message.
    const auto [out, status] =
        runCommand("import -display " + suiteDisplay() + " -window " + std::to_string(xid) + " " + png + " 2>&1");
    ASSERT_EQ(status, 0) << out;
    std::string error;
    const Bitmap shot = Bitmap::loadPng(png, &error);
    ASSERT_FALSE(shot.isNull()) << error;
    // The shot is the window's full 420x130, and the checks below use paintDialog's coordinates in
    // it directly.
    EXPECT_EQ(shot.width(), 420);
    EXPECT_EQ(shot.height(), 130);
    // Dark text pixels in each line's band and on the buttons, none in the margin.
    const auto darkIn = [&](const Rect& area) {
        int dark = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const ColorRef c = shot.getPixel(x, y);
                if (getRValue(c) + getGValue(c) + getBValue(c) < 200)
                    ++dark;
            }
        return dark;
    };
    // A full text line must give more than 150 dark pixels, while a short button label needs only
    // more than 10.
    EXPECT_GT(darkIn(Rect{16, 16, 400, 40}), 150);
    EXPECT_GT(darkIn(Rect{16, 44, 400, 68}), 150);
    EXPECT_GT(darkIn(Rect{130, 95, 190, 112}), 10);
    EXPECT_GT(darkIn(Rect{230, 95, 290, 112}), 10);
    // The band at x 0..100 and y 72..88 lies between the text and the buttons, where only face is
    // painted, so any dark pixel there fails.
    EXPECT_EQ(darkIn(Rect{0, 72, 100, 88}), 0);
    if (const char* keep = std::getenv("QUEN_X11_SCREENSHOT"))
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
}

TEST(X11Display, XftDpiScalesDrawingAndLayout)
{
    // A server of its own, because the resource change on the root window would affect every
    // client of the suite's display.
    Xvfb server;
    {
        // This client only sets the property. sync makes sure it reached the server before the
        // client closes at the end of the scope and before the UI thread connects.
        XClient setup(server.display());
        // 192 dpi is twice 96, which gives the scale of 2.0 checked below.
        const std::string resources = "Xft.dpi:\t192\n";
        XChangeProperty(setup.display(), setup.root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
        setup.sync();
    }
    Recorder rec;
    Handler handler = [&](WindowHandle h, std::uint32_t m, WParam, LParam l) -> std::optional<LResult> {
        if (m == WM_LBUTTONDOWN)
            rec.add("click " + std::to_string(getXLParam(l)) + "," + std::to_string(getYLParam(l)));
        if (m != WM_PAINT)
            return std::nullopt;
        PaintStruct ps;
        DeviceContext* dc = beginPaint(h, ps);
        dc->fillSolidRect(getClientRect(h), rgb(255, 255, 255));
        dc->fillSolidRect(Rect{10, 10, 20, 20}, rgb(255, 0, 0));
        endPaint(h, ps);
        return 0;
    };
    WindowHandle hwnd;
    double scale = 0;
    Rect screen;
    UiThread ui(
        [&] {
            hwnd = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(10, 10, 100, 50));
            scale = displayScale();
            screen = driver().screenRect();
        },
        server.display());
    EXPECT_EQ(scale, 2.0);
    // The screen rect is reported in logical units, half of the device size at this scale.
    EXPECT_EQ(screen, (Rect{0, 0, 512, 384}));
    XClient client(server.display());
    const unsigned long xid = x11::nativeWindow(hwnd);
    ASSERT_TRUE(waitUntil([&] { return viewable(client, xid); }));
    const auto g = client.geometry(xid);
    // The logical rect 10,10 of 100x50 becomes device 20,20 of 200x100 on the server, while
    // getWindowRect still reports the logical rect.
    EXPECT_EQ(g->x, 20);
    EXPECT_EQ(g->y, 20);
    EXPECT_EQ(g->width, 200);
    EXPECT_EQ(g->height, 100);
    EXPECT_EQ(getWindowRect(hwnd), Rect::fromSize(10, 10, 100, 50));
    // The red logical square 10..20 covers device pixels 20..39. Pixels 19 and 40 fall just
    // outside it and stay white.
    ASSERT_TRUE(waitUntil([&] { return client.pixel(xid, 20, 20) == 0xFF0000; }));
    EXPECT_EQ(client.pixel(xid, 39, 39), 0xFF0000u);
    EXPECT_EQ(client.pixel(xid, 19, 19), 0xFFFFFFu);
    EXPECT_EQ(client.pixel(xid, 40, 40), 0xFFFFFFu);
    // The device point 51,31 halves to 25,15 in logical coordinates, with the halves rounded down.
    client.clickAt(xid, 51, 31);
    EXPECT_TRUE(rec.waitFor("click 25,15"));
}

TEST(X11Display, ALostDisplayEndsItsThreadAndNothingElse)
{
    // The document of a thread on the suite's display, changed by messages.
    std::mutex documentMutex;
    std::vector<int> document;
    Recorder rec;
    // WM_USER appends wParam under the mutex and returns the new count. Sends of 1..3 therefore
    // return 1..3, and a later 4 shows nothing was lost or doubled.
    Handler keeper = [&](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
        if (m == WM_USER) {
            std::lock_guard lock(documentMutex);
            document.push_back(static_cast<int>(w));
            return static_cast<LResult>(document.size());
        }
        if (m == WM_LBUTTONDOWN)
            rec.add("keeper click");
        return std::nullopt;
    };
    WindowHandle keeperWindow;
    UiThread stays([&] {
        keeperWindow = makeWindow(&keeper, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(10, 10, 200, 100));
    });
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(sendMessage(keeperWindow, WM_USER, static_cast<WParam>(i)), i);

    // A thread on a display of its own that goes away while it sits in a modal loop.
    auto doomedServer = std::make_unique<Xvfb>();
    Handler plain = [](WindowHandle, std::uint32_t, WParam, LParam) -> std::optional<LResult> { return std::nullopt; };
    WindowHandle doomedWindow;
    UiThread doomed([&] { doomedWindow = makeWindow(&plain, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(10, 10, 200, 100)); },
                    doomedServer->display());
    {
        XClient doomedClient(doomedServer->display()); // gone before its server: Xlib would end the program
        ASSERT_TRUE(waitUntil([&] { return viewable(doomedClient, x11::nativeWindow(doomedWindow)); }));
    }
    std::atomic<bool> inModal{false};
    std::atomic<bool> answered{false};
    // post is used because runModalLoop blocks; this puts the thread inside a nested loop when its
    // display disappears.
    doomed.post([&] {
        const WindowHandle box = makeWindow(&plain, WS_POPUP | WS_CAPTION | WS_VISIBLE, doomedWindow,
                                            Rect::fromSize(40, 40, 120, 60), "Сохранить?");
        ModalLoop loop;
        loop.window = box;
        loop.owner = doomedWindow;
        // The loop ends only when answered is set, and here only defaultAnswer sets it.
        loop.ended = [&] { return answered.load(); };
        loop.defaultAnswer = [&] { answered.store(true); };
        inModal.store(true);
        const ModalResult result = runModalLoop(loop);
        rec.add("modal " + std::to_string(static_cast<int>(result)));
    });
    // The server is killed only after inModal is set, so the loss reaches the thread from inside
    // the modal loop.
    ASSERT_TRUE(waitUntil([&] { return inModal.load(); }));

    ::testing::internal::CaptureStderr();
    doomedServer->kill();
    // A 15-second timed join makes a hung thread fail the test instead of blocking it.
    const bool ended = doomed.join(15000);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << "the thread of the lost display did not end";
    EXPECT_EQ(doomed.exitCode(), x11::ConnectionLostExitCode);
    EXPECT_NE(said.find("lost its connection to the X display"), std::string::npos) << said;
    // Either modal result is accepted; the loop only has to return before the thread ends.
    EXPECT_TRUE(rec.has("modal " + std::to_string(static_cast<int>(ModalResult::Quit))) ||
                rec.has("modal " + std::to_string(static_cast<int>(ModalResult::Ended))));
    // The lost thread's windows no longer exist.
    EXPECT_FALSE(isWindow(doomedWindow));

    // The other thread goes on: its window, its input and its document are intact.
    EXPECT_EQ(sendMessage(keeperWindow, WM_USER, 4), 4);
    {
        std::lock_guard lock(documentMutex);
        EXPECT_EQ(document, (std::vector<int>{1, 2, 3, 4}));
    }
    XClient client;
    const unsigned long keeperX = x11::nativeWindow(keeperWindow);
    ASSERT_TRUE(waitUntil([&] { return viewable(client, keeperX); }));
    client.clickAt(keeperX, 20, 20);
    EXPECT_TRUE(rec.waitFor("keeper click"));
}

TEST(X11Display, AThreadWhoseDisplayCannotBeOpenedEndsItsLoop)
{
    Handler plain = [](WindowHandle, std::uint32_t, WParam, LParam) -> std::optional<LResult> { return std::nullopt; };
    WindowHandle hwnd;
    ::testing::internal::CaptureStderr();
    // ":9999" names a display the test expects no server to serve, so the connection fails at
    // start-up.
    UiThread ui([&] { hwnd = makeWindow(&plain, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, Rect::fromSize(0, 0, 100, 100)); },
                ":9999");
    const bool ended = ui.join(10000);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    // A display that cannot be opened ends the thread with the same exit code as one that is lost.
    EXPECT_EQ(ui.exitCode(), x11::ConnectionLostExitCode);
    EXPECT_NE(said.find("cannot open the X display \":9999\""), std::string::npos) << said;
}

// Run in a child of the test program without a display (see NoDisplayMeansHeadless).
TEST(X11Fallback, HeadlessStandsInWhenTheDisplayCannotBeOpened)
{
    // Runs only when NoDisplayMeansHeadless starts it with this variable set; in a normal run it
    // is skipped.
    if (!std::getenv("QUEN_X11_TEST_CHILD"))
        GTEST_SKIP() << "runs in a child process of NoDisplayMeansHeadless";
    EXPECT_STREQ(driver().name(), "headless");
    EXPECT_FALSE(x11::isActive());
}

TEST(X11Display, NoDisplayMeansHeadless)
{
    // The test binary relaunches itself through /proc/self/exe.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The child gets the variable that enables X11Fallback, DISPLAY set to the unserved :9999 and
    // QUEN_WINSYS set empty. The filter runs only the X11Fallback tests.
    const auto [out, status] = runCommand("QUEN_X11_TEST_CHILD=1 DISPLAY=:9999 QUEN_WINSYS= '" + self +
                                          "' --gtest_filter=X11Fallback.* 2>&1");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("cannot open the X display \":9999\""), std::string::npos) << out;
    // The output must show both the open failure and the switch to headless, and exactly one child
    // test must pass.
    EXPECT_NE(out.find("could not start, using \"headless\""), std::string::npos) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}
