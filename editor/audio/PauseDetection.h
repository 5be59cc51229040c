#pragma once
// Pause detection over a document's peak data: the quiet stretches between songs, found
// from the (minimum, maximum) pairs of every run of 256 frames without reading a sample,
// and what the editor does with them (track dividers at the songs' starts, the pauses cut
// out, or both).
//
// The walk reads the peaks in chunks of at most 65535 frames. A block is quiet when its
// level, the mean over channels of half its peak-to-peak swing, is below the threshold.
// A run of quiet blocks becomes a pause when the sound that ends it arrives and the run is
// at least the minimum pause long; after the first pause, a run is taken only when the
// song before it (from the previous pause's end to the run's start) lasts at least the
// minimum song length. A quiet run that reaches the document's end is no pause.
//
// Choices where the rule leaves room: a pause holds at least one quiet block (a minimum
// pause shorter than one block would otherwise record empty pauses before every loud
// block); the frames after the last whole block, which have no peaks, are not looked at.

#include <cstdint>
#include <functional>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/audio/WaveFormat.h"

namespace quen::audio {

enum class PauseAction : int {
    InsertDividers = 0, // a divider where each pause ends
    RemovePauses = 1,   // the pauses cut out
    Both = 2,           // cut out, with a divider where each one was
};

struct PauseDetectionParams {
    std::uint32_t rate = 0;
    int channels = 0;
    FramePos length = 0;
    double threshold = 0.0; // linear, full scale 1.0
    double minPause = 0.0;  // seconds
    double minSong = 0.0;   // seconds
};

inline constexpr std::int32_t kPauseBlockFrames = 256;
inline constexpr std::int32_t kPauseChunkFrames = 65535;

// The linear threshold of a level in decibels: 10 ^ (dB × 0.05).
double PauseThreshold(int decibels);

// Fills out with blocks × channels (minimum, maximum) pairs for the 256-frame blocks that
// start at range.start (range at most 65535 frames long, blocks = its whole blocks). False
// when the peaks cannot be read.
using BlockPeakReader = std::function<bool(FrameRange range, std::int32_t blocks, std::vector<float>& out)>;

// The pauses, in order, as frame ranges. Empty when the document is empty or the peaks
// cannot be read (nothing is changed then).
std::vector<FrameRange> DetectPauses(const PauseDetectionParams& params, const BlockPeakReader& read);

// The songs between the pauses: each pause not at frame 0 ends a song that began where
// the previous pause ended (or at 0); the audio after the last pause (all of it when there
// is none) is a song unless that pause ends the document.
std::vector<FrameRange> SongRanges(const std::vector<FrameRange>& pauses, FramePos length);

// Removes every divider of state, then cuts out the pauses (actions 1 and 2) and inserts a
// divider where each pause ended (actions 0 and 2), positions following the cuts made
// before them. A divider that would fall on the document's start or end is not kept.
void ApplyPauses(CEditState& state, const std::vector<FrameRange>& pauses, PauseAction action);

} // namespace quen::audio
