#pragma once
// A piece's frames through a chain whose effects change the length or lag their output,
// driven with method 143 (QP_PROCESS_RESIZED).
//
// Each stage takes the frames the stage before gives out (the first stage takes the piece's
// source frames) in blocks at their positions in the instance's section, and keeps what the
// instance gives out until the next stage takes it. A stage that has fed all of its piece's
// input either drains the instance with calls of 0 frames (the piece ends the section) or,
// when later pieces of the section follow, feeds silence at the following positions until
// the piece's share of the output is out; the next piece of the section starts with a seek.
//
// Starting at output frame f of the piece is a seek: each stage starts at input position
// ⌊wanted ÷ ratio⌋ and drops the frames it gives out before the frame the next stage wants.
//
// Allocate sizes every buffer for a pass; Start and Pull neither allocate nor lock.

#include <cstdint>
#include <vector>

#include "editor/audio/EffectInstance.h"
#include "editor/audio/MediaStream.h"

namespace quen::audio {

// One active instance of a piece's chain, laid out for a pass.
struct ChainStage {
    CEffectInstance* effect = nullptr;
    double ratio = 1.0;
    std::int64_t sectionStart = 0;  // the piece's first input frame in the instance's section
    std::int64_t sectionLength = 0; // the section's input frames
    std::int64_t inLength = 0;      // the piece's input frames
    std::int64_t outLength = 0;     // trunc(ratio × (start + in)) − trunc(ratio × start)
};

class CChainPipeline {
public:
    static constexpr std::size_t kNoPiece = static_cast<std::size_t>(-1);

    // Buffers for chains of up to stages instances, fed in blocks of blockFrames, whose
    // largest ratio is maxRatio.
    void Allocate(std::size_t stages, std::int32_t blockFrames, double maxRatio, std::uint16_t channels);

    // Starts piece (an index of the caller's) at output frame at of its last stage. The
    // first stage reads sourceLength frames of source from sourceStart; stages stays valid
    // while the pipeline runs.
    void Start(std::size_t piece, const ChainStage* stages, std::size_t count, CMediaStream* source,
        std::int64_t sourceStart, std::int64_t sourceLength, std::int64_t at);
    // The next frames of the last stage into out; zeros past what the chain gives.
    void Pull(float* out, std::int32_t frames);

    std::size_t Piece() const { return piece; }
    std::int64_t Position() const { return position; }
    // Whether a source read or an instance failed since Start.
    bool Failed() const { return failed; }
    void Release() { piece = kNoPiece; }

private:
    struct State {
        std::vector<float> input;
        std::vector<float> held;   // what the instance gave out and the next stage has not taken
        std::int32_t heldAt = 0;
        std::int32_t heldCount = 0;
        std::int64_t inPos = 0;    // the next input frame of the piece
        std::int64_t padded = 0;   // silent frames fed past the piece's input
        std::int64_t produced = 0; // output frames given since Start, counted from firstOut
        std::int64_t firstOut = 0;
        std::int64_t skip = 0;
        bool finished = false;
    };

    // frames of level (0: the source, k: the output of stage k − 1) into out.
    void Get(std::size_t level, float* out, std::int64_t frames);
    void Refill(std::size_t stage);
    void Finish(State& state, bool fault);

    std::vector<State> states;
    const ChainStage* stages = nullptr;
    std::size_t count = 0;
    CMediaStream* source = nullptr;
    std::int64_t sourceStart = 0;
    std::int64_t sourceLength = 0;
    std::int64_t sourcePos = 0;
    std::int64_t position = 0;
    std::size_t piece = kNoPiece;
    std::int32_t block = 0;
    std::int32_t room = 0;
    std::uint16_t channels = 0;
    bool failed = false;
};

} // namespace quen::audio
