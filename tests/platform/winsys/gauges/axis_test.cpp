// The axis's labels: readable steps chosen as small as the labels allow without touching,
// for the ranges the editor shows (0 ... 22050 Hz, -80 ... 0 dB, -96 ... 0 dB) and the
// awkward ones; and the painted axis, whose labels are read back from the image as runs of
// ink that must not run into each other.

#include <gtest/gtest.h>

#include <limits>

#include "GaugeTestSupport.h"

using namespace quen::winsys;
using namespace quen::test;

namespace {

// Returns a measuring function that keeps its own copy of the font. layoutScale and axis::layout
// call it to size each label's text in pixels.
std::function<Size(std::string_view)> measureIn(const Font& font)
{
    return [font](std::string_view text) { return quen::winsys::controls::textExtent(font, text); };
}

// Strips trailing zeros and accepts only a leading 1, 2 or 5. For example, 5000 becomes 5 and
// passes, while 2500 becomes 25 and fails. expectSound calls it only after ruling out a zero step.
bool isReadable(std::int64_t step)
{
    while (step % 10 == 0)
        step /= 10;
    return step == 1 || step == 2 || step == 5;
}

// Gives the next smaller step in the 1, 2, 5 series. A leading 5 goes to 2 (5000 / 5 * 2 = 2000),
// and anything else is halved (2000 to 1000, 1000 to 500). expectSound uses it only for steps
// above 1.
std::int64_t previousStep(std::int64_t step)
{
    std::int64_t lead = step;
    while (lead % 10 == 0)
        lead /= 10;
    return lead == 5 ? step / 5 * 2 : step / 2;
}

// What holds for every scale: labels at multiples of a readable step, one step apart,
// covering the range, inside the control, not touching; and no smaller step would do.
void expectSound(const ScaleSpec& spec, const Scale& scale, const std::function<Size(std::string_view)>& measure,
                 const std::string& what)
{
    // lo and hi put a range given backwards, such as 0 down to -80, back into rising order for the
    // range checks.
    const std::int64_t lo = std::min(spec.min, spec.max);
    const std::int64_t hi = std::max(spec.min, spec.max);
    ASSERT_FALSE(scale.labels.empty()) << what;
    // Labels need at least 2 px of space between them on an upright axis and 6 px on a horizontal
    // one.
    const int gap = spec.vertical ? 2 : 6;
    // The labels are sorted by pixel start on a copy, because value order need not match position
    // order. The upright level axis, for instance, runs from pixel 129 for its minimum to 0 for
    // its maximum.
    std::vector<ScaleLabel> along = scale.labels;
    std::sort(along.begin(), along.end(), [](const ScaleLabel& a, const ScaleLabel& b) { return a.start < b.start; });
    for (std::size_t i = 0; i < along.size(); ++i) {
        const ScaleLabel& l = along[i];
        const Size size = measure(l.text);
        // A label's box along the axis must be exactly as long as its measured text, which is the
        // height when upright and the width otherwise.
        EXPECT_EQ(l.end - l.start, spec.vertical ? size.cy : size.cx) << what << " " << l.text;
        EXPECT_GE(l.start, 0) << what << " " << l.text;
        EXPECT_LE(l.end, spec.length) << what << " " << l.text;
        if (i > 0) {
            EXPECT_GE(l.start - along[i - 1].end, gap) << what << ": " << along[i - 1].text << " and " << l.text;
        }
    }
    // With a zero step the value checks below have nothing to test, so only the placement checks
    // above apply.
    if (scale.step == 0)
        return;
    EXPECT_TRUE(isReadable(scale.step)) << what << " step " << scale.step;
    // This loop uses the stored order, so the labels must be kept in rising value order, exactly
    // one step apart.
    for (std::size_t i = 0; i < scale.labels.size(); ++i) {
        EXPECT_EQ(scale.labels[i].value % scale.step, 0) << what;
        EXPECT_TRUE(scale.labels[i].value >= lo && scale.labels[i].value <= hi) << what;
        if (i > 0) {
            EXPECT_EQ(scale.labels[i].value - scale.labels[i - 1].value, scale.step) << what;
        }
    }
    // Coverage: one step below the first label falls under lo, and one step above the last goes
    // over hi, so no further multiple fits. For 0 to 22050 with step 5000: 0 - 5000 < 0, and 20000
    // + 5000 = 25000 > 22050.
    EXPECT_LT(static_cast<double>(scale.labels.front().value) - static_cast<double>(scale.step), static_cast<double>(lo))
        << what;
    EXPECT_GT(static_cast<double>(scale.labels.back().value) + static_cast<double>(scale.step), static_cast<double>(hi))
        << what;
    // Minimality: the next smaller readable step is asked for as a fixed step. layoutScale must
    // replace it, which shows that step would not fit. On the 225 px frequency axis, 5000 leads to
    // asking for 2000.
    if (scale.step > 1) {
        ScaleSpec smaller = spec;
        smaller.step = previousStep(scale.step);
        EXPECT_NE(layoutScale(smaller, measure).step, smaller.step) << what << ": " << smaller.step << " would fit";
    }
}

std::vector<std::int64_t> valuesOf(const Scale& scale)
{
    std::vector<std::int64_t> out;
    for (const ScaleLabel& l : scale.labels)
        out.push_back(l.value);
    return out;
}

} // namespace

TEST(AxisScale, ReadableStepsThatKeepLabelsApart)
{
    const auto measure = measureIn(Font::defaultGui());
    // These are the int32 extremes, held in int64 for the whole-range row. That row expects step
    // 2000000000 and labels at -2e9, 0 and 2e9.
    constexpr std::int64_t Low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t High = std::numeric_limits<std::int32_t>::max();
    struct Row {
        const char* what;
        ScaleSpec spec;
        std::vector<std::int64_t> values;
    };
    // from and to are the pixel positions the range runs between, and length is the control's
    // extent along the axis.
    const auto spec = [](std::int64_t min, std::int64_t max, double from, double to, int length, bool vertical,
                         const char* unit) {
        ScaleSpec s;
        s.min = min;
        s.max = max;
        s.from = from;
        s.to = to;
        s.length = length;
        s.vertical = vertical;
        s.unit = unit;
        return s;
    };
    // Each row lists the exact label values expected. For example, the same 0 to 22050 range gets
    // step 5000 at 225 px but step 2000 at 1000 px.
    const std::vector<Row> table = {
        {"spectrum frequency axis, 225 px", spec(0, 22050, 5, 214, 225, false, "Hz"), {0, 5000, 10000, 15000, 20000}},
        {"frequency over 1000 px", spec(0, 22050, 0, 999, 1000, false, "Hz"),
         {0, 2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 18000, 20000, 22000}},
        {"the meters' scale, 310 px", spec(-80, 0, 10, 309, 310, false, "dB"), {-80, -70, -60, -50, -40, -30, -20, -10, 0}},
        {"the meters' scale, 120 px", spec(-80, 0, 10, 119, 120, false, "dB"), {-80, -60, -40, -20, 0}},
        {"spectrum level axis, upright 130 px", spec(-96, 0, 129, 0, 130, true, "dB"), {-80, -60, -40, -20, 0}},
        {"a range given backwards", spec(0, -80, 0, 299, 300, false, ""), {-80, -70, -60, -50, -40, -30, -20, -10, 0}},
        {"a span of one", spec(0, 1, 0, 99, 100, false, ""), {0, 1}},
        {"the whole 32-bit range", spec(Low, High, 0, 399, 400, false, ""), {-2000000000, 0, 2000000000}},
    };
    // Every row is checked twice: for its exact values, and against the general rules in
    // expectSound.
    for (const Row& row : table) {
        const Scale scale = layoutScale(row.spec, measure);
        EXPECT_EQ(valuesOf(scale), row.values) << row.what;
        expectSound(row.spec, scale, measure, row.what);
    }
    // The unit goes with the largest value where it fits, and is left out where it would
    // take a larger step.
    const Scale frequency = layoutScale(table[0].spec, measure);
    // The unit is attached only to the last label; the first stays a bare "0".
    EXPECT_EQ(frequency.labels.back().text, "20000 Hz");
    EXPECT_EQ(frequency.labels.front().text, "0");
    // On the meters' 310 px scale the unit is left off, so the last label is a plain "0" and the
    // step stays at 10.
    EXPECT_EQ(layoutScale(table[2].spec, measure).labels.back().text, "0");
    // One value, or a control too small for any step: one label.
    EXPECT_EQ(valuesOf(layoutScale(spec(5, 5, 0, 99, 100, false, ""), measure)), std::vector<std::int64_t>{5});
    // A 10 px control has room for one label only, and here that label is 0.
    EXPECT_EQ(valuesOf(layoutScale(spec(-80, 0, 0, 9, 10, false, "dB"), measure)), std::vector<std::int64_t>{0});
    // Thousands as "k".
    ScaleSpec k = spec(0, 22050, 5, 214, 225, false, "");
    // With thousands on, 5000 is written "5k". The shorter texts are checked against the same
    // rules.
    k.thousands = true;
    const Scale thousands = layoutScale(k, measure);
    EXPECT_EQ(thousands.labels[1].text, "5k");
    expectSound(k, thousands, measure, "thousands");
    // A fixed step is kept when it fits and replaced when it does not.
    ScaleSpec fixed = table[2].spec;
    // A fixed step of 20 fits on the 310 px meter scale and is kept. A step of 1 does not fit and
    // gives way to 10, the step that row gets when none is fixed.
    fixed.step = 20;
    EXPECT_EQ(layoutScale(fixed, measure).step, 20);
    fixed.step = 1;
    EXPECT_EQ(layoutScale(fixed, measure).step, 10);
}

TEST(Axis, PaintedLabelsAreTheLaidOutOnesAndDoNotRunTogether)
{
    GaugeHost host;
    struct Row {
        const char* what;
        Rect rect;
        const char* stored;
    };
    // The stored text sets properties by number when the control is created. The test reads them
    // back through the properties rather than relying on those numbers.
    const std::vector<Row> table = {
        {"meters' scale", {10, 10, 320, 30}, "1=-80;2=0;4=dB;6=10"},
        {"frequency axis", {10, 40, 235, 73}, "1=0;2=22050;4=Hz;6=5;7=10"},
        {"frequency axis, labels above", {10, 80, 235, 113}, "1=0;2=22050;4=Hz;6=5;7=10;9=1"},
        {"level axis, upright", {250, 40, 285, 170}, "1=-96;2=0;4=dB"},
        {"level axis, reversed, labels right", {300, 40, 335, 170}, "1=-96;2=0;5=1;9=1"},
    };
    // Ids run from 1 in table order, so the frequency axis gets id 2, which getDlgItem uses below.
    int id = 1;
    for (const Row& row : table) {
        const WindowHandle axis =
            host.add(axis::ClassName, 0, {row.rect.left, row.rect.top, row.rect.width(), row.rect.height()}, id++, row.stored);
        // Rebuilding the settings from the control's own properties lets axis::layout compute the
        // same scale the control painted.
        axis::Settings settings;
        settings.min = getInt(axis, axis::Min);
        settings.max = getInt(axis, axis::Max);
        settings.unit = *get(axis, axis::Unit).asString();
        settings.reversed = *get(axis, axis::Reversed).asBool();
        settings.insetStart = getInt(axis, axis::InsetStart);
        settings.insetEnd = getInt(axis, axis::InsetEnd);
        settings.flipped = *get(axis, axis::Flipped).asBool();
        const Size size = row.rect.size();
        const bool vertical = axis::isVertical(settings, size);
        // The Vertical property follows the shape: an axis is upright when it is taller than it is
        // wide.
        EXPECT_EQ(get(axis, axis::Vertical), Variant::boolean(size.cy > size.cx)) << row.what;
        const Scale scale = axis::layout(settings, size, measureIn(Font::defaultGui()));

        // Runs of ink across the label band (off the ticks): each lies in one label's box, and
        // each label has ink, so painted labels are where they were laid out and apart.
        const Bitmap image = imageOf(axis);
        const ColorRef back = get(axis, stock::BackColor).asColour().value();
        const int along = vertical ? size.cy : size.cx;
        // The band leaves out the major tick strip. Horizontally, the ticks take the top
        // MajorTick+1 rows, or the bottom ones when flipped. Upright, they take the right-hand
        // columns, or the left ones when flipped.
        const int bandFrom = vertical ? (settings.flipped ? axis::MajorTick + 1 : 0) : (settings.flipped ? 0 : axis::MajorTick + 1);
        const int bandTo = vertical ? (settings.flipped ? size.cx : size.cx - axis::MajorTick - 1)
                                    : (settings.flipped ? size.cy - axis::MajorTick - 1 : size.cy);
        std::vector<std::pair<int, int>> runs;
        bool before = false;
        // A position along the axis counts as inked if any pixel across the band differs from the
        // back colour. Consecutive inked positions are merged into one run, stored as its first
        // and last position.
        for (int i = 0; i < along; ++i) {
            bool ink = false;
            for (int j = bandFrom; j < bandTo && !ink; ++j)
                ink = (vertical ? image.getPixel(j, i) : image.getPixel(i, j)) != back;
            if (ink && !before)
                runs.emplace_back(i, i);
            else if (ink)
                runs.back().second = i;
            before = ink;
        }
        std::vector<int> inkOf(scale.labels.size(), 0);
        for (const auto& [from, to] : runs) {
            int holders = 0;
            for (std::size_t i = 0; i < scale.labels.size(); ++i)
                if (from >= scale.labels[i].start - 1 && to <= scale.labels[i].end) {
                    ++holders;
                    ++inkOf[i];
                }
            EXPECT_EQ(holders, 1) << row.what << ": ink at " << from << "..." << to;
        }
        // Every label must own at least one run, so no laid-out label goes unpainted.
        for (std::size_t i = 0; i < scale.labels.size(); ++i)
            EXPECT_GT(inkOf[i], 0) << row.what << ": " << scale.labels[i].text;
    }
    // The spectrum bar's range call: method 11 with 0 and half the rate.
    const WindowHandle frequency = getDlgItem(host.window(), 2);
    // SetRange takes two int32 arguments, and afterwards Max reads back the new upper end.
    EXPECT_EQ(invoke(frequency, axis::SetRange, {Variant::int32(0), Variant::int32(24000)}), DispatchStatus::Ok);
    EXPECT_EQ(getInt(frequency, axis::Max), 24000);
    // The picture is saved only when QUEN_TEST_PICTURES names a folder.
    keepPicture(host.window(), "gauges-axes.png");
}
