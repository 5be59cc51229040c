// Repainting the main window's toolbar (17 buttons and 4 separators, one button hot, some
// disabled, one checked) at 1x and at 2x, each against filling the same rectangle in the
// same device context, as a ratio. With a folder it also writes pictures for a look by eye:
// a frame with docked and floating bars (window system's picture, 1x), the toolbar and a
// status bar at 2x, and every drawing at 4x.
//
//   bench_ui_bars                      the timings
//   bench_ui_bars FOLDER               also the pictures in FOLDER
//   bench_ui_bars --show SECONDS       shows the frame on the display for that long (under X11)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "editor/framework/KelvoFrameWnd.h"
#include "editor/resources/ImageResources.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/bars/DialogBar.h"
#include "editor/ui/bars/FrameBars.h"
#include "editor/ui/bars/HighColorToolBar.h"
#include "editor/ui/bars/ResourceImages.h"
#include "editor/ui/bars/StatusBar.h"
#include "platform/winsys/bars/ImageList.h"
#include "platform/winsys/bars/SvgImage.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/headless/Headless.h"

namespace {

using namespace quen;
using namespace quen::winsys;
using namespace quen::winsys::bars;
namespace res = quen::resources;
using bench::Clock;
using bench::secondsSince;

void pump()
{
    Message msg;
    while (peekMessage(msg, {}, 0, 0, PM_REMOVE)) {
        translateMessage(msg);
        dispatchMessage(msg);
    }
    runIdleHandlers(0);
}

// The main toolbar as the frame shows it, with its images made for a scale.
struct ToolbarAtScale {
    WindowHandle host;
    WindowHandle toolbar;
    ImageList images[3];

    explicit ToolbarAtScale(double scale)
    {
        registerClass({"QuenBenchBarsHost", 0, {}, std::nullopt, 0, IDC_ARROW});
        host = createWindow("QuenBenchBarsHost", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 600, 100);
        toolbar = createWindow(ToolbarClass, "", WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT, 0, 0, 0, 0, host, 1);
        const std::uint32_t ids[3] = {res::IDB_MAIN_TOOLBAR_NORMAL, res::IDB_MAIN_TOOLBAR_HOT, res::IDB_MAIN_TOOLBAR_DISABLED};
        for (int i = 0; i < 3; ++i) {
            images[i] = ImageList(16, 16, scale);
            images[i].add(ui::LoadBitmapResource(ids[i], scale));
        }
        sendMessage(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LParam>(&images[0]));
        sendMessage(toolbar, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LParam>(&images[1]));
        sendMessage(toolbar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LParam>(&images[2]));
        std::vector<TBBUTTON> buttons;
        int image = 0;
        for (const std::uint32_t id : res::findToolBar(res::IDR_TOOLBAR_MAIN)->items) {
            TBBUTTON b;
            if (id == 0) {
                b.fsStyle = TBSTYLE_SEP;
            } else {
                b.idCommand = static_cast<int>(id);
                b.iBitmap = image++;
            }
            buttons.push_back(b);
        }
        sendMessage(toolbar, TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LParam>(buttons.data()));
        const Size size{loWord(static_cast<std::uint64_t>(sendMessage(toolbar, BARM_CALCSIZE, 0, 0))),
                        hiWord(static_cast<std::uint64_t>(sendMessage(toolbar, BARM_CALCSIZE, 0, 0)))};
        moveWindow(toolbar, 0, 0, size.cx, size.cy, true);
        for (const std::uint32_t id : {res::ID_EDIT_PASTE, res::ID_EDIT_REDO, res::ID_PLAY_STOP, res::ID_ZOOM_OUT})
            sendMessage(toolbar, TB_ENABLEBUTTON, id, 0);
        sendMessage(toolbar, TB_CHECKBUTTON, res::ID_PLAY_LOOP, 1);
        sendMessage(toolbar, TB_SETHOTITEM, 1);
        pump();
    }
    ~ToolbarAtScale() { destroyWindow(host); }
    Size size() const { return getClientRect(toolbar).size(); }
};

// Median milliseconds of one toolbar repaint and of one fill of the same rectangle.
void timeRepaint(double scale)
{
    ToolbarAtScale bar(scale);
    const Size size = bar.size();
    MemoryDC dc(size.cx, size.cy, scale);
    const int rounds = 400;
    std::vector<double> paint;
    std::vector<double> fill;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        sendMessage(bar.toolbar, WM_PRINTCLIENT, reinterpret_cast<WParam>(static_cast<DeviceContext*>(&dc)), 0);
        dc.flush();
        paint.push_back(secondsSince(start) * 1000.0);
        start = Clock::now();
        dc.fillSolidRect({0, 0, size.cx, size.cy}, getSysColor(syscolor::BtnFace));
        dc.flush();
        fill.push_back(secondsSince(start) * 1000.0);
    }
    std::sort(paint.begin(), paint.end());
    std::sort(fill.begin(), fill.end());
    const double p = paint[paint.size() / 2];
    const double f = fill[fill.size() / 2];
    std::printf("toolbar %d x %d at %.0fx: repaint %.3f ms, fill %.4f ms, ratio %.1f\n", size.cx, size.cy, scale, p, f,
                p / f);
}

// A frame with the main window's bars; the history bar floats.
class CDemoFrame : public framework::CKelvoFrameWnd {
public:
    ui::CFrameBars bars{*this};
    ui::CHighColorToolBar toolBar;
    ui::CDialogBar zoomBar;
    ui::CDialogBar historyBar;
    ui::CStatusBar statusBar;
    framework::CWnd view;

    ~CDemoFrame() override
    {
        if (IsWindow())
            DestroyWindow();
    }

protected:
    int OnCreate(CreateStruct* cs)
    {
        if (CKelvoFrameWnd::OnCreate(cs) == -1)
            return -1;
        // A white view; every command handled, redo disabled, the loop checked.
        const std::string viewClass =
            framework::AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, IDC_ARROW, Brush::solid(rgb(255, 255, 255)));
        view.CreateEx(0, viewClass.c_str(), "", WS_CHILD | WS_VISIBLE, Rect{0, 0, 10, 10}, this,
                      framework::AFX_IDW_PANE_FIRST);
        AddCommandHandler(1, 0xFFFF, [](std::uint32_t) {});
        AddUpdateHandler(res::ID_PLAY_LOOP, [](framework::CCmdUI* ui) { ui->SetCheck(1); });
        AddUpdateHandler(res::ID_EDIT_REDO, [](framework::CCmdUI* ui) { ui->Enable(false); });
        const std::uint32_t common = CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY;
        toolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE, CBRS_TOP | common | CBRS_SIZE_DYNAMIC, res::IDW_TOOLBAR);
        toolBar.LoadToolBar(res::IDR_TOOLBAR_MAIN);
        toolBar.LoadHighColorImages(res::IDB_MAIN_TOOLBAR_NORMAL, res::IDB_MAIN_TOOLBAR_HOT, res::IDB_MAIN_TOOLBAR_DISABLED);
        toolBar.SetWindowText(LoadString(res::IDS_BAR_STANDARD));
        zoomBar.Create(this, res::IDD_ZOOM_BAR, CBRS_TOP | common, res::IDW_ZOOM_BAR);
        zoomBar.SetWindowText(LoadString(res::IDS_BAR_VERTICAL_ZOOM));
        historyBar.Create(this, res::IDD_HISTORY_BAR, CBRS_BOTTOM | common | CBRS_SIZE_DYNAMIC, res::IDW_HISTORY_BAR);
        historyBar.SetWindowText(LoadString(res::IDS_BAR_EDIT_HISTORY));
        const std::uint32_t indicators[] = {0, res::ID_INDICATOR_SELECTION, res::ID_INDICATOR_VIEW};
        statusBar.Create(this);
        statusBar.SetIndicators(indicators, 3);
        bars.EnableDocking(CBRS_ALIGN_ANY);
        toolBar.EnableDocking(CBRS_ALIGN_ANY);
        zoomBar.EnableDocking(CBRS_ALIGN_ANY);
        historyBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
        bars.DockControlBar(&toolBar, DockSide::Top);
        bars.DockControlBarAfter(&zoomBar, &toolBar);
        bars.DockControlBar(&historyBar, DockSide::Bottom);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDemoFrame, framework::CKelvoFrameWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

bool makeDemo(CDemoFrame& frame)
{
    if (!frame.LoadFrame(res::IDR_MAINFRAME))
        return false;
    setWindowPos(frame.m_hWnd, {}, 60, 60, 900, 560, SWP_NOZORDER | SWP_SHOWWINDOW);
    pump();
    const Rect r = frame.GetWindowRect();
    frame.bars.FloatControlBar(&frame.historyBar, {r.left + 420, r.top + 220});
    frame.bars.DockControlBar(&frame.zoomBar, DockSide::Right);
    pump();
    return true;
}

bool saveDemoPictures(const std::string& folder)
{
    CDemoFrame frame;
    if (!makeDemo(frame))
        return false;
    // The frame and its floating window, each as the window system painted it.
    std::string error;
    bool ok = headless::saveWindowPng(frame.m_hWnd, folder + "/bars-frame-1x.png", &error);
    const WindowHandle floating = frame.bars.GetDockSite()->floatingWindow(frame.historyBar.m_hWnd);
    ok = ok && headless::saveWindowPng(floating, folder + "/bars-floating-1x.png", &error);
    // The toolbar and the status bar at 2x.
    for (const double scale : {1.0, 2.0}) {
        ToolbarAtScale bar(scale);
        const Size size = bar.size();
        MemoryDC dc(size.cx, size.cy, scale);
        sendMessage(bar.toolbar, WM_PRINTCLIENT, reinterpret_cast<WParam>(static_cast<DeviceContext*>(&dc)), 0);
        ok = ok && dc.savePng(folder + "/bars-toolbar-" + std::to_string(static_cast<int>(scale)) + "x.png", &error);
    }
    const Size status = frame.statusBar.GetClientRect().size();
    MemoryDC statusDc(status.cx, status.cy, 2.0);
    sendMessage(frame.statusBar.m_hWnd, WM_PRINTCLIENT, reinterpret_cast<WParam>(static_cast<DeviceContext*>(&statusDc)), 0);
    ok = ok && statusDc.savePng(folder + "/bars-status-2x.png", &error);
    // Every drawing at 4x, side by side.
    const auto& images = res::embeddedImages();
    Bitmap sheet(static_cast<int>(images.size()) * 72, 72, BitmapFormat::Argb32);
    for (std::size_t i = 0; i < images.size(); ++i)
        ok = ok && renderSvgInto(sheet, Rect::fromSize(static_cast<int>(i) * 72 + 4, 4, 64, 64), images[i].svg, &error);
    Bitmap opaque(sheet.width(), sheet.height(), BitmapFormat::Xrgb32);
    {
        DeviceContext dc(opaque);
        dc.fillSolidRect({0, 0, sheet.width(), sheet.height()}, getSysColor(syscolor::BtnFace));
        dc.drawBitmap(0, 0, sheet);
    }
    ok = ok && opaque.savePng(folder + "/bars-drawings-4x.png", &error);
    if (!ok)
        std::fprintf(stderr, "%s\n", error.c_str());
    return ok;
}

int show(int seconds)
{
    CDemoFrame frame;
    if (!makeDemo(frame))
        return 1;
    std::printf("display scale %.2f; showing for %d s\n", displayScale(), seconds);
    std::fflush(stdout);
    const auto start = Clock::now();
    while (secondsSince(start) < seconds) {
        waitMessage(50);
        pump();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--show") == 0)
        return show(std::atoi(argv[2]));
    if (!std::getenv("QUEN_WINSYS"))
        ::setenv("QUEN_WINSYS", "headless", 1);
    timeRepaint(1.0);
    timeRepaint(2.0);
    if (argc == 2)
        return saveDemoPictures(argv[1]) ? 0 : 1;
    return 0;
}
