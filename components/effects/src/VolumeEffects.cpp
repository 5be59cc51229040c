// Volume: amplify by a gain in dB, fade in and fade out over the section with a linear or
// a logarithmic curve.

#include <algorithm>
#include <cmath>

#include "components/effects/src/Effects.h"

namespace quen::effects {

namespace {

constexpr ParameterSpec kAmplifyParameters[] = {
    {-96.0, 48.0, 0.0, false, "Gain (dB)", 0.5},
};

constexpr FactoryPreset kAmplifyPresets[] = {
    {"+6 dB", {6.0}},
    {"+3 dB", {3.0}},
    {"-3 dB", {-3.0}},
    {"-6 dB", {-6.0}},
    {"-12 dB", {-12.0}},
};

// Fade curve: 0 linear in amplitude, 1 logarithmic (linear in dB over kFadeRangeDb).
constexpr std::string_view kFadeCurves[] = {"Linear", "Logarithmic"};
constexpr ParameterSpec kFadeParameters[] = {
    {0.0, 1.0, 0.0, true, "Curve", 1.0, kFadeCurves},
};

constexpr FactoryPreset kFadePresets[] = {
    {"Linear", {0.0}},
    {"Logarithmic", {1.0}},
};

// The logarithmic curve rises through 60 dB and is shifted so that it starts at silence:
// g(s) = (10^(3(s - 1)) - 10^-3) / (1 - 10^-3) for s from 0 to 1.
constexpr double kFadeDecades = 3.0;
constexpr double kFadeFloor = 1e-3; // 10^-kFadeDecades

class Amplify final : public Effect {
public:
    Amplify() : Effect(kAmplifyDescription) { parametersChanged(); }

protected:
    void parametersChanged() override
    {
        m_gain = static_cast<float>(std::pow(10.0, parameter(0) / 20.0));
    }

    void process(const float* in, float* out, std::int32_t frames, std::int32_t) override
    {
        const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels());
        const float gain = m_gain;
        for (std::size_t i = 0; i < count; ++i)
            out[i] = in[i] * gain;
    }

private:
    float m_gain = 1.0f;
};

class Fade final : public Effect {
public:
    Fade(const EffectDescription& description, bool rising) : Effect(description), m_rising(rising) {}

protected:
    void process(const float* in, float* out, std::int32_t frames, std::int32_t position) override
    {
        // t runs from 0 at the section's first frame to 1 at its last; s is the level
        // position on the curve (t when fading in, 1 - t when fading out).
        const std::int32_t length = sectionLength();
        const double step = length > 1 ? 1.0 / (length - 1) : 0.0;
        const bool logarithmic = parameter(0) != 0.0;
        const auto levelAt = [&](std::int64_t frame) {
            const double t = length > 1 ? static_cast<double>(frame) * step : 1.0;
            return m_rising ? t : 1.0 - t;
        };
        // On the logarithmic curve e = 10^(3(s - 1)) advances by one factor per frame,
        // computed afresh for every block so that no error gathers.
        double e = std::pow(10.0, kFadeDecades * (levelAt(position) - 1.0));
        const double ratio = std::pow(10.0, kFadeDecades * (m_rising ? step : -step));
        const double floorScale = 1.0 / (1.0 - kFadeFloor);
        const std::size_t n = static_cast<std::size_t>(channels());
        for (std::int32_t f = 0; f < frames; ++f) {
            const double s = levelAt(static_cast<std::int64_t>(position) + f);
            double g;
            if (s <= 0.0)
                g = 0.0;
            else if (s >= 1.0)
                g = 1.0;
            else
                g = logarithmic ? (e - kFadeFloor) * floorScale : s;
            const float gain = static_cast<float>(g);
            const std::size_t base = static_cast<std::size_t>(f) * n;
            for (std::size_t c = 0; c < n; ++c)
                out[base + c] = in[base + c] * gain;
            e *= ratio;
        }
    }

private:
    bool m_rising;
};

constexpr char kAmplifyMenu[] =
    "VOLUME\\Amplify\\+6 dB[0]\nVOLUME\\Amplify\\+3 dB[1]\nVOLUME\\Amplify\\-3 dB[2]\n"
    "VOLUME\\Amplify\\-6 dB[3]\nVOLUME\\Amplify\\-12 dB[4]";

} // namespace

const EffectDescription kAmplifyDescription{
    effectKey(0x51E7A001u), "Amplify", kAmplifyMenu, kAmplifyParameters, kAmplifyPresets};
const EffectDescription kFadeInDescription{effectKey(0x51E7A002u), "Fade in",
    "VOLUME\\Fade in\\Linear[0]\nVOLUME\\Fade in\\Logarithmic[1]", kFadeParameters, kFadePresets};
const EffectDescription kFadeOutDescription{effectKey(0x51E7A003u), "Fade out",
    "VOLUME\\Fade out\\Linear[0]\nVOLUME\\Fade out\\Logarithmic[1]", kFadeParameters, kFadePresets};

std::unique_ptr<Effect> makeAmplify() { return std::make_unique<Amplify>(); }
std::unique_ptr<Effect> makeFadeIn() { return std::make_unique<Fade>(kFadeInDescription, true); }
std::unique_ptr<Effect> makeFadeOut() { return std::make_unique<Fade>(kFadeOutDescription, false); }

} // namespace quen::effects
