#pragma once
// The named instance lock: an exclusive flock on a lock file named after the lock, in
// $XDG_RUNTIME_DIR (or the temporary folder). Like a named mutex it tells its creator
// whether another live process already holds it; the kernel releases a dead process's
// lock, so a crash never leaves the name taken.

#include <string>

namespace quen::platform {

class InstanceLock {
public:
    explicit InstanceLock(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object holds the lock.
    bool isHeld() const { return m_held; }
    // True when another live process held the lock at creation ("already existed").
    bool heldByAnother() const { return m_heldByAnother; }
    const std::string& lockFilePath() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_held = false;
    bool m_heldByAnother = false;
};

} // namespace quen::platform
