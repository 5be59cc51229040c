// A store writer (store_crash_child) killed with SIGKILL at random moments while it edits
// and commits: every time, the store loads, and it holds the document as it was after the
// last step the writer reported, or after the step it was working on. The expected
// documents come from replaying the writer's seed in-process. The base seed is printed;
// QUEN_STORE_CRASH_SEED sets it and QUEN_STORE_CRASH_KILLS the number of kills.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "editor/audio/EditHistoryRecords.h"
#include "platform/base/FileSystem.h"
#include "tests/editor/audio/StoreCrashModel.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace quen::test {
namespace {

constexpr int kSteps = 80;

std::uint64_t environmentNumber(const char* name, std::uint64_t otherwise)
{
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : otherwise;
}

// What the writer with seed holds after step n.
std::string expectedAfter(const std::string& folderPath, std::uint64_t seed, int n)
{
    audio::FixedTempFolder folder(folderPath);
    audio::CTempStore store(folder);
    if (!store.Open())
        return "no store";
    StoreCrashModel model(store, seed);
    for (int i = 0; i <= n; ++i)
        model.Step(i);
    return model.Describe();
}

TEST(StoreCrash, AWriterKilledAtRandomMomentsLeavesTheLastReportedStepOrTheNext)
{
    const std::uint64_t seed = environmentNumber("QUEN_STORE_CRASH_SEED", std::random_device{}());
    const auto kills = static_cast<int>(environmentNumber("QUEN_STORE_CRASH_KILLS", 200));
    std::cout << "store crash test: seed " << seed << " (QUEN_STORE_CRASH_SEED), " << kills << " kills" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    // The kills test what a dead process leaves in the page cache: a memory file system
    // keeps the test fast where there is one (the syncs cost nothing there).
    std::unique_ptr<ScopedEnv> memoryFolder;
    if (platform::directoryExists("/dev/shm"))
        memoryFolder = std::make_unique<ScopedEnv>("TMPDIR", "/dev/shm");
    TempFolder dir;
    const std::string path = dir / "crash.qcg";
    SeededRandom random(seed);
    int atReported = 0, atNext = 0, beforeFirst = 0, finished = 0;
    for (int kill = 0; kill < kills; ++kill) {
        const std::uint64_t runSeed = random.Next();
        const int waitFor = static_cast<int>(random.Below(kSteps));
        const auto delay = std::chrono::microseconds(random.Below(1500));
        int last = -1;
        {
            ChildProcess child({STORE_CRASH_CHILD, path, std::to_string(runSeed), std::to_string(kSteps)});
            ASSERT_TRUE(child.started());
            std::string line;
            while (last < waitFor && !(line = child.readLine()).empty()) {
                ASSERT_EQ(line.rfind("done ", 0), 0u) << line << " (seed " << runSeed << ")";
                last = std::atoi(line.c_str() + 5);
            }
            std::this_thread::sleep_for(delay);
            child.kill(SIGKILL);
            child.wait();
            while (!(line = child.readLine()).empty()) {
                ASSERT_EQ(line.rfind("done ", 0), 0u) << line << " (seed " << runSeed << ")";
                last = std::atoi(line.c_str() + 5);
            }
        }
        finished += last == kSteps ? 1 : 0;
        const std::string context = "kill " + std::to_string(kill) + ", writer seed " + std::to_string(runSeed)
            + ", last reported step " + std::to_string(last);
        if (last < 0 && audio::CTempStore::LacksHeader(path)) {
            // Killed before its first commit: a file the lost-file scan deletes.
            ++beforeFirst;
            platform::deleteFile(path);
            continue;
        }
        audio::FixedTempFolder folder(dir.path());
        audio::CTempStore store(folder);
        audio::CEditState state;
        audio::CEditStepList undo, redo;
        audio::FrameRange view, selection;
        {
            audio::CDocumentDirectory directory(state, undo, redo, audio::EditServices{}, &store);
            ASSERT_TRUE(store.Load(path, directory, view, selection)) << context;
        }
        const std::string loaded = StoreCrashModel::Describe(state, undo, redo, view, selection);
        if (last >= 0 && loaded == expectedAfter(dir.path(), runSeed, last)) {
            ++atReported;
        } else if (last < kSteps && loaded == expectedAfter(dir.path(), runSeed, last + 1)) {
            ++atNext;
        } else {
            ADD_FAILURE() << context << ": the store holds neither that step nor the next:\n" << loaded;
            return;
        }
        // Loaded in place, the store deletes the file when it goes.
    }
    std::cout << "store crash test: " << atReported << " at the reported step, " << atNext << " at the next, "
              << beforeFirst << " before the first, " << finished << " after the writer had finished" << std::endl;
}

} // namespace
} // namespace quen::test
