// The server's two exports. The processing class key matches every effect, in menu order;
// each effect's own class key (method 135) matches that effect alone, so that a document
// record naming the key makes the same effect again. The language-aware key matches
// nothing: the texts of these effects do not depend on the interface language.

#include <cstring>
#include <new>

#include "components/effects/src/Effects.h"

namespace quen::effects {

namespace {

constexpr EffectEntry kCatalog[] = {
    {&kAmplifyDescription, makeAmplify},
    {&kNormalizeDescription, makeNormalize},
    {&kFadeInDescription, makeFadeIn},
    {&kFadeOutDescription, makeFadeOut},
    {&kEchoDescription, makeEcho},
    {&kInvertDescription, makeInvert},
    {&kSwapChannelsDescription, makeSwapChannels},
    {&kSilenceDescription, makeSilence},
    {&kRemoveDcOffsetDescription, makeRemoveDcOffset},
    {&kSpeedChangeDescription, makeSpeedChange},
    {&kNoiseReducerDescription, makeNoiseReducer},
};

bool sameKey(const CcClassKey& a, const CcClassKey& b)
{
    return std::memcmp(a.words, b.words, sizeof a.words) == 0;
}

bool matches(const EffectEntry& entry, const CcClassKey& key)
{
    const CcClassKey processing = QP_PROCESSING_KEY_INIT;
    return sameKey(key, processing) || sameKey(key, entry.description->key);
}

std::int32_t callEffect(CcComponentRef* ref, std::int32_t method, void* data, std::int32_t size)
{
    if (!ref || !ref->object)
        return CC_UNKNOWN_METHOD;
    return static_cast<Effect*>(ref->object)->CallMethod(method, data, size);
}

void destroyEffect(CcComponentRef* ref)
{
    if (ref && ref->object) {
        delete static_cast<Effect*>(ref->object);
        ref->object = nullptr;
    }
}

} // namespace

std::span<const EffectEntry> effectCatalog() { return kCatalog; }

} // namespace quen::effects

using namespace quen::effects;

extern "C" __attribute__((visibility("default"))) int32_t ccGetMatchCount(
    uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3)
{
    const CcClassKey key{{k0, k1, k2, k3}};
    int32_t count = 0;
    for (const EffectEntry& entry : effectCatalog())
        count += matches(entry, key) ? 1 : 0;
    return count;
}

extern "C" __attribute__((visibility("default"))) int32_t ccCreateInterfaces(
    uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, int32_t index, CcComponentRef* out)
{
    if (!out || index < 0)
        return 0;
    const CcClassKey key{{k0, k1, k2, k3}};
    for (const EffectEntry& entry : effectCatalog()) {
        if (!matches(entry, key))
            continue;
        if (index-- > 0)
            continue;
        try {
            std::unique_ptr<Effect> effect = entry.create();
            out->object = effect.release();
            out->key = entry.description->key;
            out->call = callEffect;
            out->destroy = destroyEffect;
            return 1;
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    return 0;
}
