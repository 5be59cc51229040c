#pragma once
// Where a numeric scale puts its labels: the axis control and the level slider's scale
// share it. Labels go at multiples of a readable step (1, 2 or 5 times a power of ten),
// the smallest such step whose labels all fit along the scale without touching. A label's
// number is centred on its tick; labels at the ends are shifted inwards so that they stay
// inside the control. The unit follows the largest value's number where it fits; where it
// does not, the labels go without it rather than with a larger step.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winsys/gdi/Geometry.h"

namespace quen::winsys::gauges {

struct ScaleSpec {
    std::int64_t min = 0;     // the value at position `from`
    std::int64_t max = 100;   // the value at position `to`
    double from = 0;          // pixel positions along the scale (from > to runs backwards,
    double to = 100;          //   as a vertical scale whose minimum is at the bottom)
    int length = 100;         // the control's extent along the scale: labels stay in [0, length)
    bool vertical = false;    // labels are measured by their height instead of their width
    std::int64_t step = 0;    // a fixed label step; 0 (or a step giving too many labels) chooses
    bool thousands = false;   // labels of multiples of 1000 as "5k"
    std::string unit;         // appended (after a blank) to the label of the largest value,
                              //   when it fits
    int gap = 0;              // free pixels between labels; 0: 6 along x, 2 along y
};

struct ScaleLabel {
    std::int64_t value = 0;
    std::string text;
    double pos = 0;  // the value's position (where its tick goes)
    int start = 0;   // the label's extent along the scale, after shifting it inside
    int end = 0;
};

struct Scale {
    std::int64_t step = 0;           // 0 when no step fits (one label only)
    std::vector<ScaleLabel> labels;  // in the order of their values
    std::vector<double> minorTicks;  // positions between labels (none when they would crowd)
};

// The smallest step of the series 1, 2, 5, 10, 20, 50 ... that is >= x (1 for x <= 1).
std::int64_t readableStep(double x);
// A value as a label: "-80", "22050"; with thousands, exact multiples of 1000 as "22k".
std::string scaleNumber(std::int64_t value, bool thousands);

// measure gives a text's size in the font the labels are drawn with.
Scale layoutScale(const ScaleSpec& spec, const std::function<Size(std::string_view)>& measure);

} // namespace quen::winsys::gauges
