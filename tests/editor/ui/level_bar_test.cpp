// The level bar of an editor frame in the headless window system, over the virtual sound
// device: the volume knob starting at the device's volume, the knobs and the mute switch
// setting it, the toolbar in the placeholder's place, the device dialog reached by its
// command, and the meters and their scale stretching while the bar floats.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "editor/devices/Mixer.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/MainFrame.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/bars/BarMessages.h"
#include "platform/winsys/bars/DockSite.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/platform/registry/RegistryFixture.h"

namespace quen::ui {
namespace {

using namespace winsys;
using namespace winsys::bars;
namespace res = resources;

void pump()
{
    Message msg;
    while (peekMessage(msg, {}, 0, 0, PM_REMOVE)) {
        if (framework::AfxPreTranslateMessage(msg))
            continue;
        translateMessage(msg);
        dispatchMessage(msg);
    }
    runIdleHandlers(0);
}

std::uint32_t DeviceVolume()
{
    std::uint32_t volume = 0;
    EXPECT_TRUE(sound::CurrentDriver().OpenMixer(0, false)->GetOutputVolume(volume));
    return volume;
}

void SetDeviceVolume(std::uint32_t volume)
{
    ASSERT_TRUE(sound::CurrentDriver().OpenMixer(0, false)->SetOutputVolume(volume));
}

std::uint32_t Packed(devices::ChannelVolumes v)
{
    return std::uint32_t{v.left} | (std::uint32_t{v.right} << 16);
}

Rect ChildRect(WindowHandle parent, WindowHandle child)
{
    const Rect r = getWindowRect(child);
    const Point p = screenToClient(parent, r.topLeft());
    return Rect::fromSize(p.x, p.y, r.width(), r.height());
}

class LevelBarTest : public test::RegistryFixture {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("QUEN_WINSYS", "headless", 1);
        ::setenv("QUEN_SOUND", "virtual", 1);
    }
    void SetUp() override
    {
        if (std::string(sound::CurrentDriver().Name()) != "virtual")
            GTEST_SKIP() << "the process chose another sound driver before this test";
        // The device is at −6 dB on both sides when the window opens.
        SetDeviceVolume(0x80008000u);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        setWindowPos(frame->Handle(), {}, 0, 0, 1000, 700, SWP_NOZORDER | SWP_SHOWWINDOW);
        pump();
    }
    void TearDown() override
    {
        frame.reset();
        pump();
        headless::setModalResponder(std::function<void(const ModalLoop&)>{});
        sound::CurrentDriver().OpenMixer(0, false)->SetOutputVolume(0xFFFFFFFFu);
    }
    void press(devices::CKnob& knob, int key)
    {
        knob.SetFocus();
        injectKeyPress(key);
        pump();
    }

    std::unique_ptr<CMainFrame> frame;
};

TEST_F(LevelBarTest, KnobsStartAtTheDeviceVolumeAndSetIt)
{
    CLevelBar& bar = frame->LevelBar();
    EXPECT_EQ(bar.VolumeKnob().GetValue(), -6);
    EXPECT_EQ(bar.BalanceKnob().GetValue(), 0);
    EXPECT_EQ(DeviceVolume(), 0x80008000u) << "opening the window leaves the volume alone";

    press(bar.VolumeKnob(), VK_UP);
    EXPECT_EQ(bar.Volume(), -5);
    EXPECT_EQ(DeviceVolume(), Packed(devices::VolumeFromKnobs(-5, 0)));
    // The balance to the right takes the left side down; the volume knob's value is read.
    press(bar.BalanceKnob(), VK_RIGHT);
    ASSERT_GT(bar.Balance(), 0);
    EXPECT_EQ(DeviceVolume(), Packed(devices::VolumeFromKnobs(-5, bar.Balance())));
    EXPECT_LT(DeviceVolume() & 0xFFFFu, DeviceVolume() >> 16);

    // Mute silences the device and gives the knobs' volume back; the button shows it.
    const std::uint32_t knobs = DeviceVolume();
    sendMessage(frame->Handle(), WM_COMMAND, res::ID_LEVEL_MUTE, 0);
    pump();
    EXPECT_EQ(DeviceVolume(), 0u);
    const WindowHandle toolbar = bar.ToolBar().GetToolBarCtrl();
    EXPECT_NE(sendMessage(toolbar, TB_ISBUTTONCHECKED, res::ID_LEVEL_MUTE, 0), 0);
    sendMessage(frame->Handle(), WM_COMMAND, res::ID_LEVEL_MUTE, 0);
    pump();
    EXPECT_EQ(DeviceVolume(), knobs);
    EXPECT_EQ(sendMessage(toolbar, TB_ISBUTTONCHECKED, res::ID_LEVEL_MUTE, 0), 0);
}

TEST_F(LevelBarTest, TheToolbarTakesThePlaceholdersPlaceAndOpensTheDeviceDialog)
{
    CLevelBar& bar = frame->LevelBar();
    const WindowHandle dialog = bar.GetDialog();
    const WindowHandle place = bar.GetDlgItem(res::IDC_LEVEL_TOOLBAR_PLACE);
    ASSERT_TRUE(place && bar.ToolBar().IsWindow());
    EXPECT_FALSE(isWindowVisible(place));
    EXPECT_EQ(ChildRect(dialog, bar.ToolBar().m_hWnd).topLeft(), ChildRect(dialog, place).topLeft());
    EXPECT_LE(ChildRect(dialog, bar.ToolBar().m_hWnd).right, ChildRect(dialog, place).right) << "it covers the labels";
    EXPECT_GE(bar.ToolBar().CommandToIndex(res::ID_OPTIONS_DEVICES), 0);
    EXPECT_GE(bar.ToolBar().CommandToIndex(res::ID_LEVEL_MUTE), 0);

    // The device dialog (the toolbar's button sends the frame's command 32824).
    const WindowHandle toolbar = bar.ToolBar().GetToolBarCtrl();
    EXPECT_NE(sendMessage(toolbar, TB_ISBUTTONENABLED, res::ID_OPTIONS_DEVICES, 0), 0);
    std::string caption;
    headless::setModalResponder([&](const ModalLoop& loop) {
        caption = getWindowText(loop.window);
        // Meanwhile the device's volume changed (−12 dB): the knob follows it after OK.
        SetDeviceVolume(0x40004000u);
        clickDlgButton(loop.window, IDOK);
    });
    const Rect button = bar.ToolBar().GetItemRect(bar.ToolBar().CommandToIndex(res::ID_OPTIONS_DEVICES));
    injectClick(toolbar, {(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    pump();
    EXPECT_FALSE(caption.empty()) << "the dialog was not shown";
    EXPECT_EQ(registry::Profile().getInt("Devices", "Output", -99), 0);
    EXPECT_EQ(registry::Profile().getString("Devices", "OutputName", ""), "Virtual output");
    EXPECT_EQ(bar.VolumeKnob().GetValue(), -12);
}

TEST_F(LevelBarTest, FloatingTheMetersAndTheirScaleStretchWithTheBar)
{
    CLevelBar& bar = frame->LevelBar();
    const WindowHandle dialog = bar.GetDialog();
    const Rect natural = getClientRect(dialog);
    frame->Bars().FloatControlBar(&bar, {200, 200});
    pump();
    const WindowHandle mini = frame->Bars().GetDockSite()->floatingWindow(bar.m_hWnd);
    ASSERT_TRUE(isWindow(mini));
    // Its lower right corner dragged 300 to the right and 100 down.
    const Rect client = getClientRect(mini);
    const Point corner{client.right - 1, client.bottom - 1};
    // Each step is taken before the next is injected: the move needs the capture the press takes.
    injectMouse(mini, WM_LBUTTONDOWN, corner);
    pump();
    injectMouse(mini, WM_MOUSEMOVE, {corner.x + 300, corner.y + 100});
    pump();
    injectMouse(mini, WM_LBUTTONUP, {corner.x + 300, corner.y + 100});
    pump();

    const Rect content = getClientRect(dialog);
    EXPECT_EQ(content.width(), natural.width() + 300);
    EXPECT_EQ(content.height(), natural.height()) << "the height stays";
    const Rect left = ChildRect(dialog, bar.GetDlgItem(res::IDC_LEVEL_METER_LEFT));
    const Rect right = ChildRect(dialog, bar.GetDlgItem(res::IDC_LEVEL_METER_RIGHT));
    const Rect scale = ChildRect(dialog, bar.GetDlgItem(res::IDC_LEVEL_AXIS));
    EXPECT_EQ(left.right, content.width() - 7);
    EXPECT_EQ(right.right, content.width() - 7);
    EXPECT_EQ(scale, Rect::fromSize(right.left - 10, right.bottom, right.width() + 10, 20));

    // Narrower than the template it does not get.
    const Point edge{getClientRect(mini).right - 1, getClientRect(mini).bottom / 2};
    injectMouse(mini, WM_LBUTTONDOWN, edge);
    pump();
    injectMouse(mini, WM_MOUSEMOVE, {edge.x - 600, edge.y});
    pump();
    injectMouse(mini, WM_LBUTTONUP, {edge.x - 600, edge.y});
    pump();
    EXPECT_EQ(getClientRect(dialog).width(), natural.width());
    EXPECT_EQ(ChildRect(dialog, bar.GetDlgItem(res::IDC_LEVEL_METER_LEFT)).right, natural.width() - 7);
}

} // namespace
} // namespace quen::ui
