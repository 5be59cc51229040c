// The editor's dialog templates that place gauges build with the gauges in place, each of
// its class, with the values stored on the template, and answering the calls the editor
// makes (the level bar's start-up, the spectrum bar's curves, the console's meters).

#include <gtest/gtest.h>

#include <map>

#include "GaugeTestSupport.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/dialogs/Dialog.h"

using namespace quen::winsys;
using namespace quen::test;
namespace res = quen::resources;

namespace {

// Builds a template modeless: a dialog bar (a child template) inside the host, any other as
// a top-level dialog owned by it. The handle, or null with the error reported.
WindowHandle build(const GaugeHost& host, std::uint32_t id)
{
    // Looks the template up by id. EXPECT_NE records a missing template without stopping, so the
    // early return hands back an empty handle instead of dereferencing null.
    const DialogResource* dialog = res::findDialog(id);
    EXPECT_NE(dialog, nullptr) << id;
    if (!dialog)
        return {};
    std::string error;
    // The template is translated for "eng" before it is built, with the host window as parent or
    // owner. On failure the error text is filled in and shown with the failed expectation.
    const WindowHandle hwnd = createDialogIndirect(res::translatedDialog(*dialog, "eng"), host.window(), {}, 0, &error);
    EXPECT_TRUE(hwnd) << error;
    return hwnd;
}

} // namespace

// Builds each template once, checks each listed control's class and stored properties, then makes
// the editor's own calls on the built dialogs and keeps a picture of each.
TEST(GaugeTemplates, EveryGaugeOnTheEditorsTemplatesIsBuiltWithItsStoredValues)
{
    GaugeHost host;
    // One row per control: the template, the control id on it, the class it must have, and
    // properties that get() must return equal to the given values. An empty list checks only the
    // class.
    struct Row {
        std::uint32_t dialog;
        std::uint32_t control;
        const char* className;
        std::vector<std::pair<int, Variant>> stored; // properties and their values after creation
    };
    const std::vector<Row> table = {
        {res::IDD_LEVEL_BAR, res::IDC_LEVEL_VOLUME, knob::ClassName,
         {{knob::Min, Variant::int16(-60)}, {knob::Max, Variant::int16(0)}, {knob::Unit, Variant::string("dB")}}},
        {res::IDD_LEVEL_BAR, res::IDC_LEVEL_BALANCE, knob::ClassName,
         {{knob::Min, Variant::int16(-100)}, {knob::Max, Variant::int16(100)}, {knob::Value, Variant::int16(0)}}},
        {res::IDD_LEVEL_BAR, res::IDC_LEVEL_METER_LEFT, ledmeter::ClassName, {{ledmeter::YellowFrom, Variant::int16(70)}}},
        {res::IDD_LEVEL_BAR, res::IDC_LEVEL_METER_RIGHT, ledmeter::ClassName, {{ledmeter::RedFrom, Variant::int16(93)}}},
        {res::IDD_LEVEL_BAR, res::IDC_LEVEL_AXIS, axis::ClassName,
         {{axis::Min, Variant::int32(-80)}, {axis::Max, Variant::int32(0)}, {axis::InsetStart, Variant::int32(10)},
          {axis::Vertical, Variant::boolean(false)}}},
        {res::IDD_RECORD_CONSOLE, res::IDC_CONSOLE_METER_LEFT, ledmeter::ClassName, {}},
        {res::IDD_RECORD_CONSOLE, res::IDC_CONSOLE_METER_RIGHT, ledmeter::ClassName, {}},
        {res::IDD_RECORD_CONSOLE, res::IDC_CONSOLE_AXIS, axis::ClassName, {{axis::Min, Variant::int32(-80)}}},
        {res::IDD_SPECTRUM_BAR, res::IDC_SPECTRUM_CURVE_LEFT, curveedit::ClassName, {{curveedit::Fill, Variant::int16(0)}}},
        {res::IDD_SPECTRUM_BAR, res::IDC_SPECTRUM_CURVE_RIGHT, curveedit::ClassName, {}},
        {res::IDD_SPECTRUM_BAR, res::IDC_SPECTRUM_AXIS_LEVEL, axis::ClassName,
         {{axis::Min, Variant::int32(-96)}, {axis::Vertical, Variant::boolean(true)}}},
        {res::IDD_SPECTRUM_BAR, res::IDC_SPECTRUM_AXIS_LEFT, axis::ClassName,
         {{axis::Max, Variant::int32(22050)}, {axis::Unit, Variant::string("Hz")}, {axis::InsetEnd, Variant::int32(10)}}},
        {res::IDD_SPECTRUM_BAR, res::IDC_SPECTRUM_AXIS_RIGHT, axis::ClassName, {{axis::InsetStart, Variant::int32(5)}}},
        {res::IDD_PAUSE_DETECTION, res::IDC_PAUSE_THRESHOLD, levelslider::ClassName,
         {{levelslider::ScaleMin, Variant::int16(-80)}, {levelslider::ScaleMax, Variant::int16(0)},
          {levelslider::Unit, Variant::string("dB")}}},
    };
    // Dialogs built so far, keyed by template id, so templates shared by several rows are built
    // only once. operator[] first inserts an empty handle, which the check below then fills by
    // building.
    std::map<std::uint32_t, WindowHandle> built;
    for (const Row& row : table) {
        WindowHandle& dialog = built[row.dialog];
        if (!dialog)
            dialog = build(host, row.dialog);
        // Stops the test at the first template that fails to build, since every later step needs
        // the handles.
        ASSERT_TRUE(dialog) << row.dialog;
        const WindowHandle gauge = getDlgItem(dialog, row.control);
        ASSERT_TRUE(gauge) << row.dialog << "/" << row.control;
        EXPECT_EQ(getClassName(gauge), row.className) << row.dialog << "/" << row.control;
        for (const auto& [id, value] : row.stored)
            EXPECT_EQ(get(gauge, id), value) << row.dialog << "/" << row.control << " property " << id;
    }

    // The calls the editor makes on them.
    const WindowHandle level = built[res::IDD_LEVEL_BAR];
    // Thresholds are set before the level, as the editor does. -80 lies below the meter's range,
    // then Reset follows, and each call must answer Ok.
    for (std::uint32_t meter : {res::IDC_LEVEL_METER_LEFT, res::IDC_LEVEL_METER_RIGHT}) {
        const WindowHandle m = getDlgItem(level, meter);
        put(m, ledmeter::YellowFrom, Variant::int16(70));
        put(m, ledmeter::RedFrom, Variant::int16(93));
        EXPECT_EQ(invoke(m, ledmeter::SetLevel, {Variant::int16(-80)}), DispatchStatus::Ok);
        EXPECT_EQ(invoke(m, ledmeter::Reset, {}), DispatchStatus::Ok);
    }
    // Written and read back as an integer to show the template's knob accepts a value inside its
    // -60 ... 0 range.
    put(getDlgItem(level, res::IDC_LEVEL_VOLUME), knob::Value, Variant::int16(-12));
    EXPECT_EQ(getInt(getDlgItem(level, res::IDC_LEVEL_VOLUME), knob::Value), -12);
    // The template's font reaches the gauges.
    EXPECT_EQ(get(getDlgItem(level, res::IDC_LEVEL_AXIS), stock::Font).asFont(), windowFont(level));

    // Present in the map because table rows for this template were built above. operator[] on an
    // unbuilt id would only insert an empty handle.
    const WindowHandle spectrum = built[res::IDD_SPECTRUM_BAR];
    for (std::uint32_t curve : {res::IDC_SPECTRUM_CURVE_LEFT, res::IDC_SPECTRUM_CURVE_RIGHT}) {
        const WindowHandle c = getDlgItem(spectrum, curve);
        EXPECT_EQ(invoke(c, curveedit::Clear, {Variant::int16(0)}), DispatchStatus::Ok);
        put(c, curveedit::Fill, Variant::int16(1));
        // 130 points with x stepping 1/129 from 0 to 1. y falls 1/200 per point from 0.9, so i =
        // 128 gives 0.26, and the last point drops to 0.
        for (int i = 0; i <= 129; ++i)
            invoke(c, curveedit::AddPoint,
                   {Variant::real(i / 129.0f), Variant::real(i == 129 ? 0.0f : 0.9f - i / 200.0f), Variant::int16(0)});
    }
    // Both frequency axes get the range 0 ... 24000 (48000 / 2), and each call must return Ok.
    for (std::uint32_t axis : {res::IDC_SPECTRUM_AXIS_LEFT, res::IDC_SPECTRUM_AXIS_RIGHT})
        EXPECT_EQ(invoke(getDlgItem(spectrum, axis), axis::SetRange, {Variant::int32(0), Variant::int32(48000 / 2)}),
                  DispatchStatus::Ok);
    // Each dialog is shown without activation only for its picture, named after the template id,
    // then hidden again.
    for (const auto& [id, dialog] : built) {
        showWindow(dialog, SW_SHOWNA);
        keepPicture(dialog, "gauges-dialog-" + std::to_string(id) + ".png");
        showWindow(dialog, SW_HIDE);
    }
    // Destroyed in a separate pass after every picture is taken. The map yields the templates in
    // ascending id order.
    for (const auto& [id, dialog] : built)
        destroyWindow(dialog);
}
