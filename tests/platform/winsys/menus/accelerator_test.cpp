// Accelerator tables: keys with their Shift/Ctrl/Alt state become commands; a command the
// update handler disables is not sent.

#include <gtest/gtest.h>

#include "MenuTestSupport.h"
#include "platform/winsys/menus/Accelerator.h"

using namespace quen::winsys;
using namespace quen::test;

namespace {

// Takes every waiting message; key messages the table translates are not dispatched.
void pumpWithAccelerators(WindowHandle hwnd, AccelHandle table)
{
    // The null window handle and zero message range take every queued message for any window; the
    // loop ends when the queue is empty.
    Message msg;
    while (peekMessage(msg, WindowHandle{}, 0, 0, PM_REMOVE)) {
        // A translated key is skipped before translateMessage, so it produces no WM_CHAR and its
        // key message is never dispatched.
        if (translateAccelerator(hwnd, table, msg))
            continue;
        translateMessage(msg);
        dispatchMessage(msg);
    }
}

} // namespace

TEST(Accelerators, KeysWithTheirModifiersBecomeCommands)
{
    // Eight entries match a virtual key with an exact Shift/Ctrl/Alt state; the last has no
    // FVIRTKEY and matches the character '?' instead.
    const AccelHandle table = createAcceleratorTable({
        {FVIRTKEY, VK_SPACE, 1},
        {FVIRTKEY | FSHIFT, VK_SPACE, 2},
        {FVIRTKEY | FCONTROL, VK_SPACE, 3},
        {FVIRTKEY | FCONTROL, 'Z', 4},
        {FVIRTKEY, VK_DELETE, 5},
        {FVIRTKEY | FCONTROL, VK_DELETE, 6},
        {FVIRTKEY | FCONTROL | FSHIFT, 'C', 7},
        {FVIRTKEY | FALT, 'X', 8},
        {0, '?', 9}, // a character
    });
    ASSERT_TRUE(table);
    EXPECT_EQ(copyAcceleratorTable(table).size(), 9u);

    // The high word of WM_COMMAND's wParam is 1 for every command that comes from an accelerator.
    std::vector<std::pair<std::uint32_t, int>> commands; // id, source (high word)
    int chars = 0;
    Handler handler = [&](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
        if (m == WM_COMMAND)
            commands.emplace_back(loWord(w), hiWord(w));
        if (m == WM_CHAR)
            ++chars;
        return std::nullopt;
    };
    const WindowHandle hwnd = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    pumpPending();

    // The modifiers are pressed before the key and released only after it, so the table sees them
    // held when the key goes down; pumping after each combination keeps the commands in call
    // order.
    const auto withKeys = [&](std::initializer_list<int> held, int key) {
        for (int vk : held)
            injectKey(vk, true);
        injectKeyPress(key);
        for (int vk : held)
            injectKey(vk, false);
        pumpWithAccelerators(hwnd, table);
    };
    withKeys({}, VK_SPACE);
    withKeys({VK_SHIFT}, VK_SPACE);
    withKeys({VK_CONTROL}, VK_SPACE);
    withKeys({VK_CONTROL}, 'Z');
    withKeys({}, VK_DELETE);
    withKeys({VK_CONTROL}, VK_DELETE);
    withKeys({VK_CONTROL, VK_SHIFT}, 'C');
    withKeys({VK_MENU}, 'X');
    // Shift with VK_OEM_2 types '?', which only the character entry 9 matches.
    withKeys({VK_SHIFT}, VK_OEM_2); // "?"
    withKeys({}, 'Z');              // no entry: an ordinary key
    // Ctrl+Shift+Z has no entry: entry 4 wants Ctrl alone, so the key falls through to
    // translateMessage.
    withKeys({VK_SHIFT, VK_CONTROL}, 'Z'); // the state must match exactly
    EXPECT_EQ(commands, (std::vector<std::pair<std::uint32_t, int>>{
                            {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}));
    // The keys no entry takes went on as characters: "z", and Ctrl+Shift+Z's control character.
    EXPECT_EQ(chars, 2);

    EXPECT_TRUE(destroyAcceleratorTable(table));
    // The second destroy fails because the handle is already gone.
    EXPECT_FALSE(destroyAcceleratorTable(table));
    destroyWindow(hwnd);
}

TEST(Accelerators, TheMenusUpdateHandlerRunsFirstAndMayDisableTheCommand)
{
    // Both commands sit in the test bar's Edit popup, so translating them first sends that menu's
    // init messages to the window.
    const AccelHandle table = createAcceleratorTable({{FVIRTKEY | FCONTROL, 'Z', IdUndo}, {FVIRTKEY | FCONTROL, 'X', IdCut}});
    std::vector<std::string> log;
    Handler handler = [&](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
        if (m == WM_INITMENU)
            log.push_back("WM_INITMENU");
        if (m == WM_INITMENUPOPUP) {
            const MenuHandle popup = MenuHandle::fromParam(w);
            log.push_back("WM_INITMENUPOPUP " + std::to_string(loWord(static_cast<std::uint64_t>(0))) +
                          getMenuString(popup, 0, MF_BYPOSITION));
            // Greying Undo inside the update handler is what stops Ctrl+Z: the accelerator checks
            // the item's state after this message.
            enableMenuItem(popup, IdUndo, MF_BYCOMMAND | MF_GRAYED); // nothing to undo
        }
        if (m == WM_COMMAND)
            log.push_back("WM_COMMAND " + std::to_string(loWord(w)));
        return std::nullopt;
    };
    const WindowHandle hwnd = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    setMenu(hwnd, makeTestBar());
    pumpPending();
    injectKey(VK_CONTROL, true);
    injectKeyPress('Z');
    injectKeyPress('X');
    injectKey(VK_CONTROL, false);
    pumpWithAccelerators(hwnd, table);
    // Each key gives its own WM_INITMENU and WM_INITMENUPOPUP pair, but only Ctrl+X (IdCut, 201)
    // ends in a command.
    EXPECT_EQ(log, (std::vector<std::string>{"WM_INITMENU", "WM_INITMENUPOPUP 0&Undo\tCtrl+Z", "WM_INITMENU",
                                             "WM_INITMENUPOPUP 0&Undo\tCtrl+Z", "WM_COMMAND 201"}));

    // A disabled window gets nothing, but the key still counts as an accelerator.
    log.clear();
    enableWindow(hwnd, false);
    // The key message is built by hand with wParam 'X', while Ctrl is held for real so the table's
    // modifier check matches.
    Message msg{hwnd, WM_KEYDOWN, 'X', 0, 0, {}};
    injectKey(VK_CONTROL, true);
    pumpPending();
    EXPECT_TRUE(translateAccelerator(hwnd, table, msg));
    EXPECT_TRUE(log.empty());
    // Ctrl is released and pumped so no later test starts with it held down.
    injectKey(VK_CONTROL, false);
    pumpPending();
    destroyWindow(hwnd);
    destroyAcceleratorTable(table);
}
