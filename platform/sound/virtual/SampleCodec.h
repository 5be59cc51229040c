#pragma once
// PCM samples of 8 (unsigned), 16, 24 (packed) and 32 bits, little endian, read as and
// written from 32-bit values scaled to the full range (a 16-bit sample v reads as v << 16).
// Widening is exact; narrowing rounds to the nearest step and clamps.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quen::sound {

inline std::int32_t ReadSample(const std::uint8_t* p, unsigned bits)
{
    switch (bits) {
    case 8:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] ^ 0x80u) << 24);
    case 16:
        return static_cast<std::int32_t>((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 24));
    case 24:
        return static_cast<std::int32_t>(
            (std::uint32_t{p[0]} << 8) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 24));
    default:
        return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8)
            | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
    }
}

// A 32-bit float sample (nominal range −1…+1; beyond it clamps, NaN is silence).
inline std::int32_t ReadFloatSample(const std::uint8_t* p)
{
    float value = 0.0f;
    std::memcpy(&value, p, sizeof value);
    if (!(value == value))
        return 0;
    const double scaled = std::clamp(static_cast<double>(value) * 2147483648.0, -2147483648.0, 2147483647.0);
    return static_cast<std::int32_t>(scaled);
}

// The nearest 32-bit sample to x (−1…+1, clamped).
inline std::int32_t SampleFromDouble(double x)
{
    return static_cast<std::int32_t>(std::clamp(std::lround(x * 2147483647.0), -2147483647L, 2147483647L));
}

inline void WriteSample(std::uint8_t* p, unsigned bits, std::int32_t value)
{
    const unsigned shift = 32 - bits;
    std::int64_t v = value;
    if (shift > 0) {
        const std::int64_t top = (std::int64_t{1} << (bits - 1)) - 1;
        v = std::min((v + (std::int64_t{1} << (shift - 1))) >> shift, top);
    }
    const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    switch (bits) {
    case 8:
        p[0] = static_cast<std::uint8_t>(u ^ 0x80u);
        break;
    case 16:
        p[0] = static_cast<std::uint8_t>(u);
        p[1] = static_cast<std::uint8_t>(u >> 8);
        break;
    case 24:
        p[0] = static_cast<std::uint8_t>(u);
        p[1] = static_cast<std::uint8_t>(u >> 8);
        p[2] = static_cast<std::uint8_t>(u >> 16);
        break;
    default:
        p[0] = static_cast<std::uint8_t>(u);
        p[1] = static_cast<std::uint8_t>(u >> 8);
        p[2] = static_cast<std::uint8_t>(u >> 16);
        p[3] = static_cast<std::uint8_t>(u >> 24);
        break;
    }
}

} // namespace quen::sound
