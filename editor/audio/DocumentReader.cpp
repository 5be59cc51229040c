#include "editor/audio/DocumentReader.h"

#include <algorithm>
#include <cstring>

#include "editor/audio/PCMAudio.h"
#include "editor/audio/VectorClones.h"

namespace quen::audio {

namespace {

// The loops below are the whole cost of reading a plain document: each is written so that
// the compiler turns it into vector code (no branches, no aliasing between in and out).
QUEN_VECTOR_CLONES
void pcm16ToFloat(const unsigned char* __restrict in, float* __restrict out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::int16_t value;
        std::memcpy(&value, in + 2 * i, 2);
        out[i] = static_cast<float>(value) * kScale16;
    }
}

QUEN_VECTOR_CLONES
void pcm32ToFloat(const unsigned char* __restrict in, float* __restrict out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::int32_t value;
        std::memcpy(&value, in + 4 * i, 4);
        out[i] = static_cast<float>(value) * kScale32;
    }
}

} // namespace

bool StoredSamplesToFloat(const void* stored, float* out, std::size_t count, const WaveFormat& format)
{
    const auto* in = static_cast<const unsigned char*>(stored);
    if (format.formatTag == WaveFormat::TagFloat) {
        if (format.bitsPerSample != 32)
            return false;
        std::memcpy(out, in, count * sizeof(float));
        return true;
    }
    switch (format.bitsPerSample) {
    case 16:
        pcm16ToFloat(in, out, count);
        return true;
    case 32:
        pcm32ToFloat(in, out, count);
        return true;
    default:
        return ConvertToFloat(in, out, count, format.bitsPerSample);
    }
}

bool CDocumentReader::Begin(FrameRange range, std::int32_t maxBlockFrames)
{
    m_channels = m_state.format.channels;
    if (m_channels == 0 && !m_state.sources.empty())
        m_channels = m_state.sources.front()->GetFormat().channels;
    if (m_channels == 0 || maxBlockFrames <= 0 || range.end < range.start)
        return false;
    m_blockFrames = maxBlockFrames;
    m_position = std::max<std::int64_t>(range.start, 0);
    m_end = range.end;
    m_segment = 0;
    m_readFailed = false;
    m_rendering = false;
    m_renderer.reset();

    // The document laid out as runs read as stored and runs rendered, clipped to the range;
    // the frames past the last piece are a rendered run (the renderer gives zeros there).
    m_segments.clear();
    std::int64_t at = 0;
    const auto add = [&](Segment segment) {
        const std::int64_t unclipped = segment.start;
        segment.start = std::max(segment.start, m_position);
        segment.end = std::min(segment.end, m_end);
        if (segment.start >= segment.end)
            return;
        segment.sourceStart += segment.start - unclipped;
        if (!segment.source && !m_segments.empty() && !m_segments.back().source
            && m_segments.back().end == segment.start)
            m_segments.back().end = segment.end;
        else
            m_segments.push_back(segment);
    };
    for (std::size_t i = 0; i < m_state.pieces.size() && at < m_end; ++i) {
        const CPiece& piece = m_state.pieces[i];
        const std::int64_t length = piece.OutputLength();
        if (length <= 0)
            continue;
        auto* pcm = dynamic_cast<CPCMAudio*>(piece.source);
        const bool stored = piece.chain.empty() && pcm && pcm->GetSourceFormat().channels == m_channels
            && (i == 0 || m_state.pieces[i - 1].tailTrim == 0);
        add({at, at + length, stored ? pcm : nullptr, stored ? std::int64_t{piece.range.start} : 0});
        at += length;
    }
    add({at, m_end, nullptr, 0});
    m_plain = std::none_of(m_segments.begin(), m_segments.end(), [&](const Segment& s) {
        return !s.source && s.start < at; // zeros past the end need no renderer
    });
    // A document that cannot be rendered fails here, as the renderer's own pass would.
    if (!m_plain) {
        m_renderer = std::make_unique<CRenderer>(m_state);
        if (!m_renderer->Begin({static_cast<FramePos>(m_position), static_cast<FramePos>(m_end)}, m_blockFrames))
            return false;
    }
    return true;
}

std::int32_t CDocumentReader::Next(float* out, std::int32_t frames)
{
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>({frames, m_blockFrames, m_end - m_position}));
    if (count <= 0 || !out)
        return 0;
    const std::size_t channels = m_channels;
    std::int32_t done = 0;
    while (done < count) {
        while (m_segment < m_segments.size() && m_segments[m_segment].end <= m_position) {
            ++m_segment;
            m_rendering = false;
        }
        float* into = out + static_cast<std::size_t>(done) * channels;
        if (m_segment >= m_segments.size()) {
            std::fill(into, out + static_cast<std::size_t>(count) * channels, 0.0f);
            m_position += count - done;
            done = count;
            break;
        }
        const Segment& segment = m_segments[m_segment];
        const auto frames = static_cast<std::int32_t>(std::min<std::int64_t>(count - done, segment.end - m_position));
        if (segment.source) {
            const WaveFormat format = segment.source->GetSourceFormat();
            const std::size_t bytes = static_cast<std::size_t>(frames) * format.blockAlign;
            if (m_pcm.size() < bytes)
                m_pcm.resize(bytes);
            const std::int64_t from = segment.sourceStart + (m_position - segment.start);
            if (!segment.source->ReadPcm({static_cast<FramePos>(from), static_cast<FramePos>(from + frames)}, m_pcm.data()))
                m_readFailed = true;
            if (!StoredSamplesToFloat(m_pcm.data(), into, static_cast<std::size_t>(frames) * channels, format)) {
                std::fill(into, into + static_cast<std::size_t>(frames) * channels, 0.0f);
                m_readFailed = true;
            }
        } else {
            if (!m_rendering) {
                if (!m_renderer)
                    m_renderer = std::make_unique<CRenderer>(m_state);
                m_readFailed = m_readFailed || m_renderer->Failed(); // Begin clears it
                if (!m_renderer->Begin({static_cast<FramePos>(m_position), static_cast<FramePos>(segment.end)}, m_blockFrames))
                    return done;
                m_rendering = true;
            }
            if (m_renderer->Next(into, frames) != frames)
                return done;
        }
        m_position += frames;
        done += frames;
    }
    return done;
}

bool CDocumentReader::Failed() const
{
    return m_readFailed || (m_renderer && m_renderer->Failed());
}

} // namespace quen::audio
