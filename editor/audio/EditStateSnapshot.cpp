/*
 * Makes a copy of an edit state that shares its sources, pieces and labels but gets fresh effect
 * instances. Each instance is made again from its class key and given the same bypass flag, the
 * document format and the same saved settings. A map from each old instance to its clone then
 * rewrites every piece chain. Any CClassComException from making or configuring a clone escapes
 * the function.
 */
#include "editor/audio/EditStateSnapshot.h"

#include <unordered_map>

namespace quen::audio {

CEditState CopyWithOwnEffects(const CEditState& state, const processing::CServerSet* servers)
{
    CEditState copy;
    copy.format = state.format;
    copy.sources = state.sources;
    copy.labels = state.labels;
    copy.pieces = state.pieces;
    WaveFormat format = state.format;
    // An empty format (no channels) falls back to the first source's format, as when a record is
    // read.
    if (format.channels == 0 && !state.sources.empty())
        format = state.sources.front()->GetSourceFormat();

    std::unordered_map<const CEffectInstance*, CEffectInstance*> own;
    own.reserve(state.effects.size());
    for (const std::shared_ptr<CEffectInstance>& effect : state.effects) {
        std::shared_ptr<CEffectInstance> clone = CEffectInstance::CreateFromKey(effect->ClassKey(), servers);
        clone->bypassed = effect->bypassed.load();
        if (format.channels != 0)
            clone->SetFormat(format);
        const std::vector<std::uint8_t> settings = effect->SaveSettings();
        if (!settings.empty())
            clone->LoadSettings(settings);
        own.emplace(effect.get(), clone.get());
        copy.effects.push_back(std::move(clone));
    }
    for (CPiece& piece : copy.pieces)
        for (CEffectInstance*& effect : piece.chain) {
            const auto found = own.find(effect);
            // A chain entry outside the list cannot be copied; it is dropped rather than shared.
            effect = found != own.end() ? found->second : nullptr;
        }
    // Dropped entries are removed only after the remapping pass, which rewrites each chain's
    // pointers in place.
    for (CPiece& piece : copy.pieces)
        std::erase(piece.chain, nullptr);
    return copy;
}

} // namespace quen::audio
