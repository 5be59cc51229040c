#include <gtest/gtest.h>

#include "editor/ui/view/TimeRuler.h"
#include "platform/winsys/gdi/DeviceContext.h"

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
    EXPECT_EQ(FormatRulerTime(44, 44'100, true), "00:00:00:000.9");
    EXPECT_EQ(FormatRulerTime(44'100 + 4410 + 441 * 3 + 44, 44'100, true), "00:00:01:130.9");
}

// Widths of labels as the ruler's font draws them.
int arialWidth(const std::string& text)
{
    static winsys::MemoryDC dc(16, 16);
    static const bool font = (dc.selectFont(winsys::Font::points("Arial", 8)), true);
    (void)font;
    return dc.getTextExtent(text).cx;
}

TEST(TimeRuler, LabelsAreWholeDistinctAndApart)
{
    struct Case {
        const char* name;
        int rate;
        int width;
        std::int64_t start;
        std::int64_t frames;
    } cases[] = {
        {"an hour", 44'100, 800, 0, 44'100LL * 3600},
        {"an hour from 17 min", 44'100, 800, 44'100LL * 1020 + 5, 44'100LL * 3600},
        {"seconds", 44'100, 1000, 44'100 * 3 + 1000, 441'000},
        {"seconds, 48 kHz", 48'000, 640, 48'000 * 7 + 333, 48'000 * 6},
        {"milliseconds", 44'100, 1000, 44 * 7 + 20, 441},
        {"milliseconds where whole ones repeat", 44'100, 1000, 19'300, 441},
        {"milliseconds at 22050 Hz", 22'050, 1000, 22'050 * 60 + 7, 220},
        {"milliseconds at 48 kHz", 48'000, 1000, 48'000 * 5 + 11, 480},
        {"tens of milliseconds", 44'100, 1000, 44'100 + 123, 4410},
        {"tens of milliseconds at 22050 Hz", 22'050, 1000, 50'001, 2205},
        {"a few samples", 44'100, 1000, 19'400, 60},
        {"five samples", 44'100, 1000, 100, 5},
    };
    constexpr int left = 40;
    for (const auto& c : cases) {
        const int right = left + c.width;
        const auto labels = LayOutRulerLabels(left, right, c.start, c.start + c.frames, c.rate, arialWidth);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_GE(labels[i].x, left) << c.name << ": " << labels[i].text << " would be cut at the left edge";
            EXPECT_EQ(labels[i].width, arialWidth(labels[i].text));
            if (i == 0)
                continue;
            EXPECT_NE(labels[i].text, labels[i - 1].text) << c.name;
            EXPECT_LE(labels[i - 1].x + labels[i - 1].width, labels[i].x) << c.name << ": labels run together";
        }
        if (c.frames > 100) {
            EXPECT_GE(labels.size(), 2u) << c.name;
        }
    }
}

TEST(TimeRuler, ALabelCutAtTheLeftEdgeIsShiftedInWholeOrLeftOut)
{
    // 10 s on 1000 pixels: a label a second, 100 pixels apart.
    const auto at = [](std::int64_t start) {
        return LayOutRulerLabels(0, 1000, start, start + 441'000, 44'100, arialWidth);
    };
    // The 2 s tick 10 pixels left of the edge: its label moves in whole, before the 3 s one.
    auto labels = at(44'100 * 2 + 4410);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "00:00:02:000");
    EXPECT_EQ(labels[0].x, 2);
    EXPECT_EQ(labels[1].text, "00:00:03:000");
    EXPECT_EQ(labels[1].x, 94);
    // Half a second past the tick there is no room before the next label: left out.
    labels = at(44'100 * 2 + 22'050);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels[0].text, "00:00:03:000");
    EXPECT_EQ(labels[0].x, 54);
    // A tick on the edge keeps its place.
    EXPECT_EQ(at(44'100 * 2)[0].x, 4);
}

} // namespace
} // namespace quen::ui::view
