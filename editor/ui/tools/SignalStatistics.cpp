#include "editor/ui/tools/SignalStatistics.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace quen::ui::tools {

namespace {

double levelDb(double linear)
{
    return linear > 0.0 ? std::max(20.0 * std::log10(linear), SilenceDb) : SilenceDb;
}

} // namespace

struct CSignalStatistics::LoudnessMeter {
    explicit LoudnessMeter(ebur128_state* state) : state(state) {}
    ~LoudnessMeter() { ebur128_destroy(&state); }
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;
    ebur128_state* state;
};

CSignalStatistics::CSignalStatistics(int channels, std::uint32_t rate) : m_channels(channels)
{
    if (channels <= 0 || channels > 64 || rate == 0)
        return;
    m_stats.resize(static_cast<std::size_t>(channels));
    // The histogram keeps the gating's memory fixed however long the measured range is.
    ebur128_state* state = ebur128_init(static_cast<unsigned>(channels), rate,
        EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM);
    if (state)
        m_loudness = std::make_unique<LoudnessMeter>(state);
}

CSignalStatistics::~CSignalStatistics() = default;

void CSignalStatistics::Add(const float* samples, std::int64_t frames)
{
    if (!Valid() || frames <= 0)
        return;
    const auto channels = static_cast<std::size_t>(m_channels);
    for (std::size_t c = 0; c < channels; ++c) {
        Channel& s = m_stats[c];
        double sumSquares = 0.0;
        double sum = 0.0;
        const float* p = samples + c;
        for (std::int64_t i = 0; i < frames; ++i, p += channels) {
            const float x = *p;
            sum += x;
            sumSquares += static_cast<double>(x) * x;
            const float magnitude = std::fabs(x);
            if (magnitude > s.peak) {
                s.peak = magnitude;
                s.peakFrame = m_frames + i;
            }
            // Runs of full-scale samples of one sign; the first sample of a run counts once
            // the second one shows it is a run.
            if (x >= FullScale)
                s.run = s.run > 0 ? s.run + 1 : 1;
            else if (x <= -FullScale)
                s.run = s.run < 0 ? s.run - 1 : -1;
            else
                s.run = 0;
            const std::int64_t length = s.run < 0 ? -s.run : s.run;
            if (length == 2)
                s.clipped += 2;
            else if (length > 2)
                ++s.clipped;
        }
        s.sumSquares += sumSquares;
        s.sum += sum;
    }
    ebur128_add_frames_float(m_loudness->state, samples, static_cast<std::size_t>(frames));
    m_frames += frames;
}

SignalFigures CSignalStatistics::Figures() const
{
    SignalFigures figures;
    figures.frames = m_frames;
    if (!Valid())
        return figures;
    double allSquares = 0.0;
    double allSum = 0.0;
    float allPeak = 0.0f;
    for (const Channel& s : m_stats) {
        ChannelFigures f;
        f.peakDb = levelDb(s.peak);
        f.peakFrame = s.peakFrame;
        if (m_frames > 0) {
            f.rmsDb = levelDb(std::sqrt(s.sumSquares / static_cast<double>(m_frames)));
            f.dcPercent = 100.0 * s.sum / static_cast<double>(m_frames);
        }
        f.clippedSamples = s.clipped;
        figures.channels.push_back(f);

        allSquares += s.sumSquares;
        allSum += s.sum;
        figures.all.clippedSamples += s.clipped;
        if (s.peak > allPeak || (s.peak == allPeak && s.peak > 0.0f && s.peakFrame < figures.all.peakFrame)) {
            allPeak = s.peak;
            figures.all.peakFrame = s.peakFrame;
        }
    }
    figures.all.peakDb = levelDb(allPeak);
    if (m_frames > 0) {
        const double samples = static_cast<double>(m_frames) * m_channels;
        figures.all.rmsDb = levelDb(std::sqrt(allSquares / samples));
        figures.all.dcPercent = 100.0 * allSum / samples;
    }
    double value = 0.0;
    figures.loudnessLufs = ebur128_loudness_global(m_loudness->state, &value) == EBUR128_SUCCESS ? value : -HUGE_VAL;
    figures.loudnessRangeLu = ebur128_loudness_range(m_loudness->state, &value) == EBUR128_SUCCESS ? value : 0.0;
    return figures;
}

} // namespace quen::ui::tools
