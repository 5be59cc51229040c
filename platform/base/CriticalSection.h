#pragma once
// A recursive critical section: the owning thread may enter again, as the editor's
// stream and thread-list locks expect.

#include <mutex>

namespace quen::platform {

class CriticalSection {
public:
    void enter() { m_mutex.lock(); }
    bool tryEnter() { return m_mutex.try_lock(); }
    void leave() { m_mutex.unlock(); }

    // BasicLockable, so std::lock_guard and std::unique_lock work on it.
    void lock() { enter(); }
    bool try_lock() { return tryEnter(); }
    void unlock() { leave(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for one scope.
using CriticalSectionLock = std::lock_guard<CriticalSection>;

} // namespace quen::platform
