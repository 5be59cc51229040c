#pragma once
// The virtual output's volume: one for the process (a mixer opened later reads what an
// earlier one set), applied to every frame the output plays. Even channels follow the left
// half, odd channels the right half; full volume leaves the samples untouched.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/sound/Sound.h"
#include "platform/sound/virtual/SampleCodec.h"

namespace quen::sound {

constexpr std::uint32_t kFullVolume = 0xFFFFFFFFu;

// The process's virtual output volume (left low, right high).
std::atomic<std::uint32_t>& VirtualOutputVolume();

// Copies frames from in to out with each sample scaled by its channel's half of volume
// (0…0xFFFF of full scale), rounded to the nearest step of the format.
inline void ScaleFrames(const std::uint8_t* in, std::uint8_t* out, std::size_t frames, const PcmFormat& format,
    std::uint32_t volume)
{
    const unsigned bits = format.bitsPerSample;
    const unsigned bytes = bits / 8;
    const double gains[2] = {static_cast<double>(volume & 0xFFFFu) / 65535.0, static_cast<double>(volume >> 16) / 65535.0};
    for (std::size_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < format.channels; ++c) {
            const std::int32_t sample = ReadSample(in, bits);
            WriteSample(out, bits, static_cast<std::int32_t>(std::lround(sample * gains[c & 1u])));
            in += bytes;
            out += bytes;
        }
    }
}

} // namespace quen::sound
