// Ids and shapes of the resources: unique ids, the system's menu commands, the Windows
// menu's place, controls inside their dialogs.

#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace quen::resources {
namespace {

template <typename List>
void expectUniqueIds(const List& list, const char* kind)
{
    std::set<std::uint32_t> seen;
    for (const auto& r : list)
        EXPECT_TRUE(seen.insert(r.id).second) << kind << " id " << r.id << " is not unique";
}

// Separators must have no id, text or children. A popup adds only its children, never its own id,
// and each leaf must have a non-zero id. Leaves go into a multiset so the caller can see
// duplicates.
void collectCommands(const std::vector<winsys::MenuItemResource>& items, std::multiset<std::uint32_t>& out)
{
    for (const auto& item : items) {
        if (item.separator) {
            EXPECT_EQ(item.id, 0u);
            EXPECT_TRUE(item.text.empty());
            EXPECT_TRUE(item.children.empty());
        } else if (!item.children.empty()) {
            collectCommands(item.children, out);
        } else {
            EXPECT_NE(item.id, 0u) << item.text;
            out.insert(item.id);
        }
    }
}

// An unknown menu id gives an empty multiset, so later count checks fail instead of dereferencing
// null.
std::multiset<std::uint32_t> commandsOf(std::uint32_t menuId)
{
    std::multiset<std::uint32_t> out;
    const auto* menu = findMenu(menuId);
    if (menu)
        collectCommands(menu->items, out);
    return out;
}

TEST(ResourceIds, UniqueWithinEachKind)
{
    expectUniqueIds(stringTable(), "string");
    expectUniqueIds(menus(), "menu");
    expectUniqueIds(accelerators(), "accelerator table");
    expectUniqueIds(dialogs(), "dialog");
}

// IDC_STATIC is exempt and may repeat. Every other control id must appear once per dialog, though
// the same id may recur in other dialogs.
TEST(ResourceIds, ControlIdsUniqueWithinEachDialog)
{
    for (const auto& d : dialogs()) {
        std::set<std::uint32_t> seen;
        for (const auto& item : d.items) {
            if (item.id == IDC_STATIC)
                continue;
            EXPECT_TRUE(seen.insert(item.id).second) << "dialog " << d.id << " control " << item.id;
        }
    }
}

// A count above 1 means two leaves of the same menu, in any submenus, share the command. The
// failure is reported once for each occurrence.
TEST(ResourceIds, MenuCommandsUniqueWithinEachMenu)
{
    for (const auto& m : menus()) {
        auto commands = commandsOf(m.id);
        for (auto id : commands)
            EXPECT_EQ(commands.count(id), 1u) << "menu " << m.id << " command " << id;
    }
}

// Every entry must be a virtual-key entry. Uniqueness is over the pair of flags and key, so one
// key may serve several modifier combinations, but one combination cannot serve two commands.
TEST(ResourceIds, AcceleratorKeysUniqueAndVirtual)
{
    for (const auto& table : accelerators()) {
        std::set<std::pair<std::uint16_t, std::uint16_t>> seen;
        for (const auto& e : table.entries) {
            EXPECT_TRUE(e.flags & winsys::accel::VirtKey);
            EXPECT_TRUE(seen.insert({e.flags, e.key}).second) << "key " << e.key << " command " << e.commandId;
        }
    }
}

TEST(ResourceMenus, HoldEveryCommandTheSystemGives)
{
    // A count of exactly 1 checks both that the command is present and that it is not duplicated
    // among the main menu's leaves.
    const std::set<std::uint32_t> mainCommands = {
        // File
        ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_COPY_TO_FILE,
        ID_FILE_INSERT_FILE, ID_FILE_SAVE_TRACKS, ID_FILE_MRU_FIRST,
        // Edit
        ID_EDIT_UNDO, ID_EDIT_REDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_DELETE,
        ID_EDIT_TRIM, ID_EDIT_COPY_TO_SYSTEM_CLIPBOARD, ID_EDIT_SELECT_ALL, ID_EDIT_MANUAL_MARKERS,
        ID_EDIT_INSERT_TRACK_DIVIDER, ID_EDIT_PAUSE_DETECTION, ID_EDIT_CONVERT_FORMAT,
        ID_EDIT_STATISTICS,
        // View
        ID_VIEW_TOOLBAR, ID_VIEW_LEVEL_METER, ID_VIEW_ZOOM_BAR, ID_VIEW_SPECTRUM_ANALYZER,
        ID_VIEW_EDIT_HISTORY, ID_VIEW_STATUS_BAR, ID_VIEW_WAVEFORM, ID_VIEW_SPECTROGRAM,
        ID_VIEW_WAVELET, ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_SELECTION, ID_ZOOM_ALL,
        // Sound, window, options, help
        ID_PLAY_SECTION, ID_PLAY_ALL, ID_PLAY_STOP, ID_PLAY_LOOP, ID_SOUND_RECORD,
        ID_WINDOW_CLOSE_ALL, ID_OPTIONS_DEVICES, ID_OPTIONS_SOUND_FORMAT, ID_OPTIONS_EDITOR,
        ID_HELP, ID_APP_ABOUT,
    };
    const auto main = commandsOf(IDR_MAINFRAME);
    for (auto id : mainCommands)
        EXPECT_EQ(main.count(id), 1u) << "menu 128 lacks command " << id;

    // The context menus are checked the same way, each against its own short list.
    const auto history = commandsOf(IDR_HISTORY_CONTEXT);
    for (auto id : {ID_HISTORY_EDIT_SETTINGS, ID_HISTORY_GO_TO_LEVEL, ID_HISTORY_BYPASS,
                    ID_HISTORY_DELETE_STEPS})
        EXPECT_EQ(history.count(id), 1u) << "menu 6033 lacks command " << id;

    const auto effect = commandsOf(IDR_EFFECT_CONTEXT);
    for (auto id : {ID_EFFECT_REMOVE, ID_EFFECT_BYPASS, ID_EFFECT_PROPERTIES})
        EXPECT_EQ(effect.count(id), 1u) << "menu 6045 lacks command " << id;
}

TEST(ResourceMenus, MainMenuHasTheShapeTheFrameReliesOn)
{
    const auto* menu = findMenu(IDR_MAINFRAME);
    ASSERT_NE(menu, nullptr);
    const auto& bar = menu->items;
    // With seven popups, the Windows menu sits at index 4, right after the four fixed ones, so the
    // two checks never look at the same popup.
    ASSERT_GE(bar.size(), 7u);
    // Plug-in menus go in at position 4, after Файл, Правка, Вид, Звук.
    EXPECT_EQ(bar[0].text, "&Файл");
    EXPECT_EQ(bar[1].text, "&Правка");
    EXPECT_EQ(bar[2].text, "&Вид");
    EXPECT_EQ(bar[3].text, "&Звук");
    // The Windows menu is third from the end and ends with a separator and close-all.
    const auto& windows = bar[bar.size() - 3].children;
    // Two entries are the fewest that can hold both the separator and close-all.
    ASSERT_GE(windows.size(), 2u);
    EXPECT_TRUE(windows[windows.size() - 2].separator);
    EXPECT_EQ(windows.back().id, ID_WINDOW_CLOSE_ALL);
    EXPECT_EQ(windows.back().text, "&Закрыть все окна");
    // Context menus carry their entries in one popup.
    for (auto id : {IDR_HISTORY_CONTEXT, IDR_EFFECT_CONTEXT}) {
        const auto* context = findMenu(id);
        ASSERT_NE(context, nullptr);
        // Exactly one top-level popup with a non-empty child list, since the entries are taken
        // from that popup.
        ASSERT_EQ(context->items.size(), 1u);
        EXPECT_FALSE(context->items[0].children.empty());
    }
}

TEST(ResourceAccelerators, MapTheSystemsKeys)
{
    const auto* table = findAccelerators(IDR_MAINFRAME);
    ASSERT_NE(table, nullptr);
    // Matches the flags exactly after adding VirtKey, so an entry with extra modifiers does not
    // match a lookup without them. It returns 0 when nothing matches, which makes the EXPECT_EQ
    // fail.
    auto commandOf = [&](std::uint16_t flags, std::uint16_t key) -> std::uint32_t {
        for (const auto& e : table->entries)
            if (e.flags == (flags | winsys::accel::VirtKey) && e.key == key)
                return e.commandId;
        return 0;
    };
    using namespace winsys::accel;
    EXPECT_EQ(commandOf(0, 0x20), ID_PLAY_SECTION);       // Space
    EXPECT_EQ(commandOf(Shift, 0x20), ID_PLAY_ALL);       // Shift+Space
    EXPECT_EQ(commandOf(Control, 0x20), ID_PLAY_LOOP);    // Ctrl+Space
    EXPECT_EQ(commandOf(Control, 'Z'), ID_EDIT_UNDO);
    EXPECT_EQ(commandOf(Control, 'Y'), ID_EDIT_REDO);
    EXPECT_EQ(commandOf(Control | Shift, 'C'), ID_EDIT_COPY_TO_SYSTEM_CLIPBOARD);
    // Ctrl+Del and plain Delete both use key 0x2E and differ only in flags, which the
    // pair-uniqueness test permits.
    EXPECT_EQ(commandOf(Control, 0x2E), ID_EDIT_DELETE);  // Ctrl+Del
    EXPECT_EQ(commandOf(0, 0x2E), ID_HISTORY_DELETE_KEY); // Delete
    EXPECT_EQ(commandOf(Shift, 'I'), ID_ZOOM_IN);
    EXPECT_EQ(commandOf(Control, 'R'), ID_SOUND_RECORD);
}

// Control rectangles are relative to the dialog. Each must start at or after the origin, have a
// positive size and end within the dialog; for example, a control at left 10 and width 50 fits a
// dialog 60 wide but not one 59 wide.
TEST(ResourceDialogs, ControlsLieInsideTheirDialog)
{
    for (const auto& d : dialogs()) {
        EXPECT_GT(d.rect.width, 0);
        EXPECT_GT(d.rect.height, 0);
        for (const auto& item : d.items) {
            const auto& r = item.rect;
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.width > 0 && r.height > 0 &&
                        r.left + r.width <= d.rect.width && r.top + r.height <= d.rect.height)
                << "dialog " << d.id << " control " << item.id << " '" << item.text << "'";
        }
    }
}

} // namespace
} // namespace quen::resources
