// Echo: the signal returns after a delay, each return fed back at the feedback level.
//   w[n] = x[n] + feedback * w[n - D]
//   y[n] = x[n] + mix * w[n - D]
// so an impulse comes back at D, 2D, 3D ... with levels mix, mix * feedback,
// mix * feedback^2 ... The delay line is sized for the longest delay whenever the format
// is set, so neither a preset nor a loaded state allocates.

#include <algorithm>
#include <cmath>
#include <vector>

#include "components/effects/src/Effects.h"

namespace quen::effects {

namespace {

constexpr double kMaxDelayMs = 2000.0;

constexpr ParameterSpec kEchoParameters[] = {
    {1.0, kMaxDelayMs, 300.0, false, "Delay (ms)", 10.0},
    {0.0, 0.95, 0.35, false, "Feedback", 0.05},
    {0.0, 1.0, 0.5, false, "Mix", 0.05}, // level of the echo beside the dry signal
};

constexpr FactoryPreset kEchoPresets[] = {
    {"Short", {120.0, 0.2, 0.4}},
    {"Medium", {300.0, 0.35, 0.5}},
    {"Long", {700.0, 0.5, 0.5}},
};

class Echo final : public Effect {
public:
    Echo() : Effect(kEchoDescription)
    {
        Echo::formatChanged();
        Echo::parametersChanged();
    }

protected:
    void formatChanged() override
    {
        const auto longest = static_cast<std::size_t>(std::ceil(kMaxDelayMs * sampleRate() / 1000.0)) + 1;
        m_line.assign(longest * static_cast<std::size_t>(channels()), 0.0f);
        m_delay = 1;
        m_index = 0;
    }

    void parametersChanged() override
    {
        const auto delay = static_cast<std::size_t>(
            std::max(1L, std::lround(parameter(0) * sampleRate() / 1000.0)));
        m_feedback = static_cast<float>(parameter(1));
        m_mix = static_cast<float>(parameter(2));
        if (delay != m_delay) {
            m_delay = delay;
            clearMemory();
        }
    }

    void clearMemory() override
    {
        std::fill_n(m_line.begin(), m_delay * static_cast<std::size_t>(channels()), 0.0f);
        m_index = 0;
    }

    void process(const float* in, float* out, std::int32_t frames, std::int32_t) override
    {
        const std::size_t n = static_cast<std::size_t>(channels());
        const float feedback = m_feedback;
        const float mix = m_mix;
        float* line = m_line.data();
        std::size_t index = m_index;
        for (std::int32_t f = 0; f < frames; ++f) {
            float* tap = line + index * n;
            const float* x = in + static_cast<std::size_t>(f) * n;
            float* y = out + static_cast<std::size_t>(f) * n;
            for (std::size_t c = 0; c < n; ++c) {
                const float delayed = tap[c];
                const float dry = x[c];
                y[c] = dry + mix * delayed;
                tap[c] = dry + feedback * delayed;
            }
            if (++index == m_delay)
                index = 0;
        }
        m_index = index;
    }

private:
    std::vector<float> m_line;
    std::size_t m_delay = 1;
    std::size_t m_index = 0;
    float m_feedback = 0.0f;
    float m_mix = 0.0f;
};

} // namespace

const EffectDescription kEchoDescription{effectKey(0x51E7A004u), "Echo",
    "EFFECTS\\Echo\\Short[0]\nEFFECTS\\Echo\\Medium[1]\nEFFECTS\\Echo\\Long[2]", kEchoParameters,
    kEchoPresets};

std::unique_ptr<Effect> makeEcho() { return std::make_unique<Echo>(); }

} // namespace quen::effects
