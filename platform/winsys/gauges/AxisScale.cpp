/*
 * Picks where a numeric range's labels and ticks go along a line of pixels. layoutScale tries a
 * requested step first, then steps from the 1, 2, 5 series (readableStep, nextStep), and keeps the
 * first step whose labels fit without touching. Values map linearly from spec.min at spec.from to
 * spec.max at spec.to, so from may exceed to. Labels are sized through the caller's measure
 * function, and minor ticks are added only when they fall at least 4 pixels apart.
 */
#include "platform/winsys/gauges/AxisScale.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quen::winsys::gauges {

namespace {

// C++ division truncates toward zero, so this moves the quotient down when the remainder is
// nonzero and the signs differ. Example: floorDiv(-7, 2) starts at q = -3 and returns -4.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return -floorDiv(-a, b);
}

// The step after this one in 1, 2, 5, 10, 20, 50 ...
std::int64_t nextStep(std::int64_t step)
{
    // decade becomes the largest power of ten not above step, so step / decade is the leading
    // digit: 20 goes to 50, while 1, 5 and 50 double to 2, 10 and 100.
    std::int64_t decade = 1;
    while (step / decade >= 10)
        decade *= 10;
    return step / decade == 2 ? step / 2 * 5 : step * 2;
}

// How many parts the minor ticks cut a step into: 10 and 50 in fives, 20 in twos.
int minorParts(std::int64_t step)
{
    std::int64_t lead = step;
    while (lead >= 10)
        lead /= 10;
    return lead == 2 ? 2 : 5;
}

// 10^18, or one nextStep later 2 * 10^18, both still fit in int64, so the search loops end before
// overflowing.
constexpr std::int64_t LargestStep = 1'000'000'000'000'000'000LL;

} // namespace

// Gives the smallest step in the series that is not below x, up to LargestStep. Example: 13 gives
// 20, and 0.3 gives 1.
std::int64_t readableStep(double x)
{
    std::int64_t step = 1;
    while (static_cast<double>(step) < x && step < LargestStep)
        step = nextStep(step);
    return step;
}

std::string scaleNumber(std::int64_t value, bool thousands)
{
    // Only nonzero exact thousands are shortened: 5000 gives "5k", while 2500 and 0 stay plain.
    if (thousands && value != 0 && value % 1000 == 0)
        return std::to_string(value / 1000) + "k";
    return std::to_string(value);
}

Scale layoutScale(const ScaleSpec& spec, const std::function<Size(std::string_view)>& measure)
{
    // Gives the fewest pixels allowed between neighbouring labels. Vertical labels stack by their
    // height, so they need less.
    const int gap = spec.gap > 0 ? spec.gap : (spec.vertical ? 2 : 6);
    const std::int64_t lo = std::min(spec.min, spec.max);
    const std::int64_t hi = std::max(spec.min, spec.max);
    const double span = static_cast<double>(hi) - static_cast<double>(lo);
    const auto position = [&](std::int64_t v) {
        if (spec.max == spec.min)
            return spec.from;
        return spec.from + (static_cast<double>(v) - static_cast<double>(spec.min)) /
                               (static_cast<double>(spec.max) - static_cast<double>(spec.min)) * (spec.to - spec.from);
    };
    // A label's number is centred on its tick, the unit after it; then it is moved inside.
    const auto makeLabel = [&](std::int64_t v, bool withUnit) {
        ScaleLabel label;
        label.value = v;
        label.text = scaleNumber(v, spec.thousands);
        // The number is measured alone, so the centring leaves out the unit and the unit hangs
        // after the number.
        const Size number = measure(label.text);
        if (withUnit)
            label.text += " " + spec.unit;
        label.pos = position(v);
        const Size size = withUnit ? measure(label.text) : number;
        const int extent = std::max(0, spec.vertical ? size.cy : size.cx);
        const int centred = std::max(0, spec.vertical ? size.cy : number.cx);
        int start = static_cast<int>(std::lround(label.pos - centred / 2.0));
        // Keeps the label within 0..length, and a label longer than length starts at 0.
        start = std::min(start, spec.length - extent);
        start = std::max(start, 0);
        label.start = start;
        label.end = start + extent;
        return label;
    };
    // The labels of a step, or nothing when they would touch (or there are none). The unit
    // goes with the largest value when it fits there.
    const auto tryStep = [&](std::int64_t step) -> std::optional<std::vector<ScaleLabel>> {
        const std::int64_t first = ceilDiv(lo, step) * step;
        const std::int64_t last = floorDiv(hi, step) * step;
        if (first > last)
            return std::nullopt;
        const std::int64_t count = (last - first) / step + 1;
        // Allows at most one label per two pixels, which also bounds the vector before it is
        // filled. Example: 0..100 over 200 pixels rejects step 1 (101 labels).
        if (count > std::max(1, spec.length / 2))
            return std::nullopt;
        // The first pass puts the unit on the largest label and the second pass leaves it off.
        // With no unit, only one pass runs.
        for (const bool withUnit : {true, false}) {
            if (!withUnit && spec.unit.empty())
                break;
            std::vector<ScaleLabel> labels;
            labels.reserve(static_cast<std::size_t>(count));
            for (std::int64_t v = first; v <= last; v += step)
                labels.push_back(makeLabel(v, withUnit && v == last && !spec.unit.empty()));
            std::vector<const ScaleLabel*> along;
            for (const ScaleLabel& l : labels)
                along.push_back(&l);
            // Sorted by pixel position, because when from exceeds to the screen order runs
            // opposite to the value order.
            std::sort(along.begin(), along.end(),
                      [](const ScaleLabel* a, const ScaleLabel* b) { return a->pos < b->pos; });
            bool apart = true;
            for (std::size_t i = 1; i < along.size() && apart; ++i)
                apart = along[i]->start - along[i - 1]->end >= gap;
            if (apart)
                return labels;
        }
        return std::nullopt;
    };

    Scale out;
    if (span <= 0) {
        out.labels.push_back(makeLabel(lo, !spec.unit.empty()));
        return out;
    }
    std::optional<std::vector<ScaleLabel>> labels;
    // A requested step that fits is kept, and then the search loop below does not run.
    if (spec.step > 0 && (labels = tryStep(spec.step)))
        out.step = spec.step;
    // Starts at the smallest readable step that allows one label per two pixels and grows from
    // there. Steps more than ten times the span are not tried.
    for (std::int64_t step = readableStep(span / std::max(1.0, spec.length / 2.0)); !labels && step <= LargestStep;
         step = nextStep(step)) {
        if (static_cast<double>(step) > span * 10)
            break;
        if ((labels = tryStep(step)))
            out.step = step;
    }
    if (!labels) {
        // Nothing fits: one label, at 0 when the range holds it, else at its minimum.
        out.labels.push_back(makeLabel(lo <= 0 && hi >= 0 ? 0 : lo, false));
        return out;
    }
    out.labels = std::move(*labels);

    const int parts = minorParts(out.step);
    const double pixelsPerStep = std::abs(position(out.step) - position(0));
    if (pixelsPerStep / parts >= 4.0) {
        const double minor = static_cast<double>(out.step) / parts;
        // Runs from one step before the first label to one step after the last, so the ends get
        // ticks too, cut back to the range. An i that is a multiple of parts lands on a label's
        // value and is skipped.
        const double firstValue = static_cast<double>(out.labels.front().value) - static_cast<double>(out.step);
        const double lastValue = static_cast<double>(out.labels.back().value) + static_cast<double>(out.step);
        for (int i = 0; firstValue + i * minor <= lastValue; ++i) {
            if (i % parts == 0)
                continue;
            const double v = firstValue + i * minor;
            if (v < static_cast<double>(lo) || v > static_cast<double>(hi))
                continue;
            // Uses the same mapping as position but for a fractional value. span > 0 here, so max
            // differs from min.
            out.minorTicks.push_back(spec.from + (v - static_cast<double>(spec.min)) /
                                                     (static_cast<double>(spec.max) - static_cast<double>(spec.min)) *
                                                     (spec.to - spec.from));
        }
    }
    return out;
}

} // namespace quen::winsys::gauges
