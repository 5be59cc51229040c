#include "editor/host/EditorThreadList.h"

#include <algorithm>

#include "editor/host/WEThread.h"

namespace quen::host {

EditorThreadList& EditorThreadList::instance()
{
    static EditorThreadList list;
    return list;
}

void EditorThreadList::Add(std::shared_ptr<CWEThread> thread)
{
    platform::CriticalSectionLock lock(m_lock);
    m_threads.push_back(std::move(thread));
}

bool EditorThreadList::Remove(const CWEThread* thread)
{
    platform::CriticalSectionLock lock(m_lock);
    std::erase_if(m_threads, [thread](const auto& listed) { return listed.get() == thread; });
    return m_threads.empty();
}

void EditorThreadList::ForEach(const std::function<bool(CWEThread&)>& fn)
{
    platform::CriticalSectionLock lock(m_lock);
    for (const auto& thread : m_threads) {
        if (!fn(*thread))
            break;
    }
}

std::shared_ptr<CWEThread> EditorThreadList::FindLive(const std::string& path)
{
    platform::CriticalSectionLock lock(m_lock);
    for (const auto& thread : m_threads) {
        if (thread->IsLive() && thread->DocumentPath() == path)
            return thread;
    }
    return nullptr;
}

bool EditorThreadList::AnyRunning()
{
    if (m_bodiesRunning.load() > 0)
        return true;
    platform::CriticalSectionLock lock(m_lock);
    return std::any_of(m_threads.begin(), m_threads.end(),
        [](const auto& thread) { return thread->ExitCode() == platform::Thread::StillActive; });
}

std::size_t EditorThreadList::Size()
{
    platform::CriticalSectionLock lock(m_lock);
    return m_threads.size();
}

} // namespace quen::host
