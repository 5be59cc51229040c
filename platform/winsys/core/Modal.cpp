/*
 * Runs modal loops on the calling thread and lets other code on that thread cancel them or filter
 * their messages. runModalLoop registers the loop in the thread queue's modalLoops list and raises
 * modalDepth through a scope object that undoes both on every return path. It then pumps messages
 * until ended(), a cancel, WM_QUIT or the driver's timeout decides the result. cancelModalLoops
 * walks the same list, marks the loops cancelled and wakes the queue so that a waiting loop checks
 * its outcome again.
 */
#include "platform/winsys/core/Modal.h"

#include <algorithm>
#include <cinttypes>
#include <optional>
#include <cstdio>

#include "platform/base/Time.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Internal.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"

namespace quen::winsys {

using namespace detail;

namespace {

// Ends the loop's bookkeeping however it ends: the owner is enabled again, the depth drops.
struct ModalScope {
    ThreadQueue& queue;
    ModalLoop& loop;
    // Set only when this loop disabled the owner, so an owner that was already disabled stays
    // disabled afterwards.
    bool ownerDisabled = false;
    ModalScope(ThreadQueue& q, ModalLoop& l) : queue(q), loop(l)
    {
        ++queue.modalDepth;
        queue.modalLoops.push_back(&loop);
    }
    ~ModalScope()
    {
        // The owner may be destroyed while the loop runs; it is enabled again only if it is still
        // a window.
        if (ownerDisabled && isWindow(loop.owner))
            enableWindow(loop.owner, true);
        // Once removed from the list, cancelModalLoops's membership check skips this loop, even
        // when it is working on an older copy of the list.
        std::erase(queue.modalLoops, &loop);
        --queue.modalDepth;
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

// How long a headless wait lasts at most, so the responder is asked again.
constexpr std::uint32_t AnswerPollMs = 20;

} // namespace

ModalResult runModalLoop(ModalLoop& loop)
{
    ThreadQueue& queue = *currentQueue();
    // Clears a cancel left from an earlier run of the same ModalLoop object, which would otherwise
    // end this run at once as Cancelled.
    loop.cancelled = false;
    ModalScope scope(queue, loop);
    if (loop.owner && isWindowEnabled(loop.owner)) {
        enableWindow(loop.owner, false);
        scope.ownerDisabled = true;
    }
    Driver& drv = driver();
    // 0 means no limit; the loop then blocks in waitMessage between rounds.
    const std::uint32_t timeout = drv.modalTimeoutMs();
    const std::uint32_t start = platform::tickCount();
    const auto ended = [&] { return loop.ended && loop.ended(); };
    // Ended, Cancelled, or nothing yet.
    const auto outcome = [&]() -> std::optional<ModalResult> {
        if (ended())
            return ModalResult::Ended;
        if (loop.cancelled)
            return ModalResult::Cancelled;
        return std::nullopt;
    };
    for (;;) {
        if (const auto result = outcome())
            return *result;
        Message msg;
        while (peekMessage(msg, WindowHandle{}, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                postQuitMessage(static_cast<int>(msg.wParam)); // for the loop outside
                return ModalResult::Quit;
            }
            // Calling through a local copy keeps the callable alive even if it calls
            // setModalFilter while it runs.
            const std::function<bool(Message&)> filter = queue.modalFilter; // it may replace itself
            if (!(filter && filter(msg)) && (!loop.preTranslate || !loop.preTranslate(msg))) {
                translateMessage(msg);
                dispatchMessage(msg);
            }
            // Checked after every message, so a dispatch that ends the box returns without
            // draining the rest of the queue.
            if (const auto result = outcome())
                return *result;
        }
        if (loop.onIdle)
            loop.onIdle();
        // Counted before modalIdle, so the driver sees 1 on the first empty queue.
        ++loop.idleCount;
        drv.modalIdle(loop);
        if (const auto result = outcome())
            return *result;
        if (timeout == 0) {
            waitMessage();
            continue;
        }
        const std::uint32_t elapsed = platform::tickCount() - start;
        if (elapsed >= timeout) {
            std::fprintf(stderr,
                         "winsys: modal loop of window 0x%" PRIx64 " (\"%s\") gave up after %" PRIu32
                         " ms without an answer\n",
                         loop.window.value, loop.description.c_str(), elapsed);
            return ModalResult::TimedOut;
        }
        // The wait is capped so the driver is asked again: timeout 30000 and elapsed 100 wait 20
        // ms, while elapsed 29990 waits 10 ms.
        waitMessage(std::min(timeout - elapsed, AnswerPollMs));
    }
}

int modalLoopDepth()
{
    const ThreadQueue* queue = currentQueueIfAny();
    return queue ? queue->modalDepth : 0;
}

int cancelModalLoops()
{
    ThreadQueue* queue = currentQueueIfAny();
    if (!queue)
        return 0;
    // A cancel step may end or start loops: work on a copy, skip the ones gone meanwhile.
    const std::vector<ModalLoop*> loops = queue->modalLoops;
    int asked = 0;
    // Reverse order handles the innermost loop first.
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
        ModalLoop* loop = *it;
        // Loops already removed or already cancelled are skipped, so a second call asks nobody
        // twice and asked counts only newly cancelled loops.
        if (std::find(queue->modalLoops.begin(), queue->modalLoops.end(), loop) == queue->modalLoops.end() ||
            loop->cancelled)
            continue;
        loop->cancelled = true;
        ++asked;
        if (loop->cancel)
            loop->cancel();
    }
    if (asked > 0)
        queue->wake(); // a loop waiting for messages looks again
    return asked;
}

void setModalFilter(std::function<bool(Message&)> filter)
{
    currentQueue()->modalFilter = std::move(filter);
}

} // namespace quen::winsys
