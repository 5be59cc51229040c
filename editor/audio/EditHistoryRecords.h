#pragma once
// A document's content in its store file's directory: the edit state and the two lists of
// edit steps. Each step keeps a copy of the piece list (over the document's own sources and
// effect instances), the two ranges of the view, and the instance its command applied.
// Behind the history the directory notes what each source file looked like, so that a
// reopened document can tell the user which files have changed since.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/audio/StoreRecords.h"

namespace quen::audio {

namespace msg {
// "The file %s changed since the recording was saved ..." (the document opens all the same).
inline constexpr int SourceChanged = 406;
} // namespace msg

class CEditStep {
public:
    std::string name;
    FrameRange viewRange;
    FrameRange selection;
    CPieceList pieces;
    // The instance the step's command applied; it is one of the document's instances.
    std::shared_ptr<CEffectInstance> effect;
    // The track dividers as they were (kept in the directory's trailer).
    CLabelList labels;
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
    // The trailer: "STMP", the count of sources, then per source a byte (1 when the source
    // reads a file of the user's) and for such a file its size and modification time (64
    // bits each, nanoseconds since 1970). On reading, every file whose size or time is not
    // what was recorded is reported as message 406 with its path; the document opens with
    // the file as it is now.
    // After it, "LBLS" and the history steps' track dividers (see WriteTrailer).
    bool WriteTrailer(StoreWriter& out) override;
    void ReadTrailer(StoreReader& in) override;

private:
    void ReadStepLabels(StoreReader& in);
    CEditStepList& List(HistoryList list) { return list == HistoryList::Undo ? undo : redo; }

    CEditState& state;
    CEditStepList& undo;
    CEditStepList& redo;
    EditServices services;
    const CTempStore* store;
};

} // namespace quen::audio
