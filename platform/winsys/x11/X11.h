#pragma once
// The X11 backend's own calls. The backend itself is reached through the driver table
// (platform/winsys/core/Driver.h); it is chosen at start when $DISPLAY is set (see there).
//
// What it does, in the window system's terms:
// - Each user-interface thread opens its own connection to the display with its first
//   window; the thread's waits (getMessage, sendMessage, modal loops) wait on its message
//   queue and its connection together. A top-level window is an X window; child windows
//   are drawn by our own controls into their top-level window's picture.
// - Painting is double-buffered: every top-level window has an image (its size times the
//   display's scale) that beginPaint/getDC draw into; what was painted is copied to the X
//   window (through a Cairo xlib surface) when the thread has nothing more to do, and an
//   exposed part is copied again from the image without asking the window to paint.
// - HiDPI: the scale is Xft.dpi / 96 (in steps of 0.25, at least 1) of the thread's display;
//   windows, coordinates and layout stay in logical pixels and are scaled on the screen.
// - Keys come as WM_KEYDOWN / WM_KEYUP with the system's virtual-key codes (letters by their
//   place on the keyboard when the layout has no Latin letter there), the key's scan code in
//   lParam; translateMessage makes WM_CHAR from the display's keyboard layout (Cyrillic
//   included). Mouse buttons, moves and the wheel come as mouse messages; a click activates
//   the window; the capture of a drop-down (an override-redirect popup) grabs the pointer,
//   so a click outside reaches the capture window as a point outside its client area.
// - Popups (WS_POPUP without a full caption: menus, drop-down lists, tooltips) are
//   override-redirect windows; owned windows are transient for their owner; the window
//   manager's close button posts WM_SYSCOMMAND SC_CLOSE (the default procedure sends
//   WM_CLOSE).
// - Files dropped from other programs (XDND up to version 5, text/uri-list) arrive as
//   WM_DROPFILES at the window that accepts them (platform/winsys/core/DropFiles.h); a root
//   window whose tree accepts files carries XdndAware.
// - The clipboard is the CLIPBOARD selection, served and read by a clipboard thread with a
//   connection of its own: CF_TEXT as UTF8_STRING (also text/plain;charset=utf-8, STRING),
//   CF_WAVE as audio/x-wav (also audio/wav), registered formats by their names; transfers
//   larger than one request go in INCR steps both ways.
// - A lost connection (the display went away) ends the thread's message loop: the thread
//   gets WM_QUIT with ConnectionLostExitCode and a line on standard error, its windows stay
//   in the core until the thread ends, and modal loops it still runs get their default
//   answer. Other threads and their connections go on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winsys/core/Types.h"

namespace quen::winsys::x11 {

// WM_QUIT's exit code on a thread whose connection to the display was lost (or never opened).
constexpr int ConnectionLostExitCode = 0x5811;

// True when the selected driver is the X11 one.
bool isActive();

// The X window of a top-level window (0 for a child window, no window, or no connection).
unsigned long nativeWindow(WindowHandle hwnd);

// The display the calling thread connects to with its first window (an X display name such
// as ":1"); empty: $DISPLAY. Without effect once the thread has its connection.
void setThreadDisplay(const std::string& name);
// The display name of the calling thread's connection; empty when it has none.
std::string threadDisplay();

// Why the calling thread's last clipboard read failed (empty after a success or when the
// format was simply not there): another program's data that is no valid WAV image, an owner
// that does not answer ...
std::string lastClipboardError();

// Dropped files (XDND): the local paths of a text/uri-list. Lines end with CRLF (a bare LF
// is taken too); empty lines and lines starting with '#' are skipped; each other line is a
// URI, of which only local file URIs give a path (pathFromFileUri); others are left out.
std::vector<std::string> pathsFromUriList(std::string_view list);
// The path of a local file URI: "file:///path", "file://localhost/path" (or the machine's
// own host name), "file:/path"; the scheme and "localhost" in any case; %XX escapes decoded.
// Nothing for other schemes and hosts, a query or fragment, a broken escape, an escaped NUL
// or a path that does not start with '/'.
std::optional<std::string> pathFromFileUri(std::string_view uri);

// Checks a RIFF/WAVE image: the RIFF header, a "fmt " chunk of at least 16 bytes with a
// sensible format, a "data" chunk, every chunk inside the image. Never reads past size.
// False with *error set to the reason.
bool checkWaveImage(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);

} // namespace quen::winsys::x11
