#pragma once
// The process-wide registry of open file sources, shared by every document.
//
// An entry maps a file path to the source reading it. The registry holds no reference of
// its own: holders keep the source alive, and the source leaves the registry when it is
// destroyed. Its one lock is never held while a file is opened or a source is freed: the
// first opener of a path leaves a pending mark, and later openers of the same path wait for
// its result instead of opening (and building peaks for) the file a second time.

#include <cstddef>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace quen::audio {

class CPCMAudio;

class OpenSourceRegistry {
public:
    using Opener = std::function<std::shared_ptr<CPCMAudio>()>;

    static OpenSourceRegistry& Instance();

    // The source of path: a live one, the result of an open already under way, or what
    // open gives (registered when it is a source).
    std::shared_ptr<CPCMAudio> Open(const std::string& path, const Opener& open);
    // The source now reads another file (detached): later opens look for that name.
    void Rename(const CPCMAudio* source, const std::string& path);
    // The file at path was replaced (saved over): sources still reading the old file keep
    // it, and later opens of path read the new one.
    void Forget(const std::string& path);
    // Called by a source that is being destroyed.
    void Remove(const CPCMAudio* source);
    // Entries whose source is alive.
    std::size_t LiveCount() const;

private:
    using Result = std::shared_future<std::shared_ptr<CPCMAudio>>;
    struct Entry {
        std::string path;
        const CPCMAudio* raw = nullptr;
        std::weak_ptr<CPCMAudio> source;
        // Set while the first opener works; waiters copy it.
        std::shared_ptr<Result> pending;
    };

    void Finish(const std::shared_ptr<Result>& pending, const std::shared_ptr<CPCMAudio>& source);

    mutable std::mutex mutex;
    std::list<Entry> entries;
};

} // namespace quen::audio
