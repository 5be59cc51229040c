#pragma once
// The virtual driver: "Virtual output" and "Virtual input" (index 0, or the default device),
// paced by their own clock, playing into and recording from files (see VirtualOptions), and
// a mixer whose output volume is kept for the process.

#include <memory>
#include <optional>

#include "platform/sound/Sound.h"

namespace quen::sound {

// Without options, the driver reads the QUEN_VIRTUAL_* variables at each open.
std::unique_ptr<Driver> MakeVirtualDriverImpl(std::optional<VirtualOptions> options);

} // namespace quen::sound
