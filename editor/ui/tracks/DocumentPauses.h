#pragma once
// Pause detection over what the wave view shows: the document's block peaks, so that a
// long recording is searched from its peak data without reading or rendering its samples.
// Chunks under pieces without effects are read from their sources' peak records (a block
// at an odd offset of its source joins the records it touches); a chunk under a piece with
// effects goes through the document's column extremes, one column per 256-frame block.

#include <vector>

#include "editor/audio/PauseDetection.h"
#include "editor/ui/view/ViewDocument.h"

namespace quen::ui::tracks {

// Reads a chunk's block peaks from document.
audio::BlockPeakReader BlockPeaksOf(view::ViewDocument& document);

// The pauses of the whole document for a threshold in dB and lengths in seconds.
std::vector<audio::FrameRange> FindPauses(view::ViewDocument& document, int thresholdDb, float minPause, float minSong);

} // namespace quen::ui::tracks
