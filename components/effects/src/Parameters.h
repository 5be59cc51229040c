#pragma once
// An effect's user parameters as a settings view sees them: their descriptions, and the
// values read and written one at a time. Nothing here knows about windows, so the effects
// and their sound stay apart from the settings window that edits them.

#include <cstdint>
#include <span>
#include <string_view>

namespace quen::effects {

struct ParameterSpec {
    double minimum;
    double maximum;
    double initial;
    bool integral;                          // whole numbers only (a choice such as the fade curve)
    std::string_view name;                  // the label beside the value, with its unit
    double step = 0.0;                      // one press of the spin; 0: a hundredth of the range
    std::span<const std::string_view> choices; // integral: the names of minimum, minimum + 1 ...
};

class ParameterAccess {
public:
    virtual ~ParameterAccess() = default;
    virtual std::span<const ParameterSpec> parameterSpecs() const = 0;
    virtual double parameterValue(int index) const = 0;
    // Takes the value when it is finite, in the parameter's range and whole where the
    // parameter asks for it; false (and nothing changed) otherwise.
    virtual bool setParameterValue(int index, double value) = 0;
};

// What an effect keeps of its settings window: the window's handle for the host, and a way
// to show values that changed behind the window's back (a preset, a loaded state).
class SettingsView {
public:
    virtual ~SettingsView() = default;
    virtual std::uint64_t handle() const = 0;
    virtual void refresh() = 0;
};

} // namespace quen::effects
