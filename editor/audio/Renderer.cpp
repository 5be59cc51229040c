#include "editor/audio/Renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace quen::audio {

namespace {

std::int32_t ClampPosition(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

bool CRenderer::Layout()
{
    spans.clear();
    stages.clear();
    spans.reserve(state.pieces.size());
    std::unordered_map<CEffectInstance*, std::int64_t> section;
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < state.pieces.size(); ++i) {
        const CPiece& piece = state.pieces[i];
        Span span;
        span.sections = stages.size();
        for (CEffectInstance* effect : piece.chain) {
            ChainStage stage;
            stage.effect = effect->bypassed ? nullptr : effect;
            stage.ratio = effect->LengthRatio();
            span.ratio *= stage.ratio;
            stages.push_back(stage);
        }
        const FrameRange out = piece.OutputRange(span.ratio);
        span.docStart = sum;
        span.outStart = out.start;
        span.outLength = static_cast<std::int64_t>(out.end) - out.start;
        const std::int64_t length = std::max<std::int64_t>(piece.range.Length(), 0);
        const std::int64_t effective = std::max<std::int64_t>(length - piece.tailTrim, 0);
        span.inLength = i + 1 < state.pieces.size() ? length : effective;
        // Each entry takes what the entries before it give out, at its place in its section.
        std::int64_t in = span.inLength;
        for (std::size_t c = 0; c < piece.chain.size(); ++c) {
            ChainStage& stage = stages[span.sections + c];
            std::int64_t& at = section[piece.chain[c]];
            stage.sectionStart = at;
            stage.inLength = in;
            at += in;
            in = static_cast<std::int64_t>(std::trunc(stage.ratio * static_cast<double>(stage.sectionStart + in)))
                - static_cast<std::int64_t>(std::trunc(stage.ratio * static_cast<double>(stage.sectionStart)));
            stage.outLength = in;
        }
        sum += span.outLength;
        spans.push_back(span);
    }

    // Sections that changed since the instances were told (edits, cross-fades) are told
    // again; then each instance says whether it runs in place.
    std::unordered_map<const CEffectInstance*, bool> inPlace;
    for (const auto& [effect, length] : section) {
        if (length > std::numeric_limits<std::int32_t>::max())
            return false;
        if (effect->SectionLength() != length)
            effect->SetSectionLength(static_cast<std::int32_t>(length));
        inPlace[effect] = effect->bypassed || effect->ProcessesInPlace();
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const CPiece& piece = state.pieces[i];
        for (std::size_t c = 0; c < piece.chain.size(); ++c) {
            ChainStage& stage = stages[spans[i].sections + c];
            stage.sectionLength = section[piece.chain[c]];
            if (!inPlace[piece.chain[c]])
                spans[i].inPlace = false;
        }
    }
    return true;
}

bool CRenderer::Begin(FrameRange range, std::int32_t maxBlockFrames)
{
    channels = state.format.channels;
    if (channels == 0 && !state.sources.empty())
        channels = state.sources.front()->GetFormat().channels;
    if (channels == 0 || maxBlockFrames <= 0 || range.end < range.start)
        return false;
    if (!Layout())
        return false;

    std::int64_t longestOverlap = 0;
    for (std::size_t i = 0; i + 1 < spans.size(); ++i)
        longestOverlap = std::max(longestOverlap, Overlap(i));
    const std::int64_t frames = static_cast<std::int64_t>(maxBlockFrames) + 2 + longestOverlap;
    if (frames > std::numeric_limits<std::int32_t>::max() / channels)
        return false;
    tailFrames = static_cast<std::int32_t>(frames);
    tail.assign(static_cast<std::size_t>(tailFrames) * channels, 0.0f);

    // Pipelines for the chains that do not run in place.
    std::size_t longestChain = 0;
    double largestRatio = 1.0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].inPlace)
            continue;
        const std::size_t length = state.pieces[i].chain.size();
        longestChain = std::max(longestChain, length);
        for (std::size_t c = 0; c < length; ++c)
            largestRatio = std::max(largestRatio, stages[spans[i].sections + c].ratio);
    }
    for (CChainPipeline& pipeline : pipelines) {
        if (longestChain > 0)
            pipeline.Allocate(longestChain, maxBlockFrames, largestRatio, channels);
        pipeline.Release();
    }
    lastPipeline = 0;

    blockFrames = maxBlockFrames;
    position = std::max<std::int64_t>(range.start, 0);
    end = range.end;
    failed = false;
    tailOf = static_cast<std::size_t>(-1);

    cursor = 0;
    while (cursor < spans.size() && spans[cursor].docStart + spans[cursor].outLength <= position)
        ++cursor;
    return true;
}

std::int32_t CRenderer::Next(float* out, std::int32_t frames)
{
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>({frames, blockFrames, end - position}));
    if (count <= 0 || !out)
        return 0;
    const std::int64_t stop = position + count;
    std::int64_t at = position;
    while (at < stop) {
        while (cursor < spans.size() && spans[cursor].docStart + spans[cursor].outLength <= at)
            ++cursor;
        if (cursor >= spans.size()) {
            std::fill(out + (at - position) * channels, out + static_cast<std::int64_t>(count) * channels, 0.0f);
            break;
        }
        const std::int64_t to = std::min(stop, spans[cursor].docStart + spans[cursor].outLength);
        RenderPiece(cursor, at, to, out + (at - position) * channels);
        at = to;
    }
    position = stop;
    return count;
}

std::int64_t CRenderer::Overlap(std::size_t index) const
{
    const CPiece& piece = state.pieces[index];
    if (piece.tailTrim <= 0 || index + 1 >= spans.size())
        return 0;
    return std::min<std::int64_t>(CPiece::Scale(piece.tailTrim, spans[index].ratio), spans[index + 1].outLength);
}

bool CRenderer::RenderWithTail(std::size_t index, std::int64_t from, std::int64_t to, float* out)
{
    const Span& span = spans[index];
    const CPiece& piece = state.pieces[index];
    const std::int64_t overlap = Overlap(index);
    if (overlap <= 0 || !span.inPlace || to != span.docStart + span.outLength || !piece.source
        || piece.source->GetFormat().channels != channels || overlap > tailFrames)
        return false;
    // The segment into out, then the tail straight after it in the source (no seek), both
    // through the chain at consecutive section positions.
    const auto frames = static_cast<std::int32_t>(to - from);
    const auto count = static_cast<std::int32_t>(overlap);
    const std::int64_t at = span.outStart + (from - span.docStart);
    if (!piece.source->ReadSamples({ClampPosition(at), ClampPosition(at + frames)}, out))
        failed = true;
    if (!piece.source->ReadSamples({ClampPosition(at + frames), ClampPosition(at + frames + count)}, tail.data()))
        failed = true;
    RunChain(index, out, frames, from - span.docStart);
    RunChain(index, tail.data(), count, to - span.docStart);
    tailOf = index;
    return true;
}

void CRenderer::RenderPiece(std::size_t index, std::int64_t from, std::int64_t to, float* out)
{
    const Span& span = spans[index];
    const auto frames = static_cast<std::int32_t>(to - from);
    if (!RenderWithTail(index, from, to, out))
        Fetch(index, from - span.docStart, frames, out);

    if (index == 0)
        return;
    const std::int64_t overlap = Overlap(index - 1);
    if (overlap <= 0)
        return;
    const Span& before = spans[index - 1];
    const std::int64_t blendFrom = std::max(from, span.docStart);
    const std::int64_t blendTo = std::min(to, span.docStart + overlap);
    if (blendFrom >= blendTo)
        return;
    const std::int64_t first = blendFrom - span.docStart; // frame of the overlap
    const auto count = static_cast<std::int32_t>(blendTo - blendFrom);
    // The tail kept from the previous piece's last segment, or read now (a pass that
    // starts inside the overlap).
    const float* tailFrames = tail.data() + static_cast<std::size_t>(first) * channels;
    if (tailOf != index - 1) {
        Fetch(index - 1, before.outLength + first, count, tail.data());
        tailFrames = tail.data();
    }
    const float length = static_cast<float>(overlap);
    float* current = out + (blendFrom - from) * channels;
    for (std::int32_t k = 0; k < count; ++k) {
        const float w = static_cast<float>(first + k) / length;
        for (std::uint16_t c = 0; c < channels; ++c) {
            const std::size_t i = static_cast<std::size_t>(k) * channels + c;
            current[i] = (1.0f - w) * tailFrames[i] + w * current[i];
        }
    }
}

void CRenderer::Fetch(std::size_t index, std::int64_t at, std::int32_t frames, float* out)
{
    const CPiece& piece = state.pieces[index];
    const Span& span = spans[index];
    if (!piece.source || piece.source->GetFormat().channels != channels) {
        std::fill(out, out + static_cast<std::size_t>(frames) * channels, 0.0f);
        failed = true;
        return;
    }
    if (span.inPlace) {
        const std::int64_t first = span.outStart + at;
        if (!piece.source->ReadSamples({ClampPosition(first), ClampPosition(first + frames)}, out))
            failed = true;
        RunChain(index, out, frames, at);
        return;
    }
    CChainPipeline& pipeline = PipelineAt(index, at);
    pipeline.Pull(out, frames);
    if (pipeline.Failed())
        failed = true;
}

CChainPipeline& CRenderer::PipelineAt(std::size_t index, std::int64_t at)
{
    for (std::size_t p = 0; p < 2; ++p) {
        if (pipelines[p].Piece() == index && pipelines[p].Position() == at) {
            lastPipeline = p;
            return pipelines[p];
        }
    }
    lastPipeline = 1 - lastPipeline;
    const Span& span = spans[index];
    const CPiece& piece = state.pieces[index];
    pipelines[lastPipeline].Start(index, stages.data() + span.sections, piece.chain.size(), piece.source,
        piece.range.start, span.inLength, at);
    return pipelines[lastPipeline];
}

void CRenderer::RunChain(std::size_t index, float* samples, std::int32_t frames, std::int64_t sectionOffset)
{
    const CPiece& piece = state.pieces[index];
    const std::size_t base = spans[index].sections;
    for (std::size_t c = 0; c < piece.chain.size(); ++c) {
        CEffectInstance* effect = piece.chain[c];
        if (effect->bypassed)
            continue;
        const std::int32_t at = ClampPosition(stages[base + c].sectionStart + sectionOffset);
        if (effect->Process(samples, samples, frames, at) != CC_OK) {
            std::fill(samples, samples + static_cast<std::size_t>(frames) * channels, 0.0f);
            failed = true;
            return;
        }
    }
}

std::vector<float> RenderRange(const CEditState& state, FrameRange range, std::int32_t blockFrames)
{
    CRenderer renderer(state);
    if (!renderer.Begin(range, blockFrames))
        return {};
    std::vector<float> out(static_cast<std::size_t>(std::max(range.Length(), 0)) * renderer.Channels());
    std::size_t at = 0;
    while (const std::int32_t got = renderer.Next(out.data() + at, blockFrames))
        at += static_cast<std::size_t>(got) * renderer.Channels();
    return out;
}

} // namespace quen::audio
