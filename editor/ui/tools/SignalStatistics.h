#pragma once
// The figures of the statistics dialog, measured over interleaved float blocks (full scale
// ±1.0): per channel the peak level and where it first occurs, the RMS level, the DC offset
// and the clipped samples; over all channels together the integrated loudness and the
// loudness range (EBU R 128: K-weighted, 400 ms blocks every 100 ms gated at −70 LUFS and
// 10 LU below their mean for the loudness; 3 s blocks every second gated at −70 LUFS and
// 20 LU below their mean, from the 10th to the 95th percentile, for the range).
//
// A clipped sample is one of a run of at least two consecutive samples of a channel at full
// scale with the same sign: a flat top that the signal was cut off at. A single sample that
// touches full scale (a sine normalised to 0 dBFS) is a peak, not clipping. Runs are followed
// across blocks.
//
// The levels are measured as the samples come; the loudness a chunk at a time
// (LoudnessKernel.h), keeping what does not fill a chunk until more comes or the figures are
// asked for. A long range may be measured
// in parts on several threads, each part by its own object, and the parts appended in order.

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/ui/tools/LoudnessKernel.h"

namespace quen::ui::tools {

// Levels below this stand for silence, as in every level the editor shows.
inline constexpr double SilenceDb = -144.0;

struct ChannelFigures {
    double peakDb = SilenceDb;
    std::int64_t peakFrame = 0; // first frame of the peak, counted from the first frame added
    double rmsDb = SilenceDb;
    double dcPercent = 0.0;     // the mean sample as a percentage of full scale
    std::int64_t clippedSamples = 0;
};

struct SignalFigures {
    std::int64_t frames = 0;
    std::vector<ChannelFigures> channels;
    ChannelFigures all;          // over every sample of every channel (peak: the highest)
    double loudnessLufs = 0.0;   // −infinity when nothing passes the gates (silence, < 400 ms)
    double loudnessRangeLu = 0.0;
};

class CSignalStatistics {
public:
    // False from Valid() when the channel count or the rate cannot be measured.
    CSignalStatistics(int channels, std::uint32_t rate);
    ~CSignalStatistics();
    CSignalStatistics(const CSignalStatistics&) = delete;
    CSignalStatistics& operator=(const CSignalStatistics&) = delete;

    bool Valid() const { return m_channels > 0; }
    int Channels() const { return m_channels; }
    // The loudness blocks' step, 100 ms, in frames: a range measured in parts is cut at
    // multiples of it from its start.
    std::int32_t BlockFrames() const { return m_blockFrames; }
    // Frames filtered for loudness at a time.
    std::int64_t ChunkFrames() const { return m_chunkFrames; }

    // Adds frames × channels interleaved samples.
    void Add(const float* samples, std::int64_t frames);
    // The same without a copy: room for up to room frames that the caller writes in place
    // and hands over with Filled.
    float* FillBuffer(std::int64_t& room);
    void Filled(std::int64_t frames);
    // For a part measured apart from the frames before it: runs the last of those frames
    // (a few hundred milliseconds are enough) through the loudness filter without measuring
    // them, before the first Add.
    void Prime(const float* samples, std::int64_t frames);
    // Takes in later, which has measured the frames straight after this one's: the figures
    // become those of both in a row. False, with nothing changed, when the formats differ or
    // this has not measured a multiple of BlockFrames(). Nothing may be added after.
    bool Append(const CSignalStatistics& later);

    SignalFigures Figures() const;

    // Samples at or beyond this magnitude are at full scale (integer full scale converts to
    // 1.0 give or take a rounding step).
    static constexpr float FullScale = 1.0f - 1.0e-5f;

private:
    struct Channel {
        kernel::ChannelTotals totals;
        std::int64_t peakFrame = 0;
        std::int64_t clipped = 0;
        std::int64_t run = 0;  // full-scale samples in a row at the end (negative: below −full scale)
        std::int64_t lead = 0; // the same at the start
        bool leading = true;   // every sample so far is part of the leading run
        kernel::LaneState filter;
    };
    // Everything measured so far: the levels of every frame added, the loudness of the
    // frames up to the chunk waiting to be filled.
    struct Measure {
        std::vector<Channel> channels;
        std::vector<double> energies; // channel-weighted K-filtered squares of each whole 100 ms block
        std::int64_t frames = 0;
    };

    // Measures the levels of the count frames after those measured so far.
    void MeasureLevels(Measure& measure, const float* samples, std::int64_t count) const;
    // Runs count frames (a chunk, or less at the end) through the loudness filter.
    void MeasureLoudness(Measure& measure, const float* samples, std::int64_t count) const;
    // The measure with the frames still waiting for a chunk run through the filter.
    Measure Finished() const;

    int m_channels = 0;
    std::uint32_t m_rate = 0;
    std::int32_t m_blockFrames = 0;
    std::int64_t m_chunkFrames = 0;
    kernel::KWeighting m_weighting;
    std::vector<double> m_weights;
    Measure m_measure;
    std::vector<float> m_pending; // frames waiting for a whole chunk
    std::int64_t m_pendingFrames = 0;
};

} // namespace quen::ui::tools
