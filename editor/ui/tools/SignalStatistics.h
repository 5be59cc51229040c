#pragma once
// The figures of the statistics dialog, measured over interleaved float blocks (full scale
// ±1.0): per channel the peak level and where it first occurs, the RMS level, the DC offset
// and the clipped samples; over all channels together the integrated loudness and the
// loudness range (EBU R 128, K-weighted and gated, measured by libebur128).
//
// A clipped sample is one of a run of at least two consecutive samples of a channel at full
// scale with the same sign: a flat top that the signal was cut off at. A single sample that
// touches full scale (a sine normalised to 0 dBFS) is a peak, not clipping. Runs are followed
// across blocks.

#include <cstdint>
#include <memory>
#include <vector>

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

    bool Valid() const { return m_loudness != nullptr; }
    int Channels() const { return m_channels; }

    // Adds frames × channels interleaved samples.
    void Add(const float* samples, std::int64_t frames);
    SignalFigures Figures() const;

    // Samples at or beyond this magnitude are at full scale (integer full scale converts to
    // 1.0 give or take a rounding step).
    static constexpr float FullScale = 1.0f - 1.0e-5f;

private:
    struct Channel {
        float peak = 0.0f;
        std::int64_t peakFrame = 0;
        double sumSquares = 0.0;
        double sum = 0.0;
        std::int64_t clipped = 0;
        std::int64_t run = 0; // full-scale samples in a row so far (negative: below −full scale)
    };
    struct LoudnessMeter; // libebur128's state

    int m_channels = 0;
    std::int64_t m_frames = 0;
    std::vector<Channel> m_stats;
    std::unique_ptr<LoudnessMeter> m_loudness;
};

} // namespace quen::ui::tools
