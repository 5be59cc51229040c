#include "platform/base/Thread.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace quen::platform {

ThreadId currentThreadId()
{
    thread_local const ThreadId id = static_cast<ThreadId>(::syscall(SYS_gettid));
    return id;
}

Thread::Thread(std::function<std::uint32_t()> body)
    : m_state(std::make_shared<State>())
{
    m_thread = std::thread([state = m_state, body = std::move(body)] {
        state->id.store(currentThreadId(), std::memory_order_release);
        std::uint32_t code = 0;
        try {
            code = body();
        } catch (...) {
            // A body that throws ends like a thread that faulted: a non-zero code.
            code = 0xFFFFFFFFu;
        }
        state->exitCode.store(code, std::memory_order_release);
        state->finished.set();
    });
}

Thread::~Thread()
{
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // the thread destroys its own object on the way out
        else
            m_thread.join();
    }
}

bool Thread::wait(std::uint32_t timeoutMs) const
{
    return m_state->finished.wait(timeoutMs);
}

} // namespace quen::platform
