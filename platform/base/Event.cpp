#include "platform/base/Event.h"

#include <chrono>

namespace quen::platform {

Event::Event(Kind kind, bool initiallySet) : m_kind(kind), m_set(initiallySet) {}

void Event::set()
{
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    if (m_kind == ManualReset)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void Event::reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::wait(std::uint32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return m_set; };
    if (timeoutMs == Infinite)
        m_cond.wait(lock, ready);
    else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return false;
    if (m_kind == AutoReset)
        m_set = false;
    return true;
}

bool Event::isSet() const
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

} // namespace quen::platform
