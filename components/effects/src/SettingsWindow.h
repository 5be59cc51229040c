#pragma once
// The settings window of an effect with user parameters: a child dialog built in code with
// one row per parameter, a label and either an edit with a spin (numbers) or a drop-down
// list (a choice). Editing a value sets the parameter at once when it is valid, so a
// running preview hears it; text that is no valid value is not taken, and the edit shows
// the value in effect again when it loses the focus.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "components/effects/src/Parameters.h"

namespace quen::effects {

// Control ids of parameter i's row.
constexpr int settingsLabelId(int index) { return 1000 + index; }
constexpr int settingsValueId(int index) { return 1100 + index; } // the edit or the drop-down list
constexpr int settingsSpinId(int index) { return 1200 + index; }

// A value as the edit shows it: the shortest text of at most six significant digits, "."
// as the decimal mark whatever the locale.
std::string formatParameterValue(double value);
// The value a text names: a decimal number with "." or "," as the decimal mark, blanks
// around it allowed; nothing for any other text.
std::optional<double> parseParameterValue(std::string_view text);

// Creates the settings window as a visible child of parent (a window handle value) on the
// calling thread. Null when parent is no window or the window cannot be made.
std::unique_ptr<SettingsView> createSettingsWindow(ParameterAccess& parameters, std::uint64_t parent);

} // namespace quen::effects
