#include "editor/audio/FormatConversion.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "editor/audio/PCMAudio.h"
#include "editor/audio/PeakFiles.h"
#include "editor/audio/RateConverter.h"
#include "editor/audio/Renderer.h"
#include "editor/audio/SampleConverter.h"
#include "editor/processing/ComponentRef.h"

namespace quen::audio {

WaveFormat TargetFormat(const ConversionTarget& target)
{
    WaveFormat format;
    format.formatTag = WaveFormat::TagPcm;
    format.channels = target.channels;
    format.samplesPerSec = target.rate;
    format.bitsPerSample = target.bits;
    format.blockAlign = static_cast<std::uint16_t>(target.bits * target.channels / 8);
    format.avgBytesPerSec = format.blockAlign * target.rate;
    format.extraSize = 0;
    return format;
}

std::int64_t TargetLength(std::int64_t frames, std::uint32_t from, std::uint32_t to)
{
    if (frames <= 0 || from == 0)
        return 0;
    // At most 2^31 frames times a 32-bit rate: the product fits 64 bits.
    return std::max<std::int64_t>(1, frames * static_cast<std::int64_t>(to) / static_cast<std::int64_t>(from));
}

FramePos RescalePosition(FramePos position, std::uint32_t from, std::uint32_t to)
{
    if (from == 0)
        return position;
    const std::int64_t scaled = static_cast<std::int64_t>(position) * to / static_cast<std::int64_t>(from);
    return static_cast<FramePos>(std::clamp<std::int64_t>(scaled, std::numeric_limits<FramePos>::min(),
        std::numeric_limits<FramePos>::max()));
}

void FollowPiecesFormat(CEditState& state)
{
    if (state.pieces.empty() || !state.pieces.front().source)
        return;
    CMediaStream* first = state.pieces.front().source;
    const WaveFormat format = first->GetSourceFormat();
    // A PCM source's stored format is the document's; other sources (made up, handed over)
    // only say their rate and channels, and the document keeps its depth while those agree.
    const bool stored = dynamic_cast<CPCMAudio*>(first) != nullptr;
    if (!stored && format.samplesPerSec == state.format.samplesPerSec && format.channels == state.format.channels)
        return;
    state.format = format;
    const auto at = std::find_if(state.sources.begin(), state.sources.end(),
        [&](const std::shared_ptr<CMediaStream>& source) { return source.get() == first; });
    if (at != state.sources.end())
        std::rotate(state.sources.begin(), at, at + 1);
}

// Takes the converted floats, keeps exactly length frames, writes them as PCM into the data
// block and summarises the peaks of every whole run of 256 frames.
class CFormatConversionTask::Output {
public:
    // Frames staged before a write: whole peak runs only, so every run is summarised whole.
    static constexpr std::size_t kStageFrames = 64 * CPeakFileManager::kFramesPerPeak;

    Output(RaffIO& data, const WaveFormat& pcm, std::int64_t length)
        : m_data(data), m_pcm(pcm), m_length(length), m_frameBytes(pcm.blockAlign),
          m_stage(kStageFrames * pcm.blockAlign)
    {
        m_peaks.reserve(static_cast<std::size_t>(length / CPeakFileManager::kFramesPerPeak) * 2 * pcm.channels);
    }

    bool Put(const float* samples, std::size_t frames)
    {
        while (frames > 0 && m_accepted < m_length) {
            const std::size_t room = kStageFrames - m_staged;
            const std::size_t take = std::min<std::size_t>(
                {frames, room, static_cast<std::size_t>(m_length - m_accepted)});
            SampleConverter::ConvertPlain(m_stage.data() + m_staged * m_frameBytes, samples, take * m_pcm.channels,
                m_pcm.bitsPerSample);
            m_staged += take;
            m_accepted += static_cast<std::int64_t>(take);
            samples += take * m_pcm.channels;
            frames -= take;
            if (m_staged == kStageFrames && !WriteStage())
                return false;
        }
        return true;
    }

    // Pads with silence up to the length and writes what is staged.
    bool Finish()
    {
        const std::vector<float> silence(kStageFrames * m_pcm.channels, 0.0f);
        while (m_accepted < m_length)
            if (!Put(silence.data(), std::min<std::size_t>(kStageFrames, static_cast<std::size_t>(m_length - m_accepted))))
                return false;
        return m_staged == 0 || WriteStage();
    }

    const std::vector<float>& Peaks() const { return m_peaks; }

private:
    bool WriteStage()
    {
        const std::size_t bytes = m_staged * m_frameBytes;
        if (!m_data.Seek(static_cast<std::int32_t>(m_writtenBytes)))
            return false;
        for (std::size_t at = 0; at < bytes;) {
            const std::size_t part = std::min<std::size_t>(bytes - at, CTempStore::kCopyChunk);
            if (!m_data.Write(m_stage.data() + at, static_cast<std::uint32_t>(part)))
                return false;
            at += part;
        }
        m_writtenBytes += static_cast<std::int64_t>(bytes);
        const std::size_t runs = m_staged / CPeakFileManager::kFramesPerPeak;
        const std::size_t first = m_peaks.size();
        m_peaks.resize(first + runs * 2 * m_pcm.channels);
        PeakBuildJob::Summarise(m_stage.data(), runs, m_pcm, m_peaks.data() + first);
        m_staged = 0;
        return true;
    }

    RaffIO& m_data;
    WaveFormat m_pcm;
    std::int64_t m_length;
    std::size_t m_frameBytes;
    std::vector<unsigned char> m_stage;
    std::size_t m_staged = 0;
    std::int64_t m_accepted = 0;
    std::int64_t m_writtenBytes = 0;
    std::vector<float> m_peaks;
};

CFormatConversionTask::CFormatConversionTask(CEditState state, WaveFormat from, const ConversionTarget& target,
    CTempStore& store)
    : m_state(std::move(state)), m_from(from), m_target(TargetFormat(target)), m_quality(target.quality),
      m_store(store)
{
}

platform::ProgressTask::Outcome CFormatConversionTask::Fail(const char* why)
{
    m_failure = why;
    m_data.reset();
    m_peaks.reset();
    return Outcome::Failed;
}

platform::ProgressTask::Outcome CFormatConversionTask::run()
{
    if (m_from.channels == 0 || m_from.samplesPerSec == 0)
        return Fail("format");
    if (!SampleConverter::SupportsBits(m_target.bitsPerSample) || m_target.blockAlign == 0
        || m_target.samplesPerSec == 0)
        return Fail("format");
    CRateConverter converter;
    if (!converter.Create(m_from, m_target, CRateConverter::kModeFloat, m_quality, kBlockFrames))
        return Fail("converter");
    const std::int64_t total = m_state.Length();
    m_length = TargetLength(total, m_from.samplesPerSec, m_target.samplesPerSec);
    const std::int64_t dataBytes = m_length * m_target.blockAlign;
    const std::int64_t peakBytes = CPeakFileManager::PeakDataSize(m_length, m_target);
    // Frames are 32-bit positions and a store block is at most 2^31 − 1 bytes.
    if (total <= 0 || m_length > std::numeric_limits<FramePos>::max()
        || dataBytes + peakBytes > std::numeric_limits<std::int32_t>::max())
        return Fail("size");
    m_data = m_store.InsertBlock(static_cast<std::uint32_t>(dataBytes));
    if (!m_data)
        return Fail("store");
    m_data->format = m_target;
    Output output(*m_data, m_target, m_length);
    const CRateConverter::Sink sink = [&](const float* samples, std::size_t frames) {
        return output.Put(samples, frames);
    };
    try {
        CRenderer renderer(m_state);
        if (!renderer.Begin({0, static_cast<FramePos>(total)}, kBlockFrames) || renderer.Channels() != m_from.channels)
            return Fail("render");
        std::vector<float> input(static_cast<std::size_t>(kBlockFrames) * m_from.channels);
        std::int64_t read = 0;
        while (read < total) {
            if (cancelRequested()) {
                m_data.reset();
                return Outcome::Cancelled;
            }
            const std::int32_t frames = renderer.Next(input.data(), kBlockFrames);
            if (frames <= 0)
                break;
            if (renderer.Failed())
                return Fail("render");
            if (!converter.Convert(input.data(), static_cast<std::size_t>(frames), sink))
                return Fail("write");
            read += frames;
            setProgress(static_cast<double>(read) / static_cast<double>(total));
        }
        if (read < total)
            return Fail("render");
    } catch (const processing::CClassComException&) {
        return Fail("render");
    }
    if (!converter.Flush(sink) || !output.Finish())
        return Fail("write");
    m_peaks = m_store.InsertBlock(static_cast<std::uint32_t>(peakBytes));
    if (!m_peaks)
        return Fail("store");
    m_peaks->format = m_target;
    const auto* bytes = reinterpret_cast<const unsigned char*>(output.Peaks().data());
    for (std::int64_t at = 0; at < peakBytes;) {
        const auto part = static_cast<std::uint32_t>(std::min<std::int64_t>(peakBytes - at, CTempStore::kCopyChunk));
        if (!m_peaks->Seek(static_cast<std::int32_t>(at)) || !m_peaks->Write(bytes + at, part))
            return Fail("write");
        at += part;
    }
    return Outcome::Completed;
}

} // namespace quen::audio
