#pragma once
// The LED meter ("QuenLedMeter"): a row of segments showing a level of 0 ... 100, lit from
// the start up to the level, green below the first threshold, yellow below the second and
// red from there on; unlit segments show their colour dimmed. A meter wider than tall runs
// from left to right, any other from bottom to top. Levels outside 0 ... 100 show as 0 or
// 100 (the callers pass what they compute, -80 for silence included).
//
// Peak hold: the highest level stays lit as one segment. It is driven by the levels, not by
// a timer: a new highest level is held for PeakHoldLevels further levels, after which each
// level lowers it by PeakFallPerLevel until it meets the level again (at the callers' 65 to
// 75 ms per level: held about 1.5 s, then falling about 30 per second). A meter nobody feeds
// keeps what it shows; Reset clears level and peak.

#include "platform/winsys/gdi/Color.h"

namespace quen::winsys::gauges::ledmeter {

inline constexpr const char* ClassName = "QuenLedMeter";
inline constexpr const char* ClassId = "{3CEC18D8-3C79-4570-82E6-81D54AB300C3}";

// Dispatch numbers.
constexpr int YellowFrom = 1; // property, int16: the first level shown yellow (default 70)
constexpr int RedFrom = 2;    // property, int16: the first level shown red (default 93)
constexpr int SetLevel = 3;   // method (int16 level): shows a level
constexpr int Reset = 4;      // method (): level and peak hold back to 0

constexpr int PeakHoldLevels = 20;
constexpr int PeakFallPerLevel = 2;

// Segment colours when lit; unlit ones are these mixed 75 % towards the back colour
// (property -501, default Background). Fore colour (-513): the frame.
constexpr ColorRef Green = rgb(48, 204, 64);
constexpr ColorRef Yellow = rgb(240, 208, 32);
constexpr ColorRef Red = rgb(232, 40, 32);
constexpr ColorRef Background = rgb(24, 24, 24);
constexpr double UnlitMix = 0.75;

} // namespace quen::winsys::gauges::ledmeter
