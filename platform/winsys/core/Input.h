#pragma once
// Focus, activation, capture, key state and input. Focus, the active window and the capture
// belong to a thread, as on the system: each user-interface thread has its own, set only for
// its own windows. The foreground window is process-wide: the active window that was
// activated last; keyboard input goes to its thread.
//
// Input arrives as injected events (the headless backend and tests; the X11 backend later
// injects what the display reports): they are posted to the right thread like hardware
// input. Key messages go to that thread's focus window (its active window when nothing has
// the focus) at the moment they are taken from the queue, and the thread's key state
// (getKeyState) follows the key messages as they are taken; getAsyncKeyState follows the
// injections themselves. Mouse messages go to the window under the point, or to the thread's
// capture window, with the MK_* flags of the moment.

#include <cstdint>
#include <string_view>

#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Types.h"

namespace quen::winsys {

// Sends WM_KILLFOCUS to the old focus (wParam: the new one) and WM_SETFOCUS to the new one
// (wParam: the old one); activates the new one's root window first. Returns the old focus.
// A window of another thread, or no window, changes nothing and returns null; null takes
// the focus away.
WindowHandle setFocus(WindowHandle hwnd);
WindowHandle getFocus();
// Sends WM_ACTIVATE (WA_INACTIVE) to the old active window and WM_ACTIVATE (WA_ACTIVE,
// lParam: the old one) to the new one, whose default handling gives it the focus. The new
// active window becomes the foreground window. Returns the old one.
WindowHandle setActiveWindow(WindowHandle hwnd);
WindowHandle getActiveWindow();
WindowHandle getForegroundWindow();

// Mouse input goes to the capture window whatever the point. Sends WM_CAPTURECHANGED
// (lParam: the new capture) to the window that loses it. Returns the old capture.
WindowHandle setCapture(WindowHandle hwnd);
bool releaseCapture();
WindowHandle getCapture();

// The high bit (the value is negative) when the key is down, bit 0 when it is toggled.
// Generic Shift/Ctrl/Alt (VK_SHIFT ...) follow their left and right keys.
std::int16_t getKeyState(int vk);
std::int16_t getAsyncKeyState(int vk);
Point getCursorPos();

// ---- Injection ------------------------------------------------------------------------------
// A key goes down or up, for the foreground window's thread: WM_KEYDOWN / WM_KEYUP, or
// WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is down without Ctrl (and for F10 and Alt itself).
// False when there is no foreground window.
bool injectKey(int vk, bool down);
// A key the display reported (the X11 backend), for the calling thread: like injectKey, but
// posted to the calling thread's queue (its focus window takes it) with the key's scan
// code (bits 16-23 of lParam) and extended bit (bit 24); Shift, Ctrl and Alt take their side
// from them.
bool injectKeyFromDisplay(int vk, bool down, std::uint32_t scanCode, bool extended);
// Down then up.
bool injectKeyPress(int vk);
// WM_CHAR for each character of the UTF-8 text (wParam: its code point), for the foreground
// window's thread.
bool injectText(std::string_view utf8);
// A mouse message (WM_MOUSEMOVE, WM_LBUTTONDOWN ... WM_MBUTTONDBLCLK, WM_MOUSEWHEEL) at a
// point of the window's client area: the cursor moves there, the button state changes, and
// the message goes to the capture window of the thread that owns the window under the
// point, else to that window (windowFromPoint: the deepest visible enabled child that does
// not answer WM_NCHITTEST with HTTRANSPARENT; input injected on another thread is hit-tested
// again by the owner thread when it takes the message). wheelDelta is for
// WM_MOUSEWHEEL, which goes to the focus window (multiples of WHEEL_DELTA). A point outside
// the target's client area (not captured) is hit-tested when the message is taken: unless
// WM_NCHITTEST answers HTCLIENT it arrives as the non-client message (WM_NCLBUTTONDOWN ...,
// wParam the hit-test code, lParam the screen point).
// False when no window takes it (outside every window, or a disabled top-level window).
bool injectMouse(WindowHandle hwnd, std::uint32_t message, Point client, int wheelDelta = 0);
// Left button down and up at a point of the window's client area.
bool injectClick(WindowHandle hwnd, Point client);

} // namespace quen::winsys
