#pragma once
// The saved layout of a frame's bars as one text value (kept in the profile), and its
// reading, which trusts nothing: a value that is cut short, altered, from another program or
// another version of this format, or that holds numbers out of range, is refused whole.
//
//   QBS1;n=<bars>;<bar>;<bar>...;sum=<checksum>
//   <bar> = <id>,<visible>,<floating>,<side>,<row>,<pos>,<left>,<top>,<right>,<bottom>
//
// visible and floating are 0 or 1; side is T, B, L or R (where the bar docks, or docked last
// when it floats); row and pos place it on that side; left .. bottom is the floating
// window's rectangle in screen coordinates (all 0 when it never floated). The checksum is
// the 32-bit FNV-1a hash of everything before ";sum=", as 8 lower-case hex digits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winsys/bars/DockLayout.h"

namespace quen::winsys::bars {

struct BarPlacement {
    bool visible = true;
    bool floating = false;
    DockSide side = DockSide::Top;
    int row = 0;
    int pos = 0;
    Rect floatRect; // screen coordinates of the floating window; empty: never floated
    friend bool operator==(const BarPlacement&, const BarPlacement&) = default;
};

struct BarStateRecord {
    int id = 0;
    BarPlacement placement;
    friend bool operator==(const BarStateRecord&, const BarStateRecord&) = default;
};

// Limits a value must keep.
inline constexpr std::size_t MaxBarStateLength = 8192;
inline constexpr int MaxBarStateBars = 64;
inline constexpr int MaxBarRow = 63;
inline constexpr int MaxBarPos = 32767;
inline constexpr int MaxFloatCoordinate = 100000;
inline constexpr int MaxFloatSize = 16384;

std::string formatBarState(const std::vector<BarStateRecord>& records);
// The records of a value; nullopt (with *error saying why) when it breaks any rule above or
// names a bar id twice.
std::optional<std::vector<BarStateRecord>> parseBarState(std::string_view text, std::string* error = nullptr);

} // namespace quen::winsys::bars
