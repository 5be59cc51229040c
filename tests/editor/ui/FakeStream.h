#pragma once
// A source recording made up on the spot: each sample is a function of its frame and
// channel, its peak blocks are made from those samples, and it counts what it was asked
// for, so tests see what a paint reads.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "editor/audio/MediaStream.h"

namespace quen::test {

class FakeStream final : public audio::CMediaStream {
public:
    using Signal = std::function<float(std::int64_t frame, int channel)>;

    FakeStream(audio::FramePos length, int channels, Signal signal, std::uint32_t rate = 44'100)
        : m_length(length), m_signal(std::move(signal))
    {
        m_format = audio::WaveFormat::Pcm(rate, 16, static_cast<std::uint16_t>(channels)).FloatView();
    }

    std::int32_t GetFrameBytes() const override { return m_format.blockAlign; }
    std::int64_t GetFloatSize() const override { return std::int64_t{m_length} * m_format.blockAlign; }
    audio::FramePos GetLength() const override { return m_length; }
    audio::SampleBlock GetSamples(audio::FrameRange range) override
    {
        audio::SampleBlock block;
        block.frames = range.Length();
        block.channels = m_format.channels;
        block.samples.resize(static_cast<std::size_t>(range.Length()) * m_format.channels);
        ReadSamples(range, block.samples.data());
        return block;
    }
    bool ReadSamples(audio::FrameRange range, float* out) override
    {
        samplesRead += range.Length();
        for (std::int64_t f = range.start; f < range.end; ++f)
            for (int c = 0; c < m_format.channels; ++c)
                *out++ = f < 0 || f >= m_length ? 0.0f : m_signal(f, c);
        return true;
    }
    audio::PeakBlock GetPeaks(audio::FrameRange range, bool fromPeakFile) override
    {
        audio::PeakBlock block;
        block.channels = m_format.channels;
        block.framesPerEntry = fromPeakFile ? 256 : 1;
        const std::int64_t per = block.framesPerEntry;
        block.count = static_cast<std::int32_t>(std::max<std::int64_t>(1, range.Length() / per));
        peakEntriesRead += block.count;
        for (std::int64_t e = 0; e < block.count; ++e) {
            const std::int64_t first = (range.start / per + e) * per;
            for (int c = 0; c < m_format.channels; ++c) {
                float lo = 0.0f;
                float hi = 0.0f;
                for (std::int64_t f = first; f < std::min<std::int64_t>(first + per, m_length); ++f) {
                    const float v = m_signal(f, c);
                    lo = f == first ? v : std::min(lo, v);
                    hi = f == first ? v : std::max(hi, v);
                }
                block.values.push_back(lo);
                block.values.push_back(hi);
            }
        }
        return block;
    }
    audio::WaveFormat GetFormat() const override { return m_format; }
    audio::WaveFormat GetSourceFormat() const override { return m_format; }

    std::atomic<std::int64_t> samplesRead{0}; // read by playback and paints at once
    std::atomic<std::int64_t> peakEntriesRead{0};

private:
    audio::FramePos m_length;
    Signal m_signal;
    audio::WaveFormat m_format;
};

// A signal whose extremes differ everywhere: a sweep with a slowly changing envelope,
// opposite in the two channels.
inline float sweep(std::int64_t frame, int channel)
{
    const double t = static_cast<double>(frame);
    const double envelope = 0.2 + 0.75 * std::fabs(std::sin(t / 190'000.0));
    const double v = envelope * std::sin(t * (0.01 + 1e-8 * t));
    return static_cast<float>(channel == 0 ? v : -0.5 * v);
}

} // namespace quen::test
