// Peak building for one hour of 16-bit stereo 44.1 kHz audio from a file in the page cache,
// beside `cat FILE > /dev/null` of the same file in the same run. Target: within 3x.
//
// Usage: bench_audio_peaks [FOLDER] [SECONDS_OF_AUDIO]
//   FOLDER defaults to a new folder in $TMPDIR (removed at the end); SECONDS defaults to 3600.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "editor/audio/PeakFiles.h"
#include "platform/base/File.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"
#include "platform/base/ProgressTask.h"

using namespace quen;
using namespace quen::audio;
using bench::Clock;
using bench::quoted;
using bench::secondsSince;
using bench::timeCommand;

namespace {

void writeSource(const std::string& path, std::int64_t frames)
{
    platform::File file(path, platform::File::Create);
    bench::writeToneFrames(file, frames);
}

} // namespace

int main(int argc, char** argv)
{
    const bench::RunFolder run(argc, argv, "quen-bench-peaks");
    const std::string& folder = run.path();
    const std::int64_t seconds = argc > 2 ? std::atoll(argv[2]) : 3600;
    const std::int64_t frames = seconds * 44100;
    const std::string source = folder + "hour.raw";
    const std::string peakFolder = folder + "peaks/";
    platform::createDirectory(peakFolder);

    std::printf("writing %lld s of 16-bit stereo 44.1 kHz (%.1f MB)\n", static_cast<long long>(seconds),
        static_cast<double>(frames * 4) / 1e6);
    writeSource(source, frames);

    const std::string cat = "cat " + quoted(source) + " > /dev/null";
    timeCommand(cat); // into the page cache
    double catBest = 1e30;
    double peaksBest = 1e30;
    std::int32_t peakBytes = 0;
    for (int round = 0; round < 3; ++round) {
        catBest = std::min(catBest, timeCommand(cat));

        for (const auto& f : platform::findFiles(peakFolder, "*.tmp"))
            platform::deleteFile(f.path);
        const auto start = Clock::now();
        auto input = FileIO::Open(source, platform::File::Read, 0);
        if (!input)
            return 1;
        input->format = WaveFormat::Pcm(44100, 16, 2);
        CPeakFileManager manager(peakFolder);
        platform::DirectTaskRunner runner;
        auto peaks = manager.OpenOrBuildPeaks(source, *input, runner);
        if (!peaks) {
            std::fprintf(stderr, "peak building failed\n");
            return 1;
        }
        peakBytes = peaks->GetSize();
        peaks.reset();
        peaksBest = std::min(peaksBest, secondsSince(start));
    }
    const std::int64_t expected = (frames / 256) * 16;
    std::printf("peak data: %d bytes (expected %lld)\n", peakBytes, static_cast<long long>(expected));
    std::printf("cat > /dev/null : %.3f s (%.0f MB/s)\n", catBest, static_cast<double>(frames * 4) / 1e6 / catBest);
    std::printf("peak build      : %.3f s (%.0f MB/s)\n", peaksBest, static_cast<double>(frames * 4) / 1e6 / peaksBest);
    std::printf("ratio peaks/cat : %.2fx (target: within 3x)\n", peaksBest / catBest);

    if (!run.owned()) {
        std::filesystem::remove(source);
        std::error_code ignored;
        std::filesystem::remove_all(peakFolder, ignored);
    }
    return peakBytes == expected ? 0 : 1;
}
