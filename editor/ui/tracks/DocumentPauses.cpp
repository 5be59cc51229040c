#include "editor/ui/tracks/DocumentPauses.h"

#include <algorithm>

#include "editor/ui/view/EditStateDocument.h"

namespace quen::ui::tracks {

namespace {

// Reads a chunk's blocks from the peak records of the sources of the pieces under it, as
// long as none of those pieces has effects (false then: the caller reads the columns). A
// block that a piece covers at an odd offset of its source, or that two pieces share, joins
// the source records it touches, so its extremes may reach up to a block beyond its own
// frames, as the wave display's do. Chunks come in order: the first piece under a chunk is
// found by moving a cursor forward.
class SourcePeaks {
public:
    explicit SourcePeaks(const audio::CEditState& state) : m_state(state) {}

    bool Read(audio::FrameRange range, std::int32_t blocks, int channels, std::vector<float>& out)
    {
        constexpr std::int64_t kBlock = audio::kPauseBlockFrames;
        const std::int64_t end = range.start + std::int64_t{blocks} * kBlock;
        if (range.start < m_docStart) {
            m_index = 0;
            m_docStart = 0;
        }
        // The first piece that reaches into the chunk.
        while (m_index < m_state.pieces.size() && m_docStart + Length(m_index) <= range.start) {
            m_docStart += Length(m_index);
            ++m_index;
        }
        const std::size_t pair = static_cast<std::size_t>(channels) * 2;
        bool started = false;
        std::int64_t docStart = m_docStart;
        for (std::size_t i = m_index; i < m_state.pieces.size() && docStart < end; docStart += Length(i), ++i) {
            const audio::CPiece& piece = m_state.pieces[i];
            if (!piece.chain.empty() || !piece.source)
                return false;
            const std::int64_t from = std::max<std::int64_t>(range.start, docStart);
            const std::int64_t to = std::min<std::int64_t>(end, docStart + Length(i));
            if (from >= to)
                continue;
            const std::int64_t offset = piece.range.start - docStart; // source frame = document frame + offset
            const std::int64_t e0 = (from + offset) / kBlock;
            const std::int64_t e1 = (to + offset + kBlock - 1) / kBlock;
            if (!started && from == range.start && to == end && (range.start + offset) % kBlock == 0) {
                // The whole chunk from one piece, its blocks those of the source.
                audio::PeakBlock block = piece.source->GetPeaks(
                    {static_cast<audio::FramePos>(e0 * kBlock), static_cast<audio::FramePos>(e1 * kBlock)}, true);
                if (block.count < blocks || block.channels != channels || block.framesPerEntry != kBlock)
                    return false;
                out = std::move(block.values);
                return true;
            }
            if (!started) {
                out.resize(static_cast<std::size_t>(blocks) * pair);
                m_set.assign(static_cast<std::size_t>(blocks), false);
                started = true;
            }
            const audio::PeakBlock block = piece.source->GetPeaks(
                {static_cast<audio::FramePos>(e0 * kBlock), static_cast<audio::FramePos>(e1 * kBlock)}, true);
            if (block.count < e1 - e0 || block.channels != channels || block.framesPerEntry != kBlock)
                return false;
            for (std::int64_t b = (from - range.start) / kBlock; b * kBlock + range.start < to; ++b) {
                const std::int64_t x = std::max<std::int64_t>(from, range.start + b * kBlock) + offset;
                const std::int64_t y = std::min<std::int64_t>(to, range.start + (b + 1) * kBlock) + offset;
                float* target = out.data() + static_cast<std::size_t>(b) * pair;
                for (std::int64_t e = x / kBlock - e0; e < (y + kBlock - 1) / kBlock - e0; ++e) {
                    const float* values = block.values.data() + static_cast<std::size_t>(e) * pair;
                    for (std::size_t v = 0; v < pair; v += 2) {
                        const bool first = !m_set[static_cast<std::size_t>(b)];
                        target[v] = first ? values[v] : std::min(target[v], values[v]);
                        target[v + 1] = first ? values[v + 1] : std::max(target[v + 1], values[v + 1]);
                    }
                    m_set[static_cast<std::size_t>(b)] = true;
                }
            }
        }
        return started && std::all_of(m_set.begin(), m_set.end(), [](bool set) { return set; });
    }

private:
    std::int64_t Length(std::size_t index) const { return m_state.pieces[index].OutputLength(); }

    const audio::CEditState& m_state;
    std::size_t m_index = 0;
    std::int64_t m_docStart = 0;
    std::vector<bool> m_set;
};

} // namespace

audio::BlockPeakReader BlockPeaksOf(view::ViewDocument& document)
{
    auto* edited = dynamic_cast<view::EditStateDocument*>(&document);
    auto direct = edited ? std::make_shared<SourcePeaks>(edited->State()) : nullptr;
    const int channels = document.Channels();
    return [&document, direct, channels, bounds = std::vector<audio::FramePos>()](audio::FrameRange range,
               std::int32_t blocks, std::vector<float>& out) mutable {
        if (blocks <= 0)
            return false;
        if (direct && direct->Read(range, blocks, channels, out))
            return true;
        // Anything else through the document's column extremes, one column per block.
        bounds.resize(static_cast<std::size_t>(blocks) + 1);
        for (std::int32_t b = 0; b <= blocks; ++b)
            bounds[static_cast<std::size_t>(b)] =
                static_cast<audio::FramePos>(range.start + std::int64_t{b} * audio::kPauseBlockFrames);
        document.ColumnExtremes(bounds, out);
        return true;
    };
}

std::vector<audio::FrameRange> FindPauses(view::ViewDocument& document, int thresholdDb, float minPause, float minSong)
{
    const audio::WaveFormat format = document.Format();
    audio::PauseDetectionParams params;
    params.rate = format.samplesPerSec;
    params.channels = format.channels;
    params.length = document.Length();
    params.threshold = audio::PauseThreshold(thresholdDb);
    params.minPause = minPause;
    params.minSong = minSong;
    return audio::DetectPauses(params, BlockPeaksOf(document));
}

} // namespace quen::ui::tracks
