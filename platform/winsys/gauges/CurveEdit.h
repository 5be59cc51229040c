#pragma once
// The curve display ("QuenCurveEdit"): up to Curves curves, each a list of points with x
// and y in 0 ... 1 (x from left to right, y from bottom to top of the control), drawn as
// lines through the points in the order they were added, or filled down to the bottom edge
// under them. Points outside 0 ... 1 are kept and drawn clipped to the control (the
// spectrum's silence lies below 0). Curve 0 is drawn in the fore colour (-513), the others
// in fixed colours, on the back colour (-501) with a faint grid.

#include <cstddef>

namespace quen::winsys::gauges::curveedit {

inline constexpr const char* ClassName = "QuenCurveEdit";
inline constexpr const char* ClassId = "{6683A3CD-724F-402E-A2C3-DC410AD12D76}";

// Dispatch numbers.
constexpr int Fill = 3;     // property, int16: 0 (the default) lines, 1 filled under each curve
constexpr int AddPoint = 4; // method (float x, float y, int16 curve = 0)
constexpr int Clear = 6;    // method (int16 curve = 0; -1 clears every curve)

constexpr int Curves = 8;                       // curve numbers 0 ... 7; others are ignored
constexpr std::size_t MaxPointsPerCurve = 65536; // further points are dropped

} // namespace quen::winsys::gauges::curveedit
