#pragma once
// What every open device of both drivers shares: the queue of buffers the caller handed
// over, the driver thread that works through it, and the requests (reset, pause, restart,
// start) that a caller posts and the driver thread carries out before the call returns, so
// that buffers come back through the callback on that thread only and in order.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/sound/BufferQueue.h"
#include "platform/sound/Sound.h"

namespace quen::sound {

class DeviceThread {
public:
    enum Request : unsigned {
        RequestReset = 1,
        RequestPause = 2,
        RequestRestart = 4,
        RequestStart = 8,
    };

    explicit DeviceThread(BufferCallback callback);
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;
    virtual ~DeviceThread();

    std::size_t QueuedCount() const { return m_queued.load(std::memory_order_acquire); }
    std::int64_t CurrentPosition() const { return m_position.load(std::memory_order_acquire); }

protected:
    // Starts Run() on the driver thread; the last step of a derived constructor.
    void Launch();
    // Hands back every queued buffer and ends the driver thread; the first step of a
    // derived destructor (Run() must not outlive the derived object).
    void Shutdown();

    // Queues a buffer (the caller's thread); Error for a buffer with length but no data.
    Result Enqueue(WaveBuffer& buffer);
    // Posts requests and waits until Run() has carried them out. Error when called on the
    // driver thread itself (from a callback), which would wait for itself.
    Result Post(unsigned requests);

    // The driver thread's body: loops until Stopping(), taking requests first.
    virtual void Run() = 0;

    // For Run(), with m_mutex held: the requests posted since the last call (cleared).
    unsigned TakeRequests();
    // For Run(), with m_mutex held: the requests taken last are done; wakes their posters.
    void RequestsServed();
    bool Stopping() const { return m_stopping; }
    bool HasRequests() const { return m_requests != 0 || m_stopping; }
    // For Run(): marks buffer done and calls the callback with m_mutex released around it.
    // The buffer must already be off the queue.
    void HandBack(std::unique_lock<std::mutex>& lock, WaveBuffer& buffer);

    void SetPosition(std::int64_t frames) { m_position.store(frames, std::memory_order_release); }

    std::mutex m_mutex;
    std::condition_variable m_wake; // Run() waits on it for buffers and requests
    BufferQueue m_queue;

private:
    std::condition_variable m_served;
    unsigned m_requests = 0;
    bool m_stopping = false;
    std::uint64_t m_posted = 0;
    std::uint64_t m_taken = 0;
    std::uint64_t m_done = 0;
    BufferCallback m_callback;
    std::atomic<std::size_t> m_queued{0};
    std::atomic<std::int64_t> m_position{0};
    std::thread m_thread;
};

} // namespace quen::sound
