#pragma once
// The edit history of a document: two lists of named steps, each holding the piece list as it
// was before its command together with the view range and the selection of that moment, and
// the effect instance the command applied. Undo and redo swap the document's pieces with a
// step's. Repeated drags of the same kind (splice point, cross-fade, track divider) make one
// step: its pieces are those from before the first drag.
//
// The lists belong to the document (they are written into its store with it); the history
// works on them in place.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/audio/EditHistoryRecords.h"

namespace quen::ui::history {

struct ViewRanges {
    audio::FrameRange view;
    audio::FrameRange selection;
    bool operator==(const ViewRanges&) const = default;
};

class CEditHistory {
public:
    CEditHistory(audio::CEditState& state, audio::CEditStepList& undo, audio::CEditStepList& redo)
        : m_state(state), m_undo(undo), m_redo(redo)
    {
        Sync();
    }

    // Called by every editing command before it changes the document: empties the redo list
    // and records the state as it is now, unless the newest step is a drag of the same kind.
    // mergeable: the step is a drag whose repetitions make one step.
    void OpenStep(const std::string& name, std::shared_ptr<audio::CEffectInstance> effect, ViewRanges now,
        bool mergeable = false);
    // count < 0 undoes −count steps, count > 0 redoes count steps; nothing (false) when count
    // is 0 or the list holds fewer steps. now is the view's state, and becomes the restored one.
    bool Step(int count, ViewRanges& now);

    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // The names of the newest step of each list, empty when the list is empty.
    std::string UndoName() const { return m_undo.empty() ? std::string() : m_undo.back().name; }
    std::string RedoName() const { return m_redo.empty() ? std::string() : m_redo.back().name; }
    const audio::CEditStepList& UndoList() const { return m_undo; }
    const audio::CEditStepList& RedoList() const { return m_redo; }

    // Counts every change of the document through the history (a step opened, undone or redone).
    std::uint64_t Revision() const { return m_revision; }
    // Names the document's state: a new step (or a merged drag) makes a new one, undo and
    // redo bring back the one the document had at that level. The modified state compares
    // it with the one saved. Lists changed from outside (steps deleted) give every level a
    // new one.
    std::uint64_t StateId();

private:
    // Gives the levels new ids when the lists no longer match them.
    void Sync();

    audio::CEditState& m_state;
    audio::CEditStepList& m_undo;
    audio::CEditStepList& m_redo;
    bool m_lastMergeable = false;
    std::uint64_t m_revision = 0;
    // The state id of each level of the lists (same order) and of the document now.
    std::vector<std::uint64_t> m_undoIds;
    std::vector<std::uint64_t> m_redoIds;
    std::uint64_t m_stateId = 0;
    std::uint64_t m_nextId = 0;
};

} // namespace quen::ui::history
