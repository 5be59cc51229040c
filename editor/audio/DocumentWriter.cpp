#include "editor/audio/DocumentWriter.h"

#include <vector>

#include "editor/audio/Renderer.h"
#include "editor/processing/ComponentRef.h"

namespace quen::audio {

CDocumentWriteTask::CDocumentWriteTask(CEditState state, BaseIO& out, WaveFormat pcm)
    : m_state(std::move(state)), m_out(out), m_pcm(pcm)
{
}

platform::ProgressTask::Outcome CDocumentWriteTask::run()
{
    const std::int64_t length = m_state.Length();
    const unsigned channels = m_pcm.channels;
    if (channels == 0 || !SampleConverter::SupportsBits(m_pcm.bitsPerSample)) {
        m_failure = "format";
        return Outcome::Failed;
    }
    CRenderer renderer(m_state);
    std::vector<float> samples(static_cast<std::size_t>(kBlockFrames) * channels);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(kBlockFrames) * channels * (m_pcm.bitsPerSample / 8));
    try {
        if (length > 0 && !renderer.Begin({0, static_cast<FramePos>(length)}, kBlockFrames)) {
            m_failure = "render";
            return Outcome::Failed;
        }
        if (length > 0 && renderer.Channels() != channels) {
            m_failure = "format";
            return Outcome::Failed;
        }
        while (m_written < length) {
            if (cancelRequested())
                return Outcome::Cancelled;
            const std::int32_t frames = renderer.Next(samples.data(), kBlockFrames);
            if (frames <= 0 || renderer.Failed()) {
                m_failure = "render";
                return Outcome::Failed;
            }
            SampleConverter::ConvertPlain(bytes.data(), samples.data(), static_cast<std::size_t>(frames) * channels,
                m_pcm.bitsPerSample);
            const auto count = static_cast<std::uint32_t>(frames) * channels * (m_pcm.bitsPerSample / 8);
            if (!m_out.Write(bytes.data(), count)) {
                m_failure = "write";
                return Outcome::Failed;
            }
            m_written += frames;
            setProgress(static_cast<double>(m_written) / static_cast<double>(length));
        }
    } catch (const processing::CClassComException&) {
        m_failure = "render";
        return Outcome::Failed;
    }
    return Outcome::Completed;
}

} // namespace quen::audio
