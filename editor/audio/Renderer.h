#pragma once
// Rendering a range of a document into consecutive blocks of interleaved float samples.
//
// Each piece's frames are read from its source and passed through its chain, effect after
// effect (bypassed instances are skipped). Where the piece before has a tail trim, its tail
// (the source frames just past its effective end, through its own chain) overlaps the first
// tailTrim × ratio frames of the piece, and every sample there becomes
// (1 − w) × tail + w × current, w = k ÷ overlap for the k-th frame of the overlap, also when
// a block starts or ends inside it.
//
// An instance's section is the input it takes from the pieces that hold it, in document
// order: each piece's source frames (its tail included when a piece follows) through the
// chain entries before the instance. Begin tells every instance the length of its section
// when it has changed since it was last told.
//
// Pieces whose every active instance keeps the length and gives each block out at once run
// their chain in place (method 142), each block at its position in the sections. Other
// pieces (a speed change, the noise reducer) run through a CChainPipeline (method 143),
// which collects what each instance gives out, drains it at the section's end, and restarts
// it where a pass or a block does not follow on.
//
// Begin allocates everything a pass needs; Next neither allocates nor locks (the sources
// hold their own read locks). The edit state must not change during a pass.
//
// Where a piece's tail follows its last frames in the source, it is read and processed
// right after them, without a seek, and kept for the blend.

#include <cstdint>
#include <vector>

#include "editor/audio/ChainPipeline.h"
#include "editor/audio/EditState.h"

namespace quen::audio {

class CRenderer {
public:
    explicit CRenderer(const CEditState& state) : state(state) {}
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // Starts a pass over range in blocks of at most maxBlockFrames frames. False when the
    // document has no channel count or the arguments are empty; raises CClassComException
    // when an instance cannot tell its length ratio or refuses its section length.
    bool Begin(FrameRange range, std::int32_t maxBlockFrames);
    // Renders the next frames (at most the block size, at most what is left of the range)
    // into out, frames × channels floats; frames past the document's end are zeros. Returns
    // the frames written, 0 once the range is done.
    std::int32_t Next(float* out, std::int32_t frames);

    std::uint16_t Channels() const { return channels; }
    // Whether a source could not be read or an effect refused a block since Begin (that
    // block was rendered as silence).
    bool Failed() const { return failed; }

private:
    struct Span {
        std::int64_t docStart = 0;
        std::int64_t outStart = 0;
        std::int64_t outLength = 0;
        std::int64_t inLength = 0; // source frames through the chain, the tail included
        double ratio = 1.0;
        std::size_t sections = 0; // first entry of the piece's chain in stages
        bool inPlace = true;
    };

    // Lays out the pieces and the instances' sections; false when a length does not fit.
    bool Layout();
    void RenderPiece(std::size_t index, std::int64_t from, std::int64_t to, float* out);
    // The frames of piece index's tail that overlap the next piece.
    std::int64_t Overlap(std::size_t index) const;
    // Renders the last segment of piece index and then its tail, which continues it in the
    // source and in the chain's sections, keeping the tail for the next piece's blend. False
    // when that does not apply (a chain that does not run in place).
    bool RenderWithTail(std::size_t index, std::int64_t from, std::int64_t to, float* out);
    // frames output frames of piece index from frame at of its output (its tail following
    // its own frames) into out.
    void Fetch(std::size_t index, std::int64_t at, std::int32_t frames, float* out);
    void RunChain(std::size_t index, float* samples, std::int32_t frames, std::int64_t sectionOffset);
    // A pipeline of piece index standing at output frame at: one that stands there already,
    // else the one used longest ago, restarted there.
    CChainPipeline& PipelineAt(std::size_t index, std::int64_t at);

    const CEditState& state;
    std::vector<Span> spans;
    std::vector<ChainStage> stages;          // per piece and chain entry (bypassed: no effect)
    CChainPipeline pipelines[2];             // a piece and the tail of the piece before it
    std::size_t lastPipeline = 0;
    std::vector<float> tail;
    std::size_t tailOf = static_cast<std::size_t>(-1); // the piece whose whole tail is in tail
    std::int64_t position = 0;
    std::int64_t end = 0;
    std::size_t cursor = 0;
    std::int32_t blockFrames = 0;
    std::int32_t tailFrames = 0;
    std::uint16_t channels = 0;
    bool failed = false;
};

// The whole range rendered in blocks of blockFrames frames (saving, export, tests).
std::vector<float> RenderRange(const CEditState& state, FrameRange range, std::int32_t blockFrames);

} // namespace quen::audio
