// The writer of the crash test: edits a document by the steps of StoreCrashModel with the
// given seed, commits its store file after every step and says "done N" on standard output
// once step N is committed. The test kills it at random moments.
//
// Usage: store_crash_child STORE_FILE SEED STEPS

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "platform/base/File.h"
#include "tests/editor/audio/StoreCrashModel.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: store_crash_child STORE_FILE SEED STEPS\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
    const int steps = std::atoi(argv[3]);
    try {
        quen::audio::FixedTempFolder folder(path.substr(0, path.rfind('/') + 1));
        quen::audio::CTempStore store(folder);
        if (!store.Attach(std::make_unique<quen::platform::File>(path, quen::platform::File::Create | quen::platform::File::Exclusive)))
            return 3;
        quen::test::StoreCrashModel model(store, seed);
        for (int n = 0; n <= steps; ++n) {
            model.Step(n);
            if (!model.Commit()) {
                std::printf("failed %d\n", n);
                return 4;
            }
            std::printf("done %d\n", n);
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::printf("error %s\n", error.what());
        return 5;
    }
    return 0;
}
