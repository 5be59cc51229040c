#pragma once
// A view document whose samples are a function of frame and channel (zeros outside it); it
// remembers the ranges it was asked to read.

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "editor/ui/view/ViewDocument.h"

namespace quen::test {

class SignalDocument final : public ui::view::ViewDocument {
public:
    using Signal = std::function<float(std::int64_t frame, int channel)>;

    SignalDocument(audio::FramePos length, int channels, Signal signal, std::uint32_t rate = 44'100)
        : m_length(length), m_format(audio::WaveFormat::Pcm(rate, 16, static_cast<std::uint16_t>(channels)).FloatView()),
          m_signal(std::move(signal))
    {
    }

    audio::FramePos Length() const override { return m_length; }
    audio::WaveFormat Format() const override { return m_format; }
    void ColumnExtremes(const std::vector<audio::FramePos>& bounds, std::vector<float>& out) override
    {
        out.assign((bounds.size() - 1) * 2 * m_format.channels, 0.0f);
    }
    bool ReadSamples(audio::FrameRange range, std::vector<float>& out) override
    {
        reads.push_back(range);
        out.clear();
        for (std::int64_t f = range.start; f < range.end; ++f)
            for (int c = 0; c < m_format.channels; ++c)
                out.push_back(f < 0 || f >= m_length ? 0.0f : m_signal(f, c));
        return true;
    }

    std::vector<audio::FramePos> Dividers() const override { return dividers; }

    std::vector<audio::FrameRange> reads;
    std::vector<audio::FramePos> dividers;

private:
    audio::FramePos m_length;
    audio::WaveFormat m_format;
    Signal m_signal;
};

// A sine of frequency hz at amplitude, at rate.
inline SignalDocument::Signal Sine(double hz, double amplitude = 0.5, double rate = 44'100)
{
    return [=](std::int64_t f, int) {
        return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(f) / rate));
    };
}

} // namespace quen::test
