/*
 * Lets every opener of one file path share a single, weakly held source. Open scans the entries
 * under the mutex: a live source is returned, an expired entry is dropped, and a pending one is
 * waited on outside the lock. The first opener of a path adds a pending entry and runs the opener
 * unlocked. Finish then makes that entry live, or removes it, before the promise wakes the
 * waiters.
 */
#include "editor/audio/SourceRegistry.h"

#include <exception>

#include "editor/audio/PCMAudio.h"

namespace quen::audio {

OpenSourceRegistry& OpenSourceRegistry::Instance()
{
    static OpenSourceRegistry registry; // the process's one registry of open sources
    return registry;
}

std::shared_ptr<CPCMAudio> OpenSourceRegistry::Open(const std::string& path, const Opener& open)
{
    std::promise<std::shared_ptr<CPCMAudio>> promise;
    std::shared_ptr<Result> pending;
    bool mine = false;
    {
        std::lock_guard guard(mutex);
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->path != path) {
                ++it;
                continue;
            }
            // A waiter keeps its own copy of the shared_ptr, so the future stays valid after
            // Finish resets the entry's pointer.
            if (it->pending) {
                pending = it->pending;
                break;
            }
            if (auto live = it->source.lock())
                return live;
            // Its last holder has let go and it is being destroyed: open the file anew.
            it = entries.erase(it);
        }
        if (!pending) {
            pending = std::make_shared<Result>(promise.get_future().share());
            entries.push_back(Entry{path, nullptr, {}, pending});
            mine = true;
        }
    }
    if (!mine) {
        // Another thread is opening this path: its result, waited for outside the lock.
        const Result result = *pending;
        // Blocks until the first opener sets the promise. The value is nullptr when that opener
        // threw or gave no source; the exception itself reaches only the first opener.
        return result.get();
    }

    std::shared_ptr<CPCMAudio> source;
    try {
        source = open();
    } catch (...) {
        // The entry is removed before the waiters wake, so a later Open starts a fresh attempt
        // instead of finding the failed one.
        Finish(pending, nullptr);
        promise.set_value(nullptr);
        throw;
    }
    Finish(pending, source);
    promise.set_value(source);
    return source;
}

void OpenSourceRegistry::Finish(const std::shared_ptr<Result>& pending, const std::shared_ptr<CPCMAudio>& source)
{
    std::lock_guard guard(mutex);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // The entry is found by its pending result. A null source, from an opener that gave none,
        // removes the entry.
        if (it->pending != pending)
            continue;
        if (source) {
            it->raw = source.get();
            it->source = source;
            it->pending.reset();
        } else {
            entries.erase(it);
        }
        return;
    }
}

void OpenSourceRegistry::Rename(const CPCMAudio* source, const std::string& path)
{
    std::lock_guard guard(mutex);
    for (auto& entry : entries)
        if (entry.raw == source)
            entry.path = path;
}

void OpenSourceRegistry::Forget(const std::string& path)
{
    std::lock_guard guard(mutex);
    // An open under way finishes for its waiters; only live sources are let go.
    entries.remove_if([&path](const Entry& entry) { return entry.path == path && !entry.pending; });
}

void OpenSourceRegistry::Remove(const CPCMAudio* source)
{
    std::lock_guard guard(mutex);
    entries.remove_if([source](const Entry& entry) { return entry.raw == source; });
}

std::size_t OpenSourceRegistry::LiveCount() const
{
    std::lock_guard guard(mutex);
    std::size_t live = 0;
    for (const auto& entry : entries)
        if (!entry.source.expired())
            ++live;
    return live;
}

} // namespace quen::audio
