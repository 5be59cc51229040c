#include <gtest/gtest.h>

#include "editor/ui/view/TimeRuler.h"

namespace quen::ui::view {
namespace {

TEST(TimeRuler, StepsFollowTheLadder)
{
    struct Case {
        int width;
        std::int64_t frames;
        RulerSteps steps;
        int rate = 44'100;
    } cases[] = {
        {1000, 441'000 - 1, {44'100, 5}},         // 10 s: 1 s with ticks every 200 ms
        {1000, 441 - 1, {44, 5}},                 // 10 ms: 44 frames (1 ms rounded)
        {800, 44'100LL * 3600 - 1, {44'100 * 600, 10}}, // an hour: 10 minutes
        {1000, 4410, {441, 10}},                  // 100 ms: the 10 ms step
        {1000, 4410 * 3, {44'100, 5}},            // 300 ms: no step between 10 ms and 1 s
        {1000, 44'100 * 100, {441'000, 10}},      // 100 s: 10 s
        {1000, 44'100 * 600, {44'100 * 60, 6}},   // 10 min: 1 min
        {200, 44'100LL * 36'000, {44'100LL * 6000, 10}}, // 10 h on 200 pixels
        {1000, 48'000 * 10, {48'000, 5}, 48'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseRulerSteps(c.width, c.frames, c.rate), c.steps)
            << c.width << " px, " << c.frames << " frames";
    EXPECT_EQ(ChooseRulerSteps(1000, 0, 44'100), RulerSteps{});
}

TEST(TimeRuler, LabelsAreHoursMinutesSecondsMilliseconds)
{
    EXPECT_EQ(FormatRulerTime(0, 44'100), "00:00:00:000");
    EXPECT_EQ(FormatRulerTime(44'100LL * 3723 + 441 * 50, 44'100), "01:02:03:500");
    EXPECT_EQ(FormatRulerTime(44, 44'100), "00:00:00:000");
    EXPECT_EQ(FormatRulerTime(48'000LL * 36'000, 48'000), "10:00:00:000");
}

} // namespace
} // namespace quen::ui::view
