#include "editor/ui/history/EditHistory.h"

#include <cstdlib>

namespace quen::ui::history {

void CEditHistory::OpenStep(const std::string& name, std::shared_ptr<audio::CEffectInstance> effect, ViewRanges now,
    bool mergeable)
{
    m_redo.clear();
    ++m_revision;
    // The newest step already holds the state from before the first of these drags.
    if (mergeable && m_lastMergeable && !m_undo.empty() && m_undo.back().name == name)
        return;
    audio::CEditStep step;
    step.name = name;
    step.viewRange = now.view;
    step.selection = now.selection;
    step.pieces = m_state.pieces;
    step.effect = std::move(effect);
    m_undo.push_back(std::move(step));
    m_lastMergeable = mergeable;
}

bool CEditHistory::Step(int count, ViewRanges& now)
{
    if (count == 0)
        return false;
    audio::CEditStepList& from = count < 0 ? m_undo : m_redo;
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
        to.push_back(std::move(current));
        m_state.pieces = std::move(taken.pieces);
        now.view = taken.viewRange;
        now.selection = taken.selection;
    }
    // A drag after an undo or redo starts a step of its own.
    m_lastMergeable = false;
    ++m_revision;
    return true;
}

} // namespace quen::ui::history
