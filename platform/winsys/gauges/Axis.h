#pragma once
// The axis ("QuenAxis"): a line with ticks and labels for a numeric range, labels at a
// readable step (1, 2 or 5 times a power of ten; see AxisScale.h) that keeps them from
// touching, minor ticks between them where there is room. Wider than tall it is horizontal:
// the line along its top with the labels under it, the minimum at the left; otherwise
// vertical: the line along its right edge with the labels left of it, the minimum at the
// bottom. Insets leave room at the ends, so that the range lines up with a control next to
// the axis (the level bar's axis starts 10 pixels left of its meters). Labels and ticks in
// the fore colour, on the back colour, in the font (stock properties -513, -501, -512).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/winsys/gauges/AxisScale.h"

namespace quen::winsys::gauges::axis {

inline constexpr const char* ClassName = "QuenAxis";
inline constexpr const char* ClassId = "{A7F78220-7648-4826-837B-6001E2AD7824}";     // on templates
inline constexpr const char* CreateClassId = "{BCD7AC23-9FB7-4E16-9C97-D5225D2567B5}"; // by the wrapper

// Dispatch numbers.
constexpr int Min = 1;        // property, int32: the value at the start (default 0)
constexpr int Max = 2;        // property, int32: the value at the end (default 100)
constexpr int Vertical = 3;   // property, bool: reads the orientation in use; once written it
                              // holds whatever the shape
constexpr int Unit = 4;       // property, string: appended to the label of the largest value
constexpr int Reversed = 5;   // property, bool: the minimum at the right (or the top)
constexpr int InsetStart = 6; // property, int32: pixels left free at the left (or top) end
constexpr int InsetEnd = 7;   // property, int32: pixels left free at the right (or bottom) end
constexpr int Thousands = 8;  // property, bool: multiples of 1000 labelled "5k"
constexpr int Flipped = 9;    // property, bool: the line on the other side (bottom, or left)
constexpr int SetRange = 11;  // method (int32 min, int32 max)

// What the properties say, and where the axis puts its labels for a client size (the
// control lays itself out with this).
struct Settings {
    std::int32_t min = 0;
    std::int32_t max = 100;
    std::optional<bool> vertical; // none: by the shape
    std::string unit;
    bool reversed = false;
    std::int32_t insetStart = 0;
    std::int32_t insetEnd = 0;
    bool thousands = false;
    bool flipped = false;
};
constexpr int MajorTick = 5; // tick lengths in pixels
constexpr int MinorTick = 3;
bool isVertical(const Settings& settings, Size client);
Scale layout(const Settings& settings, Size client, const std::function<Size(std::string_view)>& measure);

} // namespace quen::winsys::gauges::axis
