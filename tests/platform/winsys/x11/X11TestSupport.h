#pragma once
// Helpers for tests of the X11 backend, meant for the controls' and dialogs' tests too:
// - Xvfb: an X server on a free display number (-displayfd), stopped when the object goes;
//   the suite's own one is started before the first test (X11Environment) and $DISPLAY and
//   QUEN_WINSYS=x11 point the window system at it, so no display is needed from outside.
// - UiThread: a user-interface thread that runs a setup function (make its windows) and
//   then its message loop; run() / post() execute code on it.
// - XClient: a second connection to the display acting as the user and as another program:
//   XTest keys (typeText, pressKey), clicks and moves at points of a window, properties,
//   geometry and pixels of X windows.
// - makeWindow / Recorder: windows whose messages go to a handler, message logs.
// - runCommand / Spawned: other programs (xclip, import) on the display.

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// X11 macros that collide with the window system's names.
#undef None
#undef Complex
#undef Bool
#undef Status
#undef True
#undef False
#undef Always

#include "platform/base/Thread.h"
#include "platform/base/Time.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/x11/X11.h"


namespace quen::test::x11 {

using namespace quen::winsys;

constexpr long XNone = 0L;
constexpr int XTrue = 1;
constexpr int XFalse = 0;

// Polls until the condition holds or the time runs out.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// ---- Programs ------------------------------------------------------------------------------------

inline bool haveProgram(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its standard output (binary safe) and exit status.
inline std::pair<std::string, int> runCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {out, -1};
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A program running beside the test, killed when the object goes, and by the system when
// the test program dies (PR_SET_PDEATHSIG; start it from a thread that lives as long).
class Spawned {
public:
    // dup2s: descriptors of ours the program gets as its own; outputTo: a file for its
    // standard output and error (empty: ours).
    explicit Spawned(const std::vector<std::string>& argv, const std::vector<std::pair<int, int>>& dup2s = {},
                     const std::string& outputTo = {})
    {
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) { // only async-signal-safe calls until exec
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            for (const auto& [from, to] : dup2s)
                ::dup2(from, to);
            if (!outputTo.empty()) {
                const int fd = ::open(outputTo.c_str(), O_WRONLY | O_APPEND);
                if (fd >= 0) {
                    ::dup2(fd, STDOUT_FILENO);
                    ::dup2(fd, STDERR_FILENO);
                }
            }
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Spawned() { stop(SIGTERM); }
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    pid_t pid() const { return m_pid; }
    bool running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        return true;
    }
    void stop(int signal)
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, signal);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// ---- The X server ----------------------------------------------------------------------------------

class Xvfb {
public:
    explicit Xvfb(const std::string& screen = "1024x768x24")
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        // Xvfb writes the display number it found free to file descriptor 3.
        m_server = std::make_unique<Spawned>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
            std::vector<std::pair<int, int>>{{fds[1], 3}}, "/dev/null");
        ::close(fds[1]);
        std::string number;
        pollfd fd{fds[0], POLLIN, 0};
        while (::poll(&fd, 1, 15000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty() || !m_server->running())
            throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
        m_display = ":" + number;
    }
    ~Xvfb() { stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return m_display; }
    pid_t pid() const { return m_server ? m_server->pid() : -1; }
    // SIGKILL: the server goes away at once, as when it crashes.
    void kill() { m_server->stop(SIGKILL); }
    void stop() { m_server->stop(SIGTERM); }

private:
    std::unique_ptr<Spawned> m_server;
    std::string m_display;
};

// The suite's display, started before the first test. A child run of the test program
// (QUEN_X11_TEST_CHILD set) keeps the environment it was given instead.
class X11Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv("QUEN_X11_TEST_CHILD"))
            return;
        server() = std::make_unique<Xvfb>();
        ::setenv("DISPLAY", server()->display().c_str(), 1);
        ::setenv("QUEN_WINSYS", "x11", 1);
    }
    void TearDown() override { server().reset(); }
    static std::unique_ptr<Xvfb>& server()
    {
        static std::unique_ptr<Xvfb> instance;
        return instance;
    }
};

inline const std::string& suiteDisplay()
{
    static const std::string none;
    return X11Environment::server() ? X11Environment::server()->display() : none;
}

// ---- Windows -------------------------------------------------------------------------------------

// A message handler; nothing = defWindowProc.
using Handler = std::function<std::optional<LResult>(WindowHandle, std::uint32_t, WParam, LParam)>;

inline const char* testClassName(std::uint32_t classStyle = 0)
{
    static const bool registered = [] {
        for (const auto& [name, style] : {std::pair<const char*, std::uint32_t>{"QuenX11TestWindow", 0u},
                                          std::pair<const char*, std::uint32_t>{"QuenX11TestWindowDbl", CS_DBLCLKS}}) {
            WindowClass c;
            c.name = name;
            c.style = style;
            c.background = Brush::solid(rgb(255, 255, 255));
            c.proc = [](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) -> LResult {
                auto* handler = message == WM_NCCREATE
                                    ? static_cast<Handler*>(reinterpret_cast<CreateStruct*>(lParam)->createParams)
                                    : reinterpret_cast<Handler*>(getWindowLongPtr(hwnd, GWLP_USERDATA));
                if (message == WM_NCCREATE)
                    setWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<std::intptr_t>(handler));
                if (handler && *handler)
                    if (const std::optional<LResult> result = (*handler)(hwnd, message, wParam, lParam))
                        return *result;
                return defWindowProc(hwnd, message, wParam, lParam);
            };
            registerClass(c);
        }
        return true;
    }();
    (void)registered;
    return classStyle & CS_DBLCLKS ? "QuenX11TestWindowDbl" : "QuenX11TestWindow";
}

// The handler must outlive the window.
inline WindowHandle makeWindow(Handler* handler, std::uint32_t style, WindowHandle parent, Rect rect,
                               std::string_view text = "", std::intptr_t id = 0, std::uint32_t classStyle = 0,
                               std::uint32_t exStyle = 0)
{
    return createWindowEx(exStyle, testClassName(classStyle), text, style, rect.left, rect.top, rect.width(),
                          rect.height(), parent, id, handler);
}

// Collects lines from any thread.
class Recorder {
public:
    void add(const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }
    bool has(const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
    bool waitFor(const std::string& line, int timeoutMs = 5000)
    {
        return waitUntil([&] { return has(line); }, timeoutMs);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// ---- User-interface threads ------------------------------------------------------------------

// A thread that runs setup (it makes the thread's windows), then its message loop until
// WM_QUIT; the destructor destroys its windows, asks it to quit and waits. display: the X
// display the thread connects to (empty: $DISPLAY).
class UiThread {
public:
    explicit UiThread(std::function<void()> setup, std::string display = {})
    {
        std::promise<void> ready;
        auto started = ready.get_future();
        m_thread = std::thread([this, setup = std::move(setup), display = std::move(display), &ready]() mutable {
            if (!display.empty())
                quen::winsys::x11::setThreadDisplay(display);
            ensureMessageQueue();
            m_id.store(platform::currentThreadId());
            if (setup)
                setup();
            ready.set_value();
            m_exitCode.store(runMessageLoop([](Message& msg) {
                if (msg.hwnd || msg.message != RunMessage)
                    return false;
                (*reinterpret_cast<std::function<void()>*>(msg.lParam))();
                delete reinterpret_cast<std::function<void()>*>(msg.lParam);
                return true;
            }));
            m_finished.store(true);
        });
        started.wait();
    }
    ~UiThread() { stop(); }
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    platform::ThreadId id() const { return m_id.load(); }
    bool finished() const { return m_finished.load(); }
    int exitCode() const { return m_exitCode.load(); }

    // Runs fn on the thread and waits for it.
    void run(std::function<void()> fn)
    {
        std::promise<void> done;
        auto future = done.get_future();
        post([&] {
            fn();
            done.set_value();
        });
        future.wait();
    }
    // Runs fn on the thread without waiting (it may run a modal loop).
    void post(std::function<void()> fn)
    {
        auto* job = new std::function<void()>(std::move(fn));
        if (!postThreadMessage(id(), RunMessage, 0, reinterpret_cast<LParam>(job)))
            delete job;
    }
    // Destroys the thread's windows, ends its loop (WM_QUIT) and waits for the thread.
    void stop()
    {
        if (!m_thread.joinable())
            return;
        if (!m_finished.load())
            post([] {
                for (const WindowHandle w : getTopLevelWindows(platform::currentThreadId()))
                    destroyWindow(w);
                postQuitMessage(0);
            });
        m_thread.join();
    }
    // Waits for the thread to end by itself.
    bool join(int timeoutMs)
    {
        if (!waitUntil([&] { return finished(); }, timeoutMs))
            return false;
        m_thread.join();
        return true;
    }

    static constexpr std::uint32_t RunMessage = WM_APP + 0x3F0;

private:
    std::thread m_thread;
    std::atomic<platform::ThreadId> m_id{0};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_exitCode{-1};
};

// ---- The test's own X client -----------------------------------------------------------------

class XClient {
public:
    explicit XClient(const std::string& display = suiteDisplay())
    {
        m_display = XOpenDisplay(display.c_str());
        if (!m_display)
            throw std::runtime_error("cannot open " + display);
    }
    ~XClient()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    Display* display() const { return m_display; }
    ::Window root() const { return DefaultRootWindow(m_display); }

    void sync() { XSync(m_display, XFalse); }

    // ---- Input (XTest: the server's own input path) ----
    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, 0);
        sync();
    }
    // A point of a window (its coordinates, device pixels) on the screen.
    std::pair<int, int> toScreen(::Window window, int x, int y)
    {
        int sx = 0;
        int sy = 0;
        ::Window child = 0;
        XTranslateCoordinates(m_display, window, root(), x, y, &sx, &sy, &child);
        return {sx, sy};
    }
    void button(unsigned button, bool down)
    {
        XTestFakeButtonEvent(m_display, button, down ? XTrue : XFalse, 0);
        sync();
    }
    void clickAt(::Window window, int x, int y, unsigned buttonNumber = 1)
    {
        const auto [sx, sy] = toScreen(window, x, y);
        moveTo(sx, sy);
        button(buttonNumber, true);
        button(buttonNumber, false);
    }
    void clickScreen(int x, int y, unsigned buttonNumber = 1)
    {
        moveTo(x, y);
        button(buttonNumber, true);
        button(buttonNumber, false);
    }
    void key(unsigned keycode, bool down)
    {
        XTestFakeKeyEvent(m_display, keycode, down ? XTrue : XFalse, 0);
        sync();
    }
    unsigned keycodeOf(KeySym keysym) { return XKeysymToKeycode(m_display, keysym); }
    // A key by keysym, with Shift (and Ctrl) held when asked.
    void pressKey(KeySym keysym, bool shift = false, bool ctrl = false)
    {
        const unsigned shiftKey = keycodeOf(XK_Shift_L);
        const unsigned ctrlKey = keycodeOf(XK_Control_L);
        if (ctrl)
            key(ctrlKey, true);
        if (shift)
            key(shiftKey, true);
        const unsigned code = keycodeOf(keysym);
        key(code, true);
        key(code, false);
        if (shift)
            key(shiftKey, false);
        if (ctrl)
            key(ctrlKey, false);
    }
    // ASCII text through the keyboard (Shift where the US layout needs it).
    void typeText(const std::string& text)
    {
        for (const char ch : text) {
            const KeySym keysym = ch == ' '    ? XK_space
                                  : ch == '\n' ? XK_Return
                                  : ch == '\t' ? XK_Tab
                                               : static_cast<KeySym>(static_cast<unsigned char>(ch));
            const unsigned code = keycodeOf(keysym);
            const bool shift = XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(code), 0, 0) != keysym &&
                               XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(code), 0, 1) == keysym;
            pressKey(keysym, shift);
        }
    }
    ::Window inputFocus()
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus;
    }

    // ---- What the server knows of a window ----
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool viewable = false;
        bool overrideRedirect = false;
    };
    std::optional<Geometry> geometry(::Window window)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return std::nullopt;
        Geometry g;
        const auto [x, y] = toScreen(window, 0, 0);
        g.x = x;
        g.y = y;
        g.width = attributes.width;
        g.height = attributes.height;
        g.viewable = attributes.map_state == IsViewable;
        g.overrideRedirect = attributes.override_redirect != 0;
        return g;
    }
    bool exists(::Window window)
    {
        XWindowAttributes attributes{};
        auto* old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const int ok = XGetWindowAttributes(m_display, window, &attributes);
        sync();
        XSetErrorHandler(old);
        return ok != 0;
    }
    Atom atom(const char* name) { return XInternAtom(m_display, name, XFalse); }
    std::string atomName(Atom a)
    {
        char* name = XGetAtomName(m_display, a);
        std::string result = name ? name : "";
        if (name)
            XFree(name);
        return result;
    }
    // A property as bytes (format 8) or longs (format 32).
    std::string textProperty(::Window window, const char* name)
    {
        std::string out;
        readProperty(window, name, [&](int format, unsigned long items, unsigned char* data) {
            if (format == 8)
                out.assign(reinterpret_cast<char*>(data), items);
        });
        return out;
    }
    std::vector<long> longProperty(::Window window, const char* name)
    {
        std::vector<long> out;
        readProperty(window, name, [&](int format, unsigned long items, unsigned char* data) {
            if (format == 32)
                out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
        });
        return out;
    }
    std::vector<std::string> atomListProperty(::Window window, const char* name)
    {
        std::vector<std::string> names;
        for (const long a : longProperty(window, name))
            names.push_back(atomName(static_cast<Atom>(a)));
        return names;
    }
    // The colour of a pixel of a window (0xRRGGBB).
    std::uint32_t pixel(::Window window, int x, int y)
    {
        XImage* image = XGetImage(m_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0xFFFFFFFFu;
        const auto value = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
        return value;
    }
    // Sends a WM_PROTOCOLS message as a window manager does (the close button).
    void sendDeleteWindow(::Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("WM_PROTOCOLS");
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
        event.xclient.data.l[1] = 0;
        XSendEvent(m_display, window, XFalse, NoEventMask, &event);
        sync();
    }

private:
    template <class F>
    void readProperty(::Window window, const char* name, F&& use)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, atom(name), 0, 1 << 20, XFalse, AnyPropertyType, &type, &format,
                               &items, &after, &data) == 0 &&
            data) {
            use(format, items, data);
        }
        if (data)
            XFree(data);
    }

    Display* m_display = nullptr;
};

// A RIFF/WAVE image of 16-bit stereo at 44100 Hz: a sine sweep of the given length.
inline std::vector<std::uint8_t> makeWave(double seconds)
{
    const std::uint32_t frames = static_cast<std::uint32_t>(seconds * 44100);
    const std::uint32_t dataBytes = frames * 4;
    std::vector<std::uint8_t> out;
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    out.reserve(44 + dataBytes);
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<std::int16_t>(12000 * ((i * (1 + i / 4410)) % 200 < 100 ? 1 : -1));
        u16(static_cast<std::uint16_t>(sample));
        u16(static_cast<std::uint16_t>(-sample));
    }
    return out;
}

} // namespace quen::test::x11
