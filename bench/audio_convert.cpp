// Sample format conversion of ten minutes of 16-bit stereo at 44.1 kHz to 48 kHz stereo
// 16 bits, at each quality, beside sox's rate effect at the matching quality in the same run
// (rate -q, -m, -v; single-threaded, no dither, raw 16-bit in and out). The editor's figure
// is the whole conversion task as the command runs it: rendering the document from its
// file, converting, writing PCM into a block of a store file and summarising the peaks. The
// converter alone is shown for scale. Targets: within 1.3x of sox at each quality, and the
// precise setting at least 300x real time. Each figure is the best of three rounds.
// Nothing asserts on time.
//
// Usage: bench_audio_convert [FOLDER]
//   FOLDER defaults to a new folder in $TMPDIR (removed at the end).

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ToneSource.h"
#include "editor/audio/EditState.h"
#include "editor/audio/FormatConversion.h"
#include "editor/audio/PCMAudio.h"
#include "editor/audio/RateConverter.h"
#include "platform/base/File.h"

using namespace quen;
using namespace quen::audio;
using bench::Clock;
using bench::secondsSince;

int main(int argc, char** argv)
{
    bench::RunFolder folder(argc, argv, "quen-bench-convert");
    constexpr std::uint32_t rate = 44100;
    constexpr double seconds = 600;
    const auto frames = static_cast<std::int64_t>(rate * seconds);
    const WaveFormat format = WaveFormat::Pcm(rate, 16, 2);
    const std::string path = folder.path() + "ten-minutes.raw";
    const auto source = bench::toneSource(folder.path(), "ten-minutes.raw", rate, frames);
    if (!source)
        return 1;
    FixedTempFolder storeFolder(folder.path());
    const std::string out = folder.path() + "sox-out.raw";

    struct Quality {
        const char* name;
        int value;
        const char* soxOption;
    };
    const Quality qualities[] = {{"quick", 10, "-q"}, {"medium", 30, "-m"}, {"precise", 50, "-v"}};
    std::printf("10 min of 16-bit stereo, 44.1 kHz -> 48 kHz (best of 3)\n");
    std::printf("%-8s %10s %10s %10s %8s %12s\n", "quality", "sox s", "task s", "filter s", "task/sox", "x real time");
    for (const Quality& q : qualities) {
        const std::string sox = "sox --single-threaded -D -t raw -r 44100 -e signed -b 16 -c 2 " + bench::quoted(path)
            + " -t raw -e signed -b 16 " + bench::quoted(out) + " rate " + q.soxOption + " 48000";
        double soxBest = 1e9;
        double taskBest = 1e9;
        double filterBest = 1e9;
        for (int round = 0; round < 3; ++round) {
            soxBest = std::min(soxBest, bench::timeCommand(sox));

            CEditState document;
            document.format = format;
            document.AddSource(source);
            document.pieces.emplace_back(source.get(), FrameRange{0, static_cast<FramePos>(frames)});
            CTempStore store(storeFolder);
            if (!store.Open()) {
                std::fprintf(stderr, "cannot open a store in %s\n", folder.path().c_str());
                return 1;
            }
            CFormatConversionTask task(std::move(document), format, {48000, 2, 16, q.value}, store);
            auto start = Clock::now();
            if (task.run() != platform::ProgressTask::Outcome::Completed) {
                std::fprintf(stderr, "the conversion failed: %s\n", task.Failure().c_str());
                return 1;
            }
            taskBest = std::min(taskBest, secondsSince(start));

            // The filter alone over floats already in memory (one block, over and over).
            CRateConverter converter;
            converter.Create(format.FloatView(), WaveFormat::Pcm(48000, 16, 2).FloatView(), 3, q.value);
            std::vector<float> block(CRateConverter::kDefaultBlockFrames * 2);
            source->ReadSamples({0, static_cast<FramePos>(CRateConverter::kDefaultBlockFrames)}, block.data());
            std::size_t made = 0;
            const CRateConverter::Sink sink = [&](const float*, std::size_t n) {
                made += n;
                return true;
            };
            start = Clock::now();
            for (std::int64_t at = 0; at < frames; at += CRateConverter::kDefaultBlockFrames)
                converter.Convert(block.data(),
                    static_cast<std::size_t>(std::min<std::int64_t>(CRateConverter::kDefaultBlockFrames, frames - at)), sink);
            converter.Flush(sink);
            filterBest = std::min(filterBest, secondsSince(start));
        }
        std::printf("%-8s %10.3f %10.3f %10.3f %8.2f %12.0f\n", q.name, soxBest, taskBest, filterBest,
            taskBest / soxBest, seconds / taskBest);
    }
    return 0;
}
