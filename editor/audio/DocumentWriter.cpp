#include "editor/audio/DocumentWriter.h"

#include <vector>

#include "editor/audio/PCMAudio.h"
#include "editor/audio/Renderer.h"
#include "editor/processing/ComponentRef.h"

namespace quen::audio {

namespace {

// A run of document frames written one way: straight from a source's stored samples, or
// rendered.
struct Segment {
    std::int64_t start = 0;
    std::int64_t end = 0;
    CPCMAudio* source = nullptr; // null: rendered
    std::int64_t sourceStart = 0;
};

} // namespace

CDocumentWriteTask::CDocumentWriteTask(CEditState state, BaseIO& out, WaveFormat pcm)
    : m_state(std::move(state)), m_out(out), m_pcm(pcm)
{
}

platform::ProgressTask::Outcome CDocumentWriteTask::run()
{
    const unsigned channels = m_pcm.channels;
    if (channels == 0 || !SampleConverter::SupportsBits(m_pcm.bitsPerSample)) {
        m_failure = "format";
        return Outcome::Failed;
    }
    try {
        // A piece without effects, whose source stores samples in the file's format and
        // which no cross-fade runs into, is copied as stored: exact, and without the round
        // trip through floats. Everything else is rendered, in runs as long as they go.
        std::vector<Segment> segments;
        std::int64_t at = 0;
        for (std::size_t i = 0; i < m_state.pieces.size(); ++i) {
            const CPiece& piece = m_state.pieces[i];
            const std::int64_t length = piece.OutputLength();
            if (length <= 0)
                continue;
            auto* pcm = dynamic_cast<CPCMAudio*>(piece.source);
            const bool copied = piece.chain.empty() && pcm && pcm->GetSourceFormat() == m_pcm
                && (i == 0 || m_state.pieces[i - 1].tailTrim == 0);
            if (copied)
                segments.push_back({at, at + length, pcm, piece.range.start});
            else if (!segments.empty() && !segments.back().source)
                segments.back().end = at + length;
            else
                segments.push_back({at, at + length, nullptr, 0});
            at += length;
        }
        const std::int64_t total = at;
        const std::size_t frameBytes = static_cast<std::size_t>(channels) * (m_pcm.bitsPerSample / 8);
        std::vector<float> samples(static_cast<std::size_t>(kBlockFrames) * channels);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(kBlockFrames) * frameBytes);
        CRenderer renderer(m_state);
        for (const Segment& segment : segments) {
            if (!segment.source && !renderer.Begin({static_cast<FramePos>(segment.start), static_cast<FramePos>(segment.end)}, kBlockFrames)) {
                m_failure = "render";
                return Outcome::Failed;
            }
            if (!segment.source && renderer.Channels() != channels) {
                m_failure = "format";
                return Outcome::Failed;
            }
            for (std::int64_t frame = segment.start; frame < segment.end;) {
                if (cancelRequested())
                    return Outcome::Cancelled;
                std::int32_t frames = 0;
                if (segment.source) {
                    frames = static_cast<std::int32_t>(std::min<std::int64_t>(kBlockFrames, segment.end - frame));
                    const auto from = segment.sourceStart + (frame - segment.start);
                    if (!segment.source->ReadPcm({static_cast<FramePos>(from), static_cast<FramePos>(from + frames)}, bytes.data())) {
                        m_failure = "read";
                        return Outcome::Failed;
                    }
                } else {
                    frames = renderer.Next(samples.data(), kBlockFrames);
                    if (frames <= 0 || renderer.Failed()) {
                        m_failure = "render";
                        return Outcome::Failed;
                    }
                    SampleConverter::ConvertPlain(bytes.data(), samples.data(),
                        static_cast<std::size_t>(frames) * channels, m_pcm.bitsPerSample);
                }
                if (!m_out.Write(bytes.data(), static_cast<std::uint32_t>(static_cast<std::size_t>(frames) * frameBytes))) {
                    m_failure = "write";
                    return Outcome::Failed;
                }
                frame += frames;
                m_written += frames;
                setProgress(static_cast<double>(m_written) / static_cast<double>(total));
            }
        }
    } catch (const processing::CClassComException&) {
        m_failure = "render";
        return Outcome::Failed;
    }
    return Outcome::Completed;
}

} // namespace quen::audio
