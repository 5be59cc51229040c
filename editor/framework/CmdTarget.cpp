/*
 * Routes commands and command-UI updates first to a target's run-time registry and then along its
 * chain of static message maps, base class last, stopping at the first handler that reports it
 * handled the request. The shared dispatchEntry either runs a matching entry or, when handler info
 * is passed, only records the target, so callers can ask whether a handler exists without running
 * it. CCmdUI applies enable, check, radio and text changes either to a menu item by position or to
 * a control window. DoUpdate drives one update through a target and can disable a command that has
 * no command handler.
 */
#include "editor/framework/CmdTarget.h"

#include <optional>

#include "editor/framework/Wnd.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"

namespace quen::framework {

using namespace winsys;

namespace {

// The range is inclusive: an entry with firstId 5 and lastId 7 matches 5, 6 and 7, and a single-id
// entry has firstId equal to lastId.
bool inRange(const MessageMapEntry& e, std::uint32_t id)
{
    return id >= e.firstId && id <= e.lastId;
}

// Runs (or only finds) the entry that takes the command or update; nullopt when none does.
std::optional<bool> dispatchEntry(CCmdTarget& target, const MessageMapEntry& e, std::uint32_t nID, int nCode,
                                  void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Updates match only UpdateCommandUI entries, by id range alone; the notification code is not
    // compared because update entries carry none of their own.
    if (nCode == CN_UPDATE_COMMAND_UI) {
        if (e.kind != MessageMapEntry::Kind::UpdateCommandUI || !inRange(e, nID))
            return std::nullopt;
        // With handler info the caller is only probing, so this target is recorded and a match is
        // claimed without running the handler.
        if (pHandlerInfo) {
            pHandlerInfo->pTarget = &target;
            return true;
        }
        auto* ui = static_cast<CCmdUI*>(pExtra);
        // A missing CCmdUI counts as a match that did not handle, so the search goes on to later
        // entries.
        if (!ui)
            return false;
        // The flag is cleared before the call, so only a ContinueRouting made inside the handler
        // lets routing go on past this entry.
        ui->m_bContinueRouting = false;
        e.onUpdate(target, ui);
        return !ui->m_bContinueRouting;
    }
    // Commands must match kind, notification code and range, so a CN_COMMAND entry does not take a
    // control's other notifications for the same id.
    if (e.kind != MessageMapEntry::Kind::Command || e.code != nCode || !inRange(e, nID))
        return std::nullopt;
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = &target;
        return true;
    }
    // An ON_COMMAND_EX handler may return false here, and the search then goes on to later entries
    // and maps.
    return e.onCommand(target, nID);
}

} // namespace

// The root map has no base and no entries, so every derived map's walk up the base chain ends
// here.
const MessageMap* CCmdTarget::GetThisMessageMap()
{
    static const MessageMap map{nullptr, {}};
    return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const MessageMapEntry* CCmdTarget::FindMessageEntry(std::uint32_t message) const
{
    // Searches the derived class's map, then each base's map through its base function pointer;
    // the first Message entry for the message wins, so a derived map overrides its base.
    for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr)
        for (const MessageMapEntry& e : map->entries)
            if (e.kind == MessageMapEntry::Kind::Message && e.message == message)
                return &e;
    return nullptr;
}

bool CCmdTarget::OnCmdMsg(std::uint32_t nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A handler may add or remove handlers: run a copy of the matching entry.
    for (const MessageMapEntry& e : m_runtimeEntries) {
        // The Add methods never register window-message entries, so any such entry is skipped.
        if (e.kind == MessageMapEntry::Kind::Message)
            continue;
        const bool update = e.kind == MessageMapEntry::Kind::UpdateCommandUI;
        // Entries are filtered by kind and id before copying, so only plausible matches pay for a
        // copy of their std::function members.
        if ((nCode == CN_UPDATE_COMMAND_UI) != update || !inRange(e, nID))
            continue;
        // The copy owns its own callables, so their captured state stays alive while the handler
        // runs, even if the handler removes its own entry.
        const MessageMapEntry copy = e;
        if (const std::optional<bool> handled = dispatchEntry(*this, copy, nID, nCode, pExtra, pHandlerInfo))
            if (*handled)
                return true;
    }
    // Static maps come after the registry, so a run-time handler for an id takes precedence over
    // one in any map.
    for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr)
        for (const MessageMapEntry& e : map->entries)
            if (const std::optional<bool> handled = dispatchEntry(*this, e, nID, nCode, pExtra, pHandlerInfo))
                if (*handled)
                    return true;
    // Reached when no entry matched or every match declined, through ContinueRouting or a false
    // ON_COMMAND_EX result.
    return false;
}

void CCmdTarget::AddCommandHandler(std::uint32_t firstId, std::uint32_t lastId,
                                   std::function<void(std::uint32_t)> handler)
{
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::Command;
    e.code = CN_COMMAND;
    e.firstId = firstId;
    e.lastId = lastId;
    // The wrapper reports the command as handled every time, so a run-time command handler never
    // passes a command on.
    e.onCommand = [handler = std::move(handler)](CCmdTarget&, std::uint32_t id) {
        handler(id);
        return true;
    };
    m_runtimeEntries.push_back(std::move(e));
}

void CCmdTarget::AddCommandHandler(std::uint32_t id, std::function<void()> handler)
{
    // A single id is registered as a range of one, and the id argument is dropped.
    AddCommandHandler(id, id, [handler = std::move(handler)](std::uint32_t) { handler(); });
}

void CCmdTarget::AddUpdateHandler(std::uint32_t firstId, std::uint32_t lastId, std::function<void(CCmdUI*)> handler)
{
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::UpdateCommandUI;
    e.firstId = firstId;
    e.lastId = lastId;
    e.onUpdate = [handler = std::move(handler)](CCmdTarget&, CCmdUI* ui) { handler(ui); };
    m_runtimeEntries.push_back(std::move(e));
}

void CCmdTarget::RemoveHandlers(std::uint32_t firstId, std::uint32_t lastId)
{
    // Removes only entries registered with exactly this range, commands and updates alike; an
    // entry for 1 to 10 survives RemoveHandlers(1, 5).
    std::erase_if(m_runtimeEntries, [&](const MessageMapEntry& e) { return e.firstId == firstId && e.lastId == lastId; });
}

// ---- CCmdUI ----------------------------------------------------------------------------------

void CCmdUI::Enable(bool bOn)
{
    if (m_pMenu) {
        if (m_pSubMenu)
            return; // popups are not changed through their first item
        // A disabled menu item is also greyed, so it both refuses the command and looks
        // unavailable.
        enableMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther && m_pOther->m_hWnd) {
        // A control that loses its enabled state while it has the focus hands the focus on.
        if (!bOn && getFocus() == m_pOther->m_hWnd)
            if (const WindowHandle parent = getParent(m_pOther->m_hWnd))
                sendMessage(parent, WM_NEXTDLGCTL, 0, 0);
        enableWindow(m_pOther->m_hWnd, bOn);
    }
    // Set even when nothing changed (a popup item, or a control without a window), so DoUpdate
    // takes any Enable call as the handler's decision.
    m_bEnableChanged = true;
}

void CCmdUI::SetCheck(int nCheck)
{
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        // Any nonzero nCheck, including 2, only checks a menu item; a button receives the value
        // unchanged.
        checkMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther && m_pOther->m_hWnd) {
        constexpr std::uint32_t BM_SETCHECK = 0x00F1;
        sendMessage(m_pOther->m_hWnd, BM_SETCHECK, static_cast<WParam>(nCheck), 0);
    }
}

void CCmdUI::SetRadio(bool bOn)
{
    if (m_pMenu && !m_pSubMenu) {
        if (bOn)
            checkMenuRadioItem(m_pMenu, m_nIndex, m_nIndex, m_nIndex, MF_BYPOSITION); // checked, with a dot
        else
            checkMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | MF_UNCHECKED);
        return;
    }
    // Controls fall back to SetCheck, and so do popup items, for which SetCheck changes nothing.
    SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(const std::string& text)
{
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        // Reads the item's current flags so that the rewrite keeps them; an index that no longer
        // exists is left alone.
        std::uint32_t state = getMenuState(m_pMenu, m_nIndex, MF_BYPOSITION);
        if (state == MenuItemNotFound)
            return;
        // Separator and popup flags are dropped, so the item is rewritten as a plain string
        // carrying m_nID.
        state &= ~(MF_SEPARATOR | MF_POPUP);
        modifyMenu(m_pMenu, m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
    } else if (m_pOther && m_pOther->m_hWnd) {
        // The text is compared first, so an unchanged text is not set again on every update pass.
        if (getWindowText(m_pOther->m_hWnd) != text)
            setWindowText(m_pOther->m_hWnd, text);
    }
}

bool CCmdUI::DoUpdate(CCmdTarget* pTarget, bool bDisableIfNoHndler)
{
    if (m_nID == 0 || (m_nID & 0xFFFF) == 0xFFFF || !pTarget)
        return true; // not a command
    // Reset here so that the test below sees only an Enable made by this update's handler.
    m_bEnableChanged = false;
    const bool result = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // Handler info turns the second OnCmdMsg into a lookup: the command is enabled when a
    // CN_COMMAND handler exists for the id and greyed otherwise.
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        const bool handler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
        Enable(handler);
    }
    // The result reflects only the update pass, not the handler lookup.
    return result;
}

} // namespace quen::framework
