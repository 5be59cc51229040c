// The knob and the level slider under the user's hands (injected mouse, wheel and keys):
// values stay in their range, every change the user makes raises one event with the new
// value, and values a program sets raise none.

#include <gtest/gtest.h>

#include <functional>

#include "GaugeTestSupport.h"

using namespace quen::winsys;
using namespace quen::test;

namespace {

// The pending messages are pumped so the value change and any event are finished before the caller
// checks them.
void mouse(WindowHandle hwnd, std::uint32_t message, Point p, int wheel = 0)
{
    injectMouse(hwnd, message, p, wheel);
    pumpPending();
}

} // namespace

TEST(Knob, ValueStaysInItsRange)
{
    GaugeHost host;
    const WindowHandle knob = host.add(knob::ClassName, WS_TABSTOP, {10, 10, 48, 64}, 7, "1=-60;2=0;4=dB");
    struct Row {
        const char* what;
        int id;
        int written;
        int value;
    };
    // Values are clamped to the range: 12 goes to 0 and -100 to -60. Raising Min to -30 lifts the
    // value from -60 to -30. Max -40 below Min -30 makes the range -40..-30, keeping -30. A later
    // -50 then clamps to -40.
    const std::vector<Row> table = {
        {"inside", knob::Value, -20, -20},
        {"above the maximum", knob::Value, 12, 0},
        {"below the minimum", knob::Value, -100, -60},
        {"a narrower range moves the value into it", knob::Min, -30, -30},
        {"range written backwards: the smaller end is the lower", knob::Max, -40, -30},
        {"value beyond the backwards range", knob::Value, -50, -40},
    };
    for (const Row& row : table) {
        put(knob, row.id, Variant::int16(static_cast<std::int16_t>(row.written)));
        EXPECT_EQ(getInt(knob, knob::Value), row.value) << row.what;
    }
    // None of the puts above raised an event.
    EXPECT_EQ(host.takeEvents(), std::vector<std::string>{}) << "a program's values raise no event";
}

TEST(Knob, EachUserChangeRaisesOneEventWithTheNewValue)
{
    GaugeHost host;
    const WindowHandle knob = host.add(knob::ClassName, WS_TABSTOP, {10, 10, 48, 64}, 7, "1=-60;2=0;3=-20;4=dB;5=1");
    setFocus(knob);
    pumpPending();
    const auto key = [](int vk) { return [vk] { pressKeys(vk); }; };
    const auto wheel = [knob](int notches) {
        return [knob, notches] { mouse(knob, WM_MOUSEWHEEL, {24, 24}, notches * WHEEL_DELTA); };
    };
    struct Row {
        const char* what;
        std::function<void()> act;
        int value;
        std::vector<std::string> events;
    };
    // Starting from -20, Up and Left move one unit, Page Up moves ten, and End goes to 0. Up at 0
    // changes nothing, so it raises no event. Three wheel notches in one message move three units
    // with a single event. In this setup each 5 px of upward drag moves 5.
    const std::vector<Row> table = {
        {"Up", key(VK_UP), -19, {knobEvent(7, -19)}},
        {"Left", key(VK_LEFT), -20, {knobEvent(7, -20)}},
        {"Page Up: ten steps", key(VK_PRIOR), -10, {knobEvent(7, -10)}},
        {"End", key(VK_END), 0, {knobEvent(7, 0)}},
        {"Up at the end changes nothing", key(VK_UP), 0, {}},
        {"a wheel notch down", wheel(-1), -1, {knobEvent(7, -1)}},
        {"three notches at once: one change", wheel(-3), -4, {knobEvent(7, -4)}},
        {"Home", key(VK_HOME), -60, {knobEvent(7, -60)}},
        {"a key it does not use", key(VK_SPACE), -60, {}},
        {"a drag up, two moves: two changes",
         [knob] {
             mouse(knob, WM_LBUTTONDOWN, {24, 40});
             mouse(knob, WM_MOUSEMOVE, {24, 35});
             mouse(knob, WM_MOUSEMOVE, {24, 30});
             mouse(knob, WM_MOUSEMOVE, {30, 30}); // sideways: no change
             mouse(knob, WM_LBUTTONUP, {30, 30});
         },
         -50, {knobEvent(7, -55), knobEvent(7, -50)}},
        {"a drag far past the top stops at the end once",
         [knob] {
             mouse(knob, WM_LBUTTONDOWN, {24, 40});
             // The point lies outside the window, yet the move still reaches the knob because it
             // holds the mouse capture. The first move reaches 0, and the second changes nothing
             // more.
             mouse(knob, WM_MOUSEMOVE, {24, -200}); // the knob has the capture
             mouse(knob, WM_MOUSEMOVE, {24, -300});
             mouse(knob, WM_LBUTTONUP, {24, -300});
         },
         0, {knobEvent(7, 0)}},
        {"moving without a button changes nothing", [knob] { mouse(knob, WM_MOUSEMOVE, {24, 60}); }, 0, {}},
    };
    for (const Row& row : table) {
        // Events are taken after each action, so every row sees only the events its own action
        // raised.
        row.act();
        EXPECT_EQ(getInt(knob, knob::Value), row.value) << row.what;
        EXPECT_EQ(host.takeEvents(), row.events) << row.what;
    }
    // A program's value is no user change.
    put(knob, knob::Value, Variant::int16(-33));
    EXPECT_EQ(host.takeEvents(), std::vector<std::string>{});
    // The default drag turns the whole range over 200 pixels; a bigger step for keys and wheel.
    put(knob, knob::DragRate, Variant::real(0));
    put(knob, knob::Step, Variant::int32(5));
    mouse(knob, WM_LBUTTONDOWN, {24, 40});
    mouse(knob, WM_MOUSEMOVE, {24, 20});
    mouse(knob, WM_LBUTTONUP, {24, 20});
    EXPECT_EQ(getInt(knob, knob::Value), -27);
    pressKeys(VK_DOWN);
    EXPECT_EQ(getInt(knob, knob::Value), -32);
    EXPECT_EQ(host.takeEvents(), (std::vector<std::string>{knobEvent(7, -27), knobEvent(7, -32)}));
}

TEST(Knob, ADisabledKnobIgnoresTheUser)
{
    GaugeHost host;
    const WindowHandle knob = host.add(knob::ClassName, WS_TABSTOP, {10, 10, 48, 64}, 7, "3=50");
    setFocus(knob);
    // The knob is disabled after it takes focus, so neither the key nor the drag below has any
    // effect.
    enableWindow(knob, false);
    pressKeys(VK_UP);
    mouse(knob, WM_LBUTTONDOWN, {24, 40});
    mouse(knob, WM_MOUSEMOVE, {24, 10});
    mouse(knob, WM_LBUTTONUP, {24, 10});
    EXPECT_EQ(getInt(knob, knob::Value), 50);
    EXPECT_EQ(host.takeEvents(), std::vector<std::string>{});
}

TEST(LevelSlider, PercentAndLevelClampAndALevelReadsBackAsWritten)
{
    GaugeHost host;
    const WindowHandle slider = host.add(levelslider::ClassName, WS_TABSTOP, {10, 10, 398, 32}, 6057, "1=-80;2=0;6=dB");
    struct Row {
        const char* what;
        int id;
        Variant written;
        int percent;
        float level;
    };
    // Percent maps linearly onto -80..0: 25% gives -80 + 0.25 * 80 = -60. A level of -50 is 30/80
    // = 37.5%, so Value shows 38 while Level keeps -50 exactly. Levels beyond the scale clamp to
    // 0% or 100%.
    const std::vector<Row> table = {
        {"percent", levelslider::Value, Variant::int16(25), 25, -60.0f},
        {"percent above 100", levelslider::Value, Variant::int16(150), 100, 0.0f},
        {"percent below 0", levelslider::Value, Variant::int16(-5), 0, -80.0f},
        {"a level between whole percents is kept", levelslider::Level, Variant::real(-50.0f), 38, -50.0f},
        {"a level with a fraction", levelslider::Level, Variant::real(-49.6f), 38, -49.6f},
        {"a level below the scale", levelslider::Level, Variant::int16(-100), 0, -80.0f},
        {"a level above the scale", levelslider::Level, Variant::int16(6), 100, 0.0f},
    };
    for (const Row& row : table) {
        put(slider, row.id, row.written);
        EXPECT_EQ(getInt(slider, levelslider::Value), row.percent) << row.what;
        // The level is compared as an exact float Variant.
        EXPECT_EQ(get(slider, levelslider::Level), Variant::real(row.level)) << row.what;
    }
    // A new scale keeps the slider's place.
    put(slider, levelslider::Value, Variant::int16(50));
    // Value is still 50% after the change, so the new scale -100..0 gives -100 + 0.5 * 100 = -50.
    put(slider, levelslider::ScaleMin, Variant::int16(-100));
    EXPECT_EQ(get(slider, levelslider::Level), Variant::real(-50.0f));
    EXPECT_EQ(host.takeEvents(), std::vector<std::string>{});
}

TEST(LevelSlider, UserChangesLandOnWholeUnitsAndRaiseOneEventEach)
{
    GaugeHost host;
    const WindowHandle slider = host.add(levelslider::ClassName, WS_TABSTOP, {10, 10, 398, 32}, 6057, "1=-80;2=0;6=dB");
    // The level starts at -49.6, which is 38%. Right moves up to the next whole unit, -49, which
    // is 38.75% and is reported as 39. Page Down moves ten units to -59 (26%). End reaches 100%.
    // One wheel notch down gives -1, which is 98.75% and is reported as 99.
    put(slider, levelslider::Level, Variant::real(-49.6f));
    setFocus(slider);
    pumpPending();
    pressKeys(VK_RIGHT);
    EXPECT_EQ(get(slider, levelslider::Level), Variant::real(-49.0f));
    pressKeys(VK_NEXT);
    EXPECT_EQ(get(slider, levelslider::Level), Variant::real(-59.0f));
    pressKeys(VK_END);
    pressKeys(VK_UP); // at the end: nothing
    mouse(slider, WM_MOUSEWHEEL, {100, 10}, -WHEEL_DELTA);
    EXPECT_EQ(get(slider, levelslider::Level), Variant::real(-1.0f));
    const std::vector<std::string> expected = {"event 6057:1 int16 39", "event 6057:1 int16 26", "event 6057:1 int16 100",
                                               "event 6057:1 int16 99"};
    EXPECT_EQ(host.takeEvents(), expected);
    // A click at the track's left end and a drag to its right end.
    mouse(slider, WM_LBUTTONDOWN, {0, 9});
    EXPECT_EQ(getInt(slider, levelslider::Value), 0);
    mouse(slider, WM_MOUSEMOVE, {390, 9});
    mouse(slider, WM_LBUTTONUP, {390, 9});
    EXPECT_EQ(getInt(slider, levelslider::Value), 100);
    EXPECT_EQ(host.takeEvents(), (std::vector<std::string>{"event 6057:1 int16 0", "event 6057:1 int16 100"}));
}
