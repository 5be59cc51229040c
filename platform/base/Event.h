#pragma once
// Auto- and manual-reset events with timed waits, as the system's event objects behave:
// an auto-reset event releases one waiter and clears itself; a manual-reset event stays
// set until reset.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quen::platform {

class Event {
public:
    static constexpr std::uint32_t Infinite = 0xFFFFFFFFu;
    enum Kind { AutoReset, ManualReset };

    explicit Event(Kind kind = AutoReset, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // True when the event was set within the timeout (and, for auto-reset, consumed).
    bool wait(std::uint32_t timeoutMs = Infinite);
    bool isSet() const;

private:
    const Kind m_kind;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set;
};

} // namespace quen::platform
