#pragma once
// A lock that processes sharing a file take around a read-change-write of it: an exclusive
// flock on a lock file beside it ("<path>.lock"), waited for up to a time limit. The kernel
// releases a dead process's lock, so a crash never leaves it taken.

#include <cstdint>
#include <string>

namespace quen::platform {

class SharedFileLock {
public:
    // Waits until the lock is taken or timeoutMs has passed (then isHeld() is false, and the
    // caller goes on without it: a slow neighbour must not stop the user's work).
    SharedFileLock(const std::string& path, std::uint32_t timeoutMs);
    ~SharedFileLock();
    SharedFileLock(const SharedFileLock&) = delete;
    SharedFileLock& operator=(const SharedFileLock&) = delete;

    bool isHeld() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

} // namespace quen::platform
