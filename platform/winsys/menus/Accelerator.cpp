// Accelerator tables and TranslateAccelerator (after Wine's translate_accelerator).

#include "platform/winsys/menus/Accelerator.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/menus/Menu.h"

namespace quen::winsys {
namespace {

using Entries = std::vector<AcceleratorEntry>;

// Handles count up from next, starting at 1, and are never handed out twice, so 0 stays the null
// handle and a destroyed handle stays invalid. Tables are shared as const pointers, so a lookup
// can use the entries after unlocking, even if the table is destroyed meanwhile.
struct AcceleratorTables {
    std::mutex mutex; // guards tables and next
    std::map<std::uint64_t, std::shared_ptr<const Entries>> tables;
    std::uint64_t next = 1;
};

AcceleratorTables& acceleratorTables()
{
    static auto* tables = new AcceleratorTables; // never destroyed
    return *tables;
}

// Null for 0, unknown or destroyed handles.
std::shared_ptr<const Entries> entriesOf(AccelHandle table)
{
    AcceleratorTables& all = acceleratorTables();
    std::lock_guard lock(all.mutex);
    auto it = all.tables.find(table.value);
    return it == all.tables.end() ? nullptr : it->second;
}

// The popup (and its position in its parent) that holds the command directly, searched depth
// first from the menu.
bool findPopupOf(MenuHandle menu, std::uint32_t id, MenuHandle& popup, int& position, int depth = 0)
{
    // getMenuItemCount gives -1 for no menu, so the loops below then do not run.
    const int count = getMenuItemCount(menu);
    if (depth > 32)
        return false;
    for (int i = 0; i < count; ++i) {
        const MenuHandle sub = getSubMenu(menu, i);
        if (!sub)
            continue;
        const int subCount = getMenuItemCount(sub);
        // Only non-popup items of each direct popup are compared. position is that popup's index
        // in the menu being searched: a command in the bar's first popup gives position 0.
        for (int k = 0; k < subCount; ++k) {
            if (!getSubMenu(sub, k) && getMenuItemID(sub, k) == id) {
                popup = sub;
                position = i;
                return true;
            }
        }
        // Only then the popups nested deeper, down to the depth limit.
        if (findPopupOf(sub, id, popup, position, depth + 1))
            return true;
    }
    return false;
}

} // namespace

AccelHandle createAcceleratorTable(const std::vector<AcceleratorEntry>& entries)
{
    // An empty list makes no table and returns the null handle.
    if (entries.empty())
        return {};
    AcceleratorTables& all = acceleratorTables();
    std::lock_guard lock(all.mutex);
    const std::uint64_t handle = all.next++;
    all.tables.emplace(handle, std::make_shared<const Entries>(entries));
    return AccelHandle(handle);
}

AccelHandle loadAccelerators(const AcceleratorResource& resource)
{
    return createAcceleratorTable(resource.entries);
}

bool destroyAcceleratorTable(AccelHandle table)
{
    AcceleratorTables& all = acceleratorTables();
    std::lock_guard lock(all.mutex);
    return all.tables.erase(table.value) > 0;
}

std::vector<AcceleratorEntry> copyAcceleratorTable(AccelHandle table)
{
    const std::shared_ptr<const Entries> entries = entriesOf(table);
    return entries ? *entries : Entries{};
}

std::uint32_t findAccelerator(AccelHandle table, const Message& msg)
{
    const bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool character = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
    if (!keyDown && !character)
        return 0;
    const std::shared_ptr<const Entries> entries = entriesOf(table);
    if (!entries)
        return 0;
    std::uint16_t state = 0;
    if (getKeyState(VK_SHIFT) < 0)
        state |= FSHIFT;
    if (getKeyState(VK_CONTROL) < 0)
        state |= FCONTROL;
    if (getKeyState(VK_MENU) < 0)
        state |= FALT;
    for (const AcceleratorEntry& e : *entries) {
        if (e.flags & FVIRTKEY) {
            // Virtual-key entries need an exact modifier match: an entry for Ctrl+S
            // (FVIRTKEY|FCONTROL) does not match Ctrl+Shift+S. The mask keeps FNOINVERT out of the
            // comparison.
            if (keyDown && e.key == msg.wParam && (e.flags & (FSHIFT | FCONTROL | FALT)) == state)
                return e.commandId;
        } else if (character && e.key == msg.wParam) {
            if ((e.flags & FALT) ? msg.message == WM_SYSCHAR : msg.message == WM_CHAR)
                return e.commandId;
        }
    }
    return 0;
}

bool translateAccelerator(WindowHandle hwnd, AccelHandle table, const Message& msg)
{
    const std::uint32_t id = findAccelerator(table, msg);
    // No match or no window: false, so the caller dispatches the key.
    if (id == 0 || !isWindow(hwnd))
        return false;
    // A match, but nothing is sent while a window has the capture or this one is disabled.
    if (getCapture() || !isWindowEnabled(hwnd))
        return true;
    // A child window's menu is not looked up; it gets no update messages.
    const MenuHandle menu = (getWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) ? MenuHandle{} : getMenu(hwnd);
    if (menu && !isIconic(hwnd)) {
        // The update handlers run first: a command they disable is not sent.
        sendMessage(hwnd, WM_INITMENU, menu.wParam(), 0);
        MenuHandle popup;
        int position = -1;
        if (findPopupOf(menu, id, popup, position))
            sendMessage(hwnd, WM_INITMENUPOPUP, popup.wParam(), makeLParam(position, 0));
        // Read after the update handlers ran. A command found in no item of the menu is still
        // sent.
        const std::uint32_t state = getMenuState(menu, id, MF_BYCOMMAND);
        if (state != MenuItemNotFound && (state & (MF_GRAYED | MF_DISABLED)))
            return true;
    }
    // High word 1 marks the command as coming from an accelerator.
    sendMessage(hwnd, WM_COMMAND, makeWParam(static_cast<int>(id), 1), 0);
    return true;
}

} // namespace quen::winsys
