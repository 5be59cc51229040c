#include "platform/winsys/core/Modal.h"

#include <algorithm>
#include <cinttypes>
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
    WindowHandle owner;
    bool ownerDisabled = false;
    ~ModalScope()
    {
        if (ownerDisabled && isWindow(owner))
            enableWindow(owner, true);
        --queue.modalDepth;
    }
};

// How long a headless wait lasts at most, so the responder is asked again.
constexpr std::uint32_t AnswerPollMs = 20;

} // namespace

ModalResult runModalLoop(ModalLoop& loop)
{
    ThreadQueue& queue = *currentQueue();
    ++queue.modalDepth;
    ModalScope scope{queue, loop.owner};
    if (loop.owner && isWindowEnabled(loop.owner)) {
        enableWindow(loop.owner, false);
        scope.ownerDisabled = true;
    }
    Driver& drv = driver();
    const std::uint32_t timeout = drv.modalTimeoutMs();
    const std::uint32_t start = platform::tickCount();
    const auto ended = [&] { return loop.ended && loop.ended(); };
    for (;;) {
        if (ended())
            return ModalResult::Ended;
        Message msg;
        while (peekMessage(msg, WindowHandle{}, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                postQuitMessage(static_cast<int>(msg.wParam)); // for the loop outside
                return ModalResult::Quit;
            }
            if (!loop.preTranslate || !loop.preTranslate(msg)) {
                translateMessage(msg);
                dispatchMessage(msg);
            }
            if (ended())
                return ModalResult::Ended;
        }
        if (loop.onIdle)
            loop.onIdle();
        ++loop.idleCount;
        drv.modalIdle(loop);
        if (ended())
            return ModalResult::Ended;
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
        waitMessage(std::min(timeout - elapsed, AnswerPollMs));
    }
}

int modalLoopDepth()
{
    const ThreadQueue* queue = currentQueueIfAny();
    return queue ? queue->modalDepth : 0;
}

} // namespace quen::winsys
