// Statistics of a one-hour stereo 16-bit document (one plain source), beside reading the
// source file with `cat FILE > /dev/null` in the same run (target: within 3x). The statistics
// are measured as the command does: a task reading a copy of the document (its stored
// samples, in two halves on two threads) through CSignalStatistics (levels, offset,
// clipping, loudness and its range). Rendering the document alone is shown for scale. Each
// figure is the best of three rounds. Nothing asserts on time.
//
// Usage: bench_ui_statistics [FOLDER]
//   FOLDER defaults to a new folder in $TMPDIR (removed at the end).

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ToneSource.h"
#include "editor/audio/EditState.h"
#include "editor/audio/EditStateSnapshot.h"
#include "editor/audio/Renderer.h"
#include "editor/ui/tools/StatisticsDialog.h"
#include "platform/base/File.h"

using namespace quen;
using namespace quen::audio;
using bench::Clock;
using bench::secondsSince;

namespace {

// The processor time of all the process's threads so far.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    bench::RunFolder folder(argc, argv, "quen-bench-statistics");
    constexpr std::uint32_t rate = 44100;
    const std::int64_t frames = std::int64_t{rate} * 3600;
    const WaveFormat format = WaveFormat::Pcm(rate, 16, 2);
    const std::string path = folder.path() + "hour.raw";
    const auto source = bench::toneSource(folder.path(), "hour.raw", rate, frames);
    if (!source)
        return 1;
    CEditState document;
    document.format = format;
    document.AddSource(source);
    document.pieces.emplace_back(source.get(), FrameRange{0, static_cast<FramePos>(frames)});
    const FrameRange all{0, static_cast<FramePos>(frames)};

    constexpr std::int32_t block = ui::tools::CStatisticsTask::BlockFrames;
    std::vector<float> samples(static_cast<std::size_t>(block) * 2);
    const std::string cat = "cat " + bench::quoted(path) + " > /dev/null";
    double readBest = 1e9;
    double renderBest = 1e9;
    double statisticsBest = 1e9;
    double statisticsCpu = 1e9;
    double sink = 0;
    ui::tools::SignalFigures figures;
    for (int round = 0; round < 3; ++round) {
        readBest = std::min(readBest, bench::timeCommand(cat));
        auto start = Clock::now();
        CRenderer renderer(document);
        renderer.Begin(all, block);
        while (renderer.Next(samples.data(), block) > 0)
            sink += samples[0];
        renderBest = std::min(renderBest, secondsSince(start));

        start = Clock::now();
        const double cpu = processSeconds();
        ui::tools::CStatisticsTask task(CopyWithOwnEffects(document), all, rate);
        if (task.run() != platform::ProgressTask::Outcome::Completed) {
            std::fprintf(stderr, "the statistics failed\n");
            return 1;
        }
        statisticsBest = std::min(statisticsBest, secondsSince(start));
        statisticsCpu = std::min(statisticsCpu, processSeconds() - cpu);
        figures = task.Figures();
    }
    std::printf("statistics of one hour of 16-bit stereo at 44.1 kHz (checksum %.1f)\n", sink);
    std::printf("  figures: peak %.2f dBFS, RMS %.2f dBFS, %.1f LUFS, LRA %.1f LU\n", figures.all.peakDb,
        figures.all.rmsDb, figures.loudnessLufs, figures.loudnessRangeLu);
    std::printf("  cat > /dev/null      : %.1f ms\n", readBest * 1e3);
    std::printf("  render alone         : %.1f ms (%.2fx the read)\n", renderBest * 1e3, renderBest / readBest);
    std::printf("  statistics           : %.1f ms (processor time of its threads %.1f ms)\n", statisticsBest * 1e3,
        statisticsCpu * 1e3);
    std::printf("  ratio statistics/read: %.2fx (target: within 3x)\n", statisticsBest / readBest);
    return 0;
}
