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

std::int64_t SourceFrame(std::int64_t outputPosition, double ratio)
{
    return static_cast<std::int64_t>(std::floor(static_cast<double>(outputPosition) / ratio));
}

} // namespace

bool CRenderer::Begin(FrameRange range, std::int32_t maxBlockFrames)
{
    channels = state.format.channels;
    if (channels == 0 && !state.sources.empty())
        channels = state.sources.front()->GetFormat().channels;
    if (channels == 0 || maxBlockFrames <= 0 || range.end < range.start)
        return false;

    spans.clear();
    sectionStarts.clear();
    spans.reserve(state.pieces.size());
    std::unordered_map<const CEffectInstance*, std::int64_t> section;
    std::int64_t sum = 0;
    double smallestRatio = 1.0;
    for (const CPiece& piece : state.pieces) {
        Span span;
        span.ratio = piece.Ratio();
        const FrameRange out = piece.OutputRange(span.ratio);
        span.docStart = sum;
        span.outStart = out.start;
        span.outLength = static_cast<std::int64_t>(out.end) - out.start;
        span.sections = sectionStarts.size();
        for (const CEffectInstance* effect : piece.chain) {
            std::int64_t& at = section[effect];
            sectionStarts.push_back(at);
            at += span.outLength;
        }
        smallestRatio = std::min(smallestRatio, span.ratio);
        sum += span.outLength;
        spans.push_back(span);
    }

    // A chain that shortens its input needs more source frames than it gives.
    std::int64_t longestOverlap = 0;
    for (std::size_t i = 0; i + 1 < spans.size(); ++i)
        longestOverlap = std::max(longestOverlap, Overlap(i));
    const double sourceFrames =
        std::ceil(static_cast<double>(maxBlockFrames) / smallestRatio) + 2.0 + static_cast<double>(longestOverlap);
    if (sourceFrames > static_cast<double>(std::numeric_limits<std::int32_t>::max() / channels))
        return false;
    scratchFrames = static_cast<std::int32_t>(sourceFrames);
    scratch.assign(static_cast<std::size_t>(scratchFrames) * channels, 0.0f);
    tail.assign(static_cast<std::size_t>(scratchFrames) * channels, 0.0f);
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
    if (overlap <= 0 || span.ratio != 1.0 || to != span.docStart + span.outLength || !piece.source
        || piece.source->GetFormat().channels != channels || overlap > scratchFrames)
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
        Fetch(index, span.outStart + (from - span.docStart), frames, out, from - span.docStart);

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
        Fetch(index - 1, before.outStart + before.outLength + first, count, tail.data(), before.outLength + first);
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

void CRenderer::Fetch(std::size_t index, std::int64_t at, std::int32_t frames, float* out, std::int64_t sectionOffset)
{
    const CPiece& piece = state.pieces[index];
    const double ratio = spans[index].ratio;
    if (!piece.source || piece.source->GetFormat().channels != channels) {
        std::fill(out, out + static_cast<std::size_t>(frames) * channels, 0.0f);
        failed = true;
        return;
    }
    if (ratio == 1.0) {
        const FrameRange range{ClampPosition(at), ClampPosition(at + frames)};
        if (!piece.source->ReadSamples(range, out))
            failed = true;
        RunChain(index, out, frames, sectionOffset);
        return;
    }
    const std::int64_t first = SourceFrame(at, ratio);
    const std::int64_t last = SourceFrame(at + frames - 1, ratio);
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(last - first + 1, scratchFrames));
    if (!piece.source->ReadSamples({ClampPosition(first), ClampPosition(first + count)}, scratch.data()))
        failed = true;
    RunChain(index, scratch.data(), count, SourceFrame(sectionOffset, ratio));
    for (std::int32_t k = 0; k < frames; ++k) {
        const std::int64_t from = std::min<std::int64_t>(SourceFrame(at + k, ratio) - first, count - 1);
        std::copy_n(scratch.data() + from * channels, channels, out + static_cast<std::size_t>(k) * channels);
    }
}

void CRenderer::RunChain(std::size_t index, float* samples, std::int32_t frames, std::int64_t sectionOffset)
{
    const CPiece& piece = state.pieces[index];
    const std::size_t base = spans[index].sections;
    for (std::size_t c = 0; c < piece.chain.size(); ++c) {
        CEffectInstance* effect = piece.chain[c];
        if (effect->bypassed)
            continue;
        const std::int32_t at = ClampPosition(sectionStarts[base + c] + sectionOffset);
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
