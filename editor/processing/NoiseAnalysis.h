#pragma once
// Noise profile analysis: the average magnitude spectrum of a stretch of noise, per channel
// and bin (2048-point Hann-windowed transforms, 1025 bins), stored as the "(last)" state of
// the noise reducer in the user's preset file for it, so that the reducer can subtract it.
//
// At most about 100 spectra are averaged: the hop is a hundredth of the selection once the
// selection holds 100 transform lengths, else one transform length. Every whole transform
// length of the selection from its start by the hop is a position; a selection of exactly
// one transform length has one. Each channel's sums are divided by the number of positions,
// which is what the reducer compares a single frame's magnitudes with.
//
// Profile bytes (little-endian, no padding): marker −100 (16 bits), version 50 (16), kind 1
// (32), sub-kind 2 (16), channels (16), bins 1025 (16), then channels × 1025 floats,
// bin-major (bin 0 of every channel, then bin 1 ...).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/audio/WaveFormat.h"
#include "include/quen_component.h"

namespace quen::processing {

inline constexpr CcClassKey kNoiseReducerKey{{0xAC92B519u, 0x53B641D6u, 0x89C2BA98u, 0x44554B2Cu}};
inline constexpr std::int32_t kNoiseFftLength = 2048;
inline constexpr std::int32_t kNoiseBins = kNoiseFftLength / 2 + 1;
inline constexpr std::size_t kNoiseProfileHeader = 14;

struct NoiseProfile {
    std::uint16_t channels = 0;
    std::int32_t positions = 0;  // spectra averaged
    std::vector<float> values;   // kNoiseBins × channels, bin-major
};

// Reads frames × channels interleaved samples at a document position; false on failure.
using NoiseSampleReader = std::function<bool(std::int64_t position, std::int32_t frames, float* out)>;

enum class NoiseAnalysisStatus { Done, SelectionTooShort, ReadFailed, WriteFailed };

// The profile of selection; SelectionTooShort below one transform length.
NoiseAnalysisStatus ComputeNoiseProfile(const NoiseSampleReader& read, audio::FrameRange selection,
    std::uint16_t channels, NoiseProfile& profile);
std::vector<std::uint8_t> EncodeNoiseProfile(const NoiseProfile& profile);

// Writes profile as the "(last)" state of the preset file of the plug-in with key in
// folder, keeping the file's other presets in their order (and the settings that followed
// the old profile in "(last)"). A damaged file is moved aside first. WriteFailed when the
// file cannot be written (the old one then stays).
NoiseAnalysisStatus StoreNoiseProfile(const NoiseProfile& profile, const std::string& folder, const CcClassKey& key);

} // namespace quen::processing
