#pragma once
// A thread of the platform layer. Like the system's thread objects, its exit code reads
// StillActive (259) while the thread runs and the body's return value afterwards.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/base/Event.h"

namespace quen::platform {

using ThreadId = std::uint64_t;

// A stable number for the calling thread (the kernel's thread id).
ThreadId currentThreadId();

class Thread {
public:
    static constexpr std::uint32_t StillActive = 259;

    // Starts the body at once on a new thread.
    explicit Thread(std::function<std::uint32_t()> body);
    // Waits for the body to return: a thread object never outlives its owner's knowledge.
    ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    std::uint32_t exitCode() const { return m_state->exitCode.load(std::memory_order_acquire); }
    bool isRunning() const { return exitCode() == StillActive && !m_state->finished.isSet(); }
    // Waits until the body has returned; false when the timeout passed first.
    bool wait(std::uint32_t timeoutMs = Event::Infinite) const;
    ThreadId id() const { return m_state->id.load(std::memory_order_acquire); }

private:
    struct State {
        std::atomic<std::uint32_t> exitCode{StillActive};
        std::atomic<ThreadId> id{0};
        Event finished{Event::ManualReset, false};
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace quen::platform
