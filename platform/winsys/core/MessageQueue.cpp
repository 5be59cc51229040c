/*
 * Per-thread message queues. Each thread gets a ThreadQueue on first use, registered under its
 * thread id, with an eventfd that any poster writes to wake it. Posts land in the posted or input
 * deque. Cross-thread sends land in sent and block the sender, which keeps handling sends made to
 * its own thread until its reply is done. takeMessage drives getMessage and peekMessage: it drains
 * the wake-up descriptor, handles sends, then findMessage picks posted messages, WM_QUIT, input,
 * WM_PAINT and due timers, in that order. At thread exit a thread_local holder removes the
 * thread's windows, answers pending sends with 0 and unregisters the queue.
 */
#include "platform/winsys/core/MessageQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "platform/base/Time.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/Internal.h"

namespace quen::winsys {
namespace detail {

// The descriptor is non-blocking, so drain never stalls on an empty counter. If eventfd fails,
// wakeFd is negative and the destructor closes nothing.
ThreadQueue::ThreadQueue(platform::ThreadId threadId)
    : thread(threadId), wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

ThreadQueue::~ThreadQueue()
{
    if (wakeFd >= 0)
        ::close(wakeFd);
}

// Adds 1 to the eventfd counter. Several wakes before one drain leave a single readable state.
void ThreadQueue::wake()
{
    const std::uint64_t one = 1;
    // EAGAIN only when the counter is full, which leaves it readable anyway.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
}

// One read resets the whole counter to zero, so every wake since the last drain is consumed at
// once. With nothing written, the non-blocking read just fails.
void ThreadQueue::drain()
{
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(wakeFd, &value, sizeof value);
}

namespace {

// The queues by thread, for postThreadMessage.
struct QueueRegistry {
    std::mutex mutex; // the queue registry lock: guards queues
    // Weak pointers: the registry does not keep a queue alive; the thread's QueueHolder owns it.
    std::unordered_map<platform::ThreadId, std::weak_ptr<ThreadQueue>> queues;
};

QueueRegistry& queueRegistry()
{
    static auto* registry = new QueueRegistry; // never destroyed: threads may end after exit starts
    return *registry;
}

// The result is stored before the release store of done, so a sender that sees done with acquire
// also sees the result. The wake makes a sender blocked in driver().wait look again.
void reply(const std::shared_ptr<SentMessage>& sent, LResult result)
{
    sent->result = result;
    sent->done.store(true, std::memory_order_release);
    sent->sender->wake();
}

// The calling thread ends: its windows go, pending sends are answered with 0, posts fail.
void threadEnded(const std::shared_ptr<ThreadQueue>& queue)
{
    removeThreadWindows(queue);
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        std::lock_guard lock(queue->mutex);
        // Once alive is false, postToQueue and sendMessage refuse this queue, so nothing new lands
        // after the deques are emptied here.
        queue->alive = false;
        // Pending sends are swapped out under the lock and answered after it is released; each
        // waiting sender gets 0.
        pending.swap(queue->sent);
        queue->posted.clear();
        queue->input.clear();
    }
    for (const auto& sent : pending)
        reply(sent, 0);
    std::lock_guard lock(queueRegistry().mutex);
    auto it = queueRegistry().queues.find(queue->thread);
    // Erases the entry only while it still names this queue. An entry for the same id that now
    // names another queue is left alone.
    if (it != queueRegistry().queues.end() && it->second.lock() == queue)
        queueRegistry().queues.erase(it);
}

struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        if (queue)
            threadEnded(queue);
    }
};

// Each thread's queue is owned by this thread_local holder; its destructor at thread exit runs
// threadEnded.
thread_local QueueHolder t_holder;

// WM_WINSYS_CALL runs the function whose address is in lParam and answers 1, which
// runOnWindowThread checks. WM_WINSYS_DESTROY destroys the window on its own thread and answers
// whether that worked.
LResult handleInternal(WindowHandle hwnd, std::uint32_t message, LParam lParam)
{
    switch (message) {
    case WM_WINSYS_CALL:
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 1;
    case WM_WINSYS_DESTROY:
        return destroyWindow(hwnd) ? 1 : 0;
    default:
        return 0;
    }
}

LResult deliver(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam,
                const std::shared_ptr<const WindowProc>& proc)
{
    // Internal messages never reach the window procedure; the core handles them on this thread.
    if (isInternalMessage(message))
        return handleInternal(hwnd, message, lParam);
    return (*proc)(hwnd, message, wParam, lParam);
}

// Handles every message other threads have sent to this one; the number handled.
int processSentMessages(ThreadQueue& queue)
{
    int handled = 0;
    for (;;) {
        // One message is popped per pass, and the lock is released before delivery. A procedure
        // may therefore send or post, and sends arriving meanwhile are handled in the same call.
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.sent.empty())
                break;
            sent = std::move(queue.sent.front());
            queue.sent.pop_front();
        }
        ++handled;
        const WindowTarget target = windowTarget(sent->hwnd);
        LResult result = 0;
        // Delivered only while the window exists and still belongs to this thread; otherwise the
        // sender gets 0. inSend counts the nesting for inSendMessage.
        if (target.proc && target.queue.get() == &queue) {
            ++queue.inSend;
            try {
                result = deliver(sent->hwnd, sent->message, sent->wParam, sent->lParam, target.proc);
            } catch (...) {
                --queue.inSend;
                reply(sent, 0);
                throw;
            }
            --queue.inSend;
        }
        reply(sent, result);
    }
    return handled;
}

bool inRange(std::uint32_t message, std::uint32_t min, std::uint32_t max)
{
    // min and max both 0 means no range filter; otherwise the range is inclusive, e.g. min 5, max
    // 7 accepts 5, 6 and 7.
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

// The filter window and its descendants (empty set: no filter).
std::unordered_set<WindowHandle> filterSet(WindowHandle filter)
{
    std::unordered_set<WindowHandle> set;
    if (!filter)
        return set;
    // The filter window and its whole subtree match, not just the window itself.
    set.insert(filter);
    enumChildWindows(filter, [&](WindowHandle child) {
        set.insert(child);
        return true;
    });
    return set;
}

// Signed distance between two tick counts.
std::int32_t ticksUntil(std::uint32_t when, std::uint32_t now)
{
    // The comparison survives wrap-around. when = 5 just after the counter wrapped, with now =
    // 0xFFFFFFFE, gives 7 (due in 7 ms); when = now - 3 gives -3 (overdue).
    return static_cast<std::int32_t>(when - now);
}

// Milliseconds until the next timer is due (-1: no timer).
int nextTimerWait(const ThreadQueue& queue)
{
    // -1 makes driver().wait block without a timeout. Overdue timers give 0, so the wait returns
    // at once.
    if (queue.timers.empty())
        return -1;
    const std::uint32_t now = platform::tickCount();
    std::int32_t best = INT32_MAX;
    for (const Timer& timer : queue.timers)
        best = std::min(best, ticksUntil(timer.due, now));
    return std::max<std::int32_t>(best, 0);
}

// A mouse message outside the client area: WM_NCHITTEST decides (the system's rule); any
// answer but HTCLIENT makes it the non-client message (wParam the hit-test code, lParam the
// screen point). The default procedure answers HTCLIENT, so only windows with a non-client
// part of their own (the menu bar) see non-client messages.
void toNonClient(Message& msg)
{
    // Only WM_MOUSEMOVE through WM_MBUTTONDBLCLK have non-client counterparts; WM_MOUSEWHEEL and
    // other messages pass unchanged.
    if (msg.message < WM_MOUSEMOVE || msg.message > WM_MBUTTONDBLCLK)
        return;
    const LParam screen = makeLParam(msg.pt.x, msg.pt.y);
    const LResult hit = sendMessage(msg.hwnd, WM_NCHITTEST, 0, screen);
    if (hit == HTCLIENT)
        return;
    // The client and non-client mouse messages run in the same order, so one offset maps each of
    // them, e.g. WM_LBUTTONDOWN becomes WM_NCLBUTTONDOWN.
    msg.message = msg.message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    msg.wParam = static_cast<WParam>(hit);
    msg.lParam = screen;
}

// Mouse input another thread injected: the window under the point, asked on this thread
// (WM_NCHITTEST), takes it when it is one of ours. Outside its client area the message
// becomes a non-client one as above.
void findMouseTarget(Message& msg, bool& nonClient)
{
    const WindowHandle target = windowFromPoint(msg.pt);
    // Nothing changes when no window is under the point, when it is already the target, or when
    // another thread owns it. The message then goes to msg.hwnd as injected, with nonClient as it
    // was.
    if (!target || target == msg.hwnd || !isOwnWindow(target))
        return;
    const Point local = screenToClient(target, msg.pt);
    msg.hwnd = target;
    msg.lParam = makeLParam(local.x, local.y);
    // lParam becomes the new target's client coordinates; a point outside its client rectangle
    // marks the message for toNonClient.
    nonClient = !getClientRect(target).contains(local);
}

// Everything getMessage / peekMessage / waitMessage need: one pass over the queue.
// Returns true with msg filled when a message is available.
bool findMessage(ThreadQueue& queue, Message& msg, WindowHandle filter, std::uint32_t min, std::uint32_t max,
                 bool remove)
{
    const auto windows = filterSet(filter);
    const auto matches = [&](WindowHandle hwnd) { return windows.empty() || windows.count(hwnd) != 0; };
    {
        std::unique_lock lock(queue.mutex);
        // The first message of a list that passes the filters; keyboard input takes the focus
        // window (the active window when nothing has the focus) at this moment.
        bool nonClient = false;
        bool findTarget = false;
        // Walks a list front to back and takes the first match. Messages that do not match stay in
        // place, so a filtered peek leaves earlier messages for a later call.
        const auto take = [&](std::deque<QueuedMessage>& list) {
            for (auto it = list.begin(); it != list.end();) {
                Message m = it->msg;
                // Keyboard input is routed now, not when injected: to this thread's focus window,
                // else its active window. With neither, the key is dropped from the queue even
                // when remove is false.
                if (it->toFocus) {
                    WindowHandle target = queue.focus.load();
                    if (!target)
                        target = queue.active.load();
                    if (!target) {
                        it = list.erase(it); // keyboard input nobody takes
                        continue;
                    }
                    m.hwnd = target;
                }
                if (!matches(m.hwnd) || !inRange(m.message, min, max)) {
                    ++it;
                    continue;
                }
                nonClient = it->nonClient;
                findTarget = it->findTarget;
                // With PM_REMOVE unset, the message stays queued and msg gets a copy.
                if (remove)
                    list.erase(it);
                msg = m;
                return true;
            }
            return false;
        };
        bool found = take(queue.posted);
        // WM_QUIT comes from the flag rather than the deque, so repeated postQuitMessage calls
        // give one WM_QUIT with the last exit code. It is checked before input, so pending input
        // stays queued.
        if (!found && queue.quitPosted && inRange(WM_QUIT, min, max)) {
            msg = Message{WindowHandle{}, WM_QUIT, static_cast<WParam>(queue.quitCode), 0, platform::tickCount(),
                          cursorPosition()};
            if (remove)
                queue.quitPosted = false;
            return true;
        }
        found = found || take(queue.input);
        if (found) {
            // The queue lock is released before the key state update and the hit tests, because
            // findMouseTarget and toNonClient send WM_NCHITTEST to window procedures.
            lock.unlock();
            // Key state, message time and message position follow a message only when it is
            // removed, so peeking leaves getKeyState unchanged.
            if (remove) {
                updateKeyStateFromMessage(queue, msg);
                queue.lastTime = msg.time;
                queue.lastPos = msg.pt;
            }
            // Only move and button messages are retargeted; the wheel lies beyond
            // WM_MBUTTONDBLCLK.
            if (findTarget && msg.message >= WM_MOUSEFIRST && msg.message <= WM_MBUTTONDBLCLK)
                findMouseTarget(msg, nonClient);
            if (nonClient)
                toNonClient(msg);
            return true;
        }
    }
    // WM_PAINT is never queued. It is produced while a visible window of this thread has an
    // invalid area, and only when no posted, quit or input message matched.
    if (inRange(WM_PAINT, min, max)) {
        if (const WindowHandle hwnd = findWindowToPaint(queue, filter)) {
            msg = Message{hwnd, WM_PAINT, 0, 0, platform::tickCount(), cursorPosition()};
            return true;
        }
    }
    // Timers come last and are also produced rather than queued. Only due timers count, filtered
    // like window messages; a thread timer (null hwnd) passes only when there is no window filter.
    if (inRange(WM_TIMER, min, max) && !queue.timers.empty()) {
        const std::uint32_t now = platform::tickCount();
        Timer* best = nullptr;
        for (Timer& timer : queue.timers) {
            if (ticksUntil(timer.due, now) > 0)
                continue;
            if (timer.hwnd ? !matches(timer.hwnd) : !windows.empty())
                continue;
            // The earliest due time wins; on equal due times, the timer created first wins by its
            // order.
            if (!best || ticksUntil(timer.due, best->due) < 0 ||
                (timer.due == best->due && timer.order < best->order))
                best = &timer;
        }
        if (best) {
            msg = Message{best->hwnd, WM_TIMER, best->id, 0, now, cursorPosition()};
            if (remove) {
                // Taking the message reschedules from now, not from the old due time. A timer that
                // fell behind therefore yields one WM_TIMER rather than a burst.
                best->due = now + best->interval;
                queue.lastTime = msg.time;
                queue.lastPos = msg.pt;
            }
            return true;
        }
    }
    return false;
}

bool takeMessage(Message& msg, WindowHandle filter, std::uint32_t min, std::uint32_t max, std::uint32_t flags,
                 bool wait)
{
    ThreadQueue& queue = *currentQueue();
    for (;;) {
        // peekMessage polls the driver first, so display events can become queued input before the
        // search. getMessage instead blocks below in driver().wait, with the next timer as the
        // timeout.
        if (!wait)
            driver().pollEvents();
        // Drain before searching. A wake arriving after this point leaves the descriptor readable,
        // so the wait cannot miss a message posted during the search.
        queue.drain();
        processSentMessages(queue);
        if (findMessage(queue, msg, filter, min, max, (flags & PM_REMOVE) != 0))
            return true;
        if (!wait)
            return false;
        driver().wait(queue.wakeFd, nextTimerWait(queue));
    }
}

// The character a key makes with the thread's Shift/Ctrl state (US layout); 0 for none.
std::uint32_t characterOf(int vk, bool shift, bool ctrl)
{
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives the control code, e.g. Ctrl+C: 'C' - 'A' + 1 = 3. Ctrl with any
        // other key gives nothing.
        if (ctrl)
            return static_cast<std::uint32_t>(vk - 'A' + 1);
        return static_cast<std::uint32_t>(shift ? vk : vk - 'A' + 'a');
    }
    if (ctrl)
        return 0;
    if (vk >= '0' && vk <= '9')
        return static_cast<std::uint32_t>(shift ? ")!@#$%^&*("[vk - '0'] : vk);
    // Numeric keypad digits ignore Shift.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return static_cast<std::uint32_t>('0' + vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    default: return 0;
    }
}

} // namespace

const std::shared_ptr<ThreadQueue>& currentQueue()
{
    // Created lazily. It is registered under the thread id so postThreadMessage can find it, and
    // handed to the thread_local holder whose destruction ends it.
    if (!t_holder.queue) {
        auto queue = std::make_shared<ThreadQueue>(platform::currentThreadId());
        {
            std::lock_guard lock(queueRegistry().mutex);
            queueRegistry().queues[queue->thread] = queue;
        }
        t_holder.queue = std::move(queue);
    }
    return t_holder.queue;
}

ThreadQueue* currentQueueIfAny()
{
    return t_holder.queue.get();
}

std::shared_ptr<ThreadQueue> findQueue(platform::ThreadId thread)
{
    std::lock_guard lock(queueRegistry().mutex);
    auto it = queueRegistry().queues.find(thread);
    // Null when the thread never made a queue, or its queue is gone and the weak pointer has
    // expired.
    return it == queueRegistry().queues.end() ? nullptr : it->second.lock();
}

bool postToQueue(ThreadQueue& queue, const QueuedMessage& message)
{
    {
        std::lock_guard lock(queue.mutex);
        // A dead queue refuses the post. Input goes to its own deque, which findMessage reads
        // after posted messages and WM_QUIT.
        if (!queue.alive)
            return false;
        (message.input ? queue.input : queue.posted).push_back(message);
    }
    // Woken after the lock is released.
    queue.wake();
    return true;
}

void removeWindowTimers(ThreadQueue& queue, WindowHandle hwnd)
{
    // No lock is taken: timers are touched only by the owner thread and are not guarded by the
    // queue mutex.
    std::erase_if(queue.timers, [&](const Timer& timer) { return timer.hwnd == hwnd; });
}

void purgeWindowMessages(ThreadQueue& queue, WindowHandle hwnd)
{
    std::lock_guard lock(queue.mutex);
    std::erase_if(queue.posted, [&](const QueuedMessage& m) { return m.msg.hwnd == hwnd; });
    // Focus-routed keyboard input is kept, since its window is chosen only when the message is
    // taken.
    std::erase_if(queue.input, [&](const QueuedMessage& m) { return !m.toFocus && m.msg.hwnd == hwnd; });
}

} // namespace detail

using namespace detail;

bool postMessage(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
{
    // Internal messages can only be sent, never posted.
    if (isInternalMessage(message))
        return false;
    const Message msg{hwnd, message, wParam, lParam, platform::tickCount(), cursorPosition()};
    // A null window posts to the calling thread's own queue as a thread message.
    if (!hwnd)
        return postToQueue(*currentQueue(), {msg, false});
    const WindowTarget target = windowTarget(hwnd);
    // False when the window does not exist or its thread has ended.
    return target.queue && postToQueue(*target.queue, {msg, false});
}

bool postThreadMessage(platform::ThreadId thread, std::uint32_t message, WParam wParam, LParam lParam)
{
    if (isInternalMessage(message))
        return false;
    const std::shared_ptr<ThreadQueue> queue = findQueue(thread);
    return queue &&
           postToQueue(*queue, {Message{WindowHandle{}, message, wParam, lParam, platform::tickCount(), cursorPosition()},
                                false});
}

LResult sendMessage(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
{
    const WindowTarget target = windowTarget(hwnd);
    if (!target.proc)
        return 0;
    // On the same thread the procedure is called directly, with no queueing.
    if (target.queue->thread == platform::currentThreadId())
        return deliver(hwnd, message, wParam, lParam, target.proc);

    // Across threads the message goes onto the target's sent list and this thread blocks. It keeps
    // handling messages sent to it meanwhile, so two threads sending to each other do not
    // deadlock.
    const std::shared_ptr<ThreadQueue>& self = currentQueue();
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = self;
    {
        // Checked under the target's lock: a thread ending now either takes this send into its
        // pending list and answers 0, or refuses it here.
        std::lock_guard lock(target.queue->mutex);
        if (!target.queue->alive)
            return 0;
        target.queue->sent.push_back(sent);
    }
    target.queue->wake();
    for (;;) {
        // Drain before checking done, so a reply arriving after the check leaves the descriptor
        // readable and the wait returns.
        self->drain();
        if (sent->done.load(std::memory_order_acquire))
            return sent->result;
        processSentMessages(*self);
        if (sent->done.load(std::memory_order_acquire))
            return sent->result;
        driver().wait(self->wakeFd, -1);
    }
}

bool inSendMessage()
{
    const ThreadQueue* queue = currentQueueIfAny();
    return queue && queue->inSend > 0;
}

void postQuitMessage(int exitCode)
{
    ThreadQueue& queue = *currentQueue();
    {
        std::lock_guard lock(queue.mutex);
        queue.quitPosted = true;
        queue.quitCode = exitCode;
    }
    queue.wake();
}

bool getMessage(Message& msg, WindowHandle hwnd, std::uint32_t min, std::uint32_t max)
{
    // A waiting take returns only with a message, so its result is not checked; false means
    // WM_QUIT.
    takeMessage(msg, hwnd, min, max, PM_REMOVE, true);
    return msg.message != WM_QUIT;
}

bool peekMessage(Message& msg, WindowHandle hwnd, std::uint32_t min, std::uint32_t max, std::uint32_t flags)
{
    return takeMessage(msg, hwnd, min, max, flags, false);
}

// True as soon as a sent message was handled or any message is available, without removing it.
// False once timeoutMs passes; 0xFFFFFFFF waits forever.
bool waitMessage(std::uint32_t timeoutMs)
{
    ThreadQueue& queue = *currentQueue();
    const std::uint32_t start = platform::tickCount();
    for (;;) {
        queue.drain();
        if (processSentMessages(queue) > 0)
            return true;
        Message msg;
        if (findMessage(queue, msg, WindowHandle{}, 0, 0, false))
            return true;
        int wait = nextTimerWait(queue);
        if (timeoutMs != 0xFFFFFFFFu) {
            const std::uint32_t elapsed = platform::tickCount() - start;
            if (elapsed >= timeoutMs)
                return false;
            const int left = static_cast<int>(timeoutMs - elapsed);
            // Waits for whichever comes first: the next timer or the end of the timeout. E.g. a
            // timer due in 40 ms with 15 ms left waits 15.
            wait = wait < 0 ? left : std::min(wait, left);
        }
        driver().wait(queue.wakeFd, wait);
    }
}

bool translateMessage(const Message& msg)
{
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
        return false;
    const std::uint32_t charMessage = msg.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    std::u32string characters;
    // The driver's own mapping of the key wins when it gives one. Its characters are posted to
    // this thread in order, and the result is true if any post went through.
    if (driver().keyCharacters(msg, characters)) {
        bool posted = false;
        for (const char32_t ch : characters)
            posted = postToQueue(*currentQueue(), {Message{msg.hwnd, charMessage, ch, msg.lParam, msg.time, msg.pt}, false}) || posted;
        return posted;
    }
    // Otherwise the US-layout fallback uses this thread's key state, which follows the messages
    // already taken.
    const bool shift = getKeyState(VK_SHIFT) < 0;
    const bool ctrl = getKeyState(VK_CONTROL) < 0;
    const std::uint32_t ch = characterOf(static_cast<int>(msg.wParam), shift, ctrl);
    if (ch == 0)
        return false;
    return postToQueue(*currentQueue(), {Message{msg.hwnd, charMessage, ch, msg.lParam, msg.time, msg.pt}, false});
}

LResult dispatchMessage(const Message& msg)
{
    // Internal messages are never dispatched; they arrive only through sendMessage.
    if (!msg.hwnd || isInternalMessage(msg.message))
        return 0;
    const WindowTarget target = windowTarget(msg.hwnd);
    // Only the owner thread dispatches to a window. A message for another thread's window is
    // ignored and returns 0.
    if (!target.proc || target.queue->thread != platform::currentThreadId())
        return 0;
    return (*target.proc)(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

std::uint32_t getMessageTime()
{
    return currentQueue()->lastTime;
}

Point getMessagePos()
{
    return currentQueue()->lastPos;
}

std::uintptr_t setTimer(WindowHandle hwnd, std::uintptr_t id, std::uint32_t intervalMs)
{
    // Window timers are allowed only for the calling thread's own windows.
    if (hwnd && !isOwnWindow(hwnd))
        return 0;
    ThreadQueue& queue = *currentQueue();
    // The clamp keeps a due time within half the tick range, where ticksUntil's signed difference
    // holds.
    const std::uint32_t interval = std::clamp<std::uint32_t>(intervalMs, USER_TIMER_MINIMUM, 0x7FFFFFFFu);
    const auto existing = [&](std::uintptr_t timerId) {
        return std::find_if(queue.timers.begin(), queue.timers.end(),
                            [&](const Timer& t) { return t.hwnd == hwnd && t.id == timerId; });
    };
    // A thread timer with id 0 or an unknown id gets a fresh id from the counter, skipping 0 and
    // ids in use. A known id restarts that timer.
    if (!hwnd && (id == 0 || existing(id) == queue.timers.end())) {
        do
            id = queue.nextThreadTimerId++;
        while (id == 0 || existing(id) != queue.timers.end());
    }
    const std::uint32_t due = platform::tickCount() + interval;
    auto it = existing(id);
    if (it != queue.timers.end()) {
        it->interval = interval;
        it->due = due;
    } else {
        queue.timers.push_back(Timer{hwnd, id, interval, due, queue.timerOrder++});
    }
    // A window timer set with id 0 returns 1; otherwise the id is returned, which for thread
    // timers may be the one chosen above.
    return hwnd && id == 0 ? 1 : id;
}

bool killTimer(WindowHandle hwnd, std::uintptr_t id)
{
    ThreadQueue* queue = currentQueueIfAny();
    if (!queue)
        return false;
    // True only when a timer was removed; a thread without a queue has none.
    return std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) > 0;
}

int addIdleHandler(IdleHandler handler)
{
    ThreadQueue& queue = *currentQueue();
    const int id = queue.nextIdleId++;
    queue.idleHandlers.emplace_back(id, std::move(handler));
    return id;
}

void removeIdleHandler(int id)
{
    if (ThreadQueue* queue = currentQueueIfAny())
        std::erase_if(queue->idleHandlers, [&](const auto& entry) { return entry.first == id; });
}

bool runIdleHandlers(long count)
{
    ThreadQueue& queue = *currentQueue();
    const auto handlers = queue.idleHandlers; // a handler may add or remove handlers
    bool more = false;
    for (const auto& entry : handlers)
        more = entry.second(count) || more;
    return more;
}

bool isIdleMessage(const Message& msg)
{
    // WM_PAINT, the system timer and a mouse move that repeats the last one (same window, point
    // and buttons) do not restart idle processing. Every other message does.
    constexpr std::uint32_t WM_SYSTIMER = 0x0118;
    if (msg.message == WM_PAINT || msg.message == WM_SYSTIMER)
        return false;
    if (msg.message == WM_MOUSEMOVE) {
        ThreadQueue& queue = *currentQueue();
        const Message& last = queue.lastMouseMove;
        const bool same = last.message == WM_MOUSEMOVE && last.hwnd == msg.hwnd && last.pt == msg.pt &&
                          last.wParam == msg.wParam;
        queue.lastMouseMove = msg;
        return !same;
    }
    return true;
}

int runMessageLoop(const std::function<bool(Message&)>& preTranslate)
{
    bool idle = true;
    long idleCount = 0;
    Message msg;
    for (;;) {
        // While idle, handlers run with a growing count until a pass asks for no more or a message
        // arrives.
        while (idle && !peekMessage(msg)) {
            if (!runIdleHandlers(idleCount++))
                idle = false;
        }
        do {
            // WM_QUIT ends the loop with its exit code.
            if (!getMessage(msg))
                return static_cast<int>(msg.wParam);
            // preTranslate returning true consumes the message, which is then neither translated
            // nor dispatched.
            if (!preTranslate || !preTranslate(msg)) {
                translateMessage(msg);
                dispatchMessage(msg);
            }
            // An idle-relevant message restarts idle processing with the count back at 0 once the
            // queue empties.
            if (isIdleMessage(msg)) {
                idle = true;
                idleCount = 0;
            }
        } while (peekMessage(msg));
    }
}

bool runOnWindowThread(WindowHandle hwnd, const std::function<void()>& fn)
{
    const WindowTarget target = windowTarget(hwnd);
    if (!target.proc)
        return false;
    if (target.queue->thread == platform::currentThreadId()) {
        fn();
        return true;
    }
    // fn stays alive for the whole blocking send, so passing its address is enough. The result is
    // true only when the owner thread ran it and answered 1.
    return sendMessage(hwnd, WM_WINSYS_CALL, 0, reinterpret_cast<LParam>(&fn)) == 1;
}

int messageQueueFd()
{
    // For event loops that wait on the queue's descriptor themselves.
    return currentQueue()->wakeFd;
}

void ensureMessageQueue()
{
    currentQueue();
}

} // namespace quen::winsys
