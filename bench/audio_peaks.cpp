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

#include "editor/audio/PeakFiles.h"
#include "platform/base/File.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"
#include "platform/base/ProgressTask.h"

using namespace quen;
using namespace quen::audio;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string quoted(const std::string& path)
{
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

double timeCommand(const std::string& command)
{
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return secondsSince(start);
}

// A tone with some noise, so the summaries are not trivial.
void writeSource(const std::string& path, std::int64_t frames)
{
    platform::File file(path, platform::File::Create);
    std::vector<std::int16_t> block(2 * 65536);
    std::uint32_t noise = 12345;
    for (std::int64_t done = 0; done < frames;) {
        const std::int64_t n = std::min<std::int64_t>(65536, frames - done);
        for (std::int64_t i = 0; i < n; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(done + i) / 44100.0;
            const double tone = 12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * t);
            const int jitter = static_cast<int>(noise >> 20) - 2048;
            block[2 * i] = static_cast<std::int16_t>(tone + jitter);
            block[2 * i + 1] = static_cast<std::int16_t>(-tone + jitter);
        }
        file.write(block.data(), static_cast<std::size_t>(n * 4));
        done += n;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    bool ownFolder = false;
    if (argc > 1) {
        folder = platform::withTrailingSlash(argv[1]);
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "quen-bench-peaks-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return 1;
        folder = pattern + "/";
        ownFolder = true;
    }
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

    if (ownFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    } else {
        std::filesystem::remove(source);
        std::error_code ignored;
        std::filesystem::remove_all(peakFolder, ignored);
    }
    return peakBytes == expected ? 0 : 1;
}
