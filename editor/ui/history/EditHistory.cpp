#include "editor/ui/history/EditHistory.h"

#include <cstdlib>

namespace quen::ui::history {

void CEditHistory::OpenStep(const std::string& name, std::shared_ptr<audio::CEffectInstance> effect, ViewRanges now,
    bool mergeable)
{
    Sync();
    m_redo.clear();
    m_redoIds.clear();
    ++m_revision;
    // The newest step already holds the state from before the first of these drags.
    if (mergeable && m_lastMergeable && !m_undo.empty() && m_undo.back().name == name) {
        m_stateId = ++m_nextId;
        return;
    }
    m_undoIds.push_back(m_stateId);
    m_stateId = ++m_nextId;
    audio::CEditStep step;
    step.name = name;
    step.viewRange = now.view;
    step.selection = now.selection;
    step.pieces = m_state.pieces;
    step.labels = m_state.labels;
    step.effect = std::move(effect);
    m_undo.push_back(std::move(step));
    m_lastMergeable = mergeable;
}

bool CEditHistory::Step(int count, ViewRanges& now)
{
    if (count == 0)
        return false;
    Sync();
    audio::CEditStepList& from = count < 0 ? m_undo : m_redo;
    std::vector<std::uint64_t>& fromIds = count < 0 ? m_undoIds : m_redoIds;
    std::vector<std::uint64_t>& toIds = count < 0 ? m_redoIds : m_undoIds;
    audio::CEditStepList& to = count < 0 ? m_redo : m_undo;
    const std::size_t steps = static_cast<std::size_t>(std::abs(count));
    if (from.size() < steps)
        return false;
    for (std::size_t i = 0; i < steps; ++i) {
        audio::CEditStep taken = std::move(from.back());
        from.pop_back();
        audio::CEditStep current;
        current.name = taken.name;
        current.effect = taken.effect;
        current.viewRange = now.view;
        current.selection = now.selection;
        current.pieces = std::move(m_state.pieces);
        current.labels = std::move(m_state.labels);
        to.push_back(std::move(current));
        m_state.pieces = std::move(taken.pieces);
        m_state.labels = std::move(taken.labels);
        // A step's dividers may have come from a store file: only those inside count.
        m_state.NormaliseLabels();
        now.view = taken.viewRange;
        now.selection = taken.selection;
        toIds.push_back(m_stateId);
        m_stateId = fromIds.back();
        fromIds.pop_back();
    }
    // A drag after an undo or redo starts a step of its own.
    m_lastMergeable = false;
    ++m_revision;
    return true;
}

std::uint64_t CEditHistory::StateId()
{
    Sync();
    return m_stateId;
}

void CEditHistory::Sync()
{
    if (m_stateId != 0 && m_undoIds.size() == m_undo.size() && m_redoIds.size() == m_redo.size())
        return;
    m_undoIds.clear();
    m_redoIds.clear();
    for (std::size_t i = 0; i < m_undo.size(); ++i)
        m_undoIds.push_back(++m_nextId);
    for (std::size_t i = 0; i < m_redo.size(); ++i)
        m_redoIds.push_back(++m_nextId);
    m_stateId = ++m_nextId;
}

} // namespace quen::ui::history
