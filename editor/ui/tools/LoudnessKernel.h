#pragma once
// The per-sample work of the statistics: one channel of a chunk of interleaved floats run
// through the K-weighting filter (a high shelf and a high pass, two biquads at the signal's
// rate) with its mean squares summed per 100 ms block, and the channel's sum, sum of squares
// and largest magnitude on the way.
//
// The filter is recursive, so one stream of samples cannot be split across vector lanes as
// it is. A chunk is instead cut into Lanes consecutive stretches of equal length, one per
// lane, all filtered at once. Lane 0 continues the filter state that the previous chunk's
// last lane left; every other lane starts from silence WarmUpBlocks blocks before its
// stretch and runs over those samples first without measuring them. The filter's memory
// fades far below float precision within that time (its slowest pole, the 38 Hz high pass,
// decays by e^-40 in 0.2 s at any rate), so the lanes give what one pass in order gives.
//
// The kernel is built for the baseline instruction set and, on x86-64, again for AVX2; the
// loader picks the one the processor runs.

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

// One channel's filter state, a value per lane: the shelf's last two inputs and outputs
// and the high pass's last two outputs (its inputs are the shelf's outputs).
struct LaneState {
    float x1[Lanes] = {}, x2[Lanes] = {}, y1[Lanes] = {}, y2[Lanes] = {}, z1[Lanes] = {}, z2[Lanes] = {};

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
    int channel = 0;
    std::int64_t laneFrames = 0;    // a multiple of blockFrames
    std::int32_t blockFrames = 0;   // 100 ms
    std::int32_t warmUpFrames = 0;  // at most laneFrames; 0 when lanes 1.. are unused
    double weight = 1.0;            // the channel's weight in the loudness sum
    double* energies = nullptr;     // Lanes × laneFrames / blockFrames block sums, in time order
};

// Runs one channel of a chunk (see above): adds weight × the block sums of the filtered
// squares to energies and the channel's figures to totals.
void MeasureChunk(const ChunkArgs& args, const KWeighting& k, LaneState& state, ChannelTotals& totals);

// Runs frames before a measured range through lane 0's filter only (a range measured apart
// from the one before it continues from those samples).
void PrimeLaneZero(const float* frames, std::int64_t count, int channels, int channel, const KWeighting& k,
    LaneState& state);

} // namespace quen::ui::tools::kernel
