/*
 * Keeps one process-wide table of window classes and windows, hands out handles that are checked
 * against a per-slot generation, and builds creation, destruction, the parent and owner tree,
 * text, long values, properties, show state, geometry, hit testing and the default window
 * procedure on top of it. In the code here the table's mutex is held only around reads and writes
 * of records. Messages, driver calls and queue wakeups happen after it is released, so window
 * procedures can call back into these functions. Calls that change another thread's window are
 * forwarded with runOnWindowThread. Creation sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE
 * and WM_MOVE in that order. Destruction hides the window, sends WM_DESTROY parents first, then
 * WM_NCDESTROY children first, and removes each record right after its last message.
 */
#include "platform/winsys/core/Window.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/Internal.h"
#include "platform/winsys/core/Paint.h"

namespace quen::winsys {
namespace detail {

// Returns the single shared table; callers lock table.mutex before touching its fields.
WindowTable& windowTable()
{
    static auto* table = new WindowTable; // never destroyed: threads may end after exit starts
    return *table;
}

// Decodes a handle: the low 32 bits are the slot index plus one, so a zero value never names a
// slot, and the high 32 bits must equal the slot's current generation. E.g. value (3<<32)|5 looks
// at slots[4] and resolves only while that slot's generation is 3. Once the slot is reused, its
// generation has moved on and the old handle gives null. The caller must hold table.mutex.
WindowRecord* WindowTable::find(WindowHandle hwnd)
{
    const auto index = static_cast<std::uint32_t>(hwnd.value & 0xFFFFFFFFu);
    const auto generation = static_cast<std::uint32_t>(hwnd.value >> 32);
    if (index == 0 || index > slots.size())
        return nullptr;
    Slot& slot = slots[index - 1];
    // A freed slot has a null record, so even a matching generation yields null.
    return slot.generation == generation ? slot.record.get() : nullptr;
}

// Same check as find, but returns the owning pointer so the record can outlive its slot;
// removeLocked keeps it this way until afterRemoval has used it.
std::shared_ptr<WindowRecord> WindowTable::findShared(WindowHandle hwnd)
{
    return find(hwnd) ? slots[(hwnd.value & 0xFFFFFFFFu) - 1].record : nullptr;
}

// The z-ordered list a window sits in: its parent's children, or the top-level list when it has no
// parent or the parent no longer resolves. setWindowPos treats the front of this vector as the
// top.
std::vector<WindowHandle>& WindowTable::siblingsOf(const WindowRecord& record)
{
    if (record.parent)
        if (WindowRecord* parent = find(record.parent))
            return parent->children;
    return topLevels;
}

// Folds only A–Z and leaves every other byte as it is. It is used as the class-table key, so
// "Button" and "BUTTON" name one class.
std::string toLowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Copies the procedure and queue out under the lock so a message can be delivered after the lock
// is dropped; a stale handle gives an empty target.
WindowTarget windowTarget(WindowHandle hwnd)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    const WindowRecord* record = table.find(hwnd);
    if (!record)
        return {};
    return {record->proc, record->queue};
}

// True only when the window exists and belongs to the calling thread; many calls below use it to
// choose between acting directly and forwarding to the owning thread.
bool isOwnWindow(WindowHandle hwnd)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    const WindowRecord* record = table.find(hwnd);
    return record && record->thread == platform::currentThreadId();
}

// Visible only if the window and each ancestor carry WS_VISIBLE; the walk stops at a parent handle
// that no longer resolves and counts the chain as visible.
bool isVisibleLocked(WindowTable& table, const WindowRecord& record)
{
    const WindowRecord* r = &record;
    while (r) {
        if (!(r->style & WS_VISIBLE))
            return false;
        r = r->parent ? table.find(r->parent) : nullptr;
    }
    return true;
}

// Adds, at each level, the window's rect origin plus the parent's client offset, up to the topmost
// reachable ancestor. The result is in that root's window coordinates. E.g. a child at (10,5) in a
// top-level whose client starts at (2,20) gives origin (12,25), with its size unchanged. root, if
// given, receives the window the walk stopped at.
Rect rectInRootLocked(WindowTable& table, const WindowRecord& record, WindowHandle* root)
{
    Point at{0, 0};
    const WindowRecord* r = &record;
    while (r->parent) {
        const WindowRecord* parent = table.find(r->parent);
        if (!parent)
            break;
        at.x += r->rect.left + parent->client.left;
        at.y += r->rect.top + parent->client.top;
        r = parent;
    }
    if (root)
        *root = r->handle;
    return Rect::fromSize(at.x, at.y, record.rect.width(), record.rect.height());
}

namespace {

// Removes a window and everything below it from the table (lock held); the removed handles
// are collected so the driver can be told after the lock is released.
void removeLocked(WindowTable& table, WindowHandle hwnd, std::vector<std::shared_ptr<WindowRecord>>& removed)
{
    // Holding the shared pointer keeps the record alive after its slot is reset, so afterRemoval
    // can still read its handle, queue and thread.
    std::shared_ptr<WindowRecord> record = table.findShared(hwnd);
    if (!record)
        return;
    // Iterates a copy because each recursive call erases that child from this record's children
    // vector; descendants are removed before the window itself.
    for (WindowHandle child : std::vector<WindowHandle>(record->children))
        removeLocked(table, child, removed);
    std::erase(table.siblingsOf(*record), hwnd);
    // Owned windows are not removed, only detached, so no owner field is left naming the freed
    // slot.
    for (auto& slot : table.slots)
        if (slot.record && slot.record->owner == hwnd)
            slot.record->owner = WindowHandle{};
    if (table.foreground == hwnd)
        table.foreground = WindowHandle{};
    // Same index encoding as find. The slot keeps its generation until createWindowEx bumps it on
    // reuse.
    const auto index = static_cast<std::uint32_t>(hwnd.value & 0xFFFFFFFFu) - 1;
    table.slots[index].record.reset();
    // The free list is used last-in first-out, so the slot freed most recently is the next one
    // reused.
    table.freeSlots.push_back(index);
    removed.push_back(std::move(record));
}

// After removal: the driver, the queue's posted messages, timers and input state.
void afterRemoval(const std::vector<std::shared_ptr<WindowRecord>>& removed)
{
    const platform::ThreadId self = platform::currentThreadId();
    for (const auto& record : removed) {
        driver().destroyWindow(record->handle);
        ThreadQueue& queue = *record->queue;
        purgeWindowMessages(queue, record->handle);
        if (record->thread == self)
            removeWindowTimers(queue, record->handle);
        // Each exchange clears focus, active or capture only if it still names this window, so a
        // newer value is left alone. expected is reset each time because a failed exchange writes
        // the current value into it.
        WindowHandle expected = record->handle;
        queue.focus.compare_exchange_strong(expected, WindowHandle{});
        expected = record->handle;
        queue.active.compare_exchange_strong(expected, WindowHandle{});
        expected = record->handle;
        queue.capture.compare_exchange_strong(expected, WindowHandle{});
    }
}

// Two phases: table edits under the lock for the window and all its descendants, then the
// per-record notifications with the lock released.
void removeWindow(WindowHandle hwnd)
{
    WindowTable& table = windowTable();
    std::vector<std::shared_ptr<WindowRecord>> removed;
    {
        std::lock_guard lock(table.mutex);
        removeLocked(table, hwnd, removed);
    }
    afterRemoval(removed);
}

// Reads one field of a window under the window lock; fallback for no window.
template <class F, class T>
T readWindow(WindowHandle hwnd, T fallback, F&& read)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    const WindowRecord* record = table.find(hwnd);
    // read runs with the lock held, and its result is returned by value to the caller.
    return record ? read(*record) : fallback;
}

// The screen position of a window's client area's origin (lock held).
Point clientOriginLocked(WindowTable& table, const WindowRecord& record)
{
    Point at{record.client.left, record.client.top};
    const WindowRecord* r = &record;
    for (;;) {
        at.x += r->rect.left;
        at.y += r->rect.top;
        const WindowRecord* parent = r->parent ? table.find(r->parent) : nullptr;
        if (!parent)
            break;
        at.x += parent->client.left;
        at.y += parent->client.top;
        r = parent;
    }
    return at;
}

// The client rectangle in its own coordinates, so it always starts at (0,0).
Rect clientRectOf(const WindowRecord& record)
{
    return {0, 0, record.client.width(), record.client.height()};
}

// The client rectangle (window coordinates) from WM_NCCALCSIZE's answer (parent coordinates).
Rect clientFromCalc(const Rect& calculated, const Rect& window)
{
    // E.g. window (100,100)-(300,250) and answer (102,102)-(298,248) give client (2,2)-(198,148).
    // The clamps keep the client inside the window with right ≥ left and bottom ≥ top even if a
    // procedure answers with something larger or inverted.
    Rect client = calculated.offset(-window.left, -window.top);
    client.left = std::clamp(client.left, 0, window.width());
    client.top = std::clamp(client.top, 0, window.height());
    client.right = std::clamp(client.right, client.left, window.width());
    client.bottom = std::clamp(client.bottom, client.top, window.height());
    return client;
}

void wakeAll(std::vector<std::shared_ptr<ThreadQueue>>& queues)
{
    // Sorting and removing duplicate pointers wakes each queue once even when several
    // invalidations landed on the same thread.
    std::sort(queues.begin(), queues.end());
    queues.erase(std::unique(queues.begin(), queues.end()), queues.end());
    for (const auto& queue : queues)
        queue->wake();
}

// Sends WM_DESTROY to the window, then to its children (parents first).
void sendDestroyMessages(WindowHandle hwnd)
{
    sendMessage(hwnd, WM_DESTROY, 0, 0);
    // The child list is read after the parent's WM_DESTROY returns, so children the procedure
    // removed are skipped and ones it added are included.
    for (WindowHandle child : getChildWindows(hwnd)) {
        if (!isOwnWindow(child)) {
            sendMessage(child, WM_WINSYS_DESTROY, 0, 0); // destroyed on its own thread
            continue;
        }
        {
            // Marked destroying before its own WM_DESTROY, so createWindowEx refuses new children
            // under it and destroyWindow will not start over on it.
            WindowTable& table = windowTable();
            std::lock_guard lock(table.mutex);
            if (WindowRecord* record = table.find(child))
                record->destroying = true;
        }
        sendDestroyMessages(child);
    }
}

// Sends WM_NCDESTROY to the children, then to the window, each removed after its message.
void finishDestroy(WindowHandle hwnd)
{
    // Recursing first removes every child's record before the parent receives WM_NCDESTROY.
    for (WindowHandle child : getChildWindows(hwnd))
        finishDestroy(child);
    sendMessage(hwnd, WM_NCDESTROY, 0, 0);
    // Removal comes after the message, so the procedure can still read its window data while
    // handling WM_NCDESTROY.
    removeWindow(hwnd);
}

// Hides a window that is being destroyed: no messages, its place in the parent is repainted.
void hideForDestroy(WindowHandle hwnd)
{
    WindowTable& table = windowTable();
    std::vector<std::shared_ptr<ThreadQueue>> toWake;
    bool hidden = false;
    {
        std::lock_guard lock(table.mutex);
        WindowRecord* record = table.find(hwnd);
        // A window that is already hidden needs no repaint and no driver call.
        if (!record || !(record->style & WS_VISIBLE))
            return;
        record->style &= ~WS_VISIBLE;
        hidden = true;
        if (WindowRecord* parent = record->parent ? table.find(record->parent) : nullptr) {
            const Rect area = record->rect.offset(-parent->client.left, -parent->client.top);
            // Marks the uncovered area of the parent for repaint; the affected queues are only
            // collected here and woken after the lock is released.
            invalidateLocked(table, *parent, area, true, true, toWake);
        }
    }
    wakeAll(toWake);
    if (hidden)
        driver().showWindow(hwnd, false);
}

// Default place and size of a top-level window (CW_USEDEFAULT): cascaded.
Rect defaultRect(int x, int y, int width, int height, std::size_t topLevels)
{
    const Rect screen = driver().screenRect();
    if (x == CW_USEDEFAULT) {
        const int step = 24 * static_cast<int>(topLevels % 8);
        x = screen.left + 40 + step;
        y = screen.top + 40 + step;
    }
    if (width == CW_USEDEFAULT) {
        width = std::min(800, screen.width() - 80);
        height = std::min(600, screen.height() - 80);
    }
    return Rect::fromSize(x, y, width, height);
}

std::uint32_t sizeType(std::uint32_t style)
{
    // Gives the WM_SIZE kind; minimized takes precedence over maximized.
    return (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

} // namespace

// Drops every window whose queue is the given one, without sending WM_DESTROY or WM_NCDESTROY.
// Handles are gathered first because removeLocked changes the slots being scanned. Children of
// other threads below one of these windows are removed with it.
void removeThreadWindows(const std::shared_ptr<ThreadQueue>& queue)
{
    WindowTable& table = windowTable();
    std::vector<std::shared_ptr<WindowRecord>> removed;
    {
        std::lock_guard lock(table.mutex);
        std::vector<WindowHandle> mine;
        for (const auto& slot : table.slots)
            if (slot.record && slot.record->queue == queue)
                mine.push_back(slot.record->handle);
        for (WindowHandle hwnd : mine)
            removeLocked(table, hwnd, removed); // already gone when it was below another
    }
    afterRemoval(removed);
}

} // namespace detail

using namespace detail;

// ---- Classes ----------------------------------------------------------------------------------

bool registerClass(const WindowClass& windowClass)
{
    if (windowClass.name.empty())
        return false;
    auto record = std::make_shared<ClassRecord>();
    record->name = windowClass.name;
    record->style = windowClass.style;
    // A class without a procedure gets defWindowProc, so every stored procedure is callable. It
    // sits behind a shared pointer that each window of the class copies.
    record->proc = std::make_shared<const WindowProc>(windowClass.proc ? windowClass.proc : WindowProc(defWindowProc));
    record->background = windowClass.background;
    // A negative extra-byte count becomes zero.
    record->windowExtraBytes = std::max(0, windowClass.windowExtraBytes);
    record->cursor = windowClass.cursor;
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    // emplace never overwrites: registering a name that exists in any letter case returns false
    // and keeps the earlier class.
    return table.classes.emplace(toLowerAscii(windowClass.name), std::move(record)).second;
}

bool unregisterClass(std::string_view name)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    // Windows already created keep their own shared pointer to the class record, so they keep
    // working after the name is removed.
    return table.classes.erase(toLowerAscii(name)) > 0;
}

std::optional<WindowClass> getClassInfo(std::string_view name)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    auto it = table.classes.find(toLowerAscii(name));
    if (it == table.classes.end())
        return std::nullopt;
    const ClassRecord& c = *it->second;
    // Returns the name as first registered, with its original letter case, and a copy of the class
    // procedure.
    return WindowClass{c.name, c.style, *c.proc, c.background, c.windowExtraBytes, c.cursor};
}

std::string getClassName(WindowHandle hwnd)
{
    return readWindow(hwnd, std::string(), [](const WindowRecord& r) { return r.cls->name; });
}

// ---- Creation and destruction -----------------------------------------------------------------

WindowHandle createWindowEx(std::uint32_t exStyle, std::string_view className, std::string_view text,
                            std::uint32_t style, int x, int y, int width, int height, WindowHandle parent,
                            std::intptr_t id, void* createParam)
{
    const bool child = (style & WS_CHILD) != 0;
    const std::string classNameText(className);
    const std::string windowText(text);
    const std::shared_ptr<ThreadQueue>& queue = currentQueue();
    WindowTable& table = windowTable();
    // The top-level count is read in a short lock of its own, because defaultRect calls the driver
    // and that happens with the lock released.
    std::size_t topLevelCount = 0;
    {
        std::lock_guard lock(table.mutex);
        topLevelCount = table.topLevels.size();
    }
    // A child takes each CW_USEDEFAULT as 0; only top-levels get the cascaded default.
    const Rect rect = child ? Rect::fromSize(x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y,
                                             width == CW_USEDEFAULT ? 0 : width, height == CW_USEDEFAULT ? 0 : height)
                            : defaultRect(x, y, width, height, topLevelCount);

    WindowHandle hwnd;
    WindowHandle owner;
    {
        std::lock_guard lock(table.mutex);
        auto cls = table.classes.find(toLowerAscii(className));
        // An unknown class creates nothing and yields an empty handle.
        if (cls == table.classes.end())
            return {};
        if (child) {
            const WindowRecord* p = table.find(parent);
            // A child needs a live parent that is not being destroyed.
            if (!p || p->destroying)
                return {};
        } else if (parent) {
            const WindowRecord* o = table.find(parent);
            if (!o)
                return {};
            // For a non-child, parent names its owner, and ownership moves to the top of that
            // window's parent chain. Passing a button inside a dialog therefore makes the dialog's
            // top window the owner.
            while (o->parent)
                o = table.find(o->parent);
            owner = o->handle;
        }
        auto record = std::make_shared<WindowRecord>();
        record->cls = cls->second;
        record->proc = cls->second->proc;
        record->queue = queue;
        record->thread = queue->thread;
        record->parent = child ? parent : WindowHandle{};
        record->owner = owner;
        record->text = windowText;
        // WS_VISIBLE is stripped so the window stays hidden through creation; the requested style
        // is checked at the end and showWindow makes it visible.
        record->style = style & ~WS_VISIBLE;
        record->exStyle = exStyle;
        record->id = child ? id : 0;
        record->extra.assign(static_cast<std::size_t>(cls->second->windowExtraBytes), 0);
        record->rect = rect;
        // Until WM_NCCALCSIZE answers, the client area is the whole window.
        record->client = Rect{0, 0, rect.width(), rect.height()};
        record->normalRect = rect;

        std::uint32_t index = 0;
        // Reuses the most recently freed slot before growing the vector, so slot indices stay
        // small.
        if (!table.freeSlots.empty()) {
            index = table.freeSlots.back();
            table.freeSlots.pop_back();
        } else {
            index = static_cast<std::uint32_t>(table.slots.size());
            table.slots.emplace_back();
        }
        WindowTable::Slot& slot = table.slots[index];
        // Bumping the generation invalidates every handle issued for this slot earlier. A
        // generation of 0 is never issued: when the increment wraps to 0 it becomes 1.
        if (++slot.generation == 0)
            slot.generation = 1;
        // E.g. index 4 with generation 3 gives value (3<<32)|5, which find decodes back to
        // slots[4].
        hwnd = WindowHandle((static_cast<std::uint64_t>(slot.generation) << 32) | (index + 1));
        record->handle = hwnd;
        slot.record = record;
        // New children go to the end of their parent's list, new top-levels to the front.
        if (child)
            table.find(parent)->children.push_back(hwnd);
        else
            table.topLevels.insert(table.topLevels.begin(), hwnd);
    }
    driver().createWindow(hwnd);

    CreateStruct cs;
    cs.createParams = createParam;
    cs.menu = id;
    // cs.parent is the parent for a child and the owner for anything else.
    cs.parent = child ? parent : owner;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.width();
    cs.cy = rect.height();
    cs.style = style;
    cs.name = windowText.c_str();
    cs.className = classNameText.c_str();
    cs.exStyle = exStyle;
    // A zero answer to WM_NCCREATE aborts creation. Unless the procedure already destroyed the
    // window, it is torn down with WM_NCDESTROY only and no WM_DESTROY.
    if (!sendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LParam>(&cs))) {
        if (isWindow(hwnd))
            finishDestroy(hwnd);
        return {};
    }
    Rect calc = rect;
    sendMessage(hwnd, WM_NCCALCSIZE, 0, reinterpret_cast<LParam>(&calc));
    Rect client;
    {
        std::lock_guard lock(table.mutex);
        // Looked up again because the procedure may have destroyed the window during the messages
        // above.
        WindowRecord* record = table.find(hwnd);
        if (!record)
            return {};
        // WM_NCCALCSIZE answers in parent coordinates; clientFromCalc turns that into window
        // coordinates.
        record->client = clientFromCalc(calc, record->rect);
        client = record->client;
    }
    // A -1 answer from WM_CREATE goes through the full destroy path, so WM_DESTROY is sent as
    // well.
    if (sendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LParam>(&cs)) == -1) {
        destroyWindow(hwnd);
        return {};
    }
    // The procedure may have destroyed the window itself while handling WM_CREATE.
    if (!isWindow(hwnd))
        return {};
    sendMessage(hwnd, WM_SIZE, SIZE_RESTORED, makeLParam(client.width(), client.height()));
    // WM_MOVE carries the client area's origin in parent coordinates, i.e. window origin plus
    // client offset.
    sendMessage(hwnd, WM_MOVE, 0, makeLParam(rect.left + client.left, rect.top + client.top));
    // Visibility follows the requested style, since the record was created without WS_VISIBLE.
    if ((style & WS_VISIBLE) && isWindow(hwnd))
        showWindow(hwnd, SW_SHOW);
    // Any of the messages above may have destroyed the window, so the handle is checked once more.
    return isWindow(hwnd) ? hwnd : WindowHandle{};
}

bool destroyWindow(WindowHandle hwnd)
{
    WindowTable& table = windowTable();
    bool isChildWindow = false;
    std::shared_ptr<ThreadQueue> queue;
    {
        std::lock_guard lock(table.mutex);
        WindowRecord* record = table.find(hwnd);
        // Only the owning thread can destroy a window, and only once: a nested call while
        // destruction is under way returns false.
        if (!record || record->thread != platform::currentThreadId() || record->destroying)
            return false;
        // Set under the same lock as the check, so re-entrant calls from the messages below see
        // it.
        record->destroying = true;
        isChildWindow = (record->style & WS_CHILD) != 0;
        queue = record->queue;
    }
    hideForDestroy(hwnd);
    // Owned top-level windows on this thread are destroyed first. Owned windows of other threads
    // are only detached from this owner.
    if (!isChildWindow) {
        for (WindowHandle other : getTopLevelWindows()) {
            if (getWindow(other, GW_OWNER) != hwnd)
                continue;
            if (isOwnWindow(other)) {
                destroyWindow(other);
            } else {
                std::lock_guard lock(table.mutex);
                if (WindowRecord* owned = table.find(other))
                    owned->owner = WindowHandle{};
            }
        }
    }
    releaseInputState(*queue, hwnd);
    sendDestroyMessages(hwnd);
    // Checked again because the window may already be gone after the WM_DESTROY messages.
    if (isWindow(hwnd))
        finishDestroy(hwnd);
    // Destroying the thread's main window clears that setting and posts a quit message with 0.
    if (queue->mainWindow == hwnd) {
        queue->mainWindow = WindowHandle{};
        postQuitMessage(0);
    }
    return true;
}

bool isWindow(WindowHandle hwnd)
{
    // True while the handle resolves; after destruction it stays false even once the slot is
    // reused, because the generation no longer matches.
    return readWindow(hwnd, false, [](const WindowRecord&) { return true; });
}

void setThreadMainWindow(WindowHandle hwnd)
{
    // Stored on the calling thread's queue; destroyWindow posts a quit message when this window is
    // destroyed.
    currentQueue()->mainWindow = hwnd;
}

WindowHandle getThreadMainWindow()
{
    const ThreadQueue* queue = currentQueueIfAny();
    // Empty for a thread without a queue.
    return queue ? queue->mainWindow : WindowHandle{};
}

platform::ThreadId getWindowThreadId(WindowHandle hwnd)
{
    // Gives 0 for a stale handle.
    return readWindow(hwnd, platform::ThreadId{0}, [](const WindowRecord& r) { return r.thread; });
}

// ---- The tree ---------------------------------------------------------------------------------

WindowHandle getParent(WindowHandle hwnd)
{
    // Children report their parent and popups their owner. An overlapped top-level reports empty
    // even when it has an owner.
    return readWindow(hwnd, WindowHandle{}, [](const WindowRecord& r) {
        if (r.style & WS_CHILD)
            return r.parent;
        return (r.style & WS_POPUP) ? r.owner : WindowHandle{};
    });
}

WindowHandle getAncestor(WindowHandle hwnd, int flags)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    const WindowRecord* record = table.find(hwnd);
    if (!record)
        return {};
    // GA_PARENT gives the stored parent (empty for top-levels), GA_ROOT climbs parents to the top,
    // and GA_ROOTOWNER then also follows owners; any other flag gives empty.
    switch (flags) {
    case GA_PARENT:
        return record->parent;
    case GA_ROOT:
    case GA_ROOTOWNER:
        while (record->parent)
            record = table.find(record->parent);
        if (flags == GA_ROOTOWNER)
            while (const WindowRecord* o = record->owner ? table.find(record->owner) : nullptr)
                record = o;
        return record->handle;
    default:
        return {};
    }
}

WindowHandle getWindow(WindowHandle hwnd, int command)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    WindowRecord* record = table.find(hwnd);
    if (!record)
        return {};
    // GW_OWNER and GW_CHILD read the record; the other commands look in the sibling list from
    // siblingsOf, where front is first and back is last.
    if (command == GW_OWNER)
        return record->owner;
    if (command == GW_CHILD)
        return record->children.empty() ? WindowHandle{} : record->children.front();
    const std::vector<WindowHandle>& siblings = table.siblingsOf(*record);
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (command) {
    case GW_HWNDFIRST:
        return siblings.front();
    case GW_HWNDLAST:
        return siblings.back();
    case GW_HWNDNEXT:
        // Empty at the last sibling, or when the window is not in the list siblingsOf chose.
        return (it == siblings.end() || it + 1 == siblings.end()) ? WindowHandle{} : *(it + 1);
    case GW_HWNDPREV:
        return (it == siblings.end() || it == siblings.begin()) ? WindowHandle{} : *(it - 1);
    default:
        return {};
    }
}

bool isChild(WindowHandle parent, WindowHandle hwnd)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    const WindowRecord* record = table.find(hwnd);
    // True for any descendant, not only direct children; false when hwnd is parent itself or
    // stale.
    while (record && record->parent) {
        if (record->parent == parent)
            return true;
        record = table.find(record->parent);
    }
    return false;
}

std::vector<WindowHandle> getChildWindows(WindowHandle parent)
{
    // Direct children only, copied under the lock in list order.
    return readWindow(parent, std::vector<WindowHandle>(), [](const WindowRecord& r) { return r.children; });
}

void enumChildWindows(WindowHandle parent, const std::function<bool(WindowHandle)>& callback)
{
    // All descendants are gathered depth first, each before its own children. The callback then
    // runs without the lock, so it may create or destroy windows. Windows destroyed meanwhile are
    // skipped, and a false return stops the walk.
    std::vector<WindowHandle> all;
    {
        WindowTable& table = windowTable();
        std::lock_guard lock(table.mutex);
        const auto collect = [&](const auto& self, const WindowRecord& record) -> void {
            for (WindowHandle child : record.children) {
                all.push_back(child);
                if (const WindowRecord* c = table.find(child))
                    self(self, *c);
            }
        };
        if (const WindowRecord* record = table.find(parent))
            collect(collect, *record);
    }
    for (WindowHandle hwnd : all)
        if (isWindow(hwnd) && !callback(hwnd))
            return;
}

std::vector<WindowHandle> getTopLevelWindows(platform::ThreadId thread)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    std::vector<WindowHandle> result;
    // A thread of 0 returns every top-level; the list order is kept, front first.
    for (WindowHandle hwnd : table.topLevels)
        if (thread == 0 || table.find(hwnd)->thread == thread)
            result.push_back(hwnd);
    return result;
}

WindowHandle getDlgItem(WindowHandle parent, std::intptr_t id)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    const WindowRecord* record = table.find(parent);
    if (!record)
        return {};
    // Direct children only; when ids repeat, the first child in list order wins.
    for (WindowHandle child : record->children)
        if (const WindowRecord* c = table.find(child); c && c->id == id)
            return child;
    return {};
}

std::intptr_t getDlgCtrlID(WindowHandle hwnd)
{
    // Top-levels always hold 0, since createWindowEx stores an id only for children.
    return readWindow(hwnd, std::intptr_t{0}, [](const WindowRecord& r) { return r.id; });
}

WindowHandle setParent(WindowHandle hwnd, WindowHandle newParent)
{
    // Runs on the window's own thread: other threads forward the call and get the old parent back.
    if (!isOwnWindow(hwnd)) {
        WindowHandle old;
        runOnWindowThread(hwnd, [&] { old = setParent(hwnd, newParent); });
        return old;
    }
    WindowTable& table = windowTable();
    WindowHandle old;
    std::vector<std::shared_ptr<ThreadQueue>> toWake;
    {
        std::lock_guard lock(table.mutex);
        WindowRecord* record = table.find(hwnd);
        if (!record)
            return {};
        // A new parent must exist, differ from the window and not be one of its descendants; an
        // empty newParent makes the window top-level.
        if (newParent) {
            const WindowRecord* p = table.find(newParent);
            if (!p || newParent == hwnd)
                return {};
            // Walks up from the new parent; meeting hwnd means the new parent lies inside hwnd's
            // own subtree.
            for (const WindowRecord* a = p; a; a = a->parent ? table.find(a->parent) : nullptr)
                if (a->handle == hwnd)
                    return {}; // would make a cycle
        }
        old = record->parent;
        // The old place is repainted only when the window was visible.
        if (record->style & WS_VISIBLE)
            if (WindowRecord* p = old ? table.find(old) : nullptr)
                invalidateLocked(table, *p, record->rect.offset(-p->client.left, -p->client.top), true, true, toWake);
        // Erase must precede the parent change, because siblingsOf picks the list from
        // record->parent; the window then goes to the front of its new list.
        std::erase(table.siblingsOf(*record), hwnd);
        record->parent = newParent;
        std::vector<WindowHandle>& siblings = table.siblingsOf(*record);
        siblings.insert(siblings.begin(), hwnd);
        // The whole window, frame included, is marked for repaint in its new place.
        invalidateLocked(table, *record, clientRectOf(*record), true, true, toWake);
        record->frameInvalid = true;
    }
    wakeAll(toWake);
    driver().setParent(hwnd);
    return old;
}

// ---- Text, styles, values ---------------------------------------------------------------------

bool setWindowText(WindowHandle hwnd, std::string_view text)
{
    // The copy gives WM_SETTEXT a terminated string. The procedure does the storing, and a 0
    // answer makes this return false.
    const std::string copy(text);
    return isWindow(hwnd) && sendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LParam>(copy.c_str())) != 0;
}

std::string getWindowText(WindowHandle hwnd)
{
    // Windows of other threads are read from the stored text without a message; own windows ask
    // their procedure, so a subclass can supply its own text.
    if (!isOwnWindow(hwnd))
        return readWindow(hwnd, std::string(), [](const WindowRecord& r) { return r.text; });
    // A negative length counts as zero, and one more byte is kept for the terminator.
    const auto length = static_cast<std::size_t>(std::max<LResult>(0, sendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)));
    std::string buffer(length + 1, '\0');
    const LResult copied = sendMessage(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LParam>(buffer.data()));
    // Trimmed to what the procedure reports having copied, never past the length it gave first;
    // e.g. length 5 and copied 3 leave 3 characters.
    buffer.resize(static_cast<std::size_t>(std::clamp<LResult>(copied, 0, static_cast<LResult>(length))));
    return buffer;
}

int getWindowTextLength(WindowHandle hwnd)
{
    // Same split as getWindowText: other threads read the stored size, own windows ask the
    // procedure.
    if (!isOwnWindow(hwnd))
        return readWindow(hwnd, 0, [](const WindowRecord& r) { return static_cast<int>(r.text.size()); });
    return static_cast<int>(sendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

std::intptr_t getWindowLongPtr(WindowHandle hwnd, int index)
{
    // Named indexes read fields. Any other non-negative index reads a pointer-sized value from the
    // extra bytes, or 0 when index plus that size runs past them. E.g. with 16 extra bytes and an
    // 8-byte intptr_t, index 8 reads bytes 8–15 and index 9 gives 0.
    return readWindow(hwnd, std::intptr_t{0}, [&](const WindowRecord& r) -> std::intptr_t {
        switch (index) {
        case GWL_STYLE: return static_cast<std::intptr_t>(r.style);
        case GWL_EXSTYLE: return static_cast<std::intptr_t>(r.exStyle);
        case GWLP_ID: return r.id;
        case GWLP_USERDATA: return r.userData;
        // GWLP_HWNDPARENT gives the parent when there is one, otherwise the owner.
        case GWLP_HWNDPARENT: return static_cast<std::intptr_t>((r.parent ? r.parent : r.owner).value);
        default:
            if (index >= 0 && static_cast<std::size_t>(index) + sizeof(std::intptr_t) <= r.extra.size()) {
                std::intptr_t value = 0;
                // memcpy reads the value without requiring the offset to be aligned for intptr_t.
                std::memcpy(&value, r.extra.data() + index, sizeof value);
                return value;
            }
            return 0;
        }
    });
}

std::intptr_t setWindowLongPtr(WindowHandle hwnd, int index, std::intptr_t value)
{
    // Writes fields directly and returns the previous value; no message is sent, nothing is
    // repainted and the driver is not told.
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    WindowRecord* r = table.find(hwnd);
    if (!r)
        return 0;
    std::intptr_t old = 0;
    switch (index) {
    case GWL_STYLE:
        old = static_cast<std::intptr_t>(r->style);
        r->style = static_cast<std::uint32_t>(value);
        break;
    case GWL_EXSTYLE:
        old = static_cast<std::intptr_t>(r->exStyle);
        r->exStyle = static_cast<std::uint32_t>(value);
        break;
    case GWLP_ID:
        old = r->id;
        r->id = value;
        break;
    case GWLP_USERDATA:
        old = r->userData;
        r->userData = value;
        break;
    case GWLP_HWNDPARENT:
        // A child cannot be given an owner: nothing changes and 0 is returned.
        if (r->parent)
            return 0;
        old = static_cast<std::intptr_t>(r->owner.value);
        r->owner = WindowHandle(static_cast<std::uint64_t>(value));
        break;
    default:
        // An out-of-range offset changes nothing and returns 0.
        if (index >= 0 && static_cast<std::size_t>(index) + sizeof(std::intptr_t) <= r->extra.size()) {
            std::memcpy(&old, r->extra.data() + index, sizeof old);
            std::memcpy(r->extra.data() + index, &value, sizeof value);
        }
        break;
    }
    return old;
}

WindowProc setWindowProc(WindowHandle hwnd, WindowProc proc)
{
    // An empty procedure becomes defWindowProc; the replacement is built before the lock is taken.
    auto replacement = std::make_shared<const WindowProc>(proc ? std::move(proc) : WindowProc(defWindowProc));
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    WindowRecord* r = table.find(hwnd);
    if (!r)
        return {};
    // The previous procedure is returned by value so the caller can chain to it with
    // callWindowProc; a stale handle gives an empty procedure.
    std::shared_ptr<const WindowProc> old = std::exchange(r->proc, std::move(replacement));
    return *old;
}

WindowProc getWindowProc(WindowHandle hwnd)
{
    return readWindow(hwnd, WindowProc(), [](const WindowRecord& r) { return *r.proc; });
}

LResult callWindowProc(const WindowProc& proc, WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
{
    // An empty procedure falls back to defWindowProc.
    return proc ? proc(hwnd, message, wParam, lParam) : defWindowProc(hwnd, message, wParam, lParam);
}

bool setProp(WindowHandle hwnd, std::string_view name, std::intptr_t value)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    WindowRecord* r = table.find(hwnd);
    if (!r)
        return false;
    // Overwrites a property of the same name; names match case-sensitively.
    r->props[std::string(name)] = value;
    return true;
}

std::intptr_t getProp(WindowHandle hwnd, std::string_view name)
{
    // Gives 0 both for a missing name and for a stored 0.
    return readWindow(hwnd, std::intptr_t{0}, [&](const WindowRecord& r) {
        auto it = r.props.find(std::string(name));
        return it == r.props.end() ? std::intptr_t{0} : it->second;
    });
}

std::intptr_t removeProp(WindowHandle hwnd, std::string_view name)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    WindowRecord* r = table.find(hwnd);
    if (!r)
        return 0;
    auto it = r->props.find(std::string(name));
    if (it == r->props.end())
        return 0;
    // The stored value is returned and the entry removed; a missing name gives 0.
    const std::intptr_t value = it->second;
    r->props.erase(it);
    return value;
}

// ---- Show and enable state --------------------------------------------------------------------

bool showWindow(WindowHandle hwnd, int command)
{
    // Runs on the owning thread and returns whether the window was visible before the call.
    if (!isOwnWindow(hwnd)) {
        bool was = false;
        runOnWindowThread(hwnd, [&] { was = showWindow(hwnd, command); });
        return was;
    }
    WindowTable& table = windowTable();
    bool wasVisible = false;
    bool isChildWindow = false;
    Rect target;
    bool geometry = false;
    {
        std::lock_guard lock(table.mutex);
        WindowRecord* r = table.find(hwnd);
        if (!r)
            return false;
        wasVisible = (r->style & WS_VISIBLE) != 0;
        isChildWindow = (r->style & WS_CHILD) != 0;
        const bool minimized = (r->style & WS_MINIMIZE) != 0;
        const bool maximized = (r->style & WS_MAXIMIZE) != 0;
        switch (command) {
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            if (!minimized) {
                // The normal rectangle is saved only from the normal state, so restoring after
                // minimizing a maximized window returns to the size it had before it was
                // maximized.
                if (!maximized)
                    r->normalRect = r->rect;
                r->style = (r->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
                target = Rect::fromSize(-32000, -32000, 160, 28);
                geometry = true;
            }
            break;
        case SW_SHOWMAXIMIZED:
            if (!maximized) {
                if (!minimized)
                    r->normalRect = r->rect;
                r->style = (r->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
                // A maximized child fills its parent's client area; a top-level gets an empty
                // target here, replaced after the lock.
                const WindowRecord* p = r->parent ? table.find(r->parent) : nullptr;
                target = p ? clientRectOf(*p) : Rect{};
                geometry = true;
            }
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
            // Restoring changes geometry only from a minimized or maximized state.
            if (minimized || maximized) {
                r->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
                target = r->normalRect;
                geometry = true;
            }
            break;
        default:
            break;
        }
    }
    // An empty maximize target takes the screen rectangle; this is always the case for a
    // top-level, and also for a child whose parent client area is empty.
    if (geometry && target.isEmpty() && command == SW_SHOWMAXIMIZED)
        target = driver().screenRect();

    // Every command except SW_HIDE shows the window, the minimize commands included.
    const bool show = command != SW_HIDE;
    if (show != wasVisible)
        sendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    std::uint32_t flags = SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    // Without a geometry change, position and size are kept; setWindowPos is skipped altogether
    // when neither visibility nor geometry changes.
    if (!geometry)
        flags |= SWP_NOMOVE | SWP_NOSIZE;
    if (show != wasVisible || geometry)
        setWindowPos(hwnd, WindowHandle{}, target.left, target.top, target.width(), target.height(), flags);

    // Top-levels only. The showing commands listed activate the window, and hiding the active
    // window passes activation to its owner, which is empty when there is none. The minimize
    // commands never activate.
    if (!isChildWindow && isWindow(hwnd)) {
        const bool activate = command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_SHOWMAXIMIZED ||
                              command == SW_RESTORE || command == SW_SHOWDEFAULT;
        if (activate && getActiveWindow() != hwnd)
            setActiveWindow(hwnd);
        else if (!show && getActiveWindow() == hwnd)
            setActiveWindow(getWindow(hwnd, GW_OWNER));
    }
    return wasVisible;
}

bool isWindowVisible(WindowHandle hwnd)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    const WindowRecord* r = table.find(hwnd);
    // Counts ancestors too: a window with WS_VISIBLE inside a hidden parent reports false.
    return r && isVisibleLocked(table, *r);
}

bool enableWindow(WindowHandle hwnd, bool enable)
{
    bool wasDisabled = false;
    {
        WindowTable& table = windowTable();
        std::lock_guard lock(table.mutex);
        WindowRecord* r = table.find(hwnd);
        if (!r)
            return false;
        // Returns the earlier disabled state. wasDisabled == enable means the state really
        // changed, e.g. disabled before and enable requested.
        wasDisabled = (r->style & WS_DISABLED) != 0;
        if (enable)
            r->style &= ~WS_DISABLED;
        else
            r->style |= WS_DISABLED;
    }
    if (wasDisabled == enable) {
        if (!enable && isOwnWindow(hwnd)) {
            const WindowHandle focus = getFocus();
            // Focus on the window itself or on any descendant is dropped.
            if (focus == hwnd || isChild(hwnd, focus))
                setFocus(WindowHandle{}); // a disabled window cannot keep the focus
        }
        // WM_ENABLE is sent only when the state changed.
        sendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}

bool isWindowEnabled(WindowHandle hwnd)
{
    return readWindow(hwnd, false, [](const WindowRecord& r) { return !(r.style & WS_DISABLED); });
}

bool isIconic(WindowHandle hwnd)
{
    return readWindow(hwnd, false, [](const WindowRecord& r) { return (r.style & WS_MINIMIZE) != 0; });
}

bool isZoomed(WindowHandle hwnd)
{
    return readWindow(hwnd, false, [](const WindowRecord& r) { return (r.style & WS_MAXIMIZE) != 0; });
}

// ---- Rectangles and positions -----------------------------------------------------------------

Rect getWindowRect(WindowHandle hwnd)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    const WindowRecord* r = table.find(hwnd);
    if (!r)
        return {};
    // The screen origin of the client area minus the client offset gives the window's screen
    // origin; e.g. client origin (104,74) with offset (4,24) puts the window at (100,50).
    const Point client = clientOriginLocked(table, *r);
    return Rect::fromSize(client.x - r->client.left, client.y - r->client.top, r->rect.width(), r->rect.height());
}

Rect getClientRect(WindowHandle hwnd)
{
    // Always starts at (0,0).
    return readWindow(hwnd, Rect{}, [](const WindowRecord& r) { return clientRectOf(r); });
}

void mapWindowPoints(WindowHandle from, WindowHandle to, Point* points, int count)
{
    // Converts through screen coordinates by adding the source client origin and subtracting the
    // target's. An empty or stale handle adds nothing, so it stands for the screen. E.g. from a
    // window whose client origin is (104,74) to the screen, (5,5) becomes (109,79). The points are
    // changed after the lock is released, and a count of zero or less changes nothing.
    WindowTable& table = windowTable();
    Point delta{0, 0};
    {
        std::lock_guard lock(table.mutex);
        if (const WindowRecord* f = table.find(from)) {
            const Point origin = clientOriginLocked(table, *f);
            delta.x += origin.x;
            delta.y += origin.y;
        }
        if (const WindowRecord* t = table.find(to)) {
            const Point origin = clientOriginLocked(table, *t);
            delta.x -= origin.x;
            delta.y -= origin.y;
        }
    }
    for (int i = 0; i < count; ++i) {
        points[i].x += delta.x;
        points[i].y += delta.y;
    }
}

Rect mapWindowRect(WindowHandle from, WindowHandle to, Rect r)
{
    // Both corners get the same offset, so the rectangle keeps its size and orientation.
    Point corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    mapWindowPoints(from, to, corners, 2);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

Point clientToScreen(WindowHandle hwnd, Point p)
{
    // The empty target stands for the screen.
    mapWindowPoints(hwnd, WindowHandle{}, &p, 1);
    return p;
}

Point screenToClient(WindowHandle hwnd, Point p)
{
    // The empty source stands for the screen.
    mapWindowPoints(WindowHandle{}, hwnd, &p, 1);
    return p;
}

bool setWindowPos(WindowHandle hwnd, WindowHandle insertAfter, int x, int y, int cx, int cy, std::uint32_t flags)
{
    // Runs on the owning thread; other threads forward the call and return its result.
    if (!isOwnWindow(hwnd)) {
        bool done = false;
        runOnWindowThread(hwnd, [&] { done = setWindowPos(hwnd, insertAfter, x, y, cx, cy, flags); });
        return done;
    }
    WindowTable& table = windowTable();
    WindowPos pos{hwnd, insertAfter, x, y, cx, cy, flags};
    {
        std::lock_guard lock(table.mutex);
        const WindowRecord* r = table.find(hwnd);
        if (!r)
            return false;
        // SWP_NOMOVE and SWP_NOSIZE fill in the current values, so WM_WINDOWPOSCHANGING sees a
        // complete target.
        if (flags & SWP_NOMOVE) {
            pos.x = r->rect.left;
            pos.y = r->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            pos.cx = r->rect.width();
            pos.cy = r->rect.height();
        }
    }
    // The procedure may rewrite pos, flags included, before anything is applied; negative sizes
    // then become zero.
    sendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LParam>(&pos));
    const Rect newRect = Rect::fromSize(pos.x, pos.y, std::max(0, pos.cx), std::max(0, pos.cy));
    // Geometry is recalculated when a move or size is asked for or SWP_FRAMECHANGED is set;
    // otherwise WM_NCCALCSIZE is not sent and rect and client stay as they are.
    const bool geometryAsked = (pos.flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) ||
                               (pos.flags & SWP_FRAMECHANGED);
    Rect calc = newRect;
    if (geometryAsked)
        sendMessage(hwnd, WM_NCCALCSIZE, 0, reinterpret_cast<LParam>(&calc));

    bool moved = false;
    bool shownChanged = false;
    bool visibleNow = false;
    std::vector<std::shared_ptr<ThreadQueue>> toWake;
    {
        std::lock_guard lock(table.mutex);
        // Looked up again because the messages above may have destroyed the window.
        WindowRecord* r = table.find(hwnd);
        if (!r)
            return false;
        const Rect oldRect = r->rect;
        const Rect oldClient = r->client;
        const bool wasVisible = (r->style & WS_VISIBLE) != 0;
        if (geometryAsked) {
            r->rect = newRect;
            r->client = clientFromCalc(calc, newRect);
        }
        // normalRect follows the rectangle only while the window is neither minimized nor
        // maximized.
        if (!(r->style & (WS_MINIMIZE | WS_MAXIMIZE)))
            r->normalRect = r->rect;
        // HWND_TOP or an insertAfter not found among the siblings puts the window at the front,
        // HWND_BOTTOM at the back, and otherwise it goes right after insertAfter. E.g. siblings
        // [A,B,C] with C placed after A become [A,C,B].
        if (!(pos.flags & SWP_NOZORDER)) {
            std::vector<WindowHandle>& siblings = table.siblingsOf(*r);
            std::erase(siblings, hwnd);
            auto place = siblings.begin();
            if (pos.insertAfter == HWND_BOTTOM)
                place = siblings.end();
            else if (pos.insertAfter != HWND_TOP) {
                auto after = std::find(siblings.begin(), siblings.end(), pos.insertAfter);
                place = after == siblings.end() ? siblings.begin() : after + 1;
            }
            siblings.insert(place, hwnd);
        }
        if (pos.flags & SWP_SHOWWINDOW)
            r->style |= WS_VISIBLE;
        if (pos.flags & SWP_HIDEWINDOW)
            r->style &= ~WS_VISIBLE;
        visibleNow = (r->style & WS_VISIBLE) != 0;
        moved = oldRect != r->rect;
        shownChanged = wasVisible != visibleNow;
        // SWP_NOCLIENTSIZE is set when the client size did not change. A minimized or maximized
        // window that moved is the exception and still gets WM_SIZE from the default procedure.
        if (oldClient.size() == r->client.size() && !(r->style & (WS_MINIMIZE | WS_MAXIMIZE) && moved))
            pos.flags |= SWP_NOCLIENTSIZE;
        // SWP_NOCLIENTMOVE is set when the client origin in parent coordinates (window origin plus
        // client offset) did not change, so no WM_MOVE follows.
        if (oldRect.left + oldClient.left == r->rect.left + r->client.left &&
            oldRect.top + oldClient.top == r->rect.top + r->client.top)
            pos.flags |= SWP_NOCLIENTMOVE;
        // The window is repainted, frame included, when it is visible and moved, appeared or had
        // its frame changed. The area it left in the parent is repainted when it was visible and
        // moved or was hidden.
        if (!(pos.flags & SWP_NOREDRAW)) {
            if (visibleNow && (moved || shownChanged || (pos.flags & SWP_FRAMECHANGED))) {
                invalidateLocked(table, *r, clientRectOf(*r), true, true, toWake);
                r->frameInvalid = true;
            }
            if (wasVisible && (moved || !visibleNow)) {
                if (WindowRecord* p = r->parent ? table.find(r->parent) : nullptr)
                    invalidateLocked(table, *p, oldRect.offset(-p->client.left, -p->client.top), true, true, toWake);
            }
        }
        // pos is rewritten with the values actually applied, for WM_WINDOWPOSCHANGED.
        pos.x = r->rect.left;
        pos.y = r->rect.top;
        pos.cx = r->rect.width();
        pos.cy = r->rect.height();
    }
    wakeAll(toWake);
    if (moved)
        driver().moveWindow(hwnd, newRect);
    if (shownChanged)
        driver().showWindow(hwnd, visibleNow);
    // WM_WINDOWPOSCHANGED is sent even when nothing changed; its flags tell the default procedure
    // which of WM_MOVE and WM_SIZE to send.
    sendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LParam>(&pos));
    return true;
}

bool moveWindow(WindowHandle hwnd, int x, int y, int width, int height, bool repaint)
{
    // repaint false adds SWP_NOREDRAW, so neither the window nor its old place is invalidated.
    return setWindowPos(hwnd, WindowHandle{}, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

bool getWindowPlacement(WindowHandle hwnd, WindowPlacement& placement)
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    const WindowRecord* r = table.find(hwnd);
    if (!r)
        return false;
    placement.flags = 0;
    // Min and max positions are always reported as (-1,-1); normalPosition is the remembered
    // restored rectangle.
    placement.showCmd = (r->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                        : (r->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                   : SW_SHOWNORMAL;
    placement.minPosition = {-1, -1};
    placement.maxPosition = {-1, -1};
    placement.normalPosition = r->normalRect;
    return true;
}

bool setWindowPlacement(WindowHandle hwnd, const WindowPlacement& placement)
{
    bool normal = false;
    {
        WindowTable& table = windowTable();
        std::lock_guard lock(table.mutex);
        WindowRecord* r = table.find(hwnd);
        if (!r)
            return false;
        // The normal rectangle is always stored. It is applied at once only in the normal state;
        // otherwise the next restore uses it.
        r->normalRect = placement.normalPosition;
        normal = !(r->style & (WS_MINIMIZE | WS_MAXIMIZE));
    }
    const Rect& n = placement.normalPosition;
    if (normal)
        setWindowPos(hwnd, WindowHandle{}, n.left, n.top, n.width(), n.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    // showCmd is applied afterwards and may itself move, show or activate the window.
    showWindow(hwnd, static_cast<int>(placement.showCmd));
    return true;
}

namespace {

// The windows holding a point of the parent's client area (parent coordinates), in the order
// a hit test asks them: each child in z-order with its own children first, deepest first.
// Hidden windows and disabled children are left out, and so is everything inside them.
void windowsAtLocked(WindowTable& table, const WindowRecord& parent, Point local, std::vector<WindowHandle>& out)
{
    for (WindowHandle child : parent.children) {
        const WindowRecord* c = table.find(child);
        if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED) || !c->rect.contains(local))
            continue;
        // The point in the child's client coordinates, for the next level down; a point on the
        // child's frame adds only the child itself.
        const Point inner{local.x - c->rect.left - c->client.left, local.y - c->rect.top - c->client.top};
        if (clientRectOf(*c).contains(inner))
            windowsAtLocked(table, *c, inner, out);
        // Pushed after its own descendants, so deeper windows come first in the list.
        out.push_back(child);
    }
}

} // namespace

WindowHandle windowFromPoint(Point screen)
{
    std::vector<WindowHandle> candidates;
    {
        WindowTable& table = windowTable();
        std::lock_guard lock(table.mutex);
        // Top-levels are tried front first; each contributes its descendants before itself, and a
        // disabled top-level contributes only itself.
        for (WindowHandle top : table.topLevels) {
            const WindowRecord* r = table.find(top);
            if (!r || !(r->style & WS_VISIBLE) || !r->rect.contains(screen))
                continue;
            const Point local{screen.x - r->rect.left - r->client.left, screen.y - r->rect.top - r->client.top};
            if (!(r->style & WS_DISABLED) && clientRectOf(*r).contains(local))
                windowsAtLocked(table, *r, local, candidates);
            candidates.push_back(top);
        }
    }
    // The first that does not answer HTTRANSPARENT takes the point: a group box, a static or
    // the empty part of a tab control lets it through to what lies below. Only the calling
    // thread's windows are asked; a window of another thread (or a disabled top-level
    // window) takes the point as it is.
    const LParam point = makeLParam(screen.x, screen.y);
    for (WindowHandle hwnd : candidates) {
        if (!isOwnWindow(hwnd) || !isWindowEnabled(hwnd))
            return hwnd;
        if (sendMessage(hwnd, WM_NCHITTEST, 0, point) != HTTRANSPARENT)
            return hwnd;
    }
    // Empty when no window holds the point or every candidate answers HTTRANSPARENT.
    return {};
}

WindowHandle childWindowFromPoint(WindowHandle parent, Point client)
{
    // Only direct children are tested, in list order and including hidden and disabled ones. The
    // parent itself is returned when no child holds the point, and empty when the point is outside
    // its client area.
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    const WindowRecord* r = table.find(parent);
    if (!r || !clientRectOf(*r).contains(client))
        return {};
    for (WindowHandle child : r->children)
        if (const WindowRecord* c = table.find(child); c && c->rect.contains(client))
            return child;
    return parent;
}

// ---- The default procedure --------------------------------------------------------------------

namespace {

LResult coreDefWindowProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam);

// The default procedure with its hooks: each hook wraps the chain before it. Replaced whole
// when a hook is added (the old chains stay alive: a call may be running through one).
std::atomic<const WindowProc*>& defProcChain()
{
    static std::atomic<const WindowProc*> chain{nullptr};
    return chain;
}

std::mutex& defProcHookMutex()
{
    static std::mutex mutex; // serialises addDefWindowProcHook
    return mutex;
}

} // namespace

void addDefWindowProcHook(DefWindowProcHook hook)
{
    if (!hook)
        return;
    // The mutex serialises writers; readers only load the atomic pointer.
    std::lock_guard lock(defProcHookMutex());
    const WindowProc* previous = defProcChain().load();
    // The new hook receives the previous chain as next, so the latest hook runs first. E.g. after
    // adding H1 then H2, a call runs H2, then H1 if H2 calls next, then the core procedure if H1
    // does.
    WindowProc next = previous ? *previous : WindowProc(coreDefWindowProc);
    const auto* chain = new WindowProc( // never freed, see defProcChain
        [hook = std::move(hook), next = std::move(next)](WindowHandle hwnd, std::uint32_t message, WParam wParam,
                                                         LParam lParam) { return hook(hwnd, message, wParam, lParam, next); });
    // Stored only once the new procedure is fully built, so a concurrent load sees either the old
    // chain or the complete new one.
    defProcChain().store(chain);
}

LResult defWindowProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
{
    // Without any hook the core procedure runs directly.
    if (const WindowProc* chain = defProcChain().load())
        return (*chain)(hwnd, message, wParam, lParam);
    return coreDefWindowProc(hwnd, message, wParam, lParam);
}

namespace {

LResult coreDefWindowProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
{
    WindowTable& table = windowTable();
    switch (message) {
    case WM_NCCREATE: {
        // Takes the creation text as the window text and always returns 1, so creation continues.
        const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
        if (cs && cs->name) {
            std::lock_guard lock(table.mutex);
            if (WindowRecord* r = table.find(hwnd))
                r->text = cs->name;
        }
        return 1;
    }
    case WM_NCCALCSIZE: {
        // Shrinks the proposed rectangle by the frame: 1 pixel for a child with WS_BORDER but no
        // other WS_CAPTION bits, plus 2 for a client edge or 1 for a static edge. E.g. such a
        // child with WS_EX_CLIENTEDGE at (0,0)-(100,50) gets (3,3)-(97,47). The max keeps right ≥
        // left and bottom ≥ top for tiny windows.
        auto* rect = reinterpret_cast<Rect*>(lParam);
        if (!rect)
            return 0;
        int inset = 0;
        {
            std::lock_guard lock(table.mutex);
            if (const WindowRecord* r = table.find(hwnd)) {
                if ((r->style & WS_CHILD) && (r->style & WS_CAPTION) == WS_BORDER)
                    inset += 1;
                if (r->exStyle & WS_EX_CLIENTEDGE)
                    inset += 2;
                else if (r->exStyle & WS_EX_STATICEDGE)
                    inset += 1;
            }
        }
        *rect = {rect->left + inset, rect->top + inset, std::max(rect->left + inset, rect->right - inset),
                 std::max(rect->top + inset, rect->bottom - inset)};
        return 0;
    }
    case WM_NCPAINT: {
        std::uint32_t style = 0;
        std::uint32_t exStyle = 0;
        {
            std::lock_guard lock(table.mutex);
            const WindowRecord* r = table.find(hwnd);
            if (!r)
                return 0;
            style = r->style;
            exStyle = r->exStyle;
        }
        // Draws the same frame that WM_NCCALCSIZE reserved, in window coordinates: the border line
        // first, then the edge inside it.
        const bool border = (style & WS_CHILD) && (style & WS_CAPTION) == WS_BORDER;
        if (!border && !(exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)))
            return 0;
        std::unique_ptr<WindowDC> dc = getWindowDC(hwnd);
        if (!dc)
            return 0;
        const Rect window = getWindowRect(hwnd);
        Rect r{0, 0, window.width(), window.height()};
        if (border) {
            dc->frameRect(r, Brush::solid(getSysColor(syscolor::WindowFrame)));
            r = r.inflate(-1, -1);
        }
        if (exStyle & WS_EX_CLIENTEDGE)
            dc->drawEdge(r, edge::Sunken, bf::Rect);
        else if (exStyle & WS_EX_STATICEDGE)
            dc->drawEdge(r, edge::SunkenOuter, bf::Rect);
        return 0;
    }
    case WM_PAINT: {
        PaintStruct ps;
        beginPaint(hwnd, ps);
        endPaint(hwnd, ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // Fills the client area with the class background and returns 1. It returns 0 without a
        // background or device context, meaning nothing was erased.
        std::optional<Brush> background;
        Rect client;
        {
            std::lock_guard lock(table.mutex);
            const WindowRecord* r = table.find(hwnd);
            if (!r)
                return 0;
            background = r->cls->background;
            client = clientRectOf(*r);
        }
        // wParam carries the device context to paint into.
        auto* dc = reinterpret_cast<DeviceContext*>(wParam);
        if (!background || !dc)
            return 0;
        dc->fillRect(client, *background);
        return 1;
    }
    case WM_CLOSE:
        // Closing destroys by default; a procedure that wants to keep its window handles WM_CLOSE
        // itself.
        destroyWindow(hwnd);
        return 0;
    case WM_QUERYENDSESSION:
        return 1;
    case WM_SETTEXT: {
        // A null text is stored as empty; the driver is told, and 1 makes setWindowText report
        // success.
        const char* text = reinterpret_cast<const char*>(lParam);
        std::string stored = text ? text : "";
        {
            std::lock_guard lock(table.mutex);
            WindowRecord* r = table.find(hwnd);
            if (!r)
                return 0;
            r->text = stored;
        }
        driver().setWindowText(hwnd, stored);
        return 1;
    }
    case WM_GETTEXT: {
        // Copies at most wParam - 1 bytes, always terminates, and returns the count without the
        // terminator. E.g. text "Hello" with a 4-byte buffer gives "Hel" and 3.
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        std::lock_guard lock(table.mutex);
        const WindowRecord* r = table.find(hwnd);
        const std::size_t n = r ? std::min<std::size_t>(r->text.size(), wParam - 1) : 0;
        if (n)
            std::memcpy(buffer, r->text.data(), n);
        buffer[n] = '\0';
        return static_cast<LResult>(n);
    }
    case WM_GETTEXTLENGTH:
        return readWindow(hwnd, LResult{0}, [](const WindowRecord& r) { return static_cast<LResult>(r.text.size()); });
    case WM_WINDOWPOSCHANGED: {
        // Turns the flags setWindowPos set into WM_MOVE and WM_SIZE, using the record's current
        // values.
        const auto* pos = reinterpret_cast<const WindowPos*>(lParam);
        if (!pos)
            return 0;
        Rect rect;
        Rect client;
        std::uint32_t style = 0;
        {
            std::lock_guard lock(table.mutex);
            const WindowRecord* r = table.find(hwnd);
            if (!r)
                return 0;
            rect = r->rect;
            client = r->client;
            style = r->style;
        }
        if (!(pos->flags & SWP_NOCLIENTMOVE))
            sendMessage(hwnd, WM_MOVE, 0, makeLParam(rect.left + client.left, rect.top + client.top));
        if (!(pos->flags & SWP_NOCLIENTSIZE))
            sendMessage(hwnd, WM_SIZE, sizeType(style), makeLParam(client.width(), client.height()));
        return 0;
    }
    case WM_ACTIVATE:
        // Activation moves focus to the window unless it is minimized.
        if (loWord(wParam) != WA_INACTIVE && !isIconic(hwnd))
            setFocus(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are ignored when matching.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            sendMessage(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            showWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            showWindow(hwnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            showWindow(hwnd, SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        // A negative key state means Alt is held; Alt+F4 is posted as a close command to the top
        // window of the chain.
        if (wParam == static_cast<WParam>(VK_F4) && getKeyState(VK_MENU) < 0)
            postMessage(getAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU: {
        // Children pass the message to their parent, whose default procedure passes it on, so it
        // climbs until a procedure handles it; top-levels return 0.
        const WindowHandle parent = readWindow(hwnd, WindowHandle{}, [](const WindowRecord& r) {
            return (r.style & WS_CHILD) ? r.parent : WindowHandle{};
        });
        return parent ? sendMessage(parent, message, wParam, lParam) : 0;
    }
    case WM_CANCELMODE:
        if (getCapture() == hwnd)
            releaseCapture();
        return 0;
    // Every point counts as client area by default, so windowFromPoint stops at the first window
    // of the calling thread that does not override this.
    case WM_NCHITTEST:
        return HTCLIENT;
    default:
        return 0;
    }
}

} // namespace

} // namespace quen::winsys
