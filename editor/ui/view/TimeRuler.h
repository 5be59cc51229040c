#pragma once
// The time ruler above the data area: labelled major ticks at least 71 pixels apart, chosen
// from a fixed ladder (1 ms, 10 ms, 1 s, 10 s, 1 min, 10 min, 100 min), with minor ticks
// between them, and each label the time "hh:mm:ss:mmm" of its tick.
//
// What a reader sees is kept honest:
// - A label whose tick lies left of the ruler is not cut to a fragment at the left edge
//   (":01:000" reads as another time): it is shifted in whole where it fits before the next
//   label, and left out otherwise (and when none of it would have shown).
// - At the 1 ms step the step is the rate's frames per millisecond rounded, which for rates
//   such as 44100 Hz is less than a millisecond, so whole milliseconds would repeat on
//   neighbouring labels; those labels show tenths ("hh:mm:ss:mmm.t").
// - A label that would run into the one before it is left out.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/winsys/gdi/DeviceContext.h"

namespace quen::ui::view {

struct RulerSteps {
    std::int64_t step = 0;  // frames between labelled ticks
    int subdivisions = 1;   // minor intervals per step
    bool operator==(const RulerSteps&) const = default;
};

// The step for width pixels showing frames (the last visible frame − the first) at rate.
RulerSteps ChooseRulerSteps(int width, std::int64_t frames, int rate);
// "hh:mm:ss:mmm" of a frame position, with tenths of a millisecond "hh:mm:ss:mmm.t".
std::string FormatRulerTime(std::int64_t frame, int rate, bool tenths = false);

// A label as drawn: its tick's frame, where its text starts, its text and the text's width.
struct RulerLabel {
    std::int64_t frame = 0;
    int x = 0;
    std::string text;
    int width = 0;
};

// The labels of a ruler from left to right (exclusive) showing the frames [start, end], in
// order; textWidth measures a text in pixels.
std::vector<RulerLabel> LayOutRulerLabels(int left, int right, std::int64_t start, std::int64_t end, int rate,
    const std::function<int(const std::string&)>& textWidth);

class TimeRuler {
public:
    static constexpr int MinLabelSpacing = 71;
    static constexpr int LabelOffset = 4; // text starts this far right of its tick
    static constexpr int LabelGap = 6;    // least room between two labels' texts

    int rate = 44100;
    std::int64_t start = 0; // first visible frame
    std::int64_t end = 0;   // last visible frame

    void Draw(winsys::DeviceContext& dc, const winsys::Rect& rect) const;
};

} // namespace quen::ui::view
