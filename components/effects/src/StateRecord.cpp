/*
 * Packs an effect's parameters into a fixed-capacity byte record, and checks such a record before
 * taking its values. encodeState writes the header, the doubles and a CRC. decodeState accepts
 * only a record whose size, magic, key word, version, count and CRC all match.
 */
#include "components/effects/src/StateRecord.h"

#include <bit>
#include <cstring>

namespace quen::effects {

namespace {

constexpr std::uint8_t kMagic[4] = {'Q', 'E', 'F', 'S'};
constexpr std::uint16_t kVersion = 1;

// Builds, at compile time, a 256-entry lookup table for byte-at-a-time CRC-32.
constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

void putLe(std::uint8_t* at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t getLe(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return value;
}

} // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes)
        c = kCrcTable[(c ^ b) & 0xFFu] ^ (c >> 8);
    // The register starts as all ones and is inverted at the end, as standard CRC-32 does.
    return c ^ 0xFFFFFFFFu;
}

StateBytes encodeState(std::uint32_t keyWord, std::span<const double> parameters)
{
    StateBytes state;
    std::uint8_t* p = state.bytes.data();
    std::memcpy(p, kMagic, 4);
    putLe(p + 4, keyWord, 4);
    putLe(p + 8, kVersion, 2);
    // The count is stored in two bytes; parameters.size() must not exceed kMaxParameters, because
    // state.bytes has no room for more.
    putLe(p + 10, parameters.size(), 2);
    std::size_t at = kStateHeaderSize;
    for (const double value : parameters) {
        putLe(p + at, std::bit_cast<std::uint64_t>(value), 8);
        at += 8;
    }
    putLe(p + at, crc32({p, at}), 4);
    state.size = at + 4;
    return state;
}

std::optional<std::array<double, kMaxParameters>> decodeState(
    std::span<const std::uint8_t> bytes, std::uint32_t keyWord, std::size_t count)
{
    // Example: one parameter needs exactly 12 + 8 + 4 = 24 bytes.
    const std::size_t expected = kStateHeaderSize + 8 * count + 4;
    if (count > static_cast<std::size_t>(kMaxParameters) || bytes.size() != expected)
        return std::nullopt;
    const std::uint8_t* p = bytes.data();
    if (std::memcmp(p, kMagic, 4) != 0 || getLe(p + 4, 4) != keyWord || getLe(p + 8, 2) != kVersion
        || getLe(p + 10, 2) != count)
        return std::nullopt;
    // The CRC covers every byte before it, the header included.
    if (getLe(p + expected - 4, 4) != crc32(bytes.first(expected - 4)))
        return std::nullopt;
    // Entries from count onward stay 0.
    std::array<double, kMaxParameters> values{};
    for (std::size_t i = 0; i < count; ++i)
        values[i] = std::bit_cast<double>(getLe(p + kStateHeaderSize + 8 * i, 8));
    return values;
}

} // namespace quen::effects
