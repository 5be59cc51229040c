// Sources opened through the audio file plug-in manager, for one hour of 16-bit stereo
// 44.1 kHz WAV (635 MB) read from the page cache:
//   - OpenFile with its peak build, beside `cat FILE > /dev/null` of the same file in the
//     same run (target: within 3x);
//   - sequential GetSamples in 50 ms blocks, as a multiple of real time (target: above
//     2,000x); ReadSamples, the variant that fills the caller's buffer, is shown beside it.
// Each figure is the best of three rounds. Nothing asserts on time.
//
// Usage: bench_audio_sources [FOLDER] [SECONDS_OF_AUDIO]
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
#include "bench/ManagerSupport.h"
#include "components/filemgr/AudioPluginMgr.h"
#include "editor/audio/PCMAudio.h"
#include "platform/base/File.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"

using namespace quen;
using namespace quen::audio;
using bench::Clock;
using bench::quoted;
using bench::secondsSince;
using bench::timeCommand;

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::int32_t kBlockFrames = kRate / 20; // 50 ms

void put32(unsigned char* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A WAV of the benchmarks' tone with some noise.
void writeWav(const std::string& path, std::int64_t frames)
{
    platform::File file(path, platform::File::Create);
    const auto dataBytes = static_cast<std::uint32_t>(frames * 4);
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
    unsigned char record[WaveFormat::Size];
    WaveFormat::Pcm(kRate, 16, 2).ToBytes(record);
    std::copy(record, record + 16, header + 20);
    std::copy_n("data", 4, header + 36);
    put32(header + 4, 36 + dataBytes);
    put32(header + 40, dataBytes);
    file.write(header, sizeof header);
    bench::writeToneFrames(file, frames);
}

// Reads the whole source in 50 ms blocks; returns the wall time. checksum keeps the reads.
template <typename ReadBlock>
double readAll(CPCMAudio& source, ReadBlock readBlock, double& checksum)
{
    const auto start = Clock::now();
    for (std::int32_t at = 0; at < source.GetLength(); at += kBlockFrames)
        checksum += readBlock(FrameRange{at, at + kBlockFrames});
    return secondsSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    const bench::RunFolder run(argc, argv, "quen-bench-sources");
    const std::string& folder = run.path();
    const std::int64_t seconds = argc > 2 ? std::atoll(argv[2]) : 3600;
    const std::int64_t frames = seconds * kRate;
    const std::string wav = folder + "hour.wav";
    const std::string peakFolder = folder + "peaks/";
    platform::createDirectory(peakFolder);
    // The manager keeps its writers' options in the registry: a registry of the run's own.
    ::setenv("QUEN_REGISTRY_DIR", folder.c_str(), 1);

    const bench::LoadedManager loaded(FILEMGR_LIBRARY);
    apm::IPluginManager* manager = loaded.get();
    if (!manager) {
        std::fprintf(stderr, "%s\n", loaded.error().c_str());
        return 1;
    }
    SourceServices services;
    services.manager = manager;
    services.peakFolder = peakFolder;
    services.tempFolder = folder;

    std::printf("writing %lld s of 16-bit stereo 44.1 kHz WAV (%.1f MB)\n", static_cast<long long>(seconds),
        static_cast<double>(frames * 4 + 44) / 1e6);
    writeWav(wav, frames);

    const std::string cat = "cat " + quoted(wav) + " > /dev/null";
    timeCommand(cat); // into the page cache
    double catBest = 1e30;
    double openBest = 1e30;
    double samplesBest = 1e30;
    double readBest = 1e30;
    double checksum = 0;
    std::int32_t peakEntries = 0;
    bool ok = true;
    for (int round = 0; round < 3 && ok; ++round) {
        catBest = std::min(catBest, timeCommand(cat));

        for (const auto& f : platform::findFiles(peakFolder, "*.tmp"))
            platform::deleteFile(f.path);
        const auto start = Clock::now();
        auto source = CPCMAudio::OpenFile(services, wav);
        if (!source) {
            std::fprintf(stderr, "OpenFile failed\n");
            ok = false;
            break;
        }
        openBest = std::min(openBest, secondsSince(start));
        peakEntries = source->GetPeaks({0, source->GetLength()}, true).count;

        samplesBest = std::min(samplesBest, readAll(*source, [&](FrameRange range) {
            const SampleBlock block = source->GetSamples(range);
            return static_cast<double>(block.samples[block.samples.size() / 2]);
        }, checksum));
        std::vector<float> buffer(static_cast<std::size_t>(kBlockFrames) * 2);
        readBest = std::min(readBest, readAll(*source, [&](FrameRange range) {
            source->ReadSamples(range, buffer.data());
            return static_cast<double>(buffer[buffer.size() / 2]);
        }, checksum));
    }

    const double audioSeconds = static_cast<double>(frames) / kRate;
    const double megabytes = static_cast<double>(frames * 4) / 1e6;
    std::printf("peak entries: %d (expected %lld); checksum %.3f\n", peakEntries,
        static_cast<long long>(frames / 256), checksum);
    std::printf("cat > /dev/null      : %.3f s (%.0f MB/s)\n", catBest, megabytes / catBest);
    std::printf("OpenFile with peaks  : %.3f s (%.0f MB/s)\n", openBest, megabytes / openBest);
    std::printf("ratio open/cat       : %.2fx (target: within 3x)\n", openBest / catBest);
    std::printf("GetSamples, 50 ms    : %.3f s = %.0fx real time (target: above 2000x)\n", samplesBest,
        audioSeconds / samplesBest);
    std::printf("ReadSamples, 50 ms   : %.3f s = %.0fx real time\n", readBest, audioSeconds / readBest);

    if (!run.owned()) {
        std::filesystem::remove(wav);
        std::error_code ignored;
        std::filesystem::remove_all(peakFolder, ignored);
    }
    return ok && peakEntries == frames / 256 ? 0 : 1;
}
