#pragma once
// The driver table: what the window system asks of a display backend (like Wine's user
// driver). The core keeps windows, messages and queues itself and tells the driver about
// native windows; the driver provides the surfaces windows paint into, the wait for events,
// the clipboard store and the answers to modal loops.
//
// Backends: "headless" (platform/winsys/headless) and "x11" (platform/winsys/x11); a null
// driver stands in when none is registered. The backend is chosen once, at first use:
// $QUEN_WINSYS names it ("x11" or "headless"); without it x11 when $DISPLAY is set, else
// headless. A backend that is asked for but not built, or that cannot start (no display to
// connect to), falls back to headless with a line on standard error.
//
// Calls about a window come on that window's thread, never with the window lock held; the
// clipboard store and the modal hooks may be called from any thread, so a driver guards its
// own state.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/winsys/core/Types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace quen::winsys {

struct ModalLoop;
class Bitmap;

// The data store behind the clipboard calls (the open/owner rules stay in the core).
class ClipboardStore {
public:
    virtual ~ClipboardStore() = default;
    virtual void empty() = 0;
    virtual void set(std::uint32_t format, std::vector<std::uint8_t> data) = 0;
    virtual std::optional<std::vector<std::uint8_t>> get(std::uint32_t format) = 0;
    virtual std::vector<std::uint32_t> formats() = 0;
};

// A process-wide clipboard in memory (headless mode and the null driver).
class MemoryClipboard : public ClipboardStore {
public:
    void empty() override;
    void set(std::uint32_t format, std::vector<std::uint8_t> data) override;
    std::optional<std::vector<std::uint8_t>> get(std::uint32_t format) override;
    std::vector<std::uint32_t> formats() override;

private:
    std::mutex m_mutex; // guards m_data
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> m_data; // in the order set
};

class Driver {
public:
    virtual ~Driver() = default;
    virtual const char* name() const = 0;

    // ---- Native windows (top-level and child) ------------------------------------------------
    virtual void createWindow(WindowHandle) {}
    virtual void destroyWindow(WindowHandle) {}
    virtual void setWindowText(WindowHandle, const std::string&) {}
    virtual void showWindow(WindowHandle, bool /*visible*/) {}
    // The window's new rectangle (parent client coordinates; screen for a root window).
    virtual void moveWindow(WindowHandle, const Rect&) {}
    // The window became a child or a root window.
    virtual void setParent(WindowHandle) {}
    // Whether a window of the root window's tree accepts dropped files (DropFiles.h) changed
    // (or may have): a display announces drops to other programs while it does.
    virtual void setAcceptFiles(WindowHandle /*root*/, bool /*accept*/) {}

    // ---- Painting ----------------------------------------------------------------------------
    // The surface a root window and its children paint into, window coordinates, a new
    // reference (the caller destroys it); null when the driver has none.
    virtual cairo_surface_t* windowSurface(WindowHandle /*root*/) { return nullptr; }
    // Painting into the root window's surface ended in that area (root coordinates).
    virtual void surfacePainted(WindowHandle /*root*/, const Rect&) {}

    // ---- Events ------------------------------------------------------------------------------
    // Waits until the queue descriptor is readable or the timeout (ms, -1 = none) passes. A
    // display driver also reads its connection here and posts what it reports.
    virtual void wait(int queueFd, int timeoutMs);
    // peekMessage looks at the queue without waiting: a display driver reads what its
    // connection has reported so far and shows what was painted (calling thread).
    virtual void pollEvents() {}

    // ---- Keyboard ----------------------------------------------------------------------------
    // The characters a WM_KEYDOWN / WM_SYSKEYDOWN of the calling thread makes under the
    // display's keyboard layout (translateMessage posts one WM_CHAR / WM_SYSCHAR each; none
    // for a key that makes no character). False: the core's own US layout decides.
    virtual bool keyCharacters(const Message& /*keyDown*/, std::u32string& /*characters*/) { return false; }

    // ---- Display services ----------------------------------------------------------------------
    // The mouse cursor over the calling thread's windows (IDC_* number).
    virtual void setCursor(int /*cursorId*/) {}
    // The icon the display shows for a root window (null bitmap: none).
    virtual void setWindowIcon(WindowHandle, const Bitmap&) {}
    // Device pixels per logical pixel on the calling thread's display (HiDPI); windows,
    // coordinates and drawing stay in logical pixels, the driver scales them.
    virtual double scale() const { return 1.0; }

    // ---- The screen --------------------------------------------------------------------------
    virtual Rect screenRect() const { return {0, 0, 1920, 1080}; }
    // The display some thread was connected to went away (or a thread's display never
    // opened): the program's windows there are gone for good.
    virtual bool displayLost() const { return false; }

    // ---- Clipboard ---------------------------------------------------------------------------
    virtual ClipboardStore& clipboard() = 0;

    // ---- Modal loops -------------------------------------------------------------------------
    // After how long a modal loop nobody ends gives up (ms); 0 = never.
    virtual std::uint32_t modalTimeoutMs() const { return 0; }
    // Called on the loop's thread when the loop starts and each time its queue is empty.
    virtual void modalIdle(const ModalLoop&) {}
};

// The selected driver (chosen at first use, then fixed for the process).
Driver& driver();

// ---- Display services the application asks for ---------------------------------------------
// SetCursor (IDC_* numbers of Messages.h): the shape shows now; the next mouse move shows
// the class cursor of the window under the mouse again unless that window answers
// WM_SETCURSOR with TRUE (headless: nothing happens).
void setCursor(int cursorId);
// The icon of a top-level window (the system's WM_SETICON).
void setWindowIcon(WindowHandle hwnd, const Bitmap& icon);
// Device pixels per logical pixel on the calling thread's display (1.0 headless).
double displayScale();

// Backends register themselves at load time under their name.
using DriverFactory = std::function<std::unique_ptr<Driver>()>;
void registerDriver(const std::string& name, DriverFactory factory);
// The choice made from $QUEN_WINSYS and $DISPLAY (arguments: their values, null when unset)
// among the registered backends: "x11", "headless" or "null".
std::string chooseDriverName(const char* quenWinsys, const char* display);

// Starts the backend $QUEN_WINSYS and $DISPLAY choose, now and without the headless stand-in,
// for a program that must not run without the display it was given: false, with the reason in
// *why (one line), when that backend is not built or cannot start (no display to connect to);
// driver() then falls back as ever. Called before anything else uses driver().
bool startChosenDriver(std::string* why);
// For a backend's factory: why it cannot start. Said on standard error, or handed to
// startChosenDriver when that is what started it.
void reportDriverStartFailure(const std::string& why);

} // namespace quen::winsys
