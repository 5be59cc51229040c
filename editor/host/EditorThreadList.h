#pragma once
// The process-wide list of editor threads, in order of start, and its lock. A thread adds
// itself during its start and removes itself when it ends; every walk and change happens
// under the lock. Sending to a window of a listed thread happens after the lock is
// released, except in closing all windows.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/CriticalSection.h"

namespace quen::host {

class CWEThread;

class EditorThreadList {
public:
    static EditorThreadList& instance();

    void Add(std::shared_ptr<CWEThread> thread);
    // Removes the thread; true when the list is empty afterwards.
    bool Remove(const CWEThread* thread);

    // Runs fn for each thread in order under the lock; fn returns false to stop the walk.
    void ForEach(const std::function<bool(CWEThread&)>& fn);
    // The first live thread whose document path equals path byte for byte.
    std::shared_ptr<CWEThread> FindLive(const std::string& path);
    // True while a listed thread's exit code is still 259, or while any editor thread has
    // not finished its end (it leaves the list before its last steps; a host that unloads
    // the library when this says false must find no editor code running).
    bool AnyRunning();
    void ThreadBodyStarted() { ++m_bodiesRunning; }
    void ThreadBodyFinished() { --m_bodiesRunning; }
    std::size_t Size();

private:
    platform::CriticalSection m_lock;
    std::vector<std::shared_ptr<CWEThread>> m_threads;
    std::atomic<int> m_bodiesRunning{0};
};

} // namespace quen::host
