#pragma once

#include <cstdint>

namespace quen::platform {

// Milliseconds since an arbitrary start, monotonic, wrapping at 32 bits like the
// system's tick count. Compare two ticks by subtraction, never by <.
std::uint32_t tickCount();

void sleepMs(std::uint32_t milliseconds);

} // namespace quen::platform
