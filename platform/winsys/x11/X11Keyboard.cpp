// Keys: X keysyms to the system's virtual-key codes, X keycodes to set-1 scan codes and
// back, keysyms to characters.

#include <algorithm>
#include <array>
#include <utility>

#include "platform/winsys/core/Messages.h"
#include "platform/winsys/x11/X11Internal.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace quen::winsys::x11 {
namespace {

constexpr int VK_OEM_102 = 0xE2; // the extra key of ISO keyboards (< >)
constexpr int VK_OEM_8 = 0xDF;   // stands for a key that types a character but has no other code

// evdev keycodes (the X keycode minus 8 is the Linux key code, which for the main block is
// the set-1 scan code) whose set-1 code is an extended (E0) one: {evdev code, scan}.
constexpr std::array<std::pair<unsigned, std::uint32_t>, 18> ExtendedKeys{{
    {96, 0x1C},  // keypad Enter
    {97, 0x1D},  // right Ctrl
    {98, 0x35},  // keypad /
    {99, 0x37},  // Print
    {100, 0x38}, // right Alt
    {102, 0x47}, // Home
    {103, 0x48}, // Up
    {104, 0x49}, // Page Up
    {105, 0x4B}, // Left
    {106, 0x4D}, // Right
    {107, 0x4F}, // End
    {108, 0x50}, // Down
    {109, 0x51}, // Page Down
    {110, 0x52}, // Insert
    {111, 0x53}, // Delete
    {125, 0x5B}, // left Super
    {126, 0x5C}, // right Super
    {127, 0x5D}, // Menu
}};

// The US layout's virtual keys by evdev keycode, for layouts that have no Latin letter on a
// key (Cyrillic): the system keeps the key's US code there.
int vkByPlace(unsigned keycode)
{
    static constexpr const char* Row1 = "1234567890";
    static constexpr const char* Row2 = "QWERTYUIOP";
    static constexpr const char* Row3 = "ASDFGHJKL";
    static constexpr const char* Row4 = "ZXCVBNM";
    if (keycode >= 10 && keycode <= 19)
        return Row1[keycode - 10];
    if (keycode >= 24 && keycode <= 33)
        return Row2[keycode - 24];
    if (keycode >= 38 && keycode <= 46)
        return Row3[keycode - 38];
    if (keycode >= 52 && keycode <= 58)
        return Row4[keycode - 52];
    switch (keycode) {
    case 20: return VK_OEM_MINUS;
    case 21: return VK_OEM_PLUS;
    case 34: return VK_OEM_4;
    case 35: return VK_OEM_6;
    case 47: return VK_OEM_1;
    case 48: return VK_OEM_7;
    case 49: return VK_OEM_3;
    case 51: return VK_OEM_5;
    case 59: return VK_OEM_COMMA;
    case 60: return VK_OEM_PERIOD;
    case 61: return VK_OEM_2;
    case 94: return VK_OEM_102;
    default: return 0;
    }
}

// Letters, digits and punctuation: the codes of their unshifted keysyms.
int vkOfCharacterKeysym(KeySym ks)
{
    if (ks >= XK_a && ks <= XK_z)
        return static_cast<int>('A' + (ks - XK_a));
    if (ks >= XK_A && ks <= XK_Z)
        return static_cast<int>(ks);
    if (ks >= XK_0 && ks <= XK_9)
        return static_cast<int>(ks);
    switch (ks) {
    case XK_semicolon: case XK_colon: return VK_OEM_1;
    case XK_equal: case XK_plus: return VK_OEM_PLUS;
    case XK_comma: case XK_less: return VK_OEM_COMMA;
    case XK_minus: case XK_underscore: return VK_OEM_MINUS;
    case XK_period: case XK_greater: return VK_OEM_PERIOD;
    case XK_slash: case XK_question: return VK_OEM_2;
    case XK_grave: case XK_asciitilde: return VK_OEM_3;
    case XK_bracketleft: case XK_braceleft: return VK_OEM_4;
    case XK_backslash: case XK_bar: return VK_OEM_5;
    case XK_bracketright: case XK_braceright: return VK_OEM_6;
    case XK_apostrophe: case XK_quotedbl: return VK_OEM_7;
    default: return 0;
    }
}

// Keys that are not characters.
int vkOfFunctionKeysym(KeySym ks)
{
    if (ks >= XK_F1 && ks <= XK_F24)
        return VK_F1 + static_cast<int>(ks - XK_F1);
    if (ks >= XK_KP_0 && ks <= XK_KP_9)
        return VK_NUMPAD0 + static_cast<int>(ks - XK_KP_0);
    switch (ks) {
    case XK_BackSpace: return VK_BACK;
    case XK_Tab: case XK_ISO_Left_Tab: case XK_KP_Tab: return VK_TAB;
    case XK_Return: case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: case XK_KP_Space: return VK_SPACE;
    case XK_Delete: case XK_KP_Delete: return VK_DELETE;
    case XK_Insert: case XK_KP_Insert: return VK_INSERT;
    case XK_Home: case XK_KP_Home: return VK_HOME;
    case XK_End: case XK_KP_End: return VK_END;
    case XK_Prior: case XK_KP_Prior: return VK_PRIOR;
    case XK_Next: case XK_KP_Next: return VK_NEXT;
    case XK_Left: case XK_KP_Left: return VK_LEFT;
    case XK_Up: case XK_KP_Up: return VK_UP;
    case XK_Right: case XK_KP_Right: return VK_RIGHT;
    case XK_Down: case XK_KP_Down: return VK_DOWN;
    case XK_KP_Begin: case XK_Clear: return VK_CLEAR;
    case XK_Shift_L: case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L: case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return VK_MENU;
    case XK_ISO_Level3_Shift: case XK_Mode_switch: return VK_MENU;
    case XK_Super_L: return VK_LWIN;
    case XK_Super_R: return VK_RWIN;
    case XK_Menu: return VK_APPS;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Scroll_Lock: return VK_SCROLL;
    case XK_Pause: case XK_Break: return VK_PAUSE;
    case XK_Print: case XK_Sys_Req: return VK_SNAPSHOT;
    case XK_Help: return VK_HELP;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Separator: return VK_SEPARATOR;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    default: return 0;
    }
}

struct KeysymCharacter {
    std::uint16_t keysym;
    std::uint16_t character;
};

constexpr KeysymCharacter KeysymTable[] = {
#include "platform/winsys/x11/KeysymTable.inc"
};

} // namespace

unsigned keycodeFromScan(std::uint32_t scan, bool extended)
{
    scan &= 0xFF;
    if (extended) {
        for (const auto& [evdev, code] : ExtendedKeys)
            if (code == scan)
                return evdev + 8;
    }
    return scan == 0 ? 0 : scan + 8;
}

KeyInfo keyInfoOf(Display* display, XKeyEvent& event)
{
    KeyInfo key;
    const unsigned keycode = event.keycode;
    const unsigned evdev = keycode >= 8 ? keycode - 8 : 0;
    key.scan = evdev & 0xFF;
    for (const auto& [code, scan] : ExtendedKeys) {
        if (code == evdev) {
            key.scan = scan;
            key.extended = true;
        }
    }
    if (evdev >= 0x80 && !key.extended)
        key.extended = true; // keys past the set-1 block: their own code, marked extended

    const int group = XkbGroupForCoreState(event.state);
    // The key's first level in the layout group now (a key with fewer groups wraps).
    KeySym base = NoSymbol;
    unsigned modifiers = 0;
    XkbLookupKeySym(display, static_cast<::KeyCode>(keycode), event.state & (0x3u << 13), &modifiers, &base);
    // What the key types now (NumLock decides between keypad digits and movement keys).
    KeySym typed = NoSymbol;
    char ignored[8];
    XLookupString(&event, ignored, sizeof ignored, &typed, nullptr);

    if (base == XK_ISO_Level3_Shift || base == XK_Mode_switch) {
        key.vk = VK_MENU;
        key.altGr = true;
        key.scan = 0x38;
        key.extended = true;
        return key;
    }
    if (IsKeypadKey(typed) || IsKeypadKey(base))
        key.vk = vkOfFunctionKeysym(typed != NoSymbol ? typed : base);
    if (!key.vk)
        key.vk = vkOfFunctionKeysym(base);
    if (!key.vk)
        key.vk = vkOfCharacterKeysym(base);
    if (!key.vk && group != 0)
        key.vk = vkOfCharacterKeysym(XkbKeycodeToKeysym(display, static_cast<::KeyCode>(keycode), 0, 0));
    if (!key.vk)
        key.vk = vkByPlace(keycode);
    if (!key.vk && keysymToUnicode(base) != 0)
        key.vk = VK_OEM_8;
    return key;
}

char32_t keysymToUnicode(unsigned long ks)
{
    if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF))
        return static_cast<char32_t>(ks);
    if (ks >= 0x1000100 && ks <= 0x110FFFF)
        return static_cast<char32_t>(ks - 0x1000000);
    if (ks >= XK_KP_0 && ks <= XK_KP_9)
        return static_cast<char32_t>('0' + (ks - XK_KP_0));
    switch (ks) {
    case XK_BackSpace: return 8;
    case XK_Tab: case XK_ISO_Left_Tab: case XK_KP_Tab: return 9;
    case XK_Return: case XK_KP_Enter: return 13;
    case XK_Escape: return 27;
    case XK_KP_Space: return ' ';
    case XK_KP_Equal: return '=';
    case XK_KP_Multiply: return '*';
    case XK_KP_Add: return '+';
    case XK_KP_Separator: return ',';
    case XK_KP_Subtract: return '-';
    case XK_KP_Decimal: return '.';
    case XK_KP_Divide: return '/';
    default: break;
    }
    if (ks < 0x100 || ks > 0xFEFF)
        return 0;
    const auto* end = std::end(KeysymTable);
    const auto* it = std::lower_bound(std::begin(KeysymTable), end, ks,
                                      [](const KeysymCharacter& entry, unsigned long k) { return entry.keysym < k; });
    return it != end && it->keysym == ks ? static_cast<char32_t>(it->character) : 0;
}

} // namespace quen::winsys::x11
