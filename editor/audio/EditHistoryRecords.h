#pragma once
// A document's content in its store file's directory: the edit state and the two lists of
// edit steps. Each step keeps a copy of the piece list (over the document's own sources and
// effect instances), the two ranges of the view, and the instance its command applied.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/audio/StoreRecords.h"

namespace quen::audio {

class CEditStep {
public:
    std::string name;
    FrameRange viewRange;
    FrameRange selection;
    CPieceList pieces;
    // The instance the step's command applied; it is one of the document's instances.
    std::shared_ptr<CEffectInstance> effect;
};

using CEditStepList = std::vector<CEditStep>;

class CDocumentDirectory : public StoreDirectoryContent {
public:
    // store: the store being written (sources whose blocks lie in another store are refused).
    CDocumentDirectory(CEditState& state, CEditStepList& undo, CEditStepList& redo, EditServices services,
        const CTempStore* store = nullptr);

    void Clear() override;
    bool WriteEditState(StoreWriter& out, std::uint32_t sections) override;
    bool ReadEditState(StoreReader& in, std::uint32_t sections) override;
    std::uint32_t HistoryCount(HistoryList list) override;
    HistoryEntryHeader HistoryEntry(HistoryList list, std::uint32_t index) override;
    bool WriteHistoryPieces(HistoryList list, std::uint32_t index, StoreWriter& out, std::uint32_t sections) override;
    bool ReadHistoryEntry(HistoryList list, HistoryEntryHeader header, StoreReader& in, std::uint32_t sections) override;

private:
    CEditStepList& List(HistoryList list) { return list == HistoryList::Undo ? undo : redo; }

    CEditState& state;
    CEditStepList& undo;
    CEditStepList& redo;
    EditServices services;
    const CTempStore* store;
};

} // namespace quen::audio
