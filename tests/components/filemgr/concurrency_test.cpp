// The editor's document threads use the manager at the same time: reading and writing in
// parallel through one manager gives every thread its own correct result.

#include <thread>

#include "tests/components/filemgr/FileMgrFixture.h"

namespace quen::test {
namespace {

class Concurrency : public FileMgrTest {};

TEST_F(Concurrency, ThreadsReadAndWriteInParallel)
{
    const std::vector<std::string> ids = {"wav", "flac", "aiff", "caf", "vorbis", "w64"};
    std::vector<Pcm> signals;
    for (std::size_t i = 0; i < ids.size(); ++i)
        signals.push_back(makeSignal(44100, 16, 2, 20000, static_cast<unsigned>(i + 1)));
    std::vector<int> results(ids.size(), -1);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ids.size(); ++i)
        threads.emplace_back([&, i] {
            const std::string file = path("thread" + std::to_string(i) + "." + ids[i]);
            int failures = 0;
            for (int round = 0; round < 3; ++round) {
                if (!writeThrough(lib(), output(ids[i]), file, signals[i], 10007).ok) {
                    ++failures;
                    continue;
                }
                const ReadResult r = readThrough(lib(), file, 9001);
                if (!r.ok || r.pcm.frames() != signals[i].frames())
                    ++failures;
                else if (ids[i] != "vorbis" && r.pcm.bytes != signals[i].bytes)
                    ++failures;
            }
            // A missing file in between: the message is this thread's own.
            const ReadResult missing = readThrough(lib(), path("missing" + std::to_string(i)));
            if (missing.error.find("missing" + std::to_string(i)) == std::string::npos)
                ++failures;
            results[i] = failures;
        });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(results[i], 0) << ids[i];
}

} // namespace
} // namespace quen::test
