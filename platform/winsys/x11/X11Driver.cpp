// The X11 driver: one connection per user-interface thread, an X window per top-level
// window, double-buffered painting through Cairo, keyboard and mouse input, focus, capture
// grabs, cursors, window manager hints and states. See X11.h for the behaviour.
//
// Threads: a connection is only used by the thread that opened it (the driver table's calls
// about a window come on its thread). What other threads may do - paint into a window's
// image (getDC) - touches only the image and the dirty area under the driver's lock, and
// wakes the owner thread to copy it to the screen. XInitThreads is still called once, first:
// Xlib keeps process-wide tables (resource quarks for Xft.dpi, keysym names, the error
// handlers) that its per-display locks do not cover otherwise.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/Thread.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/gdi/Bitmap.h"
#include "platform/winsys/gdi/Utf8.h"
#include "platform/winsys/x11/X11.h"
#include "platform/winsys/x11/X11Internal.h"

// Xlib last: its macros (None, Complex, Bool ...) must not meet the window system's headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

extern char* program_invocation_short_name; // glibc

namespace quen::winsys::x11 {
namespace {

constexpr unsigned long WindowEvents = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                                       ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                       LeaveWindowMask | FocusChangeMask | PropertyChangeMask;
constexpr unsigned GrabEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                LeaveWindowMask;
constexpr Time DoubleClickMs = 500;
constexpr int DoubleClickDistance = 4; // logical pixels
constexpr int IDC_APPSTARTING = 32650;

struct Atoms {
    Atom wmProtocols, wmDeleteWindow, wmState, netWmPing, netWmName, netWmIconName, utf8String, netWmIcon,
        netWmPid, netWmState, netWmStateMaximizedVert, netWmStateMaximizedHorz, netWmStateModal, netWmWindowType,
        typeNormal, typeDialog, typePopupMenu, typeDropdownMenu, typeTooltip, typeCombo, netActiveWindow,
        netSupportingWmCheck;

    void load(Display* display)
    {
        const char* names[] = {"WM_PROTOCOLS",
                               "WM_DELETE_WINDOW",
                               "WM_STATE",
                               "_NET_WM_PING",
                               "_NET_WM_NAME",
                               "_NET_WM_ICON_NAME",
                               "UTF8_STRING",
                               "_NET_WM_ICON",
                               "_NET_WM_PID",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_MAXIMIZED_VERT",
                               "_NET_WM_STATE_MAXIMIZED_HORZ",
                               "_NET_WM_STATE_MODAL",
                               "_NET_WM_WINDOW_TYPE",
                               "_NET_WM_WINDOW_TYPE_NORMAL",
                               "_NET_WM_WINDOW_TYPE_DIALOG",
                               "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                               "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                               "_NET_WM_WINDOW_TYPE_TOOLTIP",
                               "_NET_WM_WINDOW_TYPE_COMBO",
                               "_NET_ACTIVE_WINDOW",
                               "_NET_SUPPORTING_WM_CHECK"};
        Atom atoms[std::size(names)];
        XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
        Atom* fields[] = {&wmProtocols,  &wmDeleteWindow, &wmState, &netWmPing, &netWmName, &netWmIconName,
                          &utf8String,   &netWmIcon,      &netWmPid, &netWmState, &netWmStateMaximizedVert,
                          &netWmStateMaximizedHorz, &netWmStateModal, &netWmWindowType, &typeNormal, &typeDialog,
                          &typePopupMenu, &typeDropdownMenu, &typeTooltip, &typeCombo, &netActiveWindow,
                          &netSupportingWmCheck};
        static_assert(std::size(fields) == std::size(names));
        for (std::size_t i = 0; i < std::size(fields); ++i)
            *fields[i] = atoms[i];
    }
};

// One thread's connection.
struct Connection {
    Display* display = nullptr;
    std::string name;
    platform::ThreadId thread = 0;
    std::atomic<bool> lost{false}; // Xlib reported the connection broken (or it never opened)
    bool lostReported = false;
    bool closed = false;           // the thread ended
    double scale = 1.0;
    int screen = 0;
    ::Window root = None;
    bool windowManager = false;
    bool directPut = false;        // the visual takes Cairo's RGB24 pixels as they are (XPutImage)
    bool cairoSurfaces = false;    // Cairo xlib surfaces were made on it (other visuals)
    int flushFd = -1;              // another thread painted into one of our windows
    Atoms atoms{};
    std::unique_ptr<DndTarget> dnd;                    // files dropped by other programs
    std::unordered_map<::Window, WindowHandle> windows; // our top-level windows
    std::deque<XEvent> pending;                        // read, not yet handled
    unsigned keyState = 0;                             // modifiers and group of the last key event
    WindowHandle lastActive;                           // the active window when we last looked
    WindowHandle focused;                              // our window with the X input focus
    ::Window grabbed = None;                           // the pointer grab of a popup's capture
    int cursor = IDC_ARROW;
    std::unordered_map<int, Cursor> cursors;
    WindowHandle cursorTarget;
    int cursorTargetShape = IDC_ARROW;
    unsigned lastButton = 0;
    Time lastPressTime = 0;
    Point lastPressPoint;
    bool syncing = false; // applying what the display reported: nothing is requested back
    const ModalLoop* answeredLoop = nullptr;

    ~Connection()
    {
        if (flushFd >= 0)
            ::close(flushFd);
    }
};

// A top-level window.
struct TopWindow {
    WindowHandle hwnd;
    std::shared_ptr<Connection> connection; // null: no X window (no display)
    ::Window xid = None;
    double scale = 1.0;
    // The picture: device pixels, painted in logical pixels (device scale). Guarded by the
    // driver's lock (the pointers; the pixels belong to whoever paints).
    cairo_surface_t* image = nullptr;
    cairo_surface_t* imageView = nullptr; // the same pixels without the device scale
    int deviceWidth = 0;
    int deviceHeight = 0;
    Rect dirty; // logical; painted, not yet on the screen (driver's lock)
    // Owner thread only:
    cairo_surface_t* xsurface = nullptr; // only for visuals that differ from Cairo's RGB24
    bool popup = false;
    bool visible = false;
    bool mapped = false;
    bool iconic = false;
    bool maximized = false;
    bool modal = false;
    bool titled = false;
    bool acceptFiles = false; // a window of its tree accepts dropped files: XdndAware
    unsigned long configureSerial = 0;
    Rect rect; // logical screen rectangle
    std::vector<long> icon;
};

class X11Driver;
X11Driver* g_driver = nullptr;

thread_local Connection* t_connection = nullptr; // trivially destructible: readable at any time
thread_local bool t_connectionTried = false;
thread_local std::string t_displayName;

struct ConnectionCloser {
    bool armed = false;
    ~ConnectionCloser();
};
thread_local ConnectionCloser t_closer;

int onXError(Display*, XErrorEvent*)
{
    return 0; // a window of another program went away, a grab failed ...: nothing to do
}

int onXIOError(Display*)
{
    return 0; // the per-display exit handler marks the connection lost; no exit
}

double readScale(Display* display)
{
    const char* resources = XResourceManagerString(display);
    if (!resources)
        return 1.0;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    double dpi = 0;
    char* type = nullptr;
    XrmValue value{};
    if (database && XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
        dpi = std::atof(value.addr);
    if (database)
        XrmDestroyDatabase(database);
    if (dpi <= 0)
        return 1.0;
    return std::clamp(std::round(dpi / 96.0 * 4.0) / 4.0, 1.0, 4.0);
}

// Whether the screen's visual stores pixels as Cairo's RGB24 does: 32 bits, 0x00RRGGBB.
bool takesRgb24(Display* display, int screen)
{
    const Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    if (visual->c_class != TrueColor || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF || (depth != 24 && depth != 32))
        return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool bits32 = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth)
            bits32 = formats[i].bits_per_pixel == 32;
    if (formats)
        XFree(formats);
    return bits32;
}

int toDevice(int logical, double scale)
{
    return static_cast<int>(std::lround(logical * scale));
}

int toLogical(int device, double scale)
{
    return static_cast<int>(std::lround(device / scale));
}

unsigned cursorShape(int id)
{
    switch (id) {
    case IDC_IBEAM: return XC_xterm;
    case IDC_WAIT: return XC_watch;
    case IDC_APPSTARTING: return XC_watch;
    case IDC_CROSS: return XC_crosshair;
    case IDC_SIZENWSE: return XC_bottom_right_corner;
    case IDC_SIZENESW: return XC_bottom_left_corner;
    case IDC_SIZEWE: return XC_sb_h_double_arrow;
    case IDC_SIZENS: return XC_sb_v_double_arrow;
    case IDC_SIZEALL: return XC_fleur;
    case IDC_NO: return XC_X_cursor;
    case IDC_HAND: return XC_hand2;
    default: return XC_left_ptr;
    }
}

class X11Driver : public Driver {
public:
    X11Driver(double defaultScale, Rect defaultScreen)
        : m_defaultScale(defaultScale), m_defaultScreen(defaultScreen), m_clipboard(makeClipboard())
    {
        g_driver = this;
    }

    const char* name() const override { return "x11"; }

    // ---- Connections -------------------------------------------------------------------------

    // The calling thread's connection, opened with its first use; null when it cannot be
    // had (lost is set on one that broke).
    Connection* connection()
    {
        if (t_connection)
            return t_connection->closed ? nullptr : t_connection;
        if (t_connectionTried)
            return nullptr;
        t_connectionTried = true;
        auto c = std::make_shared<Connection>();
        c->thread = platform::currentThreadId();
        const char* env = std::getenv("DISPLAY");
        c->name = !t_displayName.empty() ? t_displayName : (env ? env : "");
        c->display = XOpenDisplay(c->name.empty() ? nullptr : c->name.c_str());
        if (!c->display) {
            std::fprintf(stderr, "winsys: thread %" PRIu64 " cannot open the X display \"%s\"; its message loop ends\n",
                         c->thread, c->name.c_str());
            c->lost = true;
            c->lostReported = true;
            m_anyLost = true;
            postQuitMessage(ConnectionLostExitCode);
        } else {
            XSetIOErrorExitHandler(c->display, markConnectionLost, &c->lost);
            c->name = DisplayString(c->display);
            c->screen = DefaultScreen(c->display);
            c->root = RootWindow(c->display, c->screen);
            c->atoms.load(c->display);
            c->dnd = std::make_unique<DndTarget>(c->display, [this, conn = c.get()](::Window xid, int rootX, int rootY) {
                return dropPoint(*conn, xid, rootX, rootY);
            });
            c->scale = readScale(c->display);
            c->flushFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            Bool supported = False;
            XkbSetDetectableAutoRepeat(c->display, True, &supported);
            c->windowManager = readWindowProperty(c.get(), c->root, c->atoms.netSupportingWmCheck, XA_WINDOW) != None;
            c->directPut = takesRgb24(c->display, c->screen);
        }
        {
            std::lock_guard lock(m_mutex);
            m_connections.emplace(c.get(), c);
        }
        t_connection = c.get();
        t_closer.armed = true;
        return c.get();
    }

    // The thread ends: its X windows go with the connection.
    void closeConnection(Connection* c)
    {
        std::shared_ptr<Connection> keep;
        std::vector<std::shared_ptr<TopWindow>> roots;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_connections.find(c);
            if (it == m_connections.end())
                return;
            keep = it->second;
            m_connections.erase(it);
            for (auto& [hwnd, root] : m_roots)
                if (root->connection.get() == c) {
                    roots.push_back(root);
                    root->connection.reset();
                }
        }
        for (const auto& root : roots) {
            // After a loss Cairo would wait for the dead server (its MIT-SHM uploads): the
            // surface is left alone then (kept reachable, see m_abandoned).
            if (root->xsurface && !c->lost.load())
                cairo_surface_destroy(root->xsurface);
            else if (root->xsurface)
                abandon(root->xsurface);
            root->xsurface = nullptr;
            root->xid = None;
        }
        if (c->display) {
            if (!c->lost.load()) {
                for (const auto& [id, cursor] : c->cursors)
                    XFreeCursor(c->display, cursor);
                XCloseDisplay(c->display);
            } else if (!c->cairoSurfaces) {
                XCloseDisplay(c->display); // returns at once on a broken connection
            } else {
                std::lock_guard lock(m_mutex);
                m_abandonedConnections.push_back(keep); // Cairo's close hook would wait for the server
            }
            c->display = nullptr;
        }
        c->closed = true;
        c->windows.clear();
        if (t_connection == c)
            t_connection = nullptr;
    }

    static bool usable(const Connection* c) { return c && c->display && !c->closed && !c->lost.load(); }

    // ---- Windows -----------------------------------------------------------------------------

    std::shared_ptr<TopWindow> findRoot(WindowHandle hwnd)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_roots.find(hwnd);
        return it == m_roots.end() ? nullptr : it->second;
    }

    void createWindow(WindowHandle hwnd) override
    {
        if (!getAncestor(hwnd, GA_PARENT))
            makeRoot(hwnd);
    }

    void destroyWindow(WindowHandle hwnd) override { destroyRoot(hwnd); }

    void setParent(WindowHandle hwnd) override
    {
        if (getAncestor(hwnd, GA_PARENT)) {
            destroyRoot(hwnd);
            return;
        }
        if (findRoot(hwnd))
            return;
        makeRoot(hwnd);
        if (isWindowVisible(hwnd))
            showWindow(hwnd, true);
    }

    void setAcceptFiles(WindowHandle hwnd, bool accept) override
    {
        const auto r = findRoot(hwnd);
        if (!r)
            return;
        r->acceptFiles = accept;
        Connection* c = r->connection.get();
        if (usable(c) && c->thread == platform::currentThreadId() && r->xid && !r->popup)
            c->dnd->setAware(r->xid, accept);
    }

    void setWindowText(WindowHandle hwnd, const std::string& text) override
    {
        const auto r = findRoot(hwnd);
        if (!r || !r->connection || !usable(r->connection.get()))
            return;
        setTitle(*r->connection, r->xid, text);
        r->titled = true;
    }

    void showWindow(WindowHandle hwnd, bool visible) override
    {
        const auto r = findRoot(hwnd);
        if (!r)
            return;
        r->visible = visible;
        Connection* c = r->connection.get();
        if (!usable(c))
            return;
        if (visible && !r->titled) {
            setTitle(*c, r->xid, getWindowText(hwnd));
            r->titled = true;
        }
        updateMapping(*c, *r);
    }

    void moveWindow(WindowHandle hwnd, const Rect& rect) override
    {
        const auto r = findRoot(hwnd);
        if (!r)
            return;
        Connection* c = r->connection.get();
        const bool live = usable(c);
        const auto style = static_cast<std::uint32_t>(getWindowLongPtr(hwnd, GWL_STYLE));
        if (style & WS_MINIMIZE) {
            if (!r->iconic) {
                r->iconic = true;
                if (live && r->mapped && !c->syncing)
                    XIconifyWindow(c->display, r->xid, c->screen);
            }
            return; // the picture keeps its size while the window is an icon
        }
        if (r->iconic) {
            r->iconic = false;
            if (live && r->mapped && !c->syncing)
                XMapRaised(c->display, r->xid); // de-iconifies
        }
        const bool maximized = (style & WS_MAXIMIZE) != 0;
        if (maximized != r->maximized) {
            r->maximized = maximized;
            if (live && !c->syncing)
                sendNetWmState(*c, *r);
        }
        r->rect = rect;
        resizeImage(*r, rect.width(), rect.height());
        if (!live)
            return;
        if (r->xsurface)
            cairo_xlib_surface_set_size(r->xsurface, r->deviceWidth, r->deviceHeight);
        if (!c->syncing && !(maximized && c->windowManager)) {
            r->configureSerial = NextRequest(c->display);
            XMoveResizeWindow(c->display, r->xid, toDevice(rect.left, r->scale), toDevice(rect.top, r->scale),
                              static_cast<unsigned>(r->deviceWidth), static_cast<unsigned>(r->deviceHeight));
            setSizeHints(*c, *r, style);
        }
        updateMapping(*c, *r);
    }

    // ---- Painting ------------------------------------------------------------------------------

    cairo_surface_t* windowSurface(WindowHandle root) override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_roots.find(root);
        return it == m_roots.end() || !it->second->image ? nullptr : cairo_surface_reference(it->second->image);
    }

    void surfacePainted(WindowHandle root, const Rect& area) override
    {
        std::shared_ptr<Connection> owner;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_roots.find(root);
            if (it == m_roots.end())
                return;
            it->second->dirty = it->second->dirty.unite(area);
            owner = it->second->connection;
        }
        if (owner && owner->thread != platform::currentThreadId() && owner->flushFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(owner->flushFd, &one, sizeof one);
        }
    }

    // ---- Events --------------------------------------------------------------------------------

    void wait(int queueFd, int timeoutMs) override
    {
        Connection* c = t_connection;
        if (!c || c->closed || !c->display || c->lost.load()) {
            if (c && c->lost.load())
                reportLost(*c);
            Driver::wait(queueFd, timeoutMs);
            return;
        }
        const bool handled = service(*c);
        if (c->lost.load()) {
            reportLost(*c); // WM_QUIT is posted: the caller finds it
            return;
        }
        if (handled)
            return; // the caller looks at its queue again
        pollfd fds[3] = {{queueFd, POLLIN, 0}, {ConnectionNumber(c->display), POLLIN, 0}, {c->flushFd, POLLIN, 0}};
        if (::poll(fds, 3, timeoutMs) <= 0)
            return;
        if (fds[2].revents & POLLIN) {
            std::uint64_t value = 0;
            [[maybe_unused]] const ssize_t n = ::read(c->flushFd, &value, sizeof value);
        }
        if (fds[1].revents || fds[2].revents)
            service(*c);
        if (c->lost.load())
            reportLost(*c);
    }

    void pollEvents() override
    {
        Connection* c = t_connection;
        if (!c || c->closed || !c->display)
            return;
        service(*c);
        if (c->lost.load())
            reportLost(*c);
    }

    // ---- Keyboard ----------------------------------------------------------------------------

    bool keyCharacters(const Message& msg, std::u32string& characters) override
    {
        Connection* c = t_connection;
        if (!usable(c) || msg.message != WM_KEYDOWN)
            return false; // WM_SYSKEYDOWN: the Latin letter, so mnemonics work in any layout
        const auto scan = static_cast<std::uint32_t>((msg.lParam >> 16) & 0xFF);
        const bool extended = ((msg.lParam >> 24) & 1) != 0;
        const bool ctrl = getKeyState(VK_CONTROL) < 0;
        const bool altGr = ctrl && getKeyState(VK_RMENU) < 0;
        if (ctrl && !altGr)
            return false; // Ctrl+key: the system's control characters
        const unsigned keycode = keycodeFromScan(scan, extended);
        if (keycode < 8 || keycode > 255)
            return false;
        unsigned state = c->keyState & ~static_cast<unsigned>(ShiftMask | ControlMask | Mod1Mask);
        if (getKeyState(VK_SHIFT) < 0)
            state |= ShiftMask;
        KeySym keysym = NoSymbol;
        unsigned modifiers = 0;
        if (!XkbLookupKeySym(c->display, static_cast<::KeyCode>(keycode), state, &modifiers, &keysym))
            return true;
        if (keysym == XK_Delete || keysym == XK_KP_Delete)
            return true; // no character, as on the system
        if (const char32_t ch = keysymToUnicode(keysym))
            characters.push_back(ch);
        return true;
    }

    // ---- Display services ----------------------------------------------------------------------

    void setCursor(int cursorId) override
    {
        Connection* c = t_connection;
        if (usable(c))
            applyCursor(*c, cursorId);
    }

    void setWindowIcon(WindowHandle hwnd, const Bitmap& icon) override
    {
        if (!isWindow(hwnd))
            return;
        if (getWindowThreadId(hwnd) != platform::currentThreadId()) {
            runOnWindowThread(hwnd, [&] { setWindowIcon(hwnd, icon); });
            return;
        }
        const auto r = findRoot(hwnd);
        if (!r)
            return;
        r->icon.clear();
        if (!icon.isNull()) {
            r->icon.push_back(icon.width());
            r->icon.push_back(icon.height());
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    std::uint32_t argb = 0;
                    if (icon.format() == BitmapFormat::Argb32) {
                        std::uint32_t p = 0;
                        std::memcpy(&p, icon.row(y) + x * 4, 4);
                        const std::uint32_t a = p >> 24;
                        const auto un = [&](std::uint32_t v) { return a ? std::min<std::uint32_t>(255, v * 255 / a) : 0; };
                        argb = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
                    } else {
                        const ColorRef color = icon.getPixel(x, y);
                        argb = 0xFF000000u | (static_cast<std::uint32_t>(getRValue(color)) << 16) |
                               (static_cast<std::uint32_t>(getGValue(color)) << 8) |
                               static_cast<std::uint32_t>(getBValue(color));
                    }
                    r->icon.push_back(static_cast<long>(argb));
                }
            }
        }
        applyIcon(*r);
    }

    double scale() const override
    {
        const Connection* c = t_connection;
        return c && c->display ? c->scale : m_defaultScale;
    }

    bool displayLost() const override { return m_anyLost.load(); }

    Rect screenRect() const override
    {
        Connection* c = const_cast<X11Driver*>(this)->connection();
        if (!usable(c))
            return m_defaultScreen;
        return {0, 0, toLogical(DisplayWidth(c->display, c->screen), c->scale),
                toLogical(DisplayHeight(c->display, c->screen), c->scale)};
    }

    ClipboardStore& clipboard() override { return *m_clipboard; }

    void modalIdle(const ModalLoop& loop) override
    {
        Connection* c = t_connection;
        if (!c)
            return;
        if (c->lost.load()) {
            // The display is gone: nobody can answer the box, so its default answer ends it.
            if ((loop.idleCount == 1 || c->answeredLoop != &loop) && loop.defaultAnswer) {
                c->answeredLoop = &loop;
                std::fprintf(stderr, "winsys: modal window 0x%" PRIx64 " \"%s\" answered by default: the display is gone\n",
                             loop.window.value, loop.description.c_str());
                loop.defaultAnswer();
            }
            return;
        }
        if (loop.idleCount != 1 || !loop.window)
            return;
        const auto r = findRoot(loop.window);
        if (r && !r->modal && usable(r->connection.get())) {
            r->modal = true;
            sendNetWmState(*r->connection, *r);
        }
    }

    // ---- For X11.h -----------------------------------------------------------------------------
    unsigned long nativeWindow(WindowHandle hwnd)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_roots.find(hwnd);
        return it == m_roots.end() || !it->second->connection ? 0 : it->second->xid;
    }

private:
    // ---- Window helpers ------------------------------------------------------------------------

    void makeRoot(WindowHandle hwnd)
    {
        Connection* c = connection();
        auto r = std::make_shared<TopWindow>();
        r->hwnd = hwnd;
        r->scale = c && c->display ? c->scale : m_defaultScale;
        const auto style = static_cast<std::uint32_t>(getWindowLongPtr(hwnd, GWL_STYLE));
        r->popup = (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION;
        r->rect = getWindowRect(hwnd);
        resizeImage(*r, r->rect.width(), r->rect.height());
        if (usable(c)) {
            std::shared_ptr<Connection> shared;
            {
                std::lock_guard lock(m_mutex);
                shared = m_connections[c];
            }
            r->connection = shared;
            createXWindow(*c, *r, style);
        }
        std::lock_guard lock(m_mutex);
        m_roots[hwnd] = std::move(r);
    }

    void createXWindow(Connection& c, TopWindow& r, std::uint32_t style)
    {
        Display* d = c.display;
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None;
        attributes.bit_gravity = NorthWestGravity;
        attributes.event_mask = static_cast<long>(WindowEvents);
        attributes.override_redirect = r.popup ? True : False;
        attributes.border_pixel = 0;
        attributes.cursor = cursorFor(c, c.cursor);
        r.xid = XCreateWindow(d, c.root, toDevice(r.rect.left, r.scale), toDevice(r.rect.top, r.scale),
                              static_cast<unsigned>(r.deviceWidth), static_cast<unsigned>(r.deviceHeight), 0,
                              CopyFromParent, InputOutput, CopyFromParent,
                              CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect | CWBorderPixel | CWCursor,
                              &attributes);
        c.windows[r.xid] = r.hwnd;
        const WindowHandle owner = getWindow(r.hwnd, GW_OWNER);
        Atom type = owner ? c.atoms.typeDialog : c.atoms.typeNormal;
        if (r.popup) {
            const std::string className = detailLower(getClassName(r.hwnd));
            type = className == "tooltips_class32" ? c.atoms.typeTooltip
                   : className == "#32768"         ? c.atoms.typePopupMenu
                   : className == "combolbox"      ? c.atoms.typeCombo
                                                   : c.atoms.typeDropdownMenu;
        } else {
            XWMHints hints{};
            hints.flags = InputHint | StateHint;
            hints.input = True;
            hints.initial_state = NormalState;
            XSetWMHints(d, r.xid, &hints);
            XClassHint classHint{};
            std::string resName = program_invocation_short_name ? program_invocation_short_name : "quen";
            std::string resClass = "Quen";
            classHint.res_name = resName.data();
            classHint.res_class = resClass.data();
            XSetClassHint(d, r.xid, &classHint);
            Atom protocols[] = {c.atoms.wmDeleteWindow, c.atoms.netWmPing};
            XSetWMProtocols(d, r.xid, protocols, 2);
            const long pid = static_cast<long>(::getpid());
            XChangeProperty(d, r.xid, c.atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
            setSizeHints(c, r, style);
            if (owner) {
                if (const auto ownerRoot = findRoot(getAncestor(owner, GA_ROOT)))
                    if (ownerRoot->connection && ownerRoot->connection->name == c.name && ownerRoot->xid)
                        XSetTransientForHint(d, r.xid, ownerRoot->xid);
            }
        }
        XChangeProperty(d, r.xid, c.atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        if (!c.directPut) {
            r.xsurface = cairo_xlib_surface_create(d, r.xid, DefaultVisual(d, c.screen), r.deviceWidth, r.deviceHeight);
            c.cairoSurfaces = true;
        }
        if (!r.icon.empty())
            applyIcon(r);
        if (!r.popup && (r.acceptFiles || (getWindowLongPtr(r.hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)))
            c.dnd->setAware(r.xid, true);
    }

    static std::string detailLower(std::string s)
    {
        for (char& ch : s)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        return s;
    }

    void destroyRoot(WindowHandle hwnd)
    {
        std::shared_ptr<TopWindow> r;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_roots.find(hwnd);
            if (it == m_roots.end())
                return;
            r = std::move(it->second);
            m_roots.erase(it);
        }
        Connection* c = r->connection.get();
        if (c && c->thread == platform::currentThreadId() && !c->closed && c->display) {
            c->windows.erase(r->xid);
            if (c->grabbed == r->xid) {
                if (!c->lost.load())
                    XUngrabPointer(c->display, CurrentTime);
                c->grabbed = None;
            }
            if (c->focused == hwnd)
                c->focused = WindowHandle{};
            if (r->xsurface && !c->lost.load())
                cairo_surface_destroy(r->xsurface);
            else if (r->xsurface)
                abandon(r->xsurface);
            r->xsurface = nullptr;
            if (!c->lost.load())
                XDestroyWindow(c->display, r->xid);
        }
        std::lock_guard lock(m_mutex);
        releaseImage(*r);
    }

    static void releaseImage(TopWindow& r)
    {
        if (r.imageView)
            cairo_surface_destroy(r.imageView);
        if (r.image)
            cairo_surface_destroy(r.image);
        r.imageView = nullptr;
        r.image = nullptr;
    }

    // The picture takes the window's size; what was painted stays where it fits.
    void resizeImage(TopWindow& r, int width, int height)
    {
        const int deviceWidth = std::max(1, toDevice(width, r.scale));
        const int deviceHeight = std::max(1, toDevice(height, r.scale));
        std::lock_guard lock(m_mutex);
        if (r.image && deviceWidth == r.deviceWidth && deviceHeight == r.deviceHeight)
            return;
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, deviceWidth, deviceHeight);
        cairo_t* cr = cairo_create(image);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        if (r.imageView) {
            cairo_surface_flush(r.image);
            cairo_surface_mark_dirty(r.imageView);
            cairo_set_source_surface(cr, r.imageView, 0, 0);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(image);
        releaseImage(r);
        r.image = image;
        r.imageView = cairo_image_surface_create_for_data(cairo_image_surface_get_data(image), CAIRO_FORMAT_RGB24,
                                                          deviceWidth, deviceHeight,
                                                          cairo_image_surface_get_stride(image));
        cairo_surface_set_device_scale(r.image, r.scale, r.scale);
        r.deviceWidth = deviceWidth;
        r.deviceHeight = deviceHeight;
    }

    void updateMapping(Connection& c, TopWindow& r)
    {
        const bool want = r.visible && !r.rect.isEmpty();
        if (want && !r.mapped) {
            const auto style = static_cast<std::uint32_t>(getWindowLongPtr(r.hwnd, GWL_STYLE));
            if ((style & WS_MINIMIZE) && !r.popup) {
                XWMHints hints{};
                hints.flags = InputHint | StateHint;
                hints.input = True;
                hints.initial_state = IconicState;
                XSetWMHints(c.display, r.xid, &hints);
                r.iconic = true;
            }
            if (r.maximized || r.modal)
                sendNetWmState(c, r);
            XMapRaised(c.display, r.xid);
            r.mapped = true;
            std::lock_guard lock(m_mutex);
            r.dirty = Rect{0, 0, r.rect.width(), r.rect.height()}; // shown: the picture goes up whole
        } else if (!want && r.mapped) {
            if (r.popup)
                XUnmapWindow(c.display, r.xid);
            else
                XWithdrawWindow(c.display, r.xid, c.screen);
            r.mapped = false;
            if (c.grabbed == r.xid) {
                XUngrabPointer(c.display, CurrentTime);
                c.grabbed = None;
            }
        }
    }

    void setTitle(Connection& c, ::Window xid, const std::string& text)
    {
        Display* d = c.display;
        const std::string valid = utf8::sanitize(text);
        const auto* bytes = reinterpret_cast<const unsigned char*>(valid.data());
        const int length = static_cast<int>(valid.size());
        XChangeProperty(d, xid, c.atoms.netWmName, c.atoms.utf8String, 8, PropModeReplace, bytes, length);
        XChangeProperty(d, xid, c.atoms.netWmIconName, c.atoms.utf8String, 8, PropModeReplace, bytes, length);
        // WM_NAME in Latin-1 when the title fits (older window managers), else in UTF-8.
        std::string plain;
        const bool latin1 = utf8::toLatin1(text, plain);
        if (!latin1)
            plain = utf8::sanitize(text);
        const Atom type = latin1 ? XA_STRING : c.atoms.utf8String;
        XChangeProperty(d, xid, XA_WM_NAME, type, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size()));
        XChangeProperty(d, xid, XA_WM_ICON_NAME, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    }

    void setSizeHints(Connection& c, TopWindow& r, std::uint32_t style)
    {
        if (r.popup)
            return;
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PPosition | PSize | PWinGravity;
        hints->x = toDevice(r.rect.left, r.scale);
        hints->y = toDevice(r.rect.top, r.scale);
        hints->width = r.deviceWidth;
        hints->height = r.deviceHeight;
        hints->win_gravity = StaticGravity; // our rectangle is the client area's place
        if (!(style & WS_THICKFRAME) && !(style & WS_MAXIMIZE)) {
            hints->flags |= PMinSize | PMaxSize;
            hints->min_width = hints->max_width = r.deviceWidth;
            hints->min_height = hints->max_height = r.deviceHeight;
        }
        XSetWMNormalHints(c.display, r.xid, hints);
        XFree(hints);
    }

    // _NET_WM_STATE: a request to the window manager for a mapped window, else the property.
    void sendNetWmState(Connection& c, TopWindow& r)
    {
        if (r.popup || !r.xid)
            return;
        const Atoms& a = c.atoms;
        if (c.windowManager && r.mapped) {
            const auto request = [&](bool add, Atom first, Atom second) {
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = r.xid;
                event.xclient.message_type = a.netWmState;
                event.xclient.format = 32;
                event.xclient.data.l[0] = add ? 1 : 0;
                event.xclient.data.l[1] = static_cast<long>(first);
                event.xclient.data.l[2] = static_cast<long>(second);
                event.xclient.data.l[3] = 1;
                XSendEvent(c.display, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
            };
            request(r.maximized, a.netWmStateMaximizedVert, a.netWmStateMaximizedHorz);
            request(r.modal, a.netWmStateModal, None);
            return;
        }
        std::vector<long> atoms;
        if (r.maximized) {
            atoms.push_back(static_cast<long>(a.netWmStateMaximizedVert));
            atoms.push_back(static_cast<long>(a.netWmStateMaximizedHorz));
        }
        if (r.modal)
            atoms.push_back(static_cast<long>(a.netWmStateModal));
        XChangeProperty(c.display, r.xid, a.netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    }

    void applyIcon(TopWindow& r)
    {
        Connection* c = r.connection.get();
        if (!usable(c) || !r.xid || r.popup)
            return;
        if (r.icon.empty())
            XDeleteProperty(c->display, r.xid, c->atoms.netWmIcon);
        else
            XChangeProperty(c->display, r.xid, c->atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(r.icon.data()), static_cast<int>(r.icon.size()));
    }

    // A property holding one window or one number; None when it is not there.
    static unsigned long readWindowProperty(Connection* c, ::Window window, Atom property, Atom type)
    {
        Atom actualType = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        unsigned long value = None;
        if (XGetWindowProperty(c->display, window, property, 0, 1, False, type, &actualType, &format, &items, &after,
                               &data) == Success &&
            data && items == 1 && format == 32)
            value = static_cast<unsigned long>(*reinterpret_cast<long*>(data));
        if (data)
            XFree(data);
        return value;
    }

    std::vector<Atom> readAtoms(Connection& c, ::Window window, Atom property)
    {
        Atom actualType = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<Atom> atoms;
        if (XGetWindowProperty(c.display, window, property, 0, 64, False, XA_ATOM, &actualType, &format, &items, &after,
                               &data) == Success &&
            data && format == 32) {
            const auto* values = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < items; ++i)
                atoms.push_back(static_cast<Atom>(values[i]));
        }
        if (data)
            XFree(data);
        return atoms;
    }

    Cursor cursorFor(Connection& c, int id)
    {
        auto it = c.cursors.find(id);
        if (it != c.cursors.end())
            return it->second;
        const Cursor cursor = XCreateFontCursor(c.display, cursorShape(id));
        c.cursors.emplace(id, cursor);
        return cursor;
    }

    void applyCursor(Connection& c, int id)
    {
        if (c.cursor == id)
            return;
        c.cursor = id;
        const Cursor cursor = cursorFor(c, id);
        for (const auto& [xid, hwnd] : c.windows)
            XDefineCursor(c.display, xid, cursor);
        if (c.grabbed)
            XChangeActivePointerGrab(c.display, GrabEvents, cursor, CurrentTime);
        XFlush(c.display);
    }

    // ---- The event loop ------------------------------------------------------------------------

    // Reads what the connection has, handles it, then brings focus, grab and the screen up to
    // date. True when events were handled.
    bool service(Connection& c)
    {
        if (c.lost.load())
            return false;
        int handled = 0;
        while (!c.lost.load() && XPending(c.display)) {
            XEvent event;
            XNextEvent(c.display, &event);
            c.pending.push_back(event);
        }
        while (!c.pending.empty()) {
            XEvent event = c.pending.front();
            c.pending.pop_front();
            if (event.type == MotionNotify && !c.pending.empty() && c.pending.front().type == MotionNotify &&
                c.pending.front().xmotion.window == event.xmotion.window)
                continue; // only the last of a run of moves
            handleEvent(c, event);
            ++handled;
            if (c.lost.load() || c.closed)
                return handled > 0;
        }
        if (c.lost.load())
            return handled > 0;
        syncFocus(c);
        syncGrab(c);
        flushPainted(c);
        XFlush(c.display);
        return handled > 0;
    }

    void reportLost(Connection& c)
    {
        if (c.lostReported)
            return;
        c.lostReported = true;
        m_anyLost = true;
        c.pending.clear();
        std::fprintf(stderr,
                     "winsys: thread %" PRIu64 " lost its connection to the X display \"%s\"; its message loop ends\n",
                     c.thread, c.name.c_str());
        postQuitMessage(ConnectionLostExitCode);
    }

    void flushPainted(Connection& c)
    {
        std::vector<std::pair<std::shared_ptr<TopWindow>, Rect>> work;
        {
            std::lock_guard lock(m_mutex);
            for (auto& [hwnd, r] : m_roots) {
                if (r->connection.get() != &c || r->dirty.isEmpty())
                    continue;
                work.emplace_back(r, r->dirty);
                r->dirty = Rect{};
            }
        }
        for (auto& [r, area] : work)
            copyToScreen(c, *r, area);
    }

    // Copies part of the picture (logical pixels) to the X window: XPutImage of the picture's
    // own pixels where the visual takes them as they are (no waiting for the server, so a
    // display that goes away cannot hold the thread), else through a Cairo xlib surface.
    void copyToScreen(Connection& c, TopWindow& r, const Rect& area)
    {
        if (!r.xid || !r.mapped || !usable(&c))
            return;
        const int left = std::clamp(static_cast<int>(std::floor(area.left * r.scale)), 0, r.deviceWidth);
        const int top = std::clamp(static_cast<int>(std::floor(area.top * r.scale)), 0, r.deviceHeight);
        const int right = std::clamp(static_cast<int>(std::ceil(area.right * r.scale)), 0, r.deviceWidth);
        const int bottom = std::clamp(static_cast<int>(std::ceil(area.bottom * r.scale)), 0, r.deviceHeight);
        if (right <= left || bottom <= top)
            return;
        cairo_surface_t* source = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (!r.imageView)
                return;
            cairo_surface_flush(r.image);
            cairo_surface_mark_dirty(r.imageView);
            source = cairo_surface_reference(r.imageView);
        }
        if (c.directPut) {
            Visual* visual = DefaultVisual(c.display, c.screen);
            XImage* image = XCreateImage(c.display, visual, static_cast<unsigned>(DefaultDepth(c.display, c.screen)),
                                         ZPixmap, 0, reinterpret_cast<char*>(cairo_image_surface_get_data(source)),
                                         static_cast<unsigned>(cairo_image_surface_get_width(source)),
                                         static_cast<unsigned>(cairo_image_surface_get_height(source)), 32,
                                         cairo_image_surface_get_stride(source));
            if (image) {
                const std::uint32_t probe = 1;
                image->byte_order = *reinterpret_cast<const std::uint8_t*>(&probe) ? LSBFirst : MSBFirst;
                XPutImage(c.display, r.xid, DefaultGC(c.display, c.screen), image, left, top, left, top,
                          static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
                image->data = nullptr; // the picture's own pixels
                XDestroyImage(image);
            }
        } else if (r.xsurface) {
            cairo_t* cr = cairo_create(r.xsurface);
            cairo_rectangle(cr, left, top, right - left, bottom - top);
            cairo_clip(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, source, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(r.xsurface);
        }
        cairo_surface_destroy(source);
    }

    // Kept reachable, never touched again: what belonged to a connection that broke.
    void abandon(cairo_surface_t* surface)
    {
        std::lock_guard lock(m_mutex);
        m_abandoned.push_back(surface);
    }

    void syncFocus(Connection& c)
    {
        const WindowHandle active = getActiveWindow();
        if (active == c.lastActive)
            return;
        c.lastActive = active;
        if (!active || active == c.focused)
            return;
        if (const auto r = findRoot(active))
            requestFocus(c, *r);
    }

    // Asks for the X input focus for one of our top-level windows.
    void requestFocus(Connection& c, TopWindow& r)
    {
        if (r.connection.get() != &c || !r.xid || r.popup || !r.mapped)
            return;
        if (c.windowManager) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = r.xid;
            event.xclient.message_type = c.atoms.netActiveWindow;
            event.xclient.format = 32;
            event.xclient.data.l[0] = 1; // from an application
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(c.display, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        } else {
            XSetInputFocus(c.display, r.xid, RevertToParent, CurrentTime);
        }
    }

    // A popup's capture grabs the pointer, so clicks outside our windows reach it.
    void syncGrab(Connection& c)
    {
        ::Window want = None;
        if (const WindowHandle capture = getCapture()) {
            const auto r = findRoot(getAncestor(capture, GA_ROOT));
            if (r && r->popup && r->mapped && r->connection.get() == &c && r->xid)
                want = r->xid;
        }
        if (want == c.grabbed)
            return;
        if (c.grabbed) {
            XUngrabPointer(c.display, CurrentTime);
            c.grabbed = None;
        }
        if (want && XGrabPointer(c.display, want, True, GrabEvents, GrabModeAsync, GrabModeAsync, None,
                                 cursorFor(c, c.cursor), CurrentTime) == GrabSuccess)
            c.grabbed = want;
    }

    void handleEvent(Connection& c, XEvent& event)
    {
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            return;
        }
        auto it = c.windows.find(event.xany.window);
        if (it == c.windows.end())
            return;
        const WindowHandle hwnd = it->second;
        const auto r = findRoot(hwnd);
        if (!r || !isWindow(hwnd))
            return;
        switch (event.type) {
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            const Rect area{static_cast<int>(std::floor(e.x / r->scale)), static_cast<int>(std::floor(e.y / r->scale)),
                            static_cast<int>(std::ceil((e.x + e.width) / r->scale)),
                            static_cast<int>(std::ceil((e.y + e.height) / r->scale))};
            std::lock_guard lock(m_mutex);
            r->dirty = r->dirty.unite(area);
            break;
        }
        case ConfigureNotify:
            onConfigure(c, *r, event.xconfigure);
            break;
        case ClientMessage:
            if (!c.dnd->onClientMessage(event.xclient))
                onClientMessage(c, *r, event.xclient);
            break;
        case SelectionNotify:
            c.dnd->onSelectionNotify(event.xselection);
            break;
        case FocusIn:
            if (event.xfocus.mode != NotifyGrab && event.xfocus.detail != NotifyPointer)
                onFocusIn(c, *r);
            break;
        case FocusOut:
            if (event.xfocus.mode != NotifyGrab && event.xfocus.detail != NotifyPointer && c.focused == hwnd)
                c.focused = WindowHandle{};
            break;
        case KeyPress:
        case KeyRelease:
            onKey(c, event.xkey, event.type == KeyPress);
            break;
        case ButtonPress:
        case ButtonRelease:
            onButton(c, *r, event.xbutton, event.type == ButtonPress);
            break;
        case MotionNotify:
            onMotion(c, *r, event.xmotion.x, event.xmotion.y);
            break;
        case EnterNotify:
            onMotion(c, *r, event.xcrossing.x, event.xcrossing.y);
            break;
        case PropertyNotify:
            if (event.xproperty.atom == c.atoms.wmState)
                onWmState(c, *r);
            else if (event.xproperty.atom == c.atoms.netWmState)
                onNetWmState(c, *r);
            break;
        default:
            break;
        }
    }

    void onConfigure(Connection& c, TopWindow& r, const XConfigureEvent& e)
    {
        if (e.serial < r.configureSerial || r.iconic || isIconic(r.hwnd))
            return; // an older state than the one we asked for last
        int x = e.x;
        int y = e.y;
        if (!e.send_event && c.windowManager) {
            ::Window child = None;
            XTranslateCoordinates(c.display, r.xid, c.root, 0, 0, &x, &y, &child);
        }
        const Rect reported = Rect::fromSize(toLogical(x, r.scale), toLogical(y, r.scale), toLogical(e.width, r.scale),
                                             toLogical(e.height, r.scale));
        if (reported == getWindowRect(r.hwnd))
            return;
        c.syncing = true;
        setWindowPos(r.hwnd, WindowHandle{}, reported.left, reported.top, reported.width(), reported.height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        c.syncing = false;
    }

    void onClientMessage(Connection& c, TopWindow& r, XClientMessageEvent& e)
    {
        if (e.message_type != c.atoms.wmProtocols || e.format != 32)
            return;
        const auto protocol = static_cast<Atom>(e.data.l[0]);
        if (protocol == c.atoms.wmDeleteWindow) {
            if (isWindowEnabled(r.hwnd))
                postMessage(r.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            else
                activateOwnedWindow(r.hwnd);
        } else if (protocol == c.atoms.netWmPing) {
            XEvent reply{};
            reply.xclient = e;
            reply.xclient.window = c.root;
            XSendEvent(c.display, c.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
        }
    }

    // A disabled window (the owner of a modal box) passes activation to the box.
    void activateOwnedWindow(WindowHandle hwnd)
    {
        for (const WindowHandle other : getTopLevelWindows(platform::currentThreadId())) {
            if (getWindow(other, GW_OWNER) == hwnd && isWindowVisible(other) && isWindowEnabled(other)) {
                setActiveWindow(other);
                return;
            }
        }
    }

    void onFocusIn(Connection& c, TopWindow& r)
    {
        c.focused = r.hwnd;
        if (r.popup)
            return;
        if (!isWindowEnabled(r.hwnd)) {
            activateOwnedWindow(r.hwnd); // the focus follows on the next look
            return;
        }
        if (getActiveWindow() != r.hwnd)
            setActiveWindow(r.hwnd);
        c.lastActive = getActiveWindow();
    }

    void onKey(Connection& c, XKeyEvent& e, bool press)
    {
        const KeyInfo key = keyInfoOf(c.display, e);
        c.keyState = e.state;
        if (!key.vk)
            return;
        if (key.altGr) { // the system's AltGr: left Ctrl and right Alt
            if (press) {
                injectKeyFromDisplay(VK_CONTROL, true, 0x1D, false);
                injectKeyFromDisplay(VK_MENU, true, 0x38, true);
            } else {
                injectKeyFromDisplay(VK_MENU, false, 0x38, true);
                injectKeyFromDisplay(VK_CONTROL, false, 0x1D, false);
            }
            return;
        }
        injectKeyFromDisplay(key.vk, press, key.scan, key.extended);
    }

    // A point of the X window (device pixels; the X window is the whole window) in the
    // window's client coordinates (a menu bar may sit above the client area).
    static Point clientPoint(const TopWindow& r, int x, int y)
    {
        const Rect window = getWindowRect(r.hwnd);
        const Point screen{window.left + static_cast<int>(std::floor(x / r.scale)),
                           window.top + static_cast<int>(std::floor(y / r.scale))};
        return screenToClient(r.hwnd, screen);
    }

    // The screen point (ours, logical) of a point of the root window (device pixels) that a
    // drag's source reports over one of our X windows.
    Point dropPoint(Connection& c, ::Window xid, int rootX, int rootY)
    {
        const auto it = c.windows.find(xid);
        const auto r = it == c.windows.end() ? nullptr : findRoot(it->second);
        if (!r || !usable(&c))
            return {INT_MIN / 2, INT_MIN / 2}; // over none of our windows
        int x = 0;
        int y = 0;
        ::Window child = None;
        XTranslateCoordinates(c.display, c.root, xid, rootX, rootY, &x, &y, &child);
        return clientToScreen(r->hwnd, clientPoint(*r, x, y));
    }

    void onButton(Connection& c, TopWindow& r, const XButtonEvent& e, bool press)
    {
        const Point client = clientPoint(r, e.x, e.y);
        std::uint32_t message = 0;
        int wheel = 0;
        switch (e.button) {
        case Button1: message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case Button2: message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        case Button3: message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case Button4: wheel = WHEEL_DELTA; break;
        case Button5: wheel = -WHEEL_DELTA; break;
        default: return;
        }
        if (wheel) {
            if (press)
                injectMouse(r.hwnd, WM_MOUSEWHEEL, client, wheel);
            return;
        }
        if (press) {
            if (!r.popup) {
                if (!isWindowEnabled(r.hwnd)) {
                    activateOwnedWindow(r.hwnd);
                } else {
                    setActiveWindow(r.hwnd); // a click activates, as on the system
                    c.lastActive = r.hwnd;
                    if (c.focused != r.hwnd)
                        requestFocus(c, r);
                }
            }
            const bool near = std::abs(client.x - c.lastPressPoint.x) <= DoubleClickDistance &&
                              std::abs(client.y - c.lastPressPoint.y) <= DoubleClickDistance;
            if (e.button == c.lastButton && e.time - c.lastPressTime <= DoubleClickMs && near &&
                wantsDoubleClicks(r.hwnd, client)) {
                message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
                c.lastButton = 0; // a third click starts again
            } else {
                c.lastButton = e.button;
                c.lastPressTime = e.time;
                c.lastPressPoint = client;
            }
        }
        if (!isWindow(r.hwnd))
            return;
        injectMouse(r.hwnd, message, client);
    }

    // Whether the window a click goes to has CS_DBLCLKS.
    static bool wantsDoubleClicks(WindowHandle root, Point client)
    {
        WindowHandle target = getCapture();
        if (!target)
            target = windowFromPoint(clientToScreen(root, client));
        const std::optional<WindowClass> info = getClassInfo(getClassName(target));
        return info && (info->style & CS_DBLCLKS);
    }

    void onMotion(Connection& c, TopWindow& r, int x, int y)
    {
        const Point client = clientPoint(r, x, y);
        injectMouse(r.hwnd, WM_MOUSEMOVE, client);
        if (getCapture() || !isWindow(r.hwnd))
            return;
        // The cursor: the window under the mouse sets it (WM_SETCURSOR), else its class's.
        const WindowHandle target = windowFromPoint(clientToScreen(r.hwnd, client));
        if (!target || getWindowThreadId(target) != platform::currentThreadId())
            return;
        if (sendMessage(target, WM_SETCURSOR, target.wParam(), makeLParam(HTCLIENT, WM_MOUSEMOVE)))
            return;
        if (target != c.cursorTarget) {
            c.cursorTarget = target;
            const std::optional<WindowClass> info = getClassInfo(getClassName(target));
            c.cursorTargetShape = info ? info->cursor : IDC_ARROW;
        }
        if (usable(&c))
            applyCursor(c, c.cursorTargetShape);
    }

    void onWmState(Connection& c, TopWindow& r)
    {
        const unsigned long state = readWindowProperty(&c, r.xid, c.atoms.wmState, c.atoms.wmState);
        if (state == IconicState && !isIconic(r.hwnd)) {
            r.iconic = true;
            c.syncing = true;
            winsys::showWindow(r.hwnd, SW_SHOWMINNOACTIVE);
            c.syncing = false;
        } else if (state == NormalState && isIconic(r.hwnd)) {
            r.iconic = false;
            c.syncing = true;
            winsys::showWindow(r.hwnd, r.maximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
            c.syncing = false;
        }
    }

    void onNetWmState(Connection& c, TopWindow& r)
    {
        const std::vector<Atom> atoms = readAtoms(c, r.xid, c.atoms.netWmState);
        const auto has = [&](Atom a) { return std::find(atoms.begin(), atoms.end(), a) != atoms.end(); };
        const bool maximized = has(c.atoms.netWmStateMaximizedVert) && has(c.atoms.netWmStateMaximizedHorz);
        if (isIconic(r.hwnd) || maximized == isZoomed(r.hwnd))
            return;
        r.maximized = maximized;
        c.syncing = true;
        winsys::showWindow(r.hwnd, maximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
        c.syncing = false;
    }

    const double m_defaultScale;
    const Rect m_defaultScreen;
    std::unique_ptr<ClipboardStore> m_clipboard;
    std::atomic<bool> m_anyLost{false}; // some thread's connection was lost or never opened
    std::mutex m_mutex; // guards m_roots, m_connections, each root's picture pointers and dirty area
    std::unordered_map<WindowHandle, std::shared_ptr<TopWindow>> m_roots;
    std::unordered_map<Connection*, std::shared_ptr<Connection>> m_connections;
    std::vector<cairo_surface_t*> m_abandoned;
    std::vector<std::shared_ptr<Connection>> m_abandonedConnections;
};

ConnectionCloser::~ConnectionCloser()
{
    if (armed && g_driver && t_connection)
        g_driver->closeConnection(t_connection);
}

[[maybe_unused]] const bool registered = [] {
    registerDriver("x11", []() -> std::unique_ptr<Driver> {
        XInitThreads();
        installErrorHandlers();
        Display* probe = XOpenDisplay(nullptr);
        if (!probe) {
            const char* display = std::getenv("DISPLAY");
            reportDriverStartFailure(std::string("cannot open the X display \"") + (display ? display : "") + "\"");
            return nullptr;
        }
        const double scale = readScale(probe);
        const int screen = DefaultScreen(probe);
        const Rect screenRect{0, 0, toLogical(DisplayWidth(probe, screen), scale),
                              toLogical(DisplayHeight(probe, screen), scale)};
        XCloseDisplay(probe);
        return std::make_unique<X11Driver>(scale, screenRect);
    });
    return true;
}();

} // namespace

void installErrorHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(onXError);
        XSetIOErrorHandler(onXIOError);
    });
}

void markConnectionLost(Display*, void* lostFlag)
{
    static_cast<std::atomic<bool>*>(lostFlag)->store(true);
}

bool isActive()
{
    return std::string(driver().name()) == "x11";
}

unsigned long nativeWindow(WindowHandle hwnd)
{
    return isActive() && g_driver ? g_driver->nativeWindow(hwnd) : 0;
}

void setThreadDisplay(const std::string& name)
{
    t_displayName = name;
}

std::string threadDisplay()
{
    const Connection* c = t_connection;
    return c && c->display ? c->name : std::string();
}

} // namespace quen::winsys::x11
