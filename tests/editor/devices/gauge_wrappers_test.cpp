// The gauge wrappers: made by class id inside a framework window or bound to the controls of
// the editor's templates, their calls reach the controls, and the controls' events come back
// as calls of the wrappers' handlers, through a framework parent and through a dialog
// procedure alike.

#include <gtest/gtest.h>

#include <vector>

#include "editor/devices/GaugeWrappers.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/gauges/Gauges.h"
#include "tests/platform/winsys/core/WinsysTestSupport.h"

using namespace quen;
using namespace quen::devices;
using namespace quen::test;
namespace res = quen::resources;
namespace gauges = quen::winsys::gauges;

namespace {

void press(int vk)
{
    injectKeyPress(vk);
    pumpPending();
}

// A framework window to hold wrapped controls.
class HostWnd {
public:
    HostWnd() { EXPECT_TRUE(wnd.CreateEx(0, nullptr, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, Rect{0, 0, 500, 300}, nullptr, 0)); }
    framework::CWnd wnd;
};

} // namespace

TEST(GaugeWrappers, TemplateClassesAreTheControlsClasses)
{
    EXPECT_STREQ(res::customclass::Knob, gauges::knob::ClassName);
    EXPECT_STREQ(res::customclass::LedMeter, gauges::ledmeter::ClassName);
    EXPECT_STREQ(res::customclass::LevelSlider, gauges::levelslider::ClassName);
    EXPECT_STREQ(res::customclass::Axis, gauges::axis::ClassName);
    EXPECT_STREQ(res::customclass::CurveEdit, gauges::curveedit::ClassName);
}

TEST(GaugeWrappers, MadeByClassIdInAFrameworkWindowTheirEventsBecomeCalls)
{
    HostWnd host;
    CKnob knob;
    CLevelSlider slider;
    CAxisCtrl axis;
    ASSERT_TRUE(knob.CreateControl(Rect{10, 10, 58, 74}, &host.wnd, 1059, WS_VISIBLE | WS_TABSTOP));
    ASSERT_TRUE(slider.CreateControl(Rect{70, 10, 400, 42}, &host.wnd, 6057, WS_VISIBLE | WS_TABSTOP));
    ASSERT_TRUE(axis.CreateControl(Rect{70, 50, 400, 70}, &host.wnd, 1043));
    EXPECT_STREQ(knob.GetRuntimeClassName(), "CKnob");
    EXPECT_EQ(getClassName(axis.m_hWnd), gauges::axis::ClassName);

    std::vector<int> turned;
    std::vector<int> events;
    knob.SetOnValueChanged([&](std::int16_t v) { turned.push_back(v); });
    knob.SetEventHandler([&](int id, std::span<const Variant>) { events.push_back(id); });
    EXPECT_EQ(knob.SetMin(-60), DispatchStatus::Ok);
    EXPECT_EQ(knob.SetMax(0), DispatchStatus::Ok);
    EXPECT_EQ(knob.SetUnit("dB"), DispatchStatus::Ok);
    EXPECT_EQ(knob.SetValue(-12), DispatchStatus::Ok);
    EXPECT_EQ(knob.SetValue(20), DispatchStatus::Ok); // kept in the range
    EXPECT_EQ(knob.GetValue(), 0);
    EXPECT_EQ(knob.GetUnit(), "dB");
    EXPECT_TRUE(turned.empty()) << "a program's values are no turns";
    knob.SetFocus();
    press(VK_DOWN);
    press(VK_DOWN);
    EXPECT_EQ(turned, (std::vector<int>{-1, -2}));
    EXPECT_EQ(events, (std::vector<int>{gauges::knob::ValueChanged, gauges::knob::ValueChanged}));

    std::vector<int> moved;
    slider.SetOnValueChanged([&](std::int16_t v) { moved.push_back(v); });
    slider.SetScaleMin(-80);
    slider.SetScaleMax(0);
    slider.SetUnit("dB");
    EXPECT_EQ(slider.SetLevel(-50.0f), DispatchStatus::Ok);
    EXPECT_EQ(slider.GetLevel(), -50.0f);
    slider.SetFocus();
    press(VK_RIGHT);
    EXPECT_EQ(slider.GetLevel(), -49.0f);
    EXPECT_EQ(moved, std::vector<int>{39});

    EXPECT_EQ(axis.SetRange(0, 22050), DispatchStatus::Ok);
    EXPECT_EQ(axis.GetMax(), 22050);
    EXPECT_EQ(axis.SetForeColor(winsys::rgb(255, 0, 0)), DispatchStatus::Ok);
    EXPECT_FALSE(axis.GetVertical());
}

TEST(GaugeWrappers, BoundToTheEditorsTemplatesThroughADialogProcedure)
{
    HostWnd host;
    CKnob volume;
    CKnob balance;
    CLEDMeter left;
    CLEDMeter right;
    std::vector<int> volumeEvents;
    const winsys::DialogProc proc = [](WindowHandle, std::uint32_t message, WParam, LParam lParam) -> std::intptr_t {
        return message == WM_NOTIFY && CGaugeWnd::ReflectNotify(lParam) ? 1 : 0;
    };
    const WindowHandle bar = winsys::createDialogIndirect(*res::findDialog(res::IDD_LEVEL_BAR), host.wnd.m_hWnd, proc);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(volume.BindDlgItem(bar, res::IDC_LEVEL_VOLUME));
    ASSERT_TRUE(balance.BindDlgItem(bar, res::IDC_LEVEL_BALANCE));
    ASSERT_TRUE(left.BindDlgItem(bar, res::IDC_LEVEL_METER_LEFT));
    ASSERT_TRUE(right.BindDlgItem(bar, res::IDC_LEVEL_METER_RIGHT));
    CKnob wrongClass;
    EXPECT_FALSE(wrongClass.BindDlgItem(bar, res::IDC_LEVEL_AXIS));
    EXPECT_FALSE(wrongClass.BindDlgItem(bar, 4242));

    // The level bar's start-up and the calls of playback.
    EXPECT_EQ(volume.GetMin(), -60);
    EXPECT_EQ(balance.GetMax(), 100);
    for (CLEDMeter* meter : {&left, &right}) {
        EXPECT_EQ(meter->SetYellowFrom(70), DispatchStatus::Ok);
        EXPECT_EQ(meter->SetRedFrom(93), DispatchStatus::Ok);
        EXPECT_EQ(meter->SetLevel(static_cast<std::int16_t>((-6.0 + 80) * 1.25)), DispatchStatus::Ok);
        EXPECT_EQ(meter->Reset(), DispatchStatus::Ok);
    }
    EXPECT_EQ(left.GetRedFrom(), 93);
    EXPECT_EQ(volume.SetValue(-18), DispatchStatus::Ok);
    volume.SetOnValueChanged([&](std::int16_t v) { volumeEvents.push_back(v); });
    volume.SetFocus();
    press(VK_UP);
    EXPECT_EQ(volumeEvents, std::vector<int>{-17});
    EXPECT_EQ(volume.GetValue(), -17);

    // The spectrum bar's curves and axes.
    const WindowHandle spectrum =
        winsys::createDialogIndirect(*res::findDialog(res::IDD_SPECTRUM_BAR), host.wnd.m_hWnd, proc);
    CCurveEdit curve;
    CAxisCtrl frequency;
    ASSERT_TRUE(curve.BindDlgItem(spectrum, res::IDC_SPECTRUM_CURVE_LEFT));
    ASSERT_TRUE(frequency.BindDlgItem(spectrum, res::IDC_SPECTRUM_AXIS_LEFT));
    EXPECT_EQ(curve.Clear(0), DispatchStatus::Ok);
    EXPECT_EQ(curve.SetFill(1), DispatchStatus::Ok);
    EXPECT_EQ(curve.AddPoint(0.5f, 0.25f, 0), DispatchStatus::Ok);
    EXPECT_EQ(curve.GetFill(), 1);
    EXPECT_EQ(frequency.SetRange(0, 48000 / 2), DispatchStatus::Ok);
    EXPECT_EQ(frequency.GetMax(), 24000);
    winsys::destroyWindow(spectrum);
    winsys::destroyWindow(bar);
}

TEST(GaugeWrappers, WithoutAControlEveryCallFailsQuietly)
{
    CKnob knob;
    CLEDMeter meter;
    EXPECT_EQ(knob.SetValue(3), DispatchStatus::NotAGauge);
    EXPECT_EQ(knob.GetValue(), 0);
    EXPECT_EQ(meter.SetLevel(50), DispatchStatus::NotAGauge);
    EXPECT_FALSE(knob.CreateControl(Rect{0, 0, 10, 10}, WindowHandle{}, 1)) << "a child needs a parent";
}
