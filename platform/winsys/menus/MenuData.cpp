// Menu handles and items: creation, destruction, insertion, change and queries, menus from
// resources, mnemonics.

#include <algorithm>
#include <functional>

#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/gdi/Utf8.h"
#include "platform/winsys/menus/MenuInternal.h"

namespace quen::winsys {
namespace menudetail {

// Keeps every menu in a process-wide table of slots. A handle packs the slot index plus one in its
// low 32 bits and the slot generation in its high 32 bits, so a handle whose slot was freed or
// reused finds nothing. Public functions lock the table mutex and then call the Locked helpers,
// which assume the lock is held. Items are addressed either by position or by command id, and an
// id is searched depth-first through submenus. A popup item holds another menu's handle;
// destroying a menu destroys its popups recursively and unbinds it from its window. Edits mark bar
// layout stale by setting barWidth to -1.
MenuTable& menuTable()
{
    static auto* table = new MenuTable; // never destroyed: threads may end after exit starts
    return *table;
}

// A freed slot keeps its generation until reuse, and its record pointer is then null. Example: low
// half 2 and high half 3 select slots[1], which matches only if that slot's generation is 3.
MenuRecord* MenuTable::find(MenuHandle menu)
{
    const auto index = static_cast<std::uint32_t>(menu.value & 0xFFFFFFFFu);
    const auto generation = static_cast<std::uint32_t>(menu.value >> 32);
    if (index == 0 || index > slots.size())
        return nullptr;
    Slot& slot = slots[index - 1];
    return slot.generation == generation ? slot.record.get() : nullptr;
}

namespace {

// Depth-first in item order, descending into each live submenu before moving on to later items, so
// the first match wins. Popup items are never matched by id, and separators are skipped.
ItemRef findByCommand(MenuTable& table, MenuRecord& menu, std::uint32_t id, int depth)
{
    if (depth > 32) // a popup inside itself
        return {};
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        Item& item = menu.items[i];
        if (item.isPopup()) {
            if (MenuRecord* sub = table.find(item.popup))
                if (ItemRef found = findByCommand(table, *sub, id, depth + 1); found.menu)
                    return found;
        } else if (!item.separator() && item.id == id) {
            return {&menu, static_cast<int>(i)};
        }
    }
    return {};
}

// Reuses the most recently freed slot first. Incrementing the generation makes older handles to
// that slot fail, and zero is skipped when the counter wraps.
MenuHandle newMenu(bool bar)
{
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    std::uint32_t index = 0;
    if (!table.freeSlots.empty()) {
        index = table.freeSlots.back();
        table.freeSlots.pop_back();
    } else {
        table.slots.emplace_back();
        index = static_cast<std::uint32_t>(table.slots.size() - 1);
    }
    MenuTable::Slot& slot = table.slots[index];
    if (++slot.generation == 0)
        slot.generation = 1;
    const MenuHandle handle((static_cast<std::uint64_t>(slot.generation) << 32) | (index + 1));
    slot.record = std::make_unique<MenuRecord>();
    slot.record->handle = handle;
    slot.record->bar = bar;
    return handle;
}

// The item an insert, modify or append describes; false for a bad popup.
bool makeItem(MenuTable& table, std::uint32_t flags, std::uintptr_t idOrPopup, std::string_view text, Item& item)
{
    item = Item{};
    item.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_SEPARATOR) {
        item.flags = MF_SEPARATOR | (flags & (MF_MENUBARBREAK | MF_MENUBREAK));
        return true;
    }
    if (flags & MF_POPUP) {
        item.popup = MenuHandle(static_cast<std::uint64_t>(idOrPopup));
        if (!table.find(item.popup))
            return false;
    } else {
        item.id = static_cast<std::uint32_t>(idOrPopup);
    }
    item.text = std::string(text);
    return true;
}

// Bars whose layout changes when their items do are laid out again at their next use.
void itemsChanged(MenuRecord& menu)
{
    menu.barWidth = -1;
}

} // namespace

// By position, an index past the end gives an empty reference. By command, the reference may point
// into a submenu, so callers must use ref.menu rather than the menu they passed.
ItemRef findItemLocked(MenuTable& table, MenuHandle menu, std::uint32_t item, std::uint32_t flags)
{
    MenuRecord* record = table.find(menu);
    if (!record)
        return {};
    if (flags & MF_BYPOSITION) {
        if (item >= record->items.size())
            return {};
        return {record, static_cast<int>(item)};
    }
    return findByCommand(table, *record, item, 0);
}

// Popup handles are collected first because resetting the record frees its items. A window binding
// is removed only if the map still points to this menu, and that window is added to windows. A
// popup shared by two parents is destroyed once, because the second find fails.
void destroyMenuLocked(MenuTable& table, MenuHandle menu, std::vector<WindowHandle>& windows)
{
    MenuRecord* record = table.find(menu);
    if (!record)
        return;
    std::vector<MenuHandle> popups;
    for (const Item& item : record->items)
        if (item.isPopup())
            popups.push_back(item.popup);
    if (record->window) {
        auto it = table.windowMenus.find(record->window);
        if (it != table.windowMenus.end() && it->second == menu) {
            table.windowMenus.erase(it);
            windows.push_back(record->window);
        }
    }
    // find succeeded above, so the low half is at least 1 and the index is in range.
    const auto index = static_cast<std::uint32_t>(menu.value & 0xFFFFFFFFu) - 1;
    table.slots[index].record.reset();
    table.freeSlots.push_back(index);
    for (MenuHandle popup : popups)
        destroyMenuLocked(table, popup, windows);
}

// A binding whose menu has since been destroyed reads as no menu.
MenuHandle windowMenuLocked(MenuTable& table, WindowHandle hwnd)
{
    auto it = table.windowMenus.find(hwnd);
    if (it == table.windowMenus.end())
        return {};
    return table.find(it->second) ? it->second : MenuHandle{};
}

// Applied by menuMnemonic, so a mnemonic matches regardless of case.
std::uint32_t foldCase(std::uint32_t c)
{
    return utf8::foldCase(c);
}

} // namespace menudetail

using namespace menudetail;

// Bar menus differ from popup menus only in the bar flag set here.
MenuHandle createMenu()
{
    return newMenu(true);
}

MenuHandle createPopupMenu()
{
    return newMenu(false);
}

// Windows are redrawn after the lock is released, because drawMenuBar locks the table again and
// sends messages.
bool destroyMenu(MenuHandle menu)
{
    std::vector<WindowHandle> windows;
    {
        MenuTable& table = menuTable();
        std::lock_guard lock(table.mutex);
        if (!table.find(menu))
            return false;
        destroyMenuLocked(table, menu, windows);
    }
    // A window whose bar went loses the bar's space (its own thread does it; others later).
    for (WindowHandle hwnd : windows)
        if (getWindowThreadId(hwnd) == platform::currentThreadId())
            drawMenuBar(hwnd);
    return true;
}

bool isMenu(MenuHandle menu)
{
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    return table.find(menu) != nullptr;
}

// 0xFFFFFFFF is past any real position, so insertMenu clamps it to the end.
bool appendMenu(MenuHandle menu, std::uint32_t flags, std::uintptr_t idOrPopup, std::string_view text)
{
    return insertMenu(menu, 0xFFFFFFFFu, flags | MF_BYPOSITION, idOrPopup, text);
}

// By command, the new item goes before the found item, inside whichever submenu holds it. If no
// item matches, it is appended to this menu. A popup naming this menu itself is refused.
bool insertMenu(MenuHandle menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t idOrPopup,
                std::string_view text)
{
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    MenuRecord* record = table.find(menu);
    if (!record)
        return false;
    Item item;
    if (!makeItem(table, flags, idOrPopup, text, item) || item.popup == menu)
        return false;
    MenuRecord* target = record;
    std::size_t at = record->items.size();
    if (flags & MF_BYPOSITION) {
        // Clamped: position 10 in a three-item menu inserts at index 3.
        at = std::min<std::size_t>(position, record->items.size());
    } else {
        const ItemRef ref = findItemLocked(table, menu, position, MF_BYCOMMAND);
        if (ref.menu) {
            target = ref.menu;
            at = static_cast<std::size_t>(ref.index);
        }
    }
    target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    itemsChanged(*target);
    return true;
}

// Replaces the whole item. If it held a different popup before, that submenu is destroyed while
// the lock is still held. The self-reference check is against the menu that actually holds the
// item.
bool modifyMenu(MenuHandle menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t idOrPopup,
                std::string_view text)
{
    std::vector<WindowHandle> windows;
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    const ItemRef ref = findItemLocked(table, menu, position, flags);
    if (!ref.menu)
        return false;
    Item item;
    if (!makeItem(table, flags, idOrPopup, text, item) || item.popup == ref.menu->handle)
        return false;
    const MenuHandle oldPopup = ref.item()->popup;
    *ref.item() = std::move(item);
    itemsChanged(*ref.menu);
    if (oldPopup && oldPopup != ref.item()->popup)
        destroyMenuLocked(table, oldPopup, windows);
    return true;
}

namespace {

// removeMenu leaves a detached popup alive for the caller to own; deleteMenu destroys it. The
// owner is the menu that holds the item, which may be a submenu.
bool takeItem(MenuHandle menu, std::uint32_t position, std::uint32_t flags, bool destroyPopup)
{
    std::vector<WindowHandle> windows;
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    const ItemRef ref = findItemLocked(table, menu, position, flags);
    if (!ref.menu)
        return false;
    const MenuHandle popup = ref.item()->popup;
    MenuRecord* owner = ref.menu;
    owner->items.erase(owner->items.begin() + ref.index);
    itemsChanged(*owner);
    if (destroyPopup && popup)
        destroyMenuLocked(table, popup, windows);
    return true;
}

} // namespace

bool removeMenu(MenuHandle menu, std::uint32_t position, std::uint32_t flags)
{
    return takeItem(menu, position, flags, false);
}

bool deleteMenu(MenuHandle menu, std::uint32_t position, std::uint32_t flags)
{
    return takeItem(menu, position, flags, true);
}

// Returns -1 for a handle that is not live.
int getMenuItemCount(MenuHandle menu)
{
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    const MenuRecord* record = table.find(menu);
    return record ? static_cast<int>(record->items.size()) : -1;
}

// Popup items and bad positions give MenuItemNotFound. Separators return their stored id, which
// makeItem leaves at its default.
std::uint32_t getMenuItemID(MenuHandle menu, int position)
{
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    const MenuRecord* record = table.find(menu);
    if (!record || position < 0 || static_cast<std::size_t>(position) >= record->items.size())
        return MenuItemNotFound;
    const Item& item = record->items[static_cast<std::size_t>(position)];
    return item.isPopup() ? MenuItemNotFound : item.id;
}

// A popup whose submenu has since been destroyed gives a null handle.
MenuHandle getSubMenu(MenuHandle menu, int position)
{
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    const MenuRecord* record = table.find(menu);
    if (!record || position < 0 || static_cast<std::size_t>(position) >= record->items.size())
        return {};
    const Item& item = record->items[static_cast<std::size_t>(position)];
    return item.isPopup() && table.find(item.popup) ? item.popup : MenuHandle{};
}

// For popup items, the submenu's item count goes in bits 8 and up, above the low 8 flag bits.
// Example: five items give 0x500 combined with the flag byte.
std::uint32_t getMenuState(MenuHandle menu, std::uint32_t item, std::uint32_t flags)
{
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    const ItemRef ref = findItemLocked(table, menu, item, flags);
    if (!ref.menu)
        return MenuItemNotFound;
    const Item& found = *ref.item();
    if (found.isPopup()) {
        const MenuRecord* sub = table.find(found.popup);
        const auto count = static_cast<std::uint32_t>(sub ? sub->items.size() : 0);
        return (count << 8) | (found.flags & 0xFF);
    }
    return found.flags;
}

std::string getMenuString(MenuHandle menu, std::uint32_t item, std::uint32_t flags)
{
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    const ItemRef ref = findItemLocked(table, menu, item, flags);
    return ref.menu ? ref.item()->text : std::string();
}

// Returns only the previous MF_CHECKED bit. MF_CHECKED in flags sets the mark and its absence
// clears it; MFT_RADIOCHECK is left as it was.
std::uint32_t checkMenuItem(MenuHandle menu, std::uint32_t item, std::uint32_t flags)
{
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    const ItemRef ref = findItemLocked(table, menu, item, flags);
    if (!ref.menu)
        return MenuItemNotFound;
    Item& found = *ref.item();
    const std::uint32_t previous = found.flags & MF_CHECKED;
    found.flags = (found.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

// Returns the previous grayed and disabled bits; flags replaces both together.
std::uint32_t enableMenuItem(MenuHandle menu, std::uint32_t item, std::uint32_t flags)
{
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    const ItemRef ref = findItemLocked(table, menu, item, flags);
    if (!ref.menu)
        return MenuItemNotFound;
    Item& found = *ref.item();
    const std::uint32_t previous = found.flags & (MF_GRAYED | MF_DISABLED);
    found.flags = (found.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

// All three items must resolve into the same menu record, which matters because lookup by command
// can land in a submenu. The range is inclusive, separators and popups are skipped, and only the
// checked item gains MFT_RADIOCHECK. Other items lose MF_CHECKED but keep any radio flag.
bool checkMenuRadioItem(MenuHandle menu, std::uint32_t first, std::uint32_t last, std::uint32_t check,
                        std::uint32_t flags)
{
    MenuTable& table = menuTable();
    std::lock_guard lock(table.mutex);
    const ItemRef from = findItemLocked(table, menu, first, flags);
    const ItemRef to = findItemLocked(table, menu, last, flags);
    const ItemRef checked = findItemLocked(table, menu, check, flags);
    if (!from.menu || to.menu != from.menu || checked.menu != from.menu || from.index > to.index ||
        checked.index < from.index || checked.index > to.index)
        return false;
    for (int i = from.index; i <= to.index; ++i) {
        Item& item = from.menu->items[static_cast<std::size_t>(i)];
        if (item.separator() || item.isPopup())
            continue;
        if (i == checked.index)
            item.flags |= MF_CHECKED | MFT_RADIOCHECK;
        else
            item.flags &= ~MF_CHECKED;
    }
    return true;
}

// The top level becomes a bar and nested children become popups, filled recursively. Only item
// text goes through the translator, and an empty translator keeps the text as it is. On failure
// the root is destroyed, which also destroys popups already appended.
MenuHandle loadMenuIndirect(const MenuResource& resource, const MenuTextTranslator& translate)
{
    const auto text = [&](const std::string& s) { return translate ? translate(s) : s; };
    const std::function<bool(MenuHandle, const std::vector<MenuItemResource>&)> fill =
        [&](MenuHandle menu, const std::vector<MenuItemResource>& items) {
            for (const MenuItemResource& r : items) {
                std::uint32_t flags = MF_STRING;
                if (r.grayed)
                    flags |= MF_GRAYED;
                if (r.checked)
                    flags |= MF_CHECKED;
                if (r.separator) {
                    if (!appendMenu(menu, MF_SEPARATOR, 0))
                        return false;
                } else if (!r.children.empty()) {
                    const MenuHandle sub = createPopupMenu();
                    // Until it is appended, the submenu is owned by no menu, so a failed fill or
                    // append destroys it here.
                    if (!fill(sub, r.children) || !appendMenu(menu, flags | MF_POPUP, sub.id(), text(r.text))) {
                        destroyMenu(sub);
                        return false;
                    }
                } else if (!appendMenu(menu, flags, r.id, text(r.text))) {
                    return false;
                }
            }
            return true;
        };
    const MenuHandle menu = createMenu();
    if (!fill(menu, resource.items)) {
        destroyMenu(menu);
        return {};
    }
    return menu;
}

// The first single & marks the mnemonic, and && is a literal ampersand that is skipped. The loop
// bound ignores a trailing &, and & before a tab gives 0. Example: "Save &As" gives the folded
// 'A'; "R&&D" gives 0.
std::uint32_t menuMnemonic(std::string_view text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        const std::uint32_t code = utf8::decode(text, i + 1).code;
        if (code == '\t')
            return 0;
        return foldCase(code);
    }
    return 0;
}

} // namespace quen::winsys
