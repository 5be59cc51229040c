#include "editor/ui/tracks/DocumentPauses.h"

#include <algorithm>

namespace quen::ui::tracks {

audio::BlockPeakReader BlockPeaksOf(view::ViewDocument& document)
{
    return [&document, bounds = std::vector<audio::FramePos>()](audio::FrameRange range, std::int32_t blocks,
               std::vector<float>& out) mutable {
        if (blocks <= 0)
            return false;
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
