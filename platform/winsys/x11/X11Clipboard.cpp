// The clipboard on the X11 CLIPBOARD selection (ICCCM): a thread with its own connection and
// an unmapped window owns the selection while our data is on it, answers other programs'
// requests (TARGETS, TIMESTAMP, the data, INCR for large data) and reads theirs.
//
// The window system's calls come from any thread; each becomes a task that the clipboard
// thread runs while the caller waits, so only that thread uses its connection.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/Time.h"
#include "platform/winsys/core/Clipboard.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/gdi/Utf8.h"
#include "platform/winsys/x11/X11.h"
#include "platform/winsys/x11/X11Internal.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quen::winsys::x11 {
namespace {

// Set by get() on the calling thread and read back by lastClipboardError on that same thread, so
// each thread sees only the outcome of its own reads.
thread_local std::string t_clipboardError; // the calling thread's last error

// Each wait gets its own full 3000 ms: the server time in serverTime, the first answer in convert,
// and each INCR piece in turn.
constexpr int AnswerTimeoutMs = 3000;    // an owner that takes longer is given up
// ownerTargets reuses its list only while the owner window is unchanged and less than 500 ms have
// passed since it was fetched.
constexpr int TargetsCacheMs = 500;      // formats() asks the owner at most this often
// expireTransfers checks this after every poll; while any transfer is pending the poll wakes at
// least every 1000 ms, so an idle one goes within about 11 s.
constexpr std::uint32_t TransferIdleMs = 10000; // an INCR transfer nobody reads is dropped
// 2^31 bytes: readProperty and the INCR assembly in convert both stop before the bytes gathered
// pass this.
constexpr std::size_t MaxImageBytes = std::size_t(1) << 31; // what we accept from others

using Bytes = std::vector<std::uint8_t>;

// UTF-16LE (CF_UNICODETEXT) from UTF-8 and back, through the window system's decoder: a
// broken byte sequence becomes U+FFFD, as it shows everywhere else.
std::string utf16ToUtf8(const Bytes& in)
{
    // Bytes are paired little-endian; an odd last byte is ignored (i + 1 < size), and the first
    // zero unit ends the text. Example: 41 00 42 00 00 00 41 00 gives "AB".
    std::u16string units;
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
        const auto unit = static_cast<char16_t>(in[i] | (in[i + 1] << 8));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return utf8::fromUtf16(units);
}

// Always ends with a zero unit, so "AB" becomes 41 00 42 00 00 00 and an empty string becomes 00
// 00.
Bytes utf8ToUtf16(const std::string& in)
{
    Bytes out;
    std::u16string units = utf8::toUtf16(in);
    units.push_back(0);
    out.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return out;
}

// Text without the terminating zeros the system's text formats carry.
std::string textOf(const Bytes& data)
{
    // Cuts at the first NUL; data without one is kept whole, and empty data gives an empty string.
    std::string text(data.begin(), data.end());
    const auto zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return text;
}

// Every public call is run on the clipboard thread through runTask; when that reports no display
// or a lost connection, the in-memory m_fallback answers instead.
class X11Clipboard : public ClipboardStore {
public:
    void empty() override
    {
        // Clears our data and takes the selection, so other programs see an owner offering only
        // TARGETS and TIMESTAMP.
        if (!runTask([this] { emptyOnThread(); }))
            m_fallback.empty();
    }

    void set(std::uint32_t format, Bytes data) override
    {
        // The bytes sit behind a shared pointer because std::function needs a copyable lambda; if
        // the task is not run (no display, or lost), *shared still holds them for the fallback.
        auto shared = std::make_shared<Bytes>(std::move(data));
        if (!runTask([this, format, shared] { setOnThread(format, std::move(*shared)); }))
            m_fallback.set(format, std::move(*shared));
    }

    std::optional<Bytes> get(std::uint32_t format) override
    {
        std::optional<Bytes> result;
        std::string error;
        // getOnThread fills error on the clipboard thread; it is stored for the caller afterwards,
        // empty on success or when the format is absent.
        if (!runTask([&] { result = getOnThread(format, error); }))
            return m_fallback.get(format);
        setClipboardError(error);
        if (!error.empty())
            std::fprintf(stderr, "winsys: clipboard: %s\n", error.c_str());
        return result;
    }

    std::vector<std::uint32_t> formats() override
    {
        std::vector<std::uint32_t> result;
        if (!runTask([&] { result = formatsOnThread(); }))
            return m_fallback.formats();
        return result;
    }

private:
    // Lives on the caller's stack in runTask; the queue holds only its address, which stays valid
    // because runTask does not return before done is set.
    struct Task {
        std::function<void()> fn;
        bool done = false;
        bool lost = false; // not run: the connection was lost before
    };

    // The data is shared, so SelectionClear or a later set() leaves a transfer in progress
    // untouched; offset counts bytes already sent.
    struct Transfer { // an INCR transfer to a requestor
        ::Window requestor = None;
        Atom property = None;
        Atom type = None;
        std::shared_ptr<const Bytes> data;
        std::size_t offset = 0;
        std::uint32_t lastActivity = 0;
    };

    // ---- The thread ------------------------------------------------------------------------

    // Runs fn on the clipboard thread and waits; false when there is no display (the
    // memory store stands in then).
    bool runTask(std::function<void()> fn)
    {
        // The first call on any thread opens the display; without one every call returns false
        // here and the fallback serves.
        if (!started())
            return false;
        Task task{std::move(fn)};
        {
            std::lock_guard lock(m_mutex);
            // Checked under the same lock loseConnection takes to set m_lost, so no task can be
            // queued after its final runTasks has drained the queue.
            if (m_lost)
                return false;
            m_tasks.push_back(&task);
        }
        // Adds one to the eventfd counter, waking threadMain's poll; several writes before the
        // read collapse into one wake.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        std::unique_lock lock(m_mutex);
        // m_done is shared by all waiters; notify_all wakes them all and each goes back to waiting
        // until its own task is done.
        m_done.wait(lock, [&] { return task.done; });
        return !task.lost;
    }

    bool started()
    {
        // call_once makes a single thread open the display; m_started becomes true only after full
        // setup, so a failed open stays failed for the life of the store.
        std::call_once(m_startOnce, [this] {
            m_display = XOpenDisplay(nullptr);
            if (!m_display) {
                std::fprintf(stderr, "winsys: clipboard: cannot open the X display; the clipboard stays inside this program\n");
                return;
            }
            // Xlib's I/O error path on this connection calls markConnectionLost with &m_dead,
            // which the thread loop and every wait poll.
            XSetIOErrorExitHandler(m_display, markConnectionLost, &m_dead);
            m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            // The order of these names must match the indices read out of atoms below.
            const char* names[] = {"CLIPBOARD", "TARGETS", "TIMESTAMP", "INCR", "UTF8_STRING",
                                   "text/plain;charset=utf-8", "TEXT", "audio/x-wav", "audio/wav",
                                   "QUEN_CLIPBOARD", "QUEN_TIME", "MULTIPLE"};
            Atom atoms[std::size(names)];
            XInternAtoms(m_display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
            m_clipboard = atoms[0];
            m_targets = atoms[1];
            m_timestamp = atoms[2];
            m_incr = atoms[3];
            m_utf8 = atoms[4];
            m_textPlain = atoms[5];
            m_text = atoms[6];
            m_audioXWav = atoms[7];
            m_audioWav = atoms[8];
            m_property = atoms[9];
            m_timeProperty = atoms[10];
            m_multiple = atoms[11];
            XSetWindowAttributes attributes{};
            attributes.event_mask = PropertyChangeMask;
            // An unmapped 1x1 input-only window; its PropertyChangeMask delivers our own property
            // changes (serverTime's append, incoming INCR pieces) as PropertyNotify.
            m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), -10, -10, 1, 1, 0, CopyFromParent,
                                     InputOnly, CopyFromParent, CWEventMask, &attributes);
            // XMaxRequestSize counts 4-byte units; bytes minus 1024 of headroom, clamped to
            // 4096..262144. Example: 65535 units gives 262140 - 1024 = 261116; 4096 units gives
            // 15360.
            const long maxRequest = XMaxRequestSize(m_display);
            m_chunk = static_cast<std::size_t>(std::clamp<long>(maxRequest * 4 - 1024, 4096, 256 * 1024));
            XFlush(m_display);
            m_started = true;
            // Detached and never ending: the store must outlive the thread, which keeps using this
            // object.
            std::thread([this] { threadMain(); }).detach();
        });
        return m_started;
    }

    // Each round answers pending X events first, then queued tasks, handles a lost connection
    // once, flushes, then sleeps on the wake fd and the X fd.
    void threadMain()
    {
        const int xfd = ConnectionNumber(m_display);
        bool lostHandled = false;
        for (;;) {
            if (!m_dead.load())
                processEvents();
            runTasks();
            if (m_dead.load() && !lostHandled) {
                lostHandled = true;
                loseConnection();
            }
            if (!m_dead.load())
                XFlush(m_display);
            // After a loss the X entry gets fd -1, which poll ignores, so only wakes from new
            // tasks end the sleep; the timeout is infinite unless a transfer is pending.
            pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_dead.load() ? -1 : xfd, POLLIN, 0}};
            ::poll(fds, 2, m_transfers.empty() ? -1 : 1000);
            std::uint64_t value = 0;
            // Resets the eventfd counter; the fd is non-blocking, so this returns at once when
            // nothing was written.
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &value, sizeof value);
            expireTransfers();
        }
    }

    // Pops one task at a time under the lock and runs it outside, so other threads can queue while
    // it runs; once m_dead is set a task is not run but marked lost.
    void runTasks()
    {
        for (;;) {
            Task* task = nullptr;
            {
                std::lock_guard lock(m_mutex);
                if (m_tasks.empty())
                    return;
                task = m_tasks.front();
                m_tasks.pop_front();
            }
            const bool dead = m_dead.load();
            if (!dead)
                task->fn();
            {
                std::lock_guard lock(m_mutex);
                task->lost = dead;
                task->done = true;
            }
            m_done.notify_all();
        }
    }

    // Runs once, on the clipboard thread, after m_dead was seen.
    void loseConnection()
    {
        std::fprintf(stderr, "winsys: clipboard: the connection to the X display was lost; the clipboard stays inside this program\n");
        {
            std::lock_guard lock(m_mutex);
            m_lost = true;
        }
        // What we owned stays available inside the program.
        for (auto& [format, data] : m_data)
            m_fallback.set(format, data);
        m_transfers.clear();
        // Drains tasks queued before m_lost was set; m_dead is already true, so each is marked
        // lost and its caller falls back.
        runTasks();
    }

    // Reads what the connection has and handles it.
    void processEvents()
    {
        while (!m_dead.load() && XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            handleEvent(event);
        }
    }

    // Handles events until one matches (returned in *out) or the time runs out.
    bool waitForEvent(const std::function<bool(const XEvent&)>& match, int timeoutMs, XEvent* out)
    {
        // Events that do not match go through handleEvent, so requests from other programs are
        // still answered while we wait; a matching event is returned without being handled.
        const std::uint32_t start = platform::tickCount();
        for (;;) {
            while (!m_dead.load() && XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (match(event)) {
                    *out = event;
                    return true;
                }
                handleEvent(event);
            }
            if (m_dead.load())
                return false;
            // Unsigned tick subtraction stays right across a counter wrap; each poll waits only
            // the time left.
            const std::uint32_t elapsed = platform::tickCount() - start;
            if (elapsed >= static_cast<std::uint32_t>(timeoutMs))
                return false;
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&fd, 1, timeoutMs - static_cast<int>(elapsed));
        }
    }

    void handleEvent(XEvent& event)
    {
        switch (event.type) {
        case SelectionRequest:
            answerRequest(event.xselectionrequest);
            break;
        case SelectionClear:
            // Another client took CLIPBOARD: our data is dropped, but running transfers keep their
            // own shared copies.
            if (event.xselectionclear.selection == m_clipboard && event.xselectionclear.window == m_window) {
                m_owned = false;
                m_data.clear();
            }
            break;
        case PropertyNotify:
            // A requestor deleting its property means it read the last piece; continueTransfer
            // ignores windows and properties without a transfer, such as our own window's deletes
            // in readProperty.
            if (event.xproperty.state == PropertyDelete)
                continueTransfer(event.xproperty.window, event.xproperty.atom);
            break;
        case DestroyNotify:
            // Delivered through the StructureNotifyMask selected in startTransfer; transfers to a
            // destroyed window cannot finish.
            std::erase_if(m_transfers, [&](const Transfer& t) { return t.requestor == event.xdestroywindow.window; });
            break;
        default:
            break;
        }
    }

    // ---- Owning ----------------------------------------------------------------------------

    // The server's time now (a zero-length append to our own window's property).
    Time serverTime()
    {
        // Appending zero bytes changes nothing but makes the server send PropertyNotify carrying
        // its time; CurrentTime is the answer when none arrives within 3000 ms.
        XChangeProperty(m_display, m_window, m_timeProperty, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        if (waitForEvent(
                [&](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.window == m_window && e.xproperty.atom == m_timeProperty;
                },
                AnswerTimeoutMs, &event))
            return event.xproperty.time;
        return CurrentTime;
    }

    void takeOwnership()
    {
        const Time time = serverTime();
        // Ownership is confirmed by asking for the owner again rather than trusting the set call.
        XSetSelectionOwner(m_display, m_clipboard, m_window, time);
        m_owned = XGetSelectionOwner(m_display, m_clipboard) == m_window;
        // answerRequest refuses requests timed before this; with CurrentTime (0) stored, every
        // request time counts as current.
        m_ownTime = time;
        // Forgets the cached targets, so the next ownerTargets asks again.
        m_cacheOwner = None;
        if (!m_owned)
            std::fprintf(stderr, "winsys: clipboard: could not take the CLIPBOARD selection\n");
    }

    void emptyOnThread()
    {
        m_data.clear();
        takeOwnership();
    }

    void setOnThread(std::uint32_t format, Bytes data)
    {
        // A format set again keeps its place in m_data; a new one goes last. Ownership is taken
        // only when not held, so m_ownTime keeps its first value.
        auto it = std::find_if(m_data.begin(), m_data.end(), [&](const auto& entry) { return entry.first == format; });
        if (it != m_data.end())
            it->second = std::move(data);
        else
            m_data.emplace_back(format, std::move(data));
        if (!m_owned)
            takeOwnership();
    }

    // The targets our data is offered as, in order.
    std::vector<Atom> offeredTargets()
    {
        // TARGETS and TIMESTAMP always lead. Example: m_data holding CF_TEXT then CF_WAVE gives
        // TARGETS, TIMESTAMP, UTF8_STRING, text/plain;charset=utf-8, STRING, TEXT, audio/x-wav,
        // audio/wav; other built-in formats are not offered.
        std::vector<Atom> targets{m_targets, m_timestamp};
        const auto add = [&](Atom a) {
            if (std::find(targets.begin(), targets.end(), a) == targets.end())
                targets.push_back(a);
        };
        for (const auto& [format, data] : m_data) {
            if (format == CF_TEXT || format == CF_UNICODETEXT) {
                add(m_utf8);
                add(m_textPlain);
                add(XA_STRING);
                add(m_text);
            } else if (format == CF_WAVE) {
                add(m_audioXWav);
                add(m_audioWav);
            } else if (format >= CF_REGISTERED_FIRST) {
                // Interns the name (only_if_exists False), creating the atom when needed.
                const std::string name = getClipboardFormatName(format);
                if (!name.empty())
                    add(XInternAtom(m_display, name.c_str(), False));
            }
        }
        return targets;
    }

    // The pointer is into m_data and stays valid only until m_data next changes.
    const Bytes* localData(std::uint32_t format) const
    {
        for (const auto& [f, data] : m_data)
            if (f == format)
                return &data;
        return nullptr;
    }

    // Our data for a target, with the property type to give it; null when we have none.
    std::shared_ptr<const Bytes> dataForTarget(Atom target, Atom* type)
    {
        *type = target;
        // CF_TEXT wins over CF_UNICODETEXT when both are held; every text target gets UTF-8 except
        // STRING.
        if (target == m_utf8 || target == m_textPlain || target == XA_STRING || target == m_text) {
            std::string text;
            if (const Bytes* utf8 = localData(CF_TEXT))
                text = utf8::sanitize(textOf(*utf8)); // others get valid UTF-8 only
            else if (const Bytes* utf16 = localData(CF_UNICODETEXT))
                text = utf16ToUtf8(*utf16);
            else
                return nullptr;
            if (target == XA_STRING) {
                std::string latin1;
                // A null answer here makes answerRequest refuse the STRING request with property
                // None.
                if (!utf8::toLatin1(text, latin1))
                    return nullptr; // not Latin-1: only as UTF-8
                return std::make_shared<const Bytes>(latin1.begin(), latin1.end());
            }
            // TEXT is answered with the type UTF8_STRING, not TEXT.
            if (target == m_text)
                *type = m_utf8;
            return std::make_shared<const Bytes>(text.begin(), text.end());
        }
        if (target == m_audioXWav || target == m_audioWav) {
            const Bytes* wave = localData(CF_WAVE);
            return wave ? std::make_shared<const Bytes>(*wave) : nullptr;
        }
        for (const auto& [format, data] : m_data) {
            if (format < CF_REGISTERED_FIRST)
                continue;
            const std::string name = getClipboardFormatName(format);
            // only_if_exists True: a name never interned gives None, which is not taken for the
            // requested target.
            if (!name.empty() && XInternAtom(m_display, name.c_str(), True) == target)
                return std::make_shared<const Bytes>(data);
        }
        return nullptr;
    }

    void answerRequest(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = m_display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = None;
        reply.xselection.time = request.time;
        // A request without a property uses the target as the property.
        const Atom property = request.property == None ? request.target : request.property;
        const bool current = request.time == CurrentTime || request.time >= m_ownTime;
        // Anything else is refused: the reply keeps property None. MULTIPLE reaches dataForTarget
        // like any target and, unless a registered format bears that name, finds nothing.
        if (request.selection == m_clipboard && m_owned && current && request.owner == m_window) {
            if (request.target == m_targets) {
                const std::vector<Atom> targets = offeredTargets();
                // Xlib takes 32-bit property data as an array of long, so atoms are widened to
                // long first.
                std::vector<long> values(targets.begin(), targets.end());
                XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
                reply.xselection.property = property;
            } else if (request.target == m_timestamp) {
                const long time = static_cast<long>(m_ownTime);
                XChangeProperty(m_display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&time), 1);
                reply.xselection.property = property;
            } else {
                Atom type = None;
                if (std::shared_ptr<const Bytes> data = dataForTarget(request.target, &type)) {
                    // Data larger than one chunk goes by INCR; the reply still names the property,
                    // which then holds the INCR size.
                    if (data->size() > m_chunk)
                        startTransfer(request.requestor, property, type, std::move(data));
                    else
                        XChangeProperty(m_display, request.requestor, property, type, 8, PropModeReplace, data->data(),
                                        static_cast<int>(data->size()));
                    reply.xselection.property = property;
                }
            }
        }
        // Sent to the requestor window's creator whatever its event mask (NoEventMask); the flush
        // sends it at once.
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
        XFlush(m_display);
    }

    void startTransfer(::Window requestor, Atom property, Atom type, std::shared_ptr<const Bytes> data)
    {
        // Selecting PropertyChange and StructureNotify on the requestor's window lets us see its
        // deletes and its destruction.
        XSelectInput(m_display, requestor, PropertyChangeMask | StructureNotifyMask);
        const long size = static_cast<long>(data->size());
        // The INCR property carries the total size as a single 32-bit item.
        XChangeProperty(m_display, requestor, property, m_incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        // A new transfer to the same window and property replaces an older one.
        std::erase_if(m_transfers, [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
        m_transfers.push_back(Transfer{requestor, property, type, std::move(data), 0, platform::tickCount()});
    }

    // The requestor deleted the property: the next piece (an empty one ends the transfer).
    void continueTransfer(::Window window, Atom property)
    {
        auto it = std::find_if(m_transfers.begin(), m_transfers.end(),
                               [&](const Transfer& t) { return t.requestor == window && t.property == property; });
        if (it == m_transfers.end())
            return;
        // Pieces are at most m_chunk bytes; once all is sent, a zero-length piece is written and
        // the transfer removed. Example: 600000 bytes with a 261116-byte chunk go as 261116,
        // 261116, 77768, then 0.
        const std::size_t left = it->data->size() - it->offset;
        const std::size_t piece = std::min(left, m_chunk);
        XChangeProperty(m_display, window, property, it->type, 8, PropModeReplace, it->data->data() + it->offset,
                        static_cast<int>(piece));
        it->offset += piece;
        it->lastActivity = platform::tickCount();
        if (piece == 0) {
            m_transfers.erase(it);
            // Events on that window are deselected only when no other transfer to it remains.
            if (std::none_of(m_transfers.begin(), m_transfers.end(), [&](const Transfer& t) { return t.requestor == window; }))
                XSelectInput(m_display, window, NoEventMask);
        }
        XFlush(m_display);
    }

    void expireTransfers()
    {
        const std::uint32_t now = platform::tickCount();
        // Unsigned subtraction keeps this right across a tick-counter wrap.
        std::erase_if(m_transfers, [&](const Transfer& t) { return now - t.lastActivity > TransferIdleMs; });
    }

    // ---- Reading another program's data ----------------------------------------------------

    // The whole property (deleted afterwards when asked); false when it cannot be read.
    bool readProperty(Atom property, bool deleteIt, Bytes& out, Atom& type, int& format)
    {
        // Reads our own window's property in slices of up to 1<<20 longs.
        out.clear();
        type = None;
        format = 0;
        long offset = 0;
        for (;;) {
            Atom actualType = None;
            int actualFormat = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* values = nullptr;
            if (XGetWindowProperty(m_display, m_window, property, offset, 1 << 20, False, AnyPropertyType, &actualType,
                                   &actualFormat, &items, &after, &values) != Success)
                return false;
            type = actualType;
            format = actualFormat;
            // A missing property ends the loop with out empty and type None, and still counts as
            // read.
            if (actualType == None) {
                if (values)
                    XFree(values);
                break;
            }
            // Xlib returns 32-bit items as longs and 16-bit ones as shorts, so a TARGETS list here
            // holds sizeof(long) bytes per atom.
            const std::size_t unit = actualFormat == 8 ? 1 : actualFormat == 16 ? sizeof(short) : sizeof(long);
            if (values && items) {
                if (out.size() + items * unit > MaxImageBytes) {
                    XFree(values);
                    return false;
                }
                out.insert(out.end(), values, values + items * unit);
            }
            if (values)
                XFree(values);
            // Offsets count 32-bit units: items times format / 32, e.g. 4 MiB of 8-bit items
            // advances 1<<20.
            offset += static_cast<long>(items * static_cast<unsigned long>(actualFormat) / 32);
            if (after == 0)
                break;
        }
        if (deleteIt)
            XDeleteProperty(m_display, m_window, property);
        return true;
    }

    // Asks the owner for the selection as target; the data or nothing with *error set
    // (empty when the owner simply has no such data).
    std::optional<Bytes> convert(Atom target, std::string& error)
    {
        // Deleting first keeps an old value from being read as the answer.
        XDeleteProperty(m_display, m_window, m_property);
        XConvertSelection(m_display, m_clipboard, target, m_property, m_window, CurrentTime);
        XEvent event;
        if (!waitForEvent(
                [&](const XEvent& e) {
                    return e.type == SelectionNotify && e.xselection.requestor == m_window &&
                           e.xselection.selection == m_clipboard;
                },
                AnswerTimeoutMs, &event)) {
            error = m_dead.load() ? "the connection to the X display was lost"
                                  : "the program that holds the clipboard did not answer";
            return std::nullopt;
        }
        // The owner refused: nullopt with error left empty, the usual 'not there' answer.
        if (event.xselection.property == None)
            return std::nullopt; // refused: it has no such data
        Bytes data;
        Atom type = None;
        int format = 0;
        if (!readProperty(m_property, true, data, type, format)) {
            error = "the clipboard data could not be read";
            return std::nullopt;
        }
        // INCR: readProperty already deleted the INCR property, which asks the owner for the first
        // piece; each piece read is deleted the same way, and an empty piece ends.
        if (type != m_incr)
            return data;
        // INCR: the owner sends pieces, each after we deleted the last one; an empty one ends.
        Bytes whole;
        for (;;) {
            if (!waitForEvent(
                    [&](const XEvent& e) {
                        return e.type == PropertyNotify && e.xproperty.window == m_window &&
                               e.xproperty.atom == m_property && e.xproperty.state == PropertyNewValue;
                    },
                    AnswerTimeoutMs, &event)) {
                error = "the program that holds the clipboard stopped sending in the middle";
                return std::nullopt;
            }
            Bytes piece;
            if (!readProperty(m_property, true, piece, type, format)) {
                error = "the clipboard data could not be read";
                return std::nullopt;
            }
            if (piece.empty())
                return whole;
            if (whole.size() + piece.size() > MaxImageBytes) {
                error = "the clipboard data is too large";
                return std::nullopt;
            }
            whole.insert(whole.end(), piece.begin(), piece.end());
        }
    }

    std::vector<Atom> ownerTargets()
    {
        // No owner means no targets; nothing is cached then.
        const ::Window owner = XGetSelectionOwner(m_display, m_clipboard);
        if (owner == None)
            return {};
        const std::uint32_t now = platform::tickCount();
        if (owner == m_cacheOwner && now - m_cacheTime < static_cast<std::uint32_t>(TargetsCacheMs))
            return m_cacheTargets;
        std::string error;
        std::vector<Atom> targets;
        // A refused or failed TARGETS query also caches an empty list for up to 500 ms.
        if (std::optional<Bytes> data = convert(m_targets, error)) {
            const std::size_t count = data->size() / sizeof(long);
            for (std::size_t i = 0; i < count; ++i) {
                long value = 0;
                std::memcpy(&value, data->data() + i * sizeof(long), sizeof value);
                targets.push_back(static_cast<Atom>(value));
            }
        }
        m_cacheOwner = owner;
        m_cacheTime = platform::tickCount();
        m_cacheTargets = targets;
        return targets;
    }

    // Registered formats by name.
    std::unordered_map<std::string, std::uint32_t> registeredFormats()
    {
        // Scans upward from CF_REGISTERED_FIRST and stops at the first id without a name; ids
        // after a gap are not found.
        std::unordered_map<std::string, std::uint32_t> formats;
        for (std::uint32_t format = CF_REGISTERED_FIRST;; ++format) {
            const std::string name = getClipboardFormatName(format);
            if (name.empty())
                break;
            formats.emplace(name, format);
        }
        return formats;
    }

    std::vector<std::uint32_t> formatsOnThread()
    {
        std::vector<std::uint32_t> result;
        const auto add = [&](std::uint32_t format) {
            if (std::find(result.begin(), result.end(), format) == result.end())
                result.push_back(format);
        };
        // While we own the selection the list comes from m_data in set order, with both text forms
        // listed for either.
        if (m_owned) {
            // Text is given in both forms (getOnThread converts), so both are listed.
            for (const auto& entry : m_data) {
                add(entry.first);
                if (entry.first == CF_TEXT || entry.first == CF_UNICODETEXT) {
                    add(CF_TEXT);
                    add(CF_UNICODETEXT);
                }
            }
            return result;
        }
        std::unordered_map<std::string, std::uint32_t> registered;
        bool registeredRead = false;
        for (const Atom target : ownerTargets()) {
            // TEXT alone does not list text; TARGETS, TIMESTAMP, MULTIPLE and TEXT are skipped,
            // and any other target counts only when its atom name matches a registered format.
            if (target == m_utf8 || target == m_textPlain || target == XA_STRING) {
                add(CF_TEXT);
                add(CF_UNICODETEXT);
            } else if (target == m_audioXWav || target == m_audioWav) {
                add(CF_WAVE);
            } else if (target != m_targets && target != m_timestamp && target != m_multiple && target != m_text) {
                // The registry is read at most once per call, and only when a target needs it.
                if (!registeredRead) {
                    registered = registeredFormats();
                    registeredRead = true;
                }
                // One round trip per unknown target to learn its name.
                char* name = XGetAtomName(m_display, target);
                if (name) {
                    auto it = registered.find(name);
                    if (it != registered.end())
                        add(it->second);
                    XFree(name);
                }
            }
        }
        return result;
    }

    std::optional<Bytes> getOnThread(std::uint32_t format, std::string& error)
    {
        // Owned: our own data, converting between the two text forms when only the other one is
        // held; CF_TEXT made from UTF-16 gets a terminating zero.
        if (m_owned) {
            if (const Bytes* data = localData(format))
                return *data;
            if (format == CF_UNICODETEXT)
                if (const Bytes* utf8 = localData(CF_TEXT))
                    return utf8ToUtf16(textOf(*utf8));
            if (format == CF_TEXT)
                if (const Bytes* utf16 = localData(CF_UNICODETEXT)) {
                    const std::string text = utf16ToUtf8(*utf16);
                    Bytes out(text.begin(), text.end());
                    out.push_back(0);
                    return out;
                }
            return std::nullopt;
        }
        // No owner: nothing, with no error.
        if (XGetSelectionOwner(m_display, m_clipboard) == None)
            return std::nullopt;
        if (format == CF_TEXT || format == CF_UNICODETEXT) {
            // Tried in this order; the first not refused is used. Any error (no answer, lost,
            // unreadable) stops at once without trying the rest.
            for (const Atom target : {m_utf8, m_textPlain, Atom(XA_STRING)}) {
                std::optional<Bytes> data = convert(target, error);
                if (!error.empty())
                    return std::nullopt;
                if (!data)
                    continue;
                // STRING is decoded as Latin-1; the UTF-8 targets are sanitized.
                const std::string text = target == XA_STRING ? utf8::fromLatin1(textOf(*data))
                                                             : utf8::sanitize(textOf(*data));
                if (format == CF_UNICODETEXT)
                    return utf8ToUtf16(text);
                Bytes out(text.begin(), text.end());
                out.push_back(0);
                return out;
            }
            return std::nullopt;
        }
        if (format == CF_WAVE) {
            for (const Atom target : {m_audioXWav, m_audioWav}) {
                std::optional<Bytes> data = convert(target, error);
                if (!error.empty())
                    return std::nullopt;
                if (!data)
                    continue;
                std::string why;
                // Other programs' WAV data must pass checkWaveImage; a refusal becomes this call's
                // error rather than an empty answer.
                if (!checkWaveImage(data->data(), data->size(), &why)) {
                    error = "the audio another program put on the clipboard was refused: " + why;
                    return std::nullopt;
                }
                return data;
            }
            return std::nullopt;
        }
        if (format >= CF_REGISTERED_FIRST) {
            const std::string name = getClipboardFormatName(format);
            if (name.empty())
                return std::nullopt;
            // Interns the name if needed (only_if_exists False) before asking the owner.
            return convert(XInternAtom(m_display, name.c_str(), False), error);
        }
        return std::nullopt;
    }

    // ---- State -------------------------------------------------------------------------------
    MemoryClipboard m_fallback; // no display, or it went away
    std::once_flag m_startOnce;
    bool m_started = false;
    // Polled by the clipboard thread loop and by every wait inside it.
    std::atomic<bool> m_dead{false}; // set by Xlib's I/O error path on the clipboard thread

    // The condition variable m_done is waited on under this mutex.
    std::mutex m_mutex; // guards m_tasks, m_lost and each task's done and lost flags
    std::condition_variable m_done;
    std::deque<Task*> m_tasks;
    bool m_lost = false;
    // The eventfd runTask writes to and threadMain reads back.
    int m_wakeFd = -1;

    // The clipboard thread's own (after start).
    Display* m_display = nullptr;
    ::Window m_window = None;
    Atom m_clipboard = None, m_targets = None, m_timestamp = None, m_incr = None, m_utf8 = None,
         m_textPlain = None, m_text = None, m_audioXWav = None, m_audioWav = None, m_property = None,
         m_timeProperty = None, m_multiple = None;
    // Replaced in started() with a size taken from the server's request limit.
    std::size_t m_chunk = 65536;
    // Set when a selection take is confirmed, cleared on SelectionClear; while true all reads come
    // from m_data.
    bool m_owned = false;
    Time m_ownTime = CurrentTime;
    std::vector<std::pair<std::uint32_t, Bytes>> m_data; // what we offer, in the order set
    std::vector<Transfer> m_transfers;
    ::Window m_cacheOwner = None;
    // Tick at which m_cacheTargets was fetched for m_cacheOwner.
    std::uint32_t m_cacheTime = 0;
    std::vector<Atom> m_cacheTargets;
};

} // namespace

std::unique_ptr<ClipboardStore> makeClipboard()
{
    // Nothing connects here; the display is opened by the first clipboard call.
    return std::make_unique<X11Clipboard>();
}

void setClipboardError(std::string text)
{
    // Thread-local: only the calling thread's lastClipboardError sees this text.
    t_clipboardError = std::move(text);
}

std::string lastClipboardError()
{
    return t_clipboardError;
}

} // namespace quen::winsys::x11
