// The check a window makes when it gets the focus: whether another program changed any of
// its documents' source files in place. 1,000 sources opened through the audio file plug-in
// manager, each asked FileChangedInPlace, beside 1,000 plain stat calls on the same files in
// the same run (target: the whole check under 1 ms). Best of 20 rounds; nothing asserts on
// time.
//
// Usage: bench_audio_source_check [FOLDER]

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ManagerSupport.h"
#include "editor/audio/PCMAudio.h"
#include "platform/base/File.h"

using namespace quen;
using namespace quen::audio;
using bench::Clock;
using bench::secondsSince;

int main(int argc, char** argv)
{
    bench::RunFolder folder(argc, argv, "quen-bench-source-check");
    ::setenv("QUEN_REGISTRY_DIR", folder.path().c_str(), 1);
    bench::LoadedManager manager(FILEMGR_LIBRARY);
    if (!manager.get()) {
        std::fprintf(stderr, "no manager: %s\n", manager.error().c_str());
        return 1;
    }
    SourceServices services;
    services.manager = manager.get();
    services.peakFolder = folder.path();
    services.tempFolder = folder.path();
    constexpr int kSources = 1000;
    std::vector<std::string> paths;
    std::vector<std::shared_ptr<CPCMAudio>> sources;
    for (int i = 0; i < kSources; ++i) {
        const std::string path = folder.path() + "s" + std::to_string(i) + ".wav";
        {
            platform::File file(path, platform::File::Create | platform::File::ReadWrite);
            const unsigned char header[44] = {'R', 'I', 'F', 'F', 36 + 64, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 64, 0, 0, 0};
            const unsigned char silence[64] = {};
            file.write(header, sizeof header);
            file.write(silence, sizeof silence);
        }
        auto source = CPCMAudio::OpenFile(services, path);
        if (!source) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            return 1;
        }
        paths.push_back(path);
        sources.push_back(std::move(source));
    }
    double checkBest = 1e9;
    double statBest = 1e9;
    int changed = 0;
    for (int round = 0; round < 20; ++round) {
        auto start = Clock::now();
        for (const auto& path : paths) {
            struct stat info {};
            changed += ::stat(path.c_str(), &info) == 0 && info.st_size == 0 ? 1 : 0;
        }
        statBest = std::min(statBest, secondsSince(start));
        start = Clock::now();
        for (const auto& source : sources)
            changed += source->FileChangedInPlace() ? 1 : 0;
        checkBest = std::min(checkBest, secondsSince(start));
    }
    std::printf("%d sources, best of 20 (%d changed)\n", kSources, changed);
    std::printf("  1,000 stat calls        %8.3f ms\n", statBest * 1e3);
    std::printf("  the focus check         %8.3f ms   %.2fx the stat calls (target: under 1 ms)\n", checkBest * 1e3,
        checkBest / statBest);
    return 0;
}
