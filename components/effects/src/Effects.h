#pragma once
// The effects this server offers, in menu order: each with its constant description and
// a maker of new instances.

#include <memory>
#include <span>

#include "components/effects/src/Effect.h"

namespace quen::effects {

struct EffectEntry {
    const EffectDescription* description;
    std::unique_ptr<Effect> (*create)();
};

std::span<const EffectEntry> effectCatalog();

// Descriptions and makers, one per effect (VolumeEffects.cpp, Normalize.cpp, ToolEffects.cpp, Echo.cpp,
// SpeedChange.cpp, NoiseReducer.cpp).
extern const EffectDescription kAmplifyDescription;
extern const EffectDescription kNormalizeDescription;
extern const EffectDescription kFadeInDescription;
extern const EffectDescription kFadeOutDescription;
extern const EffectDescription kEchoDescription;
extern const EffectDescription kInvertDescription;
extern const EffectDescription kSwapChannelsDescription;
extern const EffectDescription kSilenceDescription;
extern const EffectDescription kRemoveDcOffsetDescription;
extern const EffectDescription kSpeedChangeDescription;
extern const EffectDescription kNoiseReducerDescription;

std::unique_ptr<Effect> makeAmplify();
std::unique_ptr<Effect> makeNormalize();
std::unique_ptr<Effect> makeFadeIn();
std::unique_ptr<Effect> makeFadeOut();
std::unique_ptr<Effect> makeEcho();
std::unique_ptr<Effect> makeInvert();
std::unique_ptr<Effect> makeSwapChannels();
std::unique_ptr<Effect> makeSilence();
std::unique_ptr<Effect> makeRemoveDcOffset();
std::unique_ptr<Effect> makeSpeedChange();
std::unique_ptr<Effect> makeNoiseReducer();

// Class keys of this server's effects: the first word tells them apart.
constexpr CcClassKey effectKey(std::uint32_t first)
{
    return CcClassKey{{first, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}};
}

} // namespace quen::effects
