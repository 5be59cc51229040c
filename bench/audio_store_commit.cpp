// One store update after an edit step (WriteDirectory: the directory made in memory,
// written, synced, the header written and synced) for a document of 10,000 pieces, with
// no history, 5 undo steps and 20 undo steps (each step holds a whole piece list, as the
// edit history does). Baseline in the same run: writing the same number of bytes plainly at
// the end of a file plus one fdatasync. Target: the 5-step update under 5 ms.
//
// Usage: bench_audio_store_commit [FOLDER] [COMMITS]
//   FOLDER defaults to a new folder in $TMPDIR (removed at the end); COMMITS to 40.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "editor/audio/EditHistoryRecords.h"
#include "editor/audio/PeakFiles.h"
#include "editor/audio/TempStore.h"
#include "platform/base/File.h"

using namespace quen;
using namespace quen::audio;
using bench::Clock;
using bench::secondsSince;

namespace {

constexpr int kPieces = 10000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A store source of frames frames of 16-bit mono in blocks of store.
std::shared_ptr<CPCMAudio> storeSource(CTempStore& store, std::int64_t frames)
{
    const WaveFormat format = WaveFormat::Pcm(44100, 16, 1);
    std::vector<unsigned char> pcm(static_cast<std::size_t>(frames) * 2, 0x11);
    const std::size_t peakBytes = static_cast<std::size_t>(CPeakFileManager::PeakDataSize(frames, format));
    std::vector<unsigned char> peaks(peakBytes, 0);
    auto data = store.InsertBlock(static_cast<std::uint32_t>(pcm.size()));
    auto peakBlock = store.InsertBlock(static_cast<std::uint32_t>(peakBytes));
    if (!data || !peakBlock || !data->Write(pcm.data(), static_cast<std::uint32_t>(pcm.size()))
        || !peakBlock->Write(peaks.data(), static_cast<std::uint32_t>(peakBytes)))
        return nullptr;
    data->format = peakBlock->format = format;
    auto source = CPCMAudio::Create(SourceServices{});
    return source->Attach(std::move(data), std::move(peakBlock)) ? source : nullptr;
}

struct Figures {
    double commit = 0;     // median WriteDirectory, seconds
    double baseline = 0;   // median plain write + fdatasync of as many bytes
    std::int64_t bytes = 0;
};

Figures measure(const std::string& folder, int historySteps, int commits)
{
    FixedTempFolder temp(folder);
    CTempStore store(temp);
    store.Attach(std::make_unique<platform::File>(folder + "commit.qcg", platform::File::Create | platform::File::Exclusive));
    auto source = storeSource(store, 10 * kPieces + 10);
    if (!source) {
        std::fprintf(stderr, "the store refused the source\n");
        std::exit(1);
    }
    CEditState state;
    state.format = source->GetSourceFormat();
    state.AddSource(source);
    for (int i = 0; i < kPieces; ++i)
        state.pieces.emplace_back(source.get(), FrameRange{i * 10, i * 10 + 5});
    CEditStepList undo(static_cast<std::size_t>(historySteps)), redo;
    for (auto& step : undo) {
        step.name = "Cut";
        step.pieces = state.pieces;
    }
    CDocumentDirectory directory(state, undo, redo, EditServices{}, &store);

    Figures figures;
    std::vector<double> times;
    for (int i = 0; i < commits; ++i) {
        state.pieces[static_cast<std::size_t>(i % kPieces)].range.end += 1; // an edit step
        const auto start = Clock::now();
        if (!store.WriteDirectory(directory, {0, 100}, {i, i + 1})) {
            std::fprintf(stderr, "WriteDirectory failed\n");
            std::exit(1);
        }
        times.push_back(secondsSince(start));
    }
    figures.commit = median(times);
    figures.bytes = store.DirectoryEnd() - store.DirectoryOffset();

    // The same bytes, written plainly behind what a file holds, and synced once.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(figures.bytes), 0x5A);
    platform::File plain(folder + "plain.bin", platform::File::Create | platform::File::Exclusive);
    times.clear();
    for (int i = 0; i < commits; ++i) {
        const auto start = Clock::now();
        plain.seek(static_cast<std::int64_t>(i % 2) * figures.bytes);
        plain.write(bytes.data(), bytes.size());
        plain.flush();
        times.push_back(secondsSince(start));
    }
    figures.baseline = median(times);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const bench::RunFolder run(argc, argv, "quen-bench-commit");
    const int commits = argc > 2 ? std::max(3, std::atoi(argv[2])) : 40;
    std::printf("store update after an edit step, %d pieces, median of %d (folder %s)\n", kPieces, commits,
        run.path().c_str());
    for (const int steps : {0, 5, 20}) {
        const Figures f = measure(run.path(), steps, commits);
        std::printf("  %2d undo steps: directory %8.1f KB  update %7.2f ms  plain write+fdatasync %7.2f ms  ratio %.2f%s\n",
            steps, static_cast<double>(f.bytes) / 1024.0, f.commit * 1e3, f.baseline * 1e3, f.commit / f.baseline,
            steps == 5 ? (f.commit < 0.005 ? "  (target < 5 ms: met)" : "  (target < 5 ms: missed)") : "");
    }
    return 0;
}
