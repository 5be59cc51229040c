#pragma once
// The per-sample work of the statistics: the channels of a chunk of interleaved floats run
// through the K-weighting filter (a high shelf and a high pass, two biquads at the signal's
// rate) with their mean squares summed per 100 ms block, and each channel's sum, sum of
// squares and largest magnitude.
//
// The filter is recursive, so one stream of samples cannot be split across vector lanes as
// it is. A chunk is instead cut into Lanes consecutive stretches of equal length, one per
// lane, all filtered at once. Lane 0 continues the filter state that the previous chunk's
// last lane left; every other lane starts from silence WarmUpBlocks blocks before its
// stretch and runs over those samples first without measuring them. The filter's memory
// fades far below float precision within that time (its slowest pole, the 38 Hz high pass,
// decays by e^-20 in 0.2 s at any rate, below float resolution), so the lanes give what one
// pass in order gives.
//
// The kernel is built for the baseline instruction set and, on x86-64, again for AVX2 (see
// editor/audio/VectorClones.h).

#include <cstddef>
#include <cstdint>

namespace quen::ui::tools::kernel {

inline constexpr int Lanes = 8;
inline constexpr int WarmUpBlocks = 2;

struct Biquad {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// The K-weighting's two stages for a sample rate, from their analogue prototypes through
// the bilinear transform (at 48 kHz these are the coefficients of the loudness standard).
struct KWeighting {
    Biquad shelf;
    Biquad highPass;
    static KWeighting ForRate(std::uint32_t rate);
};

// One channel's filter state, a value per lane: the two state terms of each stage (both run
// in the transposed direct form, which keeps two values per stage).
struct LaneState {
    float s1[Lanes] = {}, s2[Lanes] = {}, h1[Lanes] = {}, h2[Lanes] = {};

    // Moves the state of the lane that ended the chunk into lane 0, where the next chunk
    // continues.
    void CarryLastLane();
};

struct ChannelTotals {
    double sum = 0.0;
    double sumSquares = 0.0;
    float peak = 0.0f; // NaN samples are not levels: they leave it as it is
};

struct ChunkArgs {
    const float* frames = nullptr;  // Lanes × laneFrames interleaved frames
    int channels = 0;
    int channel = 0;                // the first channel measured
    bool pair = false;              // channel and the next one are measured together
    std::int64_t laneFrames = 0;    // a multiple of blockFrames
    std::int32_t blockFrames = 0;   // 100 ms
    std::int32_t warmUpFrames = 0;  // at most laneFrames; 0 when lanes 1.. are unused
    const double* weights = nullptr; // the channels' weights in the loudness sum
    double* energies = nullptr;     // Lanes × laneFrames / blockFrames block sums, in time order
    LaneState* states[2] = {};      // the channels' filters
};

// Filters one channel of a chunk, or a pair (see above): adds the weighted block sums of the
// filtered squares to energies.
void MeasureChunk(const ChunkArgs& args, const KWeighting& k);

// Adds each channel's sum, sum of squares and largest magnitude of count interleaved frames
// to totals (one per channel).
void MeasureLevels(const float* samples, std::int64_t count, int channels, ChannelTotals* totals);

// Runs frames before a measured range through lane 0's filter only (a range measured apart
// from the one before it continues from those samples).
void PrimeLaneZero(const float* frames, std::int64_t count, int channels, int channel, const KWeighting& k,
    LaneState& state);

} // namespace quen::ui::tools::kernel
