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
// An instance's section is the pieces that hold it, in document order; a block is handed to
// the instance at its frame position in that section.
//
// Begin allocates everything a pass needs; Next neither allocates nor locks (the sources
// hold their own read locks). The edit state must not change during a pass.
//
// Where a piece's tail follows its last frames in the source (always, for chains that keep
// the length), it is read and processed right after them, without a seek, and kept for
// the blend.
//
// A chain whose length ratio is not 1 is read at source frame ⌊output position ÷ ratio⌋
// for every output frame: the processing protocol hands equal-length blocks in and out,
// so the renderer maps positions after the chain.

#include <cstdint>
#include <vector>

#include "editor/audio/EditState.h"

namespace quen::audio {

class CRenderer {
public:
    explicit CRenderer(const CEditState& state) : state(state) {}
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // Starts a pass over range in blocks of at most maxBlockFrames frames. False when the
    // document has no channel count or the arguments are empty; raises CClassComException
    // when an instance cannot tell its length ratio.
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
        double ratio = 1.0;
        std::size_t sections = 0; // first entry of the piece's chain in sectionStarts
    };

    void RenderPiece(std::size_t index, std::int64_t from, std::int64_t to, float* out);
    // The frames of piece index's tail that overlap the next piece.
    std::int64_t Overlap(std::size_t index) const;
    // Renders the last segment of piece index and then its tail, which continues it in the
    // source and in the chain's sections, keeping the tail for the next piece's blend. False
    // when that does not apply (a chain that changes the length).
    bool RenderWithTail(std::size_t index, std::int64_t from, std::int64_t to, float* out);
    // Reads frames output frames of piece index from output position at into out and runs
    // the chain over them; sectionOffset is the block's position from the piece's start in
    // its instances' sections.
    void Fetch(std::size_t index, std::int64_t at, std::int32_t frames, float* out, std::int64_t sectionOffset);
    void RunChain(std::size_t index, float* samples, std::int32_t frames, std::int64_t sectionOffset);

    const CEditState& state;
    std::vector<Span> spans;
    std::vector<std::int64_t> sectionStarts; // per piece and chain entry
    std::vector<float> scratch;
    std::vector<float> tail;
    std::size_t tailOf = static_cast<std::size_t>(-1); // the piece whose whole tail is in tail
    std::int64_t position = 0;
    std::int64_t end = 0;
    std::size_t cursor = 0;
    std::int32_t blockFrames = 0;
    std::int32_t scratchFrames = 0;
    std::uint16_t channels = 0;
    bool failed = false;
};

// The whole range rendered in blocks of blockFrames frames (saving, export, tests).
std::vector<float> RenderRange(const CEditState& state, FrameRange range, std::int32_t blockFrames);

} // namespace quen::audio
