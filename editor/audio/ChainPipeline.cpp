#include "editor/audio/ChainPipeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "include/quen_processing.h"

namespace quen::audio {

namespace {

std::int64_t Truncated(double ratio, std::int64_t frames)
{
    return static_cast<std::int64_t>(std::trunc(ratio * static_cast<double>(frames)));
}

std::int32_t ClampPosition(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

void CChainPipeline::Allocate(std::size_t stageCount, std::int32_t blockFrames, double maxRatio,
    std::uint16_t channelCount)
{
    channels = channelCount;
    block = std::max(blockFrames, 1);
    const double needed = std::ceil(static_cast<double>(block) * std::max(maxRatio, 1.0)) + QP_RESIZED_SLACK;
    room = static_cast<std::int32_t>(std::min<double>(needed, std::numeric_limits<std::int32_t>::max() / 2));
    states.resize(stageCount);
    for (State& state : states) {
        state.input.assign(static_cast<std::size_t>(block) * channels, 0.0f);
        state.held.assign(static_cast<std::size_t>(room) * channels, 0.0f);
    }
    piece = kNoPiece;
}

void CChainPipeline::Start(std::size_t pieceIndex, const ChainStage* chain, std::size_t stageCount,
    CMediaStream* from, std::int64_t start, std::int64_t length, std::int64_t at)
{
    piece = pieceIndex;
    stages = chain;
    count = std::min(stageCount, states.size());
    source = from;
    sourceStart = start;
    sourceLength = length;
    position = at;
    failed = false;
    // From the last stage back: each starts at the input frame whose output the next one
    // wants first, and drops what it gives out before that.
    std::int64_t wanted = std::max<std::int64_t>(at, 0);
    for (std::size_t s = count; s-- > 0;) {
        const ChainStage& stage = stages[s];
        State& state = states[s];
        const std::int64_t input = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::floor(static_cast<double>(wanted) / stage.ratio)), 0, stage.inLength);
        state.inPos = input;
        state.padded = 0;
        state.produced = 0;
        state.heldAt = 0;
        state.heldCount = 0;
        state.firstOut = Truncated(stage.ratio, stage.sectionStart + input) - Truncated(stage.ratio, stage.sectionStart);
        state.skip = std::max<std::int64_t>(wanted - state.firstOut, 0);
        state.finished = false;
        wanted = input;
    }
    sourcePos = wanted;
}

void CChainPipeline::Pull(float* out, std::int32_t frames)
{
    if (piece == kNoPiece) {
        std::fill(out, out + static_cast<std::size_t>(frames) * channels, 0.0f);
        return;
    }
    Get(count, out, frames);
    position += frames;
}

void CChainPipeline::Get(std::size_t level, float* out, std::int64_t frames)
{
    if (level == 0) {
        // The source frames of the piece (its tail included); zeros past them.
        const std::int64_t real = std::clamp<std::int64_t>(sourceLength - sourcePos, 0, frames);
        if (real > 0) {
            const std::int64_t first = sourceStart + sourcePos;
            if (!source || !source->ReadSamples({ClampPosition(first), ClampPosition(first + real)}, out))
                failed = true;
        }
        std::fill(out + real * channels, out + frames * channels, 0.0f);
        sourcePos += frames;
        return;
    }
    if (!stages[level - 1].effect) { // bypassed: the frames pass as they are
        Get(level - 1, out, frames);
        return;
    }
    State& state = states[level - 1];
    while (frames > 0) {
        if (state.heldCount > 0) {
            const float* held = state.held.data() + static_cast<std::size_t>(state.heldAt) * channels;
            if (state.skip > 0) {
                const auto dropped = static_cast<std::int32_t>(std::min<std::int64_t>(state.skip, state.heldCount));
                state.skip -= dropped;
                state.heldAt += dropped;
                state.heldCount -= dropped;
                continue;
            }
            const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(frames, state.heldCount));
            std::copy_n(held, static_cast<std::size_t>(n) * channels, out);
            out += static_cast<std::size_t>(n) * channels;
            frames -= n;
            state.heldAt += n;
            state.heldCount -= n;
            continue;
        }
        if (state.finished) {
            std::fill(out, out + frames * channels, 0.0f);
            return;
        }
        Refill(level - 1);
    }
}

void CChainPipeline::Finish(State& state, bool fault)
{
    state.finished = true;
    if (fault)
        failed = true;
}

void CChainPipeline::Refill(std::size_t s)
{
    const ChainStage& stage = stages[s];
    State& state = states[s];
    const std::int64_t left = stage.outLength - (state.firstOut + state.produced);
    if (left <= 0) {
        Finish(state, false);
        return;
    }
    std::int32_t made = 0;
    std::int32_t result = CC_OK;
    if (state.inPos < stage.inLength) {
        const auto frames = static_cast<std::int32_t>(std::min<std::int64_t>(block, stage.inLength - state.inPos));
        Get(s, state.input.data(), frames);
        result = stage.effect->ProcessResized(state.input.data(), frames,
            ClampPosition(stage.sectionStart + state.inPos), state.held.data(), room, made);
        state.inPos += frames;
    } else {
        const std::int64_t at = stage.sectionStart + stage.inLength + state.padded;
        if (at < stage.sectionLength) {
            // Later pieces of the section follow: silence pushes this piece's frames out.
            const auto frames = static_cast<std::int32_t>(std::min<std::int64_t>(block, stage.sectionLength - at));
            std::fill(state.input.begin(), state.input.begin() + static_cast<std::ptrdiff_t>(frames) * channels, 0.0f);
            result = stage.effect->ProcessResized(state.input.data(), frames, ClampPosition(at), state.held.data(),
                room, made);
            state.padded += frames;
        } else {
            // The section's end: drain until the instance gives nothing more.
            result = stage.effect->ProcessResized(nullptr, 0, ClampPosition(at), state.held.data(), room, made);
            if (result == CC_OK && made == 0) {
                Finish(state, false);
                return;
            }
        }
    }
    if (result != CC_OK) {
        Finish(state, true);
        return;
    }
    // Nothing past the piece's share of the output is kept.
    made = static_cast<std::int32_t>(std::min<std::int64_t>(made, left));
    state.heldAt = 0;
    state.heldCount = made;
    state.produced += made;
}

} // namespace quen::audio
