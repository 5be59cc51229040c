// What the gauges paint, read back from the headless images: the meter's segment colours
// at the thresholds and its peak hold, the curve display's filled area, and the knob drawn
// at twice the scale. With $QUEN_TEST_PICTURES set, a picture of every control is kept.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "GaugeTestSupport.h"

using namespace quen::winsys;
using namespace quen::test;

namespace {

using namespace quen::winsys::gauges::ledmeter;

enum class Seen { Gap, GreenOn, YellowOn, RedOn, GreenOff, YellowOff, RedOff, Other };

Seen classify(ColorRef c)
{
    const ColorRef back = Background;
    const std::map<ColorRef, Seen> known = {
        {back, Seen::Gap},
        {Green, Seen::GreenOn},
        {Yellow, Seen::YellowOn},
        {Red, Seen::RedOn},
        {quen::winsys::controls::blend(Green, back, UnlitMix), Seen::GreenOff},
        {quen::winsys::controls::blend(Yellow, back, UnlitMix), Seen::YellowOff},
        {quen::winsys::controls::blend(Red, back, UnlitMix), Seen::RedOff},
    };
    const auto it = known.find(c);
    return it == known.end() ? Seen::Other : it->second;
}

// What a meter shows along its length: for each pixel inside the frame, the level it stands
// for (0 ... 100) and what is there.
std::vector<std::pair<double, Seen>> alongMeter(WindowHandle meter)
{
    const Bitmap image = imageOf(meter);
    std::vector<std::pair<double, Seen>> out;
    const bool horizontal = image.width() > image.height();
    const int length = (horizontal ? image.width() : image.height()) - 4;
    for (int i = 0; i < length; ++i) {
        const int x = horizontal ? 2 + i : image.width() / 2;
        const int y = horizontal ? image.height() / 2 : image.height() - 3 - i;
        out.emplace_back((i + 0.5) * 100.0 / length, classify(image.getPixel(x, y)));
    }
    return out;
}

bool lit(Seen s)
{
    return s == Seen::GreenOn || s == Seen::YellowOn || s == Seen::RedOn;
}

// The colour a meter with thresholds 70 and 93 must show at a level v lit (or unlit).
Seen expectedAt(double v, bool on)
{
    if (v < 70)
        return on ? Seen::GreenOn : Seen::GreenOff;
    if (v < 93)
        return on ? Seen::YellowOn : Seen::YellowOff;
    return on ? Seen::RedOn : Seen::RedOff;
}

void level(WindowHandle meter, int value)
{
    EXPECT_EQ(invoke(meter, SetLevel, {Variant::int16(static_cast<std::int16_t>(value))}), DispatchStatus::Ok);
}

} // namespace

TEST(LedMeter, SegmentsTakeTheirThresholdColoursUpToTheLevel)
{
    GaugeHost host;
    const WindowHandle across = host.add(ClassName, 0, {10, 10, 304, 14}, 1);
    const WindowHandle upright = host.add(ClassName, 0, {330, 10, 16, 204}, 2);
    for (WindowHandle meter : {across, upright}) {
        put(meter, YellowFrom, Variant::int16(70));
        put(meter, RedFrom, Variant::int16(93));
    }
    struct Row {
        int level;
        double shown; // the level the meter is to show (clipped)
    };
    const std::vector<Row> table = {{0, 0}, {70, 70}, {93, 93}, {100, 100}, {-80, 0}, {150, 100}, {45, 45}};
    for (const Row& row : table) {
        for (WindowHandle meter : {across, upright}) {
            invoke(meter, Reset, {});
            level(meter, row.level);
            int litPixels = 0;
            for (const auto& [v, seen] : alongMeter(meter)) {
                if (seen == Seen::Gap)
                    continue;
                // A segment (3 pixels) lies within 3.5 levels of the pixels it covers.
                if (std::abs(v - row.shown) < 3.5 || std::abs(v - 70) < 3.5 || std::abs(v - 93) < 3.5)
                    continue;
                litPixels += lit(seen);
                EXPECT_EQ(seen, expectedAt(v, v < row.shown))
                    << "level " << row.level << " at " << v << (meter == across ? " across" : " upright");
            }
            EXPECT_EQ(litPixels > 0, row.shown > 0) << row.level;
        }
    }
    // Other thresholds.
    put(across, YellowFrom, Variant::int16(20));
    put(across, RedFrom, Variant::int16(40));
    level(across, 60);
    const auto shown = alongMeter(across);
    const auto near = [&](double v) {
        for (const auto& [at, seen] : shown)
            if (std::abs(at - v) < 1.5 && seen != Seen::Gap)
                return seen;
        return Seen::Other;
    };
    EXPECT_EQ(near(10), Seen::GreenOn);
    EXPECT_EQ(near(30), Seen::YellowOn);
    EXPECT_EQ(near(50), Seen::RedOn);
    EXPECT_EQ(near(70), Seen::RedOff);
    keepPicture(host.window(), "gauges-meters.png");
}

TEST(LedMeter, PeakHoldFallsBackWithTheLevelsAndResetClearsIt)
{
    GaugeHost host;
    const WindowHandle meter = host.add(ClassName, 0, {10, 10, 304, 14}, 1);
    const auto litAbove = [&](double from) {
        int n = 0;
        for (const auto& [v, seen] : alongMeter(meter))
            n += v > from && lit(seen);
        return n;
    };
    level(meter, 100);
    level(meter, 0);
    EXPECT_GT(litAbove(95), 0) << "the peak is held";
    EXPECT_EQ(litAbove(5) - litAbove(95), 0) << "only the peak segment is lit";
    for (int i = 1; i < PeakHoldLevels; ++i)
        level(meter, 0);
    EXPECT_GT(litAbove(95), 0) << "held for " << PeakHoldLevels << " levels";
    level(meter, 0);
    level(meter, 0);
    EXPECT_EQ(litAbove(97), 0) << "then it falls";
    EXPECT_GT(litAbove(80), 0);
    for (int i = 0; i < 100 / PeakFallPerLevel; ++i)
        level(meter, 30);
    EXPECT_EQ(litAbove(32), 0) << "down to the level";
    // A new peak, then Reset: nothing lit at all.
    level(meter, 90);
    level(meter, 10);
    EXPECT_GT(litAbove(80), 0);
    invoke(meter, Reset, {});
    EXPECT_EQ(litAbove(0), 0);
}

TEST(CurveEdit, FilledUnderItsPointsOrJustALine)
{
    GaugeHost host;
    const WindowHandle curve = host.add(curveedit::ClassName, 0, {10, 10, 201, 101}, 1057);
    const ColorRef back = get(curve, stock::BackColor).asColour().value();
    // A ramp from (0, 0.2) to (1, 0.6) and a second curve that is cleared again.
    invoke(curve, curveedit::Clear, {Variant::int16(0)});
    invoke(curve, curveedit::AddPoint, {Variant::real(0), Variant::real(0.2f), Variant::int16(0)});
    invoke(curve, curveedit::AddPoint, {Variant::real(1), Variant::real(0.6f), Variant::int16(0)});
    invoke(curve, curveedit::AddPoint, {Variant::real(0), Variant::real(1), Variant::int16(1)});
    invoke(curve, curveedit::AddPoint, {Variant::real(1), Variant::real(1), Variant::int16(1)});
    invoke(curve, curveedit::Clear, {Variant::int16(1)});
    struct Probe {
        int x, y;
        bool filled; // with Fill 1
    };
    // At x = 110 the ramp is at y = 0.42, 59 pixels from the top; grid lines lie at a quarter,
    // half and three quarters of either side (x 50, 100, 150; y 25, 50, 75).
    const std::vector<Probe> probes = {{110, 90, true}, {110, 70, true}, {110, 52, false}, {110, 8, false},
                                       {10, 95, true},  {10, 70, false}, {190, 46, true}};
    for (int fill : {0, 1}) {
        put(curve, curveedit::Fill, Variant::int16(static_cast<std::int16_t>(fill)));
        const Bitmap image = imageOf(curve);
        for (const Probe& p : probes)
            EXPECT_EQ(image.getPixel(p.x, p.y) != back, fill == 1 && p.filled)
                << "fill " << fill << " at " << p.x << "," << p.y;
    }
    // The spectrum's silence lies below the control: nothing shows.
    invoke(curve, curveedit::Clear, {Variant::int16(-1)});
    invoke(curve, curveedit::AddPoint, {Variant::real(0), Variant::real(-0.5f)});
    invoke(curve, curveedit::AddPoint, {Variant::real(1), Variant::real(-0.5f)});
    EXPECT_EQ(imageOf(curve).getPixel(110, 90), back);
    invoke(curve, curveedit::Clear, {});
    for (int i = 0; i <= 128; ++i)
        invoke(curve, curveedit::AddPoint, {Variant::real(i / 129.0f), Variant::real(0.5f + 0.4f * ((i % 16) / 16.0f))});
    keepPicture(curve, "gauges-curve.png");
}

TEST(Gauges, PaintAtTwiceTheScaleCoversTheSameArea)
{
    GaugeHost host;
    const WindowHandle knob = host.add(knob::ClassName, WS_TABSTOP, {10, 10, 48, 64}, 1, "1=-60;2=0;3=-20;4=dB");
    const WindowHandle meter = host.add(ClassName, 0, {70, 10, 200, 14}, 2);
    level(meter, 100);
    for (WindowHandle gauge : {knob, meter}) {
        const Rect r = getClientRect(gauge);
        MemoryDC one(r.width(), r.height(), 1.0);
        MemoryDC two(r.width(), r.height(), 2.0);
        ASSERT_EQ(sendMessage(gauge, GM_PRINT, reinterpret_cast<WParam>(static_cast<DeviceContext*>(&one))), 1);
        ASSERT_EQ(sendMessage(gauge, GM_PRINT, reinterpret_cast<WParam>(static_cast<DeviceContext*>(&two))), 1);
        const Bitmap a = one.snapshot();
        const Bitmap b = two.snapshot();
        ASSERT_EQ(b.width(), 2 * a.width());
        ASSERT_EQ(b.height(), 2 * a.height());
        // The same picture, finer: each pixel at 1x is close to the mean of its 2 x 2 block at
        // 2x (antialiased edges and text, hinted for each size, differ a little).
        int same = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const ColorRef c = a.getPixel(x, y);
                const ColorRef block[4] = {b.getPixel(2 * x, 2 * y), b.getPixel(2 * x + 1, 2 * y),
                                           b.getPixel(2 * x, 2 * y + 1), b.getPixel(2 * x + 1, 2 * y + 1)};
                const auto channel = [&](int (*part)(ColorRef)) {
                    const int mean = (part(block[0]) + part(block[1]) + part(block[2]) + part(block[3])) / 4;
                    return std::abs(mean - part(c));
                };
                same += channel(getRValue) <= 40 && channel(getGValue) <= 40 && channel(getBValue) <= 40;
            }
        const int all = a.width() * a.height();
        EXPECT_GE(same, all * 95 / 100) << same << " of " << all;
    }
}

TEST(Gauges, PicturesOfEveryControl)
{
    GaugeHost host;
    const WindowHandle knob = host.add(knob::ClassName, WS_TABSTOP, {10, 10, 32, 32}, 1, "1=-60;2=0;3=-18;4=dB");
    host.add(knob::ClassName, WS_TABSTOP, {60, 10, 64, 84}, 2, "1=-100;2=100;3=25;4=%");
    const WindowHandle meter = host.add(ClassName, 0, {140, 10, 300, 14}, 3);
    level(meter, 96);
    level(meter, 80);
    host.add(axis::ClassName, 0, {130, 24, 310, 20}, 4, "1=-80;2=0;4=dB;6=10");
    host.add(levelslider::ClassName, WS_TABSTOP, {10, 110, 398, 32}, 5, "1=-80;2=0;3=62;6=dB");
    host.add(axis::ClassName, 0, {10, 160, 35, 130}, 6, "1=-96;2=0;4=dB");
    host.add(axis::ClassName, 0, {40, 290, 225, 33}, 7, "1=0;2=22050;4=Hz;6=5;7=10");
    setFocus(knob);
    pumpPending();
    keepPicture(host.window(), "gauges-all.png");
    EXPECT_FALSE(imageOf(host.window()).isNull());
}
