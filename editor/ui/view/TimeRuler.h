#pragma once
// The time ruler above the data area: labelled major ticks at least 71 pixels apart, chosen
// from a fixed ladder (1 ms, 10 ms, 1 s, 10 s, 1 min, 10 min, 100 min), with minor ticks
// between them, and each label the time "hh:mm:ss:mmm" of its tick.

#include <cstdint>
#include <string>

#include "platform/winsys/gdi/DeviceContext.h"

namespace quen::ui::view {

struct RulerSteps {
    std::int64_t step = 0;  // frames between labelled ticks
    int subdivisions = 1;   // minor intervals per step
    bool operator==(const RulerSteps&) const = default;
};

// The step for width pixels showing frames (the last visible frame − the first) at rate.
RulerSteps ChooseRulerSteps(int width, std::int64_t frames, int rate);
// "hh:mm:ss:mmm" of a frame position.
std::string FormatRulerTime(std::int64_t frame, int rate);

class TimeRuler {
public:
    static constexpr int MinLabelSpacing = 71;

    int rate = 44100;
    std::int64_t start = 0; // first visible frame
    std::int64_t end = 0;   // last visible frame

    void Draw(winsys::DeviceContext& dc, const winsys::Rect& rect) const;
};

} // namespace quen::ui::view
