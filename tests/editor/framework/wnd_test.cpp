// CWnd: message maps, default handling, ownership of the window, subclassing, the hyperlink
// static.

#include "FrameworkTestSupport.h"
#include "editor/framework/HyperLink.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/gdi/Color.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/support/TempFolder.h"

using namespace quen;
using namespace quen::test;
using namespace quen::framework;
using Lines = std::vector<std::string>;

namespace {

// Tests the window object layer against the headless window system. CRecordingWnd writes one line
// into log for each message it handles, so a test reads the order of calls from it. Its map
// answers WM_USER + 5 with wParam + lParam, which tells the object's map apart from the default
// handling (0) or an older procedure (99 for its own message). The tests create windows, inject
// clicks and keys, pump pending messages and then check the log. They also check who owns a window
// and the hyperlink static's look and launcher.
class CRecordingWnd : public CWnd {
public:
    Lines log;
    // When set, the destructor counts each deletion here, so a test can see that a self-deleting
    // object really went away.
    int* deleted = nullptr;
    ~CRecordingWnd() override
    {
        if (deleted)
            ++*deleted;
    }

    int OnCreate(CreateStruct* cs)
    {
        // cs or its name may be null, and either case logs "create " with an empty name.
        log.push_back(std::string("create ") + (cs && cs->name ? cs->name : ""));
        // The base handler's result is returned as the creation result.
        return CWnd::OnCreate(cs);
    }
    void OnSize(std::uint32_t, int cx, int cy) { log.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy)); }
    void OnLButtonDown(std::uint32_t, Point p) { log.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y)); }
    void OnDestroy()
    {
        log.push_back("destroy");
        CWnd::OnDestroy();
    }
    // Sums the two parameters, so (2, 3) gives 5 and (4, 4) gives 8. The sum marks a reply as
    // coming from this map.
    LResult OnUser(WParam w, LParam l) { return static_cast<LResult>(w + static_cast<WParam>(l)); }
    LResult OnSetTextDefault(WParam, LParam)
    {
        log.push_back("settext");
        return Default(); // the default procedure stores the text
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRecordingWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_DESTROY()
    ON_MESSAGE(winsys::WM_USER + 5, &CRecordingWnd::OnUser)
    ON_MESSAGE(winsys::WM_SETTEXT, &CRecordingWnd::OnSetTextDefault)
END_MESSAGE_MAP()

using Wnd = FrameworkFixture;

} // namespace

TEST_F(Wnd, MessagesReachTheirHandlersThroughTheMessageMap)
{
    CRecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "hello", winsys::WS_OVERLAPPEDWINDOW | winsys::WS_VISIBLE, 10, 10, 200, 100,
                             WindowHandle{}));
    // CreateEx registers the object under the new handle, so the permanent lookup finds it.
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
    // WM_CREATE comes before the first WM_SIZE, which carries the 200x100 size given to CreateEx.
    EXPECT_EQ(wnd.log, (Lines{"create hello", "size 200x100"}));
    EXPECT_EQ(wnd.SendMessage(winsys::WM_USER + 5, 2, 3), 5);
    wnd.SetWindowText("changed");
    EXPECT_EQ(wnd.GetWindowText(), "changed");
    EXPECT_EQ(wnd.log.back(), "settext");
    // The click is only queued here. pumpPending is what delivers it to OnLButtonDown.
    winsys::injectClick(wnd.m_hWnd, {7, 8});
    pumpPending();
    EXPECT_EQ(wnd.log.back(), "down 7,8");
    // Destroying the window first: the object lets go of it.
    ASSERT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.log.back(), "destroy");
    // After DestroyWindow the handle member is cleared, so the object no longer refers to a dead
    // window.
    EXPECT_FALSE(wnd.m_hWnd);
}

TEST_F(Wnd, TheObjectOwnsItsWindowUnlessDetached)
{
    WindowHandle hwnd;
    {
        CRecordingWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, "", winsys::WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, WindowHandle{}));
        hwnd = wnd.m_hWnd;
    }
    // Leaving the scope destroyed the object, and with it the window it still owned.
    EXPECT_FALSE(winsys::isWindow(hwnd));
    {
        CRecordingWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, "", winsys::WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, WindowHandle{}));
        hwnd = wnd.Detach();
    }
    EXPECT_TRUE(winsys::isWindow(hwnd));
    // Detach removes the handle from the permanent map, so no object answers for it any more.
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
    // A detached window goes on with the default handling; another object may attach it.
    CRecordingWnd again;
    ASSERT_TRUE(again.Attach(hwnd));
    // Attach brings the object's map back, so 1 + 1 answers 2.
    EXPECT_EQ(again.SendMessage(winsys::WM_USER + 5, 1, 1), 2);
    // An object made with new and m_bAutoDelete deletes itself when its window goes.
    int deleted = 0;
    auto* owned = new CRecordingWnd;
    owned->deleted = &deleted;
    owned->m_bAutoDelete = true;
    ASSERT_TRUE(owned->CreateEx(0, nullptr, "", winsys::WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, WindowHandle{}));
    // The window is destroyed through the window system, not through the object, yet the object
    // still deletes itself. The check reads the int on the stack, not the freed object.
    winsys::destroyWindow(owned->m_hWnd);
    EXPECT_EQ(deleted, 1);
}

TEST_F(Wnd, SubclassedWindowsPassOnToTheirOldProcedure)
{
    // The old procedure answers only WM_USER + 9, with 99. For anything else it returns nullopt
    // and leaves the message unanswered by it.
    Handler base = [](WindowHandle, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m == winsys::WM_USER + 9)
            return 99;
        return std::nullopt;
    };
    const WindowHandle hwnd = makeWindow(&base);
    {
        CRecordingWnd wnd;
        ASSERT_TRUE(wnd.SubclassWindow(hwnd));
        EXPECT_EQ(winsys::sendMessage(hwnd, winsys::WM_USER + 5, 4, 4), 8); // the object's map
        EXPECT_EQ(winsys::sendMessage(hwnd, winsys::WM_USER + 9), 99);      // the old procedure
        // UnsubclassWindow hands the handle back and restores the old procedure before the object
        // goes out of scope.
        EXPECT_EQ(wnd.UnsubclassWindow(), hwnd);
    }
    EXPECT_TRUE(winsys::isWindow(hwnd));
    // With the object gone only the old procedure answers, and it gives 0 for WM_USER + 5.
    EXPECT_EQ(winsys::sendMessage(hwnd, winsys::WM_USER + 5, 4, 4), 0);
    winsys::destroyWindow(hwnd);
}

TEST_F(Wnd, HyperLinkOpensItsUrlAndLooksLikeALink)
{
    TempFolder pictures;
    CRecordingWnd parent;
    Lines notifications;
    // Command ID 77 is the link's control ID below, so the link's click notification arrives here.
    parent.AddCommandHandler(77, [&] { notifications.push_back("clicked"); });
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", winsys::WS_OVERLAPPEDWINDOW | winsys::WS_VISIBLE, 0, 0, 300, 60,
                                WindowHandle{}));
    CHyperLink link;
    ASSERT_TRUE(link.Create("www.kelvo.example", "https://www.kelvo.example/quen", winsys::WS_VISIBLE,
                            Rect{10, 10, 200, 30}, &parent, 77));
    EXPECT_EQ(winsys::getClassName(link.m_hWnd), CHyperLink::ClassName);
    // The hand cursor belongs to the registered class, not to this one window.
    EXPECT_EQ(winsys::getClassInfo(CHyperLink::ClassName)->cursor, winsys::IDC_HAND);
    EXPECT_EQ(link.GetURL(), "https://www.kelvo.example/quen");

    std::string error;
    // The saved image lands in the temp folder, and error explains a failed save.
    ASSERT_TRUE(winsys::headless::saveWindowPng(parent.m_hWnd, picturePath(pictures.path(), "hyperlink.png"), &error))
        << error;
    const winsys::Bitmap before = winsys::headless::windowImage(link.m_hWnd);
    int linkPixels = 0;
    int underline = 0;
    // Counts strongly blue pixels (blue above 150, red and green below 100) and keeps the lowest
    // row that holds one. For example, blue pixels on rows 3 to 12 make underline 12.
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const winsys::ColorRef c = before.getPixel(x, y);
            if (winsys::getBValue(c) > 150 && winsys::getRValue(c) < 100 && winsys::getGValue(c) < 100) {
                ++linkPixels;
                underline = std::max(underline, y);
            }
        }
    EXPECT_GT(linkPixels, 30);      // blue text
    EXPECT_GT(underline, 10);       // down to the underline below the letters

    winsys::injectClick(link.m_hWnd, {5, 10});
    pumpPending();
    // launcher is the fixture's shared fake, which the link uses while it has no launcher of its
    // own.
    EXPECT_EQ(launcher->opened, (Lines{"https://www.kelvo.example/quen"}));
    EXPECT_TRUE(link.GetVisited());
    EXPECT_EQ(notifications, (Lines{"clicked"})); // STN_CLICKED reached the parent's command routing

    // Enter opens it too; without a URL of its own the text is the address.
    link.SetURL("");
    // The key press goes to the focused window, so the link must have the focus before Enter is
    // injected.
    link.SetFocus();
    winsys::injectKeyPress(winsys::VK_RETURN);
    pumpPending();
    EXPECT_EQ(launcher->opened.back(), "www.kelvo.example");
    // A launcher of its own.
    auto own = std::make_shared<FakeLauncher>();
    link.SetLauncher(own);
    // OpenURL goes through the link's own launcher, which records the one target.
    EXPECT_TRUE(link.OpenURL());
    EXPECT_EQ(own->opened.size(), 1u);
}
