#pragma once
// The generic settings window of an LV2 effect: a child dialog built in code with one row
// per control input (ports marked as not for a user interface are left out): the port's
// name and unit, then a drop-down list for toggles and enumerations, or a slider (a
// horizontal scroll bar, logarithmic where the port says so) with an edit for the exact
// value, and the port's range. Moving the slider, picking a choice or typing a valid number
// sets the value at once, so a running preview hears it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "components/lv2/src/Lv2Effect.h"

namespace quen::lv2 {

// Control ids of row r (the r-th shown control).
constexpr int labelId(int row) { return 1000 + row; }
constexpr int valueId(int row) { return 1200 + row; }  // the drop-down list or the edit
constexpr int sliderId(int row) { return 1400 + row; }
constexpr int rangeId(int row) { return 1600 + row; }

// Positions of a slider.
inline constexpr int kSliderSteps = 1000;

// The slider position of a value of control port, and back (logarithmic where it says so).
int sliderPosition(const ControlPort& port, float minimum, float maximum, float value);
float sliderValue(const ControlPort& port, float minimum, float maximum, int position);

std::string formatValue(float value);
std::optional<float> parseValue(std::string_view text);

std::unique_ptr<SettingsView> createSettingsWindow(Lv2Effect& effect, std::uint64_t parent);

} // namespace quen::lv2
