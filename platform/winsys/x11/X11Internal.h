#pragma once
// Inside the X11 backend: the keyboard tables, the clipboard store, the error handlers. All
// Xlib calls of the window system live in this folder.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/winsys/core/Driver.h"

#include <X11/Xlib.h>

namespace quen::winsys::x11 {

// ---- Keyboard (X11Keyboard.cpp) -----------------------------------------------------------
struct KeyInfo {
    int vk = 0;             // 0: a key the window system has no virtual key for
    std::uint32_t scan = 0; // set-1 scan code (lParam bits 16-23)
    bool extended = false;  // lParam bit 24
    bool altGr = false;     // ISO_Level3_Shift / Mode_switch: sent as Ctrl + right Alt
};
// The virtual key and scan code of a key event.
KeyInfo keyInfoOf(Display* display, XKeyEvent& event);
// The X keycode a scan code (and extended bit) of ours stands for; 0 for none.
unsigned keycodeFromScan(std::uint32_t scan, bool extended);
// The character a keysym types; 0 for none.
char32_t keysymToUnicode(unsigned long keysym);

// ---- Error handling (X11Driver.cpp) ---------------------------------------------------------
// Installs the process-wide Xlib error handlers once (protocol errors are ignored: a window
// of another program may go away at any time; I/O errors leave the connection to its owner).
void installErrorHandlers();
// Called by Xlib when the connection of a display broke; data is the owner's flag.
void markConnectionLost(Display* display, void* lostFlag);

// ---- Clipboard (X11Clipboard.cpp) ------------------------------------------------------------
// The CLIPBOARD selection, run by a thread with its own connection to the default display.
// Falls back to a process-wide memory store when the display cannot be reached.
std::unique_ptr<ClipboardStore> makeClipboard();
// Sets the calling thread's clipboard error text (empty clears it).
void setClipboardError(std::string text);

} // namespace quen::winsys::x11
