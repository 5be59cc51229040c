#pragma once
// Accelerator tables (HACCEL): keys that become commands. The system's semantics:
//
// - An entry with FVIRTKEY matches WM_KEYDOWN / WM_SYSKEYDOWN of its virtual key when the
//   thread's Shift, Ctrl and Alt state (getKeyState, as of the message) is exactly the one the
//   entry asks for (FSHIFT, FCONTROL, FALT). An entry without FVIRTKEY matches the character
//   of WM_CHAR (WM_SYSCHAR when it has FALT).
// - On a match the window is asked to update its menu first (WM_INITMENU with its menu bar,
//   and WM_INITMENUPOPUP with the popup holding the command), so a command its update handler
//   disables is not sent; otherwise WM_COMMAND (low word the command, high word 1) is sent to
//   the window. A match is reported (true) either way, and the key is not to be dispatched.
// - Nothing is sent while the window is disabled or another window has the mouse capture
//   (still a match).

#include <cstdint>
#include <vector>

#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/core/Types.h"

namespace quen::winsys {

// Flags of an entry (ACCEL.fVirt), the system's values.
constexpr std::uint16_t FVIRTKEY = 0x01;
constexpr std::uint16_t FNOINVERT = 0x02;
constexpr std::uint16_t FSHIFT = 0x04;
constexpr std::uint16_t FCONTROL = 0x08;
constexpr std::uint16_t FALT = 0x10;

struct AccelHandle {
    std::uint64_t value = 0;
    constexpr AccelHandle() = default;
    constexpr explicit AccelHandle(std::uint64_t v) : value(v) {}
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(AccelHandle a, AccelHandle b) { return a.value == b.value; }
    friend constexpr bool operator!=(AccelHandle a, AccelHandle b) { return a.value != b.value; }
};

AccelHandle createAcceleratorTable(const std::vector<AcceleratorEntry>& entries);
// LoadAccelerators from a resource of the module.
AccelHandle loadAccelerators(const AcceleratorResource& resource);
bool destroyAcceleratorTable(AccelHandle table);
std::vector<AcceleratorEntry> copyAcceleratorTable(AccelHandle table);
// The command id an entry of the table gives the key message, 0 for none (no messages sent).
std::uint32_t findAccelerator(AccelHandle table, const Message& msg);
// TranslateAccelerator: true when the message is a key of the table (see above).
bool translateAccelerator(WindowHandle hwnd, AccelHandle table, const Message& msg);

} // namespace quen::winsys
