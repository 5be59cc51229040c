#pragma once
// Inside the X11 backend: the keyboard tables, the clipboard store, the error handlers. All
// Xlib calls of the window system live in this folder.

#include <cstdint>
#include <functional>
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

// ---- Drag and drop (X11Dnd.cpp) ------------------------------------------------------------
// The receiving side of XDND (versions up to 5) for one connection: the files another program
// drops on one of our top-level windows (text/uri-list) arrive as WM_DROPFILES at the window
// that accepts them (DropFiles.h). One drag at a time, as the protocol has it.
class DndTarget {
public:
    // Our screen point (logical) for a point of the root window (device pixels) over one of
    // our top-level X windows.
    using ToScreen = std::function<Point(::Window ours, int rootX, int rootY)>;

    DndTarget(Display* display, ToScreen toScreen);
    // Announces (XdndAware, version 5) or withdraws drops on a top-level X window.
    void setAware(::Window window, bool aware);
    // XdndEnter, XdndPosition, XdndLeave or XdndDrop sent to our window; false for any other
    // client message.
    bool onClientMessage(const XClientMessageEvent& event);
    // The dropped data arrived (or could not be had); false for another selection.
    bool onSelectionNotify(const XSelectionEvent& event);

private:
    void reset();
    void sendStatus(bool accept);
    void finish(bool success);
    bool offersUriList(const XClientMessageEvent& enter);

    Display* m_display;
    ToScreen m_toScreen;
    Atom m_aware, m_enter, m_position, m_status, m_leave, m_drop, m_finished, m_selection, m_typeList,
        m_uriList, m_actionCopy, m_transfer;
    // The drag in progress.
    ::Window m_source = 0;  // 0: none
    ::Window m_target = 0;  // our window it is over
    int m_version = 0;
    bool m_uriListOffered = false;
    bool m_accepted = false; // the last XdndStatus said yes
    bool m_dropping = false; // the selection was asked for
    Point m_point;           // our screen point of the last XdndPosition
};

// ---- Clipboard (X11Clipboard.cpp) ------------------------------------------------------------
// The CLIPBOARD selection, run by a thread with its own connection to the default display.
// Falls back to a process-wide memory store when the display cannot be reached.
std::unique_ptr<ClipboardStore> makeClipboard();
// Sets the calling thread's clipboard error text (empty clears it).
void setClipboardError(std::string text);

} // namespace quen::winsys::x11
