#include "editor/ui/tools/SignalStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quen::ui::tools {

namespace {

// Each lane of a chunk covers this many 100 ms blocks (0.8 s).
constexpr std::int64_t kLaneBlocks = 8;

double levelDb(double linear)
{
    return linear > 0.0 ? std::max(20.0 * std::log10(linear), SilenceDb) : SilenceDb;
}

// Mean squares and loudness (−0.691 dB puts a 1 kHz tone's loudness at its level).
double loudnessOf(double meanSquare)
{
    return -0.691 + 10.0 * std::log10(meanSquare);
}
double meanSquareOf(double lufs)
{
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}

// A channel's weight in the loudness sum, by its place in the usual order: left, right,
// centre, low-frequency effects (left out), left and right surround (+1.5 dB); further
// channels are left out.
double channelWeight(int channel, int channels)
{
    if (channels <= 3)
        return 1.0;
    switch (channel) {
    case 0:
    case 1:
    case 2:
        return 1.0;
    case 4:
    case 5:
        return 1.41;
    default:
        return 0.0;
    }
}

// Blocks of span 100 ms steps every step steps, from the first whole one: the mean squares
// of those at or above the absolute gate.
std::vector<double> gatedBlocks(const std::vector<double>& energies, std::size_t span, std::size_t step,
    std::int32_t blockFrames)
{
    std::vector<double> blocks;
    if (energies.size() < span)
        return blocks;
    const double gate = meanSquareOf(-70.0);
    const double frames = static_cast<double>(blockFrames) * static_cast<double>(span);
    for (std::size_t end = span; end <= energies.size(); end += step) {
        // Summed afresh for each block: a running sum would carry its rounding along.
        double sum = 0.0;
        for (std::size_t i = end - span; i < end; ++i)
            sum += energies[i];
        const double meanSquare = sum / frames;
        if (meanSquare >= gate)
            blocks.push_back(meanSquare);
    }
    return blocks;
}

double meanOf(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

// The integrated loudness: the mean of the 400 ms blocks within 10 LU of the mean of those
// above −70 LUFS; −infinity when there are none.
double integratedLoudness(const std::vector<double>& energies, std::int32_t blockFrames)
{
    const std::vector<double> blocks = gatedBlocks(energies, 4, 1, blockFrames);
    if (blocks.empty())
        return -HUGE_VAL;
    const double relative = meanOf(blocks) * 0.1;
    double sum = 0.0;
    std::size_t count = 0;
    for (double b : blocks)
        if (b >= relative) {
            sum += b;
            ++count;
        }
    return loudnessOf(sum / static_cast<double>(count));
}

// The loudness range: from the 10th to the 95th percentile of the 3 s blocks, a second
// apart, within 20 LU of the mean of those above −70 LUFS; 0 when there are none.
double loudnessRange(const std::vector<double>& energies, std::int32_t blockFrames)
{
    std::vector<double> blocks = gatedBlocks(energies, 30, 10, blockFrames);
    if (blocks.empty())
        return 0.0;
    const double relative = meanOf(blocks) * 0.01;
    std::erase_if(blocks, [&](double b) { return b < relative; });
    std::sort(blocks.begin(), blocks.end());
    const auto last = static_cast<double>(blocks.size() - 1);
    const double low = blocks[static_cast<std::size_t>(last * 0.1 + 0.5)];
    const double high = blocks[static_cast<std::size_t>(last * 0.95 + 0.5)];
    return loudnessOf(high) - loudnessOf(low);
}

std::int64_t clippedIn(std::int64_t run)
{
    const std::int64_t length = run < 0 ? -run : run;
    return length >= 2 ? length : 0;
}

} // namespace

CSignalStatistics::CSignalStatistics(int channels, std::uint32_t rate)
{
    if (channels <= 0 || channels > 64 || rate == 0)
        return;
    m_channels = channels;
    m_rate = rate;
    m_blockFrames = static_cast<std::int32_t>((rate + 5) / 10);
    m_chunkFrames = kernel::Lanes * kLaneBlocks * m_blockFrames;
    m_weighting = kernel::KWeighting::ForRate(rate);
    for (int c = 0; c < channels; ++c)
        m_weights.push_back(channelWeight(c, channels));
    m_measure.channels.resize(static_cast<std::size_t>(channels));
}

CSignalStatistics::~CSignalStatistics() = default;

float* CSignalStatistics::FillBuffer(std::int64_t& room)
{
    room = 0;
    if (!Valid())
        return nullptr;
    const auto channels = static_cast<std::size_t>(m_channels);
    if (m_pending.empty())
        m_pending.resize(static_cast<std::size_t>(m_chunkFrames) * channels);
    room = m_chunkFrames - m_pendingFrames;
    return m_pending.data() + static_cast<std::size_t>(m_pendingFrames) * channels;
}

void CSignalStatistics::Filled(std::int64_t frames)
{
    if (!Valid() || frames <= 0 || frames > m_chunkFrames - m_pendingFrames)
        return;
    // The levels while the frames are fresh in the cache; the filter once the chunk is full.
    MeasureLevels(m_measure, m_pending.data() + static_cast<std::size_t>(m_pendingFrames) * m_channels, frames);
    m_pendingFrames += frames;
    if (m_pendingFrames == m_chunkFrames) {
        MeasureLoudness(m_measure, m_pending.data(), m_chunkFrames);
        m_pendingFrames = 0;
    }
}

void CSignalStatistics::Add(const float* samples, std::int64_t frames)
{
    if (!Valid())
        return;
    const auto channels = static_cast<std::size_t>(m_channels);
    while (frames > 0) {
        std::int64_t room = 0;
        float* into = FillBuffer(room);
        const std::int64_t taken = std::min(frames, room);
        std::memcpy(into, samples, static_cast<std::size_t>(taken) * channels * sizeof(float));
        Filled(taken);
        samples += static_cast<std::size_t>(taken) * channels;
        frames -= taken;
    }
}

void CSignalStatistics::Prime(const float* samples, std::int64_t frames)
{
    if (!Valid() || frames <= 0)
        return;
    for (int c = 0; c < m_channels; ++c)
        kernel::PrimeLaneZero(samples, frames, m_channels, c, m_weighting,
            m_measure.channels[static_cast<std::size_t>(c)].filter);
}

void CSignalStatistics::MeasureLoudness(Measure& measure, const float* samples, std::int64_t count) const
{
    if (count <= 0)
        return;
    const auto channels = static_cast<std::size_t>(m_channels);
    const std::int64_t warmUp = std::int64_t{kernel::WarmUpBlocks} * m_blockFrames;
    // A whole chunk is cut into lanes as it is. What is left at the end is laid out in
    // shorter lanes padded with silence, or, when the lanes would be shorter than their
    // warm-up, in lane 0 alone.
    std::int64_t laneFrames = kLaneBlocks * m_blockFrames;
    bool allLanes = true;
    std::vector<float> padded;
    if (count != m_chunkFrames) {
        const std::int64_t blocks = (count + m_blockFrames - 1) / m_blockFrames;
        laneFrames = (blocks + kernel::Lanes - 1) / kernel::Lanes * m_blockFrames;
        if (laneFrames < warmUp) {
            laneFrames = blocks * m_blockFrames;
            allLanes = false;
        }
        padded.assign(static_cast<std::size_t>(laneFrames * kernel::Lanes) * channels, 0.0f);
        std::memcpy(padded.data(), samples, static_cast<std::size_t>(count) * channels * sizeof(float));
        samples = padded.data();
    }
    const std::int64_t chunkBlocks = kernel::Lanes * laneFrames / m_blockFrames;
    std::vector<double> energies(static_cast<std::size_t>(chunkBlocks), 0.0);
    // Neighbouring channels are filtered in pairs (read as one 8-byte value per lane).
    for (std::size_t c = 0; c < channels; c += 2) {
        kernel::ChunkArgs args;
        args.frames = samples;
        args.channels = m_channels;
        args.channel = static_cast<int>(c);
        args.pair = c + 1 < channels;
        args.laneFrames = laneFrames;
        args.blockFrames = m_blockFrames;
        args.warmUpFrames = allLanes ? static_cast<std::int32_t>(warmUp) : 0;
        args.weights = m_weights.data() + c;
        args.energies = energies.data();
        for (std::size_t n = 0; n < (args.pair ? 2u : 1u); ++n)
            args.states[n] = &measure.channels[c + n].filter;
        kernel::MeasureChunk(args, m_weighting);
    }
    for (Channel& channel : measure.channels)
        channel.filter.CarryLastLane();
    // Only whole 100 ms blocks are loudness blocks; a chunk's lanes lie in time order.
    const auto whole = static_cast<std::size_t>(count / m_blockFrames);
    measure.energies.insert(measure.energies.end(), energies.begin(), energies.begin() + static_cast<std::ptrdiff_t>(whole));
}

void CSignalStatistics::MeasureLevels(Measure& measure, const float* samples, std::int64_t count) const
{
    const auto channels = static_cast<std::size_t>(m_channels);
    std::vector<kernel::ChannelTotals> chunks(channels);
    kernel::MeasureLevels(samples, count, m_channels, chunks.data());
    for (std::size_t c = 0; c < channels; ++c) {
        Channel& channel = measure.channels[c];
        const kernel::ChannelTotals& chunk = chunks[c];
        channel.totals.sum += chunk.sum;
        channel.totals.sumSquares += chunk.sumSquares;

        const float* p = samples + c;
        if (chunk.peak > channel.totals.peak) {
            // The first frame at the new peak.
            for (std::int64_t i = 0; i < count; ++i)
                if (std::fabs(p[static_cast<std::size_t>(i) * channels]) == chunk.peak) {
                    channel.peakFrame = measure.frames + i;
                    break;
                }
            channel.totals.peak = chunk.peak;
        }
        if (chunk.peak < FullScale) {
            // No sample at full scale: any run ended before the chunk.
            channel.run = 0;
            channel.leading = false;
            continue;
        }
        // Runs of full-scale samples of one sign; the first sample of a run counts once the
        // second one shows it is a run.
        for (std::int64_t i = 0; i < count; ++i) {
            const float x = p[static_cast<std::size_t>(i) * channels];
            if (x >= FullScale)
                channel.run = channel.run > 0 ? channel.run + 1 : 1;
            else if (x <= -FullScale)
                channel.run = channel.run < 0 ? channel.run - 1 : -1;
            else
                channel.run = 0;
            const std::int64_t length = channel.run < 0 ? -channel.run : channel.run;
            if (length == 2)
                channel.clipped += 2;
            else if (length > 2)
                ++channel.clipped;
            if (channel.leading) {
                channel.leading = length == measure.frames + i + 1;
                if (channel.leading)
                    channel.lead = channel.run;
            }
        }
    }
    measure.frames += count;
}


CSignalStatistics::Measure CSignalStatistics::Finished() const
{
    Measure measure = m_measure;
    MeasureLoudness(measure, m_pending.data(), m_pendingFrames);
    return measure;
}

bool CSignalStatistics::Append(const CSignalStatistics& later)
{
    if (!Valid() || later.m_channels != m_channels || later.m_rate != m_rate
        || m_measure.frames % m_blockFrames != 0)
        return false;
    m_measure = Finished();
    m_pending.clear();
    m_pendingFrames = 0;
    const Measure next = later.Finished();
    if (next.frames == 0)
        return true;
    for (std::size_t c = 0; c < m_measure.channels.size(); ++c) {
        Channel& a = m_measure.channels[c];
        const Channel& b = next.channels[c];
        a.totals.sum += b.totals.sum;
        a.totals.sumSquares += b.totals.sumSquares;
        if (b.totals.peak > a.totals.peak) {
            a.totals.peak = b.totals.peak;
            a.peakFrame = m_measure.frames + b.peakFrame;
        }
        // A run that goes on over the seam counts as one.
        a.clipped += b.clipped;
        const bool joined = b.lead != 0 && (a.run > 0) == (b.lead > 0) && a.run != 0;
        if (joined)
            a.clipped += clippedIn(a.run + b.lead) - clippedIn(a.run) - clippedIn(b.lead);
        if (a.leading && !(joined && b.leading))
            a.leading = false;
        if (a.leading && joined)
            a.lead = a.run + b.lead;
        a.run = joined && b.leading ? a.run + b.lead : b.run;
    }
    m_measure.energies.insert(m_measure.energies.end(), next.energies.begin(), next.energies.end());
    m_measure.frames += next.frames;
    return true;
}

SignalFigures CSignalStatistics::Figures() const
{
    SignalFigures figures;
    if (!Valid())
        return figures;
    const Measure measure = Finished();
    figures.frames = measure.frames;
    double allSquares = 0.0;
    double allSum = 0.0;
    float allPeak = 0.0f;
    for (const Channel& s : measure.channels) {
        ChannelFigures f;
        f.peakDb = levelDb(s.totals.peak);
        f.peakFrame = s.peakFrame;
        if (measure.frames > 0) {
            f.rmsDb = levelDb(std::sqrt(s.totals.sumSquares / static_cast<double>(measure.frames)));
            f.dcPercent = 100.0 * s.totals.sum / static_cast<double>(measure.frames);
        }
        f.clippedSamples = s.clipped;
        figures.channels.push_back(f);

        allSquares += s.totals.sumSquares;
        allSum += s.totals.sum;
        figures.all.clippedSamples += s.clipped;
        if (s.totals.peak > allPeak
            || (s.totals.peak == allPeak && s.totals.peak > 0.0f && s.peakFrame < figures.all.peakFrame)) {
            allPeak = s.totals.peak;
            figures.all.peakFrame = s.peakFrame;
        }
    }
    figures.all.peakDb = levelDb(allPeak);
    if (measure.frames > 0) {
        const double samples = static_cast<double>(measure.frames) * m_channels;
        figures.all.rmsDb = levelDb(std::sqrt(allSquares / samples));
        figures.all.dcPercent = 100.0 * allSum / samples;
    }
    figures.loudnessLufs = integratedLoudness(measure.energies, m_blockFrames);
    figures.loudnessRangeLu = loudnessRange(measure.energies, m_blockFrames);
    return figures;
}

} // namespace quen::ui::tools
