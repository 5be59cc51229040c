#include "editor/audio/PauseDetection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quen::audio {

double PauseThreshold(int decibels)
{
    return std::pow(10.0, decibels * 0.05);
}

std::vector<FrameRange> DetectPauses(const PauseDetectionParams& params, const BlockPeakReader& read)
{
    std::vector<FrameRange> pauses;
    const std::int64_t length = params.length;
    const int channels = params.channels;
    if (length <= 0 || channels <= 0 || params.rate == 0 || !read)
        return pauses;
    const auto blocksOf = [&](double seconds) {
        const double blocks = std::floor(params.rate * std::max(seconds, 0.0) / kPauseBlockFrames);
        return static_cast<std::int64_t>(std::min(blocks, static_cast<double>(length)));
    };
    const std::int64_t minPauseBlocks = std::max<std::int64_t>(1, blocksOf(params.minPause));
    const std::int64_t minSongBlocks = blocksOf(params.minSong);
    const float threshold = static_cast<float>(params.threshold);
    const float divisor = static_cast<float>(channels) * 2.0f;
    // sum ÷ divisor < threshold is sum < threshold × divisor exactly when the divisor is a
    // power of two (one or two channels, four ...): the division is then left out.
    const bool scaled = (channels & (channels - 1)) == 0;
    const float limit = threshold * divisor;
    const std::size_t pair = static_cast<std::size_t>(channels) * 2;

    std::int64_t pos = 0;
    std::int64_t quiet = 0;
    std::int64_t lastEnd = 0;
    bool first = true;
    std::vector<float> peaks;
    std::vector<unsigned char> quietFlags;
    while (pos < length) {
        const std::int64_t chunk = std::min<std::int64_t>(kPauseChunkFrames, length - pos);
        // Whole blocks only: the peak data has none for the frames after the last one.
        const auto blocks = static_cast<std::int32_t>(chunk / kPauseBlockFrames);
        if (blocks == 0)
            break;
        peaks.clear();
        if (!read({static_cast<FramePos>(pos), static_cast<FramePos>(pos + chunk)}, blocks, peaks)
            || peaks.size() < static_cast<std::size_t>(blocks) * pair)
            return {};
        // Which blocks are quiet, in one pass the compiler can vectorise for one or two
        // channels; then the runs of loud and of quiet blocks are walked a run at a time.
        quietFlags.resize(static_cast<std::size_t>(blocks));
        const float* values = peaks.data();
        unsigned char* flags = quietFlags.data();
        if (channels == 2 && scaled) {
            for (std::int32_t b = 0; b < blocks; ++b, values += 4)
                flags[b] = ((values[1] - values[0]) + (values[3] - values[2])) < limit;
        } else if (channels == 1) {
            for (std::int32_t b = 0; b < blocks; ++b, values += 2)
                flags[b] = (values[1] - values[0]) < limit;
        } else {
            for (std::int32_t b = 0; b < blocks; ++b, values += pair) {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                    sum += values[c * 2 + 1] - values[c * 2];
                flags[b] = scaled ? sum < limit : sum / divisor < threshold;
            }
        }
        const unsigned char* const flagsEnd = flags + blocks;
        for (const unsigned char* at = flags; at < flagsEnd;) {
            const auto* next = static_cast<const unsigned char*>(std::memchr(at, *at ? 0 : 1, static_cast<std::size_t>(flagsEnd - at)));
            const std::int64_t run = (next ? next : flagsEnd) - at;
            if (*at) {
                quiet += run;
            } else {
                // The first loud block ends the quiet stretch before it; the loud blocks
                // after it find no quiet ones to end.
                if (quiet >= minPauseBlocks && (first || pos - lastEnd >= (quiet + minSongBlocks) * kPauseBlockFrames)) {
                    const std::int64_t start = std::max<std::int64_t>(0, pos - quiet * kPauseBlockFrames);
                    pauses.push_back({static_cast<FramePos>(start), static_cast<FramePos>(pos)});
                    lastEnd = pos;
                    first = false;
                }
                quiet = 0;
            }
            pos += run * kPauseBlockFrames;
            at += run;
        }
    }
    return pauses;
}

std::vector<FrameRange> SongRanges(const std::vector<FrameRange>& pauses, FramePos length)
{
    std::vector<FrameRange> songs;
    FramePos begin = 0;
    for (const FrameRange& pause : pauses) {
        if (pause.start != 0)
            songs.push_back({begin, pause.start});
        begin = pause.end;
    }
    if (begin < length)
        songs.push_back({begin, length});
    return songs;
}

void ApplyPauses(CEditState& state, const std::vector<FrameRange>& pauses, PauseAction action)
{
    state.labels.clear();
    const bool cut = action == PauseAction::RemovePauses || action == PauseAction::Both;
    const bool divide = action == PauseAction::InsertDividers || action == PauseAction::Both;
    std::int64_t removed = 0;
    for (const FrameRange& pause : pauses) {
        if (cut && pause.end - pause.start >= 1) {
            state.DeleteRange({static_cast<FramePos>(pause.start - removed), static_cast<FramePos>(pause.end - removed)},
                true);
            removed += pause.end - pause.start;
        }
        if (divide)
            state.InsertLabel(static_cast<FramePos>(pause.end - removed));
    }
}

} // namespace quen::audio
