#pragma once
// The level slider ("QuenLevelSlider"): a horizontal slider whose value is a percentage,
// with a scale under its track that shows the value in scale units (a dB scale, for
// instance: ScaleMin -80, ScaleMax 0, Unit "dB") and a read-out of the value at its right.
// The user drags the thumb (or clicks the track), turns the wheel or uses the arrow keys
// (one scale unit), Page Up / Page Down (ten) and Home / End; user changes land on whole
// scale units and raise event ValueChanged. Values set through the dispatch entry raise
// nothing.
//
// The value is kept in scale units, exactly as written through Level, so that a dialog that
// writes a level and reads it back gets the same number; Value reads it as the nearest whole
// percentage of the scale and writes it as one.

namespace quen::winsys::gauges::levelslider {

inline constexpr const char* ClassName = "QuenLevelSlider";
inline constexpr const char* ClassId = "{A8DC3A14-CBFC-4BE8-995D-2FDB6C7AA9F2}";

// Dispatch numbers.
constexpr int ScaleMin = 1;  // property, int16: the scale value at 0 % (default 0)
constexpr int ScaleMax = 2;  // property, int16: the scale value at 100 % (default 100)
constexpr int Value = 3;     // property, int16: the value in percent, 0 ... 100 (clamped)
constexpr int LabelStep = 4; // property, int16: the scale's label step in scale units; 0 (the
                             // default) chooses a readable one, below 0 hides the scale
constexpr int Level = 5;     // property, float: the value in scale units,
                             // ScaleMin + (ScaleMax - ScaleMin) * percent / 100 (clamped)
constexpr int Unit = 6;      // property, string: the scale's unit (default "%")

constexpr int ValueChanged = 1; // event (int16 new value in percent)

} // namespace quen::winsys::gauges::levelslider
