#include "platform/sound/DeviceThread.h"

#include <utility>

namespace quen::sound {

DeviceThread::DeviceThread(BufferCallback callback) : m_callback(std::move(callback)) {}

DeviceThread::~DeviceThread()
{
    // A derived destructor has done this already; this only covers a failed construction.
    Shutdown();
}

void DeviceThread::Launch()
{
    m_thread = std::thread([this] { Run(); });
}

void DeviceThread::Shutdown()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_requests |= RequestReset;
        ++m_posted;
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

Result DeviceThread::Enqueue(WaveBuffer& buffer)
{
    if (buffer.data == nullptr && buffer.length != 0)
        return Result::Error;
    buffer.done = false;
    buffer.recorded = 0;
    {
        std::lock_guard lock(m_mutex);
        m_queue.Push(&buffer);
        m_queued.fetch_add(1, std::memory_order_acq_rel);
    }
    m_wake.notify_all();
    return Result::Ok;
}

Result DeviceThread::Post(unsigned requests)
{
    if (std::this_thread::get_id() == m_thread.get_id())
        return Result::Error;
    std::unique_lock lock(m_mutex);
    m_requests |= requests;
    const std::uint64_t ticket = ++m_posted;
    m_wake.notify_all();
    m_served.wait(lock, [&] { return m_done >= ticket; });
    return Result::Ok;
}

unsigned DeviceThread::TakeRequests()
{
    m_taken = m_posted;
    return std::exchange(m_requests, 0u);
}

void DeviceThread::RequestsServed()
{
    m_done = m_taken;
    m_served.notify_all();
}

void DeviceThread::HandBack(std::unique_lock<std::mutex>& lock, WaveBuffer& buffer)
{
    buffer.done = true;
    m_queued.fetch_sub(1, std::memory_order_acq_rel);
    lock.unlock();
    m_callback(buffer);
    lock.lock();
}

} // namespace quen::sound
