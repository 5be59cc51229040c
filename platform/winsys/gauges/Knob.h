#pragma once
// The knob ("QuenKnob"): a value within a range, shown as an arc over 270 degrees with a
// marker, the value in its middle and the unit under it when the control has room.
// The user turns it by dragging up (more) or down (less), with the mouse wheel, and with
// the arrow keys (Up / Right more, Down / Left less), Page Up / Page Down (ten steps), Home
// and End (the ends of the range); it takes the focus when clicked and in tab order.
// After each change the user makes it raises event ValueChanged with the new value; values
// set through the dispatch entry raise nothing, and a turn that leaves the value where it
// was (at an end of the range) raises nothing either.

namespace quen::winsys::gauges::knob {

inline constexpr const char* ClassName = "QuenKnob";
inline constexpr const char* ClassId = "{8352EDFE-28C3-4012-90BC-43B0AF7B7E57}";

// Dispatch numbers. The value always lies between Min and Max (whichever is smaller is the
// lower end); changing the range moves the value into it.
constexpr int Min = 1;      // property, int16: one end of the range (default 0)
constexpr int Max = 2;      // property, int16: the other end (default 100)
constexpr int Value = 3;    // property, int16: the value
constexpr int Unit = 4;     // property, string: the unit shown under the value (default "")
constexpr int DragRate = 5; // property, float: value per pixel of vertical drag; 0 or less
                            // (the default) turns the whole range over 200 pixels
constexpr int Step = 6;     // property, int32: change per arrow key or wheel notch (default 1,
                            // at least 1)

constexpr int ValueChanged = 1; // event (int16 new value)

} // namespace quen::winsys::gauges::knob
