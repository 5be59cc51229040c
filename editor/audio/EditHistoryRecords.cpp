#include "editor/audio/EditHistoryRecords.h"

namespace quen::audio {

CDocumentDirectory::CDocumentDirectory(CEditState& state, CEditStepList& undo, CEditStepList& redo,
    EditServices services, const CTempStore* store)
    : state(state)
    , undo(undo)
    , redo(redo)
    , services(std::move(services))
    , store(store)
{
}

void CDocumentDirectory::Clear()
{
    // The steps first: their pieces point into the edit state's lists.
    undo.clear();
    redo.clear();
    state.Clear();
}

bool CDocumentDirectory::WriteEditState(StoreWriter& out, std::uint32_t sections)
{
    return state.WriteRecord(out, sections, store);
}

bool CDocumentDirectory::ReadEditState(StoreReader& in, std::uint32_t sections)
{
    return state.ReadRecord(in, sections, services);
}

std::uint32_t CDocumentDirectory::HistoryCount(HistoryList list)
{
    return static_cast<std::uint32_t>(List(list).size());
}

HistoryEntryHeader CDocumentDirectory::HistoryEntry(HistoryList list, std::uint32_t index)
{
    const CEditStep& step = List(list).at(index);
    return HistoryEntryHeader{step.name, step.viewRange, step.selection, state.EffectIndex(step.effect.get())};
}

bool CDocumentDirectory::WriteHistoryPieces(HistoryList list, std::uint32_t index, StoreWriter& out, std::uint32_t sections)
{
    const CEditStep& step = List(list).at(index);
    // A step's instance that the document no longer holds cannot be named by an index.
    if (step.effect && state.EffectIndex(step.effect.get()) < 0)
        return false;
    if (!(sections & kSectionPieces))
        return true;
    return state.WritePieces(out, step.pieces);
}

bool CDocumentDirectory::ReadHistoryEntry(HistoryList list, HistoryEntryHeader header, StoreReader& in, std::uint32_t sections)
{
    CEditStep step;
    if (header.effectIndex < -1 || header.effectIndex >= static_cast<std::int64_t>(state.effects.size()))
        return false;
    if (header.effectIndex >= 0)
        step.effect = state.effects[static_cast<std::size_t>(header.effectIndex)];
    if ((sections & kSectionPieces) && !state.ReadPieces(in, step.pieces))
        return false;
    step.name = std::move(header.name);
    step.viewRange = header.first;
    step.selection = header.second;
    List(list).push_back(std::move(step));
    return true;
}

} // namespace quen::audio
