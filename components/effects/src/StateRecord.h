#pragma once
// The bytes an effect writes into a state stream: a checked record, so that a preset file
// or document record that is damaged, cut short or made by another effect is recognised
// and never taken for settings.
//
// Layout, little-endian:
//   0   4  magic "QEFS"
//   4   4  first word of the effect's class key (whose settings these are)
//   8   2  record version (1)
//   10  2  number of parameters n (at most kMaxParameters)
//   12  8n parameters, IEEE-754 doubles
//   ..  4  CRC-32 of all bytes before it

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "components/effects/src/Effect.h"

namespace quen::effects {

inline constexpr std::size_t kStateHeaderSize = 12;
inline constexpr std::size_t kMaxStateSize = kStateHeaderSize + 8 * kMaxParameters + 4;

struct StateBytes {
    std::array<std::uint8_t, kMaxStateSize> bytes{};
    std::size_t size = 0;
};

std::uint32_t crc32(std::span<const std::uint8_t> bytes);

StateBytes encodeState(std::uint32_t keyWord, std::span<const double> parameters);

// The parameters of a record made for keyWord with exactly count parameters; nothing for
// any other bytes.
std::optional<std::array<double, kMaxParameters>> decodeState(
    std::span<const std::uint8_t> bytes, std::uint32_t keyWord, std::size_t count);

} // namespace quen::effects
