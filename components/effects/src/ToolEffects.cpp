// Tools: invert the polarity, swap the first two channels, silence the section, remove a
// DC offset with a first-order high-pass filter.

#include <array>
#include <cmath>
#include <numbers>

#include "components/effects/src/Effects.h"

namespace quen::effects {

namespace {

// Number of interleaved floats in a block: frames times channels, computed in size_t.
std::size_t sampleCount(std::int32_t frames, int channels)
{
    return static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
}

class Invert final : public Effect {
public:
    Invert() : Effect(kInvertDescription) {}

protected:
    void process(const float* in, float* out, std::int32_t frames, std::int32_t) override
    {
        // Each output depends only on the input at the same index, so the loop also works when in
        // and out are one buffer.
        const std::size_t count = sampleCount(frames, channels());
        for (std::size_t i = 0; i < count; ++i)
            out[i] = -in[i];
    }
};

class SwapChannels final : public Effect {
public:
    SwapChannels() : Effect(kSwapChannelsDescription) {}

protected:
    // The first two channels change places; further channels stay; mono passes unchanged.
    void process(const float* in, float* out, std::int32_t frames, std::int32_t) override
    {
        const std::size_t n = static_cast<std::size_t>(channels());
        const std::size_t count = sampleCount(frames, channels());
        if (n < 2) {
            for (std::size_t i = 0; i < count; ++i)
                out[i] = in[i];
            return;
        }
        // base steps by whole frames, so base and base + 1 are the first two channels of one
        // frame.
        for (std::size_t base = 0; base < count; base += n) {
            // Both samples are read before either is written, so the swap also holds when out is
            // in.
            const float left = in[base];
            const float right = in[base + 1];
            out[base] = right;
            out[base + 1] = left;
            for (std::size_t c = 2; c < n; ++c)
                out[base + c] = in[base + c];
        }
    }
};

class Silence final : public Effect {
public:
    Silence() : Effect(kSilenceDescription) {}

protected:
    // The input is never read, and every sample of the block becomes 0.
    void process(const float*, float* out, std::int32_t frames, std::int32_t) override
    {
        const std::size_t count = sampleCount(frames, channels());
        for (std::size_t i = 0; i < count; ++i)
            out[i] = 0.0f;
    }
};

constexpr ParameterSpec kDcParameters[] = {
    {1.0, 200.0, 5.0, false, "Cut-off (Hz)", 1.0},
};

// y[n] = x[n] - x[n-1] + r * y[n-1], r = exp(-2 pi fc / fs). The filter starts primed with
// the block's first sample as the previous input, so an offset present from the first
// frame is removed at once instead of leaving a decaying step.
class RemoveDcOffset final : public Effect {
public:
    RemoveDcOffset() : Effect(kRemoveDcOffsetDescription) { parametersChanged(); }

protected:
    void parametersChanged() override
    {
        // Example: 5 Hz at 44100 Hz gives exp(-0.000712), about 0.99929; a higher cut-off lowers
        // the pole and removes more of the low end.
        m_pole = std::exp(-2.0 * std::numbers::pi * parameter(0) / sampleRate());
    }

    // After this, the next block primes the filter again from its first frame.
    void clearMemory() override { m_primed = false; }

    void process(const float* in, float* out, std::int32_t frames, std::int32_t) override
    {
        const std::size_t n = static_cast<std::size_t>(channels());
        // Once primed, the first frame gives y = x - x + 0 = 0, and a constant offset of 0.2 stays
        // at 0 from there on.
        if (!m_primed) {
            for (std::size_t c = 0; c < n; ++c) {
                m_lastInput[c] = in[c];
                m_lastOutput[c] = 0.0;
            }
            m_primed = true;
        }
        const double pole = m_pole;
        const std::size_t count = sampleCount(frames, channels());
        // Each pass of this loop handles one frame, keeping one filter state per channel.
        for (std::size_t base = 0; base < count; base += n) {
            for (std::size_t c = 0; c < n; ++c) {
                const double x = in[base + c];
                const double y = x - m_lastInput[c] + pole * m_lastOutput[c];
                m_lastInput[c] = x;
                m_lastOutput[c] = y;
                out[base + c] = static_cast<float>(y);
            }
        }
    }

private:
    // Overwritten by parametersChanged, which the constructor calls.
    double m_pole = 1.0;
    bool m_primed = false;
    // Sized for kMaxChannels, so channels() must not exceed it.
    std::array<double, kMaxChannels> m_lastInput{};
    std::array<double, kMaxChannels> m_lastOutput{};
};

} // namespace

// The tools take no parameters and have no presets, so their menu path has no sub-entries.
const EffectDescription kInvertDescription{effectKey(0x51E7A005u), "Invert", "TOOLS\\", {}, {}};
const EffectDescription kSwapChannelsDescription{effectKey(0x51E7A006u), "Swap channels", "TOOLS\\", {}, {}};
const EffectDescription kSilenceDescription{effectKey(0x51E7A007u), "Silence", "TOOLS\\", {}, {}};
const EffectDescription kRemoveDcOffsetDescription{
    effectKey(0x51E7A008u), "Remove DC offset", "TOOLS\\", kDcParameters, {}};

// Each call returns a new instance.
std::unique_ptr<Effect> makeInvert() { return std::make_unique<Invert>(); }
std::unique_ptr<Effect> makeSwapChannels() { return std::make_unique<SwapChannels>(); }
std::unique_ptr<Effect> makeSilence() { return std::make_unique<Silence>(); }
std::unique_ptr<Effect> makeRemoveDcOffset() { return std::make_unique<RemoveDcOffset>(); }

} // namespace quen::effects
