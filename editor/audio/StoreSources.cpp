#include "editor/audio/StoreSources.h"

#include <unordered_map>

namespace quen::audio {

bool KeepSourcesIn(CEditState& state, CEditStepList& undo, CEditStepList& redo, CTempStore& store)
{
    // Every copy is made before anything changes, so a failure leaves the document whole.
    std::unordered_map<const CMediaStream*, std::shared_ptr<CPCMAudio>> copies;
    for (const auto& source : state.sources) {
        auto* pcm = dynamic_cast<CPCMAudio*>(source.get());
        if (!pcm)
            return false;
        if (!pcm->UserFileName().empty() || pcm->IsInStore(store))
            continue;
        auto copy = pcm->CopyIntoStore(store);
        if (!copy)
            return false;
        copies.emplace(source.get(), std::move(copy));
    }
    if (copies.empty())
        return true;

    const auto repoint = [&](CPieceList& pieces) {
        for (CPiece& piece : pieces)
            if (const auto found = copies.find(piece.source); found != copies.end())
                piece.source = found->second.get();
    };
    repoint(state.pieces);
    for (CEditStepList* list : {&undo, &redo})
        for (CEditStep& step : *list)
            repoint(step.pieces);
    // The copies take the old sources' places, so the record's order stays as it was.
    for (auto& source : state.sources)
        if (const auto found = copies.find(source.get()); found != copies.end())
            source = found->second;
    return true;
}

} // namespace quen::audio
