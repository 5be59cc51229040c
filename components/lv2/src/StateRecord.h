#pragma once
// The bytes an LV2 effect writes into a state stream (presets, documents): the plug-in's
// URI, its control values by port symbol, and the plug-in's own state as Turtle text when
// it has one. A checked record, so that damaged, cut or foreign bytes are never taken for
// settings; values are matched by symbol, so that a plug-in that gained or reordered
// ports still takes the values it knows.
//
// Layout, little-endian:
//   0  4  magic "QLV2"
//   4  2  record version (1)
//   6  4+n  plug-in URI
//   .. 4  number of values, then each: 4+n symbol, 4 IEEE-754 float
//   .. 4+n  the plug-in's own state (Turtle), empty when it has none
//   .. 4  CRC-32 of all bytes before it

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quen::lv2 {

struct SavedState {
    std::string uri;
    std::vector<std::pair<std::string, float>> values;
    std::string pluginState;
};

std::vector<std::uint8_t> encodeSavedState(const SavedState& state);
std::optional<SavedState> decodeSavedState(std::span<const std::uint8_t> bytes);

// The longest record read from a stream (a plug-in's state beyond it is refused).
inline constexpr std::size_t kMaxSavedState = 16 * 1024 * 1024;

} // namespace quen::lv2
