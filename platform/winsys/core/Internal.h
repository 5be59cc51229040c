#pragma once
// Inside the core: the window table with its records, the per-thread queues, and the
// helpers the core's parts share. Not for use outside platform/winsys/core.
//
// Locks (never held while a window procedure or the driver is called, never nested):
// - the window lock (WindowTable::mutex): the window table, every WindowRecord field, the
//   class table, the top-level list, the foreground window;
// - ThreadQueue::mutex: the queue's posted, input and sent messages, quit state, alive flag;
// - the queue registry lock (in MessageQueue.cpp): the map from thread ids to queues.
// Fields marked "owner thread" are only touched by the queue's own thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/Thread.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Window.h"

namespace quen::winsys::detail {

class ThreadQueue;

// Internal messages: only ever sent, handled by the core on the window's thread.
constexpr std::uint32_t WM_WINSYS_CALL = 0x80000001u;    // lParam: const std::function<void()>*
constexpr std::uint32_t WM_WINSYS_DESTROY = 0x80000002u; // destroy a child of another thread

// SetWindowPos flags the core sets itself (Wine's values): the client area kept its size /
// its place, so the default WM_WINDOWPOSCHANGED handling sends no WM_SIZE / WM_MOVE.
constexpr std::uint32_t SWP_NOCLIENTSIZE = 0x0800;
constexpr std::uint32_t SWP_NOCLIENTMOVE = 0x1000;

constexpr bool isInternalMessage(std::uint32_t message) { return (message & 0x80000000u) != 0; }

struct ClassRecord {
    std::string name;
    std::uint32_t style = 0;
    std::shared_ptr<const WindowProc> proc;
    std::optional<Brush> background;
    int windowExtraBytes = 0;
    int cursor = IDC_ARROW;
};

// One window. Every field is guarded by the window lock.
struct WindowRecord {
    WindowHandle handle;
    std::shared_ptr<ClassRecord> cls;
    std::shared_ptr<const WindowProc> proc;
    std::shared_ptr<ThreadQueue> queue; // the owner thread's queue
    platform::ThreadId thread = 0;
    WindowHandle parent;                 // null for a root window
    WindowHandle owner;
    std::vector<WindowHandle> children;  // z-order, first = top
    std::string text;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::intptr_t id = 0;
    std::intptr_t userData = 0;
    std::vector<std::uint8_t> extra;
    std::map<std::string, std::intptr_t> props;
    Rect rect;        // window rectangle: parent client coordinates (screen for a root window)
    Rect client;      // client rectangle in window coordinates
    Rect normalRect;  // rectangle when neither minimised nor maximised
    Rect update;      // invalid part of the client area (bounding box), client coordinates
    bool erase = false;
    bool frameInvalid = false; // WM_NCPAINT due
    bool destroying = false;
};

struct WindowTable {
    std::mutex mutex; // the window lock
    struct Slot {
        std::uint32_t generation = 0;
        std::shared_ptr<WindowRecord> record;
    };
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
    std::vector<WindowHandle> topLevels; // z-order, first = top
    std::unordered_map<std::string, std::shared_ptr<ClassRecord>> classes; // by lower-case name
    WindowHandle foreground;

    // With the window lock held: the record, or null for no window.
    WindowRecord* find(WindowHandle hwnd);
    std::shared_ptr<WindowRecord> findShared(WindowHandle hwnd);
    // The children list holding the window (its parent's, or the top-level list).
    std::vector<WindowHandle>& siblingsOf(const WindowRecord& record);
};

WindowTable& windowTable(); // never destroyed

struct SentMessage {
    WindowHandle hwnd;
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    LResult result = 0;                 // written before done is set
    std::atomic<bool> done{false};
    std::shared_ptr<ThreadQueue> sender; // woken when done
};

struct QueuedMessage {
    Message msg;
    bool input = false;   // keyboard or mouse input: taken after posted messages and WM_QUIT
    bool toFocus = false; // keyboard input: goes to the focus window when taken
    bool nonClient = false; // mouse input outside the window's client area: hit-tested when taken
    // Mouse input injected on another thread, whose windows it could not ask: the owner
    // thread finds the window under the point again when it takes the message.
    bool findTarget = false;
};

struct Timer {
    WindowHandle hwnd;
    std::uintptr_t id = 0;
    std::uint32_t interval = 0;
    std::uint32_t due = 0;   // tick count
    std::uint64_t order = 0; // creation order, for equal due times
};

class ThreadQueue {
public:
    explicit ThreadQueue(platform::ThreadId thread);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // Makes the wake-up descriptor readable (any thread).
    void wake();
    // Empties the wake-up descriptor (owner thread).
    void drain();

    const platform::ThreadId thread;
    const int wakeFd;

    std::mutex mutex; // guards the fields down to "owner thread"
    std::deque<QueuedMessage> posted;
    std::deque<QueuedMessage> input;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quitPosted = false;
    int quitCode = 0;
    bool alive = true;

    // Read by other threads (input routing), written by the owner thread.
    std::atomic<WindowHandle> focus{WindowHandle{}};
    std::atomic<WindowHandle> active{WindowHandle{}};
    std::atomic<WindowHandle> capture{WindowHandle{}};

    // Owner thread.
    std::vector<Timer> timers;
    std::uint64_t timerOrder = 0;
    std::uintptr_t nextThreadTimerId = 1;
    WindowHandle mainWindow;
    std::array<std::uint8_t, 256> keyState{}; // 0x80 down, 0x01 toggled
    std::vector<std::pair<int, IdleHandler>> idleHandlers;
    int nextIdleId = 1;
    std::uint32_t lastTime = 0;
    Point lastPos;
    int inSend = 0;        // depth of cross-thread sends being handled
    int modalDepth = 0;
    std::vector<ModalLoop*> modalLoops;       // running modal loops, innermost last
    std::function<bool(Message&)> modalFilter; // offered every message a modal loop takes
    Message lastMouseMove; // for isIdleMessage
};

// The calling thread's queue, made on first use.
const std::shared_ptr<ThreadQueue>& currentQueue();
// The calling thread's queue if it has one (never makes one).
ThreadQueue* currentQueueIfAny();
std::shared_ptr<ThreadQueue> findQueue(platform::ThreadId thread);

// Posts into a queue (false when its thread has ended) and wakes it.
bool postToQueue(ThreadQueue& queue, const QueuedMessage& message);

// The procedure and owner of a window, read under the window lock; null proc for no window.
struct WindowTarget {
    std::shared_ptr<const WindowProc> proc;
    std::shared_ptr<ThreadQueue> queue;
};
WindowTarget windowTarget(WindowHandle hwnd);

// Whether the calling thread owns the window.
bool isOwnWindow(WindowHandle hwnd);

// Thread end: remove the thread's windows without messages (from the queue's destructor
// path, owner thread).
void removeThreadWindows(const std::shared_ptr<ThreadQueue>& queue);
// Timers of a destroyed window go (owner thread).
void removeWindowTimers(ThreadQueue& queue, WindowHandle hwnd);
// Posted messages to a destroyed window go.
void purgeWindowMessages(ThreadQueue& queue, WindowHandle hwnd);

// Painting helpers shared with the window code.
// The first window of the calling thread (tree order) that is visible and has an invalid
// area, within filter (and its children) when filter is given.
WindowHandle findWindowToPaint(ThreadQueue& queue, WindowHandle filter);
// Invalidate with the window lock held; collects the queues to wake.
void invalidateLocked(WindowTable& table, WindowRecord& record, const Rect& clientRect, bool erase,
                      bool withChildren, std::vector<std::shared_ptr<ThreadQueue>>& toWake);
// Visibility of the window and its ancestors, with the window lock held.
bool isVisibleLocked(WindowTable& table, const WindowRecord& record);
// The window's rectangle in its root window's coordinates, with the window lock held.
Rect rectInRootLocked(WindowTable& table, const WindowRecord& record, WindowHandle* root);

// Focus / capture / activation clean-up when a window is destroyed (owner thread).
void releaseInputState(ThreadQueue& queue, WindowHandle hwnd);

// Key state update when a key or mouse message is taken (owner thread).
void updateKeyStateFromMessage(ThreadQueue& queue, const Message& msg);

// The cursor position (screen), kept by the input code.
Point cursorPosition();

std::string toLowerAscii(std::string_view s);

} // namespace quen::winsys::detail
