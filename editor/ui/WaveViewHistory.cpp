// The wave view's history commands from the edit history bar: go to the level of a row, and
// delete the chosen steps that applied effects (their instances leave the document).

#include <algorithm>

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/history/HistoryList.h"
#include "editor/ui/view/EditStateDocument.h"
#include "editor/processing/PluginCatalogue.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/dialogs/MessageBox.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/menus/Menu.h"

namespace quen::ui {

using namespace winsys;

bool CWaveView::GoToHistoryRow(int row)
{
    if (!m_history)
        return false;
    const int steps = history::StepsToRow(*m_history, row);
    return steps != 0 && StepHistory(steps);
}

bool CWaveView::DeleteHistorySteps(const std::vector<int>& rows, bool ask)
{
    audio::CEditState* state = EditState();
    auto* document = dynamic_cast<view::EditStateDocument*>(m_document.get());
    if (!state || !document || rows.empty())
        return false;
    const std::string title = framework::AfxLoadString(resources::IDS_APP_TITLE);
    if (ask && messageBox(m_hWnd, framework::AfxLoadString(resources::IDS_DELETE_STEPS_QUESTION), title,
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    StopPlayback();
    audio::CEditStepList& undo = document->UndoList();
    std::vector<int> chosen = rows;
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    // Only steps that applied an effect can go: the others hold pieces the later steps
    // stand on. Walked from the last to the first, so indices stay valid.
    bool skipped = false;
    std::vector<const audio::CEffectInstance*> removed;
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
        const int index = *it;
        if (index < 0 || index >= static_cast<int>(undo.size()))
            continue; // a step that was undone is no level to delete
        if (!undo[static_cast<std::size_t>(index)].effect) {
            skipped = true;
            continue;
        }
        removed.push_back(undo[static_cast<std::size_t>(index)].effect.get());
        undo.erase(undo.begin() + index);
    }
    auto strip = [&](audio::CPieceList& pieces) {
        for (audio::CPiece& piece : pieces)
            std::erase_if(piece.chain, [&](const audio::CEffectInstance* effect) {
                return std::find(removed.begin(), removed.end(), effect) != removed.end();
            });
    };
    for (audio::CEditStep& step : undo)
        strip(step.pieces);
    strip(state->pieces);
    if (skipped) {
        m_lastEditMessage = framework::AfxLoadString(resources::IDS_SOME_STEPS_NOT_DELETED);
        messageBox(m_hWnd, m_lastEditMessage, title, MB_OK);
    }
    // The whole document, nothing selected.
    const audio::FramePos length = static_cast<audio::FramePos>(state->Length());
    DocumentChanged({0, length}, {0, 0});
    return !removed.empty();
}

bool CWaveView::IsEffectMenuCommand(std::uint32_t id)
{
    return id == resources::ID_EFFECT_REMOVE || id == resources::ID_EFFECT_BYPASS;
}

std::shared_ptr<audio::CEffectInstance> CWaveView::EffectUnderMenu() const
{
    return EffectAt(m_effectMenuPosition >= 0 ? m_effectMenuPosition : m_selection.Range().start);
}

bool CWaveView::ShowEffectMenu(winsys::Point client)
{
    if (!m_document || client.x < m_dataArea.left || client.x >= m_dataArea.right)
        return false;
    const audio::FramePos at = m_geometry.XToSample(client.x);
    if (!EffectAt(at))
        return false;
    SetEffectMenuPosition(at);
    const MenuResource* resource = resources::findMenu(resources::IDR_EFFECT_CONTEXT);
    if (!resource)
        return false;
    const std::string language = framework::CKelvoWinApp::ResourceLanguageOf(framework::AfxGetLanguage());
    const MenuHandle menu = loadMenuIndirect(*resource, [&](const std::string& text) { return resources::translate(text, language); });
    const MenuHandle popup = getSubMenu(menu, 0);
    if (popup) {
        const auto effect = EffectUnderMenu();
        checkMenuItem(popup, resources::ID_EFFECT_BYPASS, MF_BYCOMMAND | (effect && effect->bypassed ? MF_CHECKED : MF_UNCHECKED));
        const Point screen = clientToScreen(m_hWnd, client);
        trackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, m_hWnd);
    }
    destroyMenu(menu);
    return true;
}

void CWaveView::OnEffectMenuCommand(std::uint32_t id)
{
    audio::CEditState* state = EditState();
    const std::shared_ptr<audio::CEffectInstance> effect = EffectUnderMenu();
    if (!state || !effect)
        return;
    if (id == resources::ID_EFFECT_BYPASS) {
        // No step: the instance keeps its place and is heard and seen without it at once
        // (a running playback keeps the copy it plays).
        effect->bypassed = !effect->bypassed.load();
        InvalidateAll();
        return;
    }
    // Remove: one step named after the effect, then the instance leaves every piece.
    std::string name = "?";
    if (const auto entry = processing::CPluginCatalogue::Process().FindByClassKey(effect->ClassKey()))
        name = entry->displayName;
    std::string text = framework::AfxLoadString(resources::IDS_STEP_EFFECT_REMOVED);
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    StopPlayback();
    OpenStep(text);
    for (audio::CPiece& piece : state->pieces)
        std::erase(piece.chain, effect.get());
    const audio::FramePos length = static_cast<audio::FramePos>(state->Length());
    DocumentChanged({0, length}, {0, 0});
}

} // namespace quen::ui
