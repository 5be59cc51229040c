#include <algorithm>
#include <limits>

#include "editor/audio/PCMAudio.h"
#include "editor/ui/view/ViewDocument.h"

namespace quen::ui::view {

namespace {

// Minimum and maximum over entries [e0, e1) of a (min, max) table with `channels` pairs
// per entry, into out for column k.
void reduce(const float* values, std::int64_t e0, std::int64_t e1, int channels, float* out)
{
    for (int c = 0; c < channels; ++c) {
        float lo = std::numeric_limits<float>::max();
        float hi = std::numeric_limits<float>::lowest();
        for (std::int64_t e = e0; e < e1; ++e) {
            const float* pair = values + (e * channels + c) * 2;
            lo = std::min(lo, pair[0]);
            hi = std::max(hi, pair[1]);
        }
        if (e0 >= e1)
            lo = hi = 0.0f;
        out[c * 2] = lo;
        out[c * 2 + 1] = hi;
    }
}

} // namespace

SourceDocument::SourceDocument(std::shared_ptr<audio::CMediaStream> source)
    : m_source(std::move(source))
    , m_channels(m_source ? m_source->GetFormat().channels : 0)
{
}

SourceDocument::~SourceDocument() = default;

FramePos SourceDocument::Length() const
{
    return m_source ? m_source->GetLength() : 0;
}

audio::WaveFormat SourceDocument::Format() const
{
    return m_source ? m_source->GetFormat() : audio::WaveFormat{};
}

bool SourceDocument::ReadSamples(FrameRange range, std::vector<float>& out)
{
    out.assign(static_cast<std::size_t>(std::max(range.Length(), 0)) * static_cast<std::size_t>(m_channels), 0.0f);
    if (!m_source || range.Length() <= 0)
        return m_source != nullptr;
    return m_source->ReadSamples(range, out.data());
}

void SourceDocument::ColumnExtremes(const std::vector<FramePos>& bounds, std::vector<float>& out)
{
    const std::size_t columns = bounds.size() > 1 ? bounds.size() - 1 : 0;
    out.assign(columns * static_cast<std::size_t>(m_channels) * 2, 0.0f);
    if (!m_source || columns == 0 || m_channels == 0)
        return;
    const std::int64_t frames = static_cast<std::int64_t>(bounds.back()) - bounds.front();
    const std::int64_t perColumn = frames / static_cast<std::int64_t>(columns);
    if (perColumn >= PeakFrames)
        FromPeaks(bounds, perColumn, out);
    else
        FromSamples(bounds, out);
}

void SourceDocument::FromSamples(const std::vector<FramePos>& bounds, std::vector<float>& out)
{
    const FrameRange range{bounds.front(), bounds.back()};
    std::vector<float> samples;
    ReadSamples(range, samples);
    const std::size_t columns = bounds.size() - 1;
    for (std::size_t k = 0; k < columns; ++k) {
        std::int64_t f0 = bounds[k] - range.start;
        std::int64_t f1 = bounds[k + 1] - range.start;
        if (f1 <= f0 && f0 < range.Length())
            f1 = f0 + 1; // a column narrower than a frame shows the frame it lies in
        for (int c = 0; c < m_channels; ++c) {
            float lo = 0.0f;
            float hi = 0.0f;
            for (std::int64_t f = f0; f < f1; ++f) {
                const float v = samples[static_cast<std::size_t>(f * m_channels + c)];
                lo = f == f0 ? v : std::min(lo, v);
                hi = f == f0 ? v : std::max(hi, v);
            }
            out[(k * m_channels + c) * 2] = lo;
            out[(k * m_channels + c) * 2 + 1] = hi;
        }
    }
}

bool SourceDocument::PeaksComplete() const
{
    auto* pcm = dynamic_cast<audio::CPCMAudio*>(m_source.get());
    return !pcm || !pcm->IsBuildingPeaks();
}

void SourceDocument::EnsureLevels()
{
    if (m_levelsBuilt || !PeaksComplete())
        return;
    m_levelsBuilt = true;
    const std::int64_t length = Length();
    const std::int64_t baseEntries = (length + PeakFrames - 1) / PeakFrames;
    const std::size_t pair = static_cast<std::size_t>(m_channels) * 2;

    // Level 1 straight from the peak blocks, read in chunks of whole level-1 entries.
    Level first{PeakFrames * LevelFactor, {}};
    const std::int64_t firstEntries = (baseEntries + LevelFactor - 1) / LevelFactor;
    first.values.resize(static_cast<std::size_t>(firstEntries) * pair);
    constexpr std::int64_t chunkEntries = 4096; // level-1 entries per read
    for (std::int64_t e = 0; e < firstEntries; e += chunkEntries) {
        const std::int64_t count = std::min(chunkEntries, firstEntries - e);
        const std::int64_t b0 = e * LevelFactor;
        const std::int64_t b1 = std::min(baseEntries, (e + count) * LevelFactor);
        const audio::PeakBlock block = m_source->GetPeaks(
            {static_cast<FramePos>(b0 * PeakFrames), static_cast<FramePos>(std::min(b1 * PeakFrames, length + PeakFrames - 1))}, true);
        const std::int64_t got = std::min<std::int64_t>(block.count, b1 - b0);
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t s = i * LevelFactor;
            const std::int64_t t = std::min(got, s + LevelFactor);
            reduce(block.values.data(), s, std::max(s, t), m_channels, first.values.data() + (e + i) * pair);
        }
    }
    m_levels.push_back(std::move(first));
    // Coarser levels from the one below, while an entry is shorter than the document.
    while (m_levels.back().framesPerEntry < length) {
        const Level& below = m_levels.back();
        const std::int64_t belowEntries = static_cast<std::int64_t>(below.values.size() / pair);
        Level next{below.framesPerEntry * LevelFactor, {}};
        const std::int64_t entries = (belowEntries + LevelFactor - 1) / LevelFactor;
        next.values.resize(static_cast<std::size_t>(entries) * pair);
        for (std::int64_t e = 0; e < entries; ++e)
            reduce(below.values.data(), e * LevelFactor, std::min(belowEntries, (e + 1) * LevelFactor), m_channels,
                next.values.data() + e * pair);
        m_levels.push_back(std::move(next));
    }
}

void SourceDocument::FromPeaks(const std::vector<FramePos>& bounds, std::int64_t framesPerColumn, std::vector<float>& out)
{
    const std::size_t columns = bounds.size() - 1;
    const std::size_t pair = static_cast<std::size_t>(m_channels) * 2;
    // The coarsest table whose entries still fit four times into a column; a column's
    // extremes then reach at most a quarter column beyond its own frames.
    if (framesPerColumn >= PeakFrames * LevelFactor * 4)
        EnsureLevels();
    const Level* level = nullptr;
    for (const Level& candidate : m_levels)
        if (candidate.framesPerEntry * 4 <= framesPerColumn)
            level = &candidate;

    const float* values = nullptr;
    std::int64_t firstEntry = 0;
    std::int64_t available = 0;
    std::int64_t perEntry = PeakFrames;
    audio::PeakBlock block;
    if (level) {
        values = level->values.data();
        perEntry = level->framesPerEntry;
        available = static_cast<std::int64_t>(level->values.size() / pair);
    } else {
        firstEntry = bounds.front() / PeakFrames;
        const std::int64_t lastEntry = (static_cast<std::int64_t>(bounds.back()) + PeakFrames - 1) / PeakFrames;
        block = m_source->GetPeaks({static_cast<FramePos>(firstEntry * PeakFrames),
                                       static_cast<FramePos>(std::max(lastEntry, firstEntry + 1) * PeakFrames)},
            true);
        values = block.values.data();
        available = block.count;
    }
    for (std::size_t k = 0; k < columns; ++k) {
        const std::int64_t e0 = bounds[k] / perEntry - firstEntry;
        std::int64_t e1 = (static_cast<std::int64_t>(bounds[k + 1]) + perEntry - 1) / perEntry - firstEntry;
        e1 = std::min(std::max(e1, e0 + 1), available);
        reduce(values, std::clamp<std::int64_t>(e0, 0, available), e1, m_channels, out.data() + k * pair);
    }
}

} // namespace quen::ui::view

namespace quen::ui::view {

bool SourceDocument::CopyForPlayback(audio::CEditState& out) const
{
    out.Clear();
    if (!m_source)
        return false;
    out.format = m_source->GetSourceFormat();
    out.pieces.emplace_back(m_source.get(), audio::FrameRange{0, m_source->GetLength()});
    out.AddSource(m_source);
    return true;
}

} // namespace quen::ui::view
