// Pause detection and saving tracks, each beside a baseline measured in the same run.
//
// 1. Pause detection over a ten-hour stereo document (songs of three minutes with two
//    seconds of silence between them) as command 32805 runs it: the document's block peaks
//    read chunk by chunk through the view's document and walked block by block. Beside it:
//    reading the same peak data once, in the same chunks, straight from the source. The
//    source reads its peak records from a file (in the page cache after the first round),
//    as a recording reads its peak file. Target: within 1.2x, and under 2 s.
// 2. Saving one hour of 16-bit stereo as 20 FLAC tracks through the wave view's track
//    saving (dividers every three minutes), beside saving the whole hour once to FLAC
//    through the same writer path. Target: within 1.3x.
//
// Each figure is the best of QUEN_BENCH_ROUNDS rounds (default 7 for detection, 1 for
// saving); nothing asserts on time.
//
// Usage: bench_ui_tracks [FOLDER]
//   FOLDER defaults to a new folder in $TMPDIR (removed at the end).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "editor/audio/MediaStream.h"
#include "editor/audio/PCMAudio.h"
#include "editor/processing/PluginMgrLink.h"
#include "editor/settings/DirectorySettings.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/tracks/DocumentPauses.h"
#include "editor/ui/tracks/TrackSaving.h"
#include "editor/ui/view/EditStateDocument.h"
#include "platform/base/File.h"
#include "platform/registry/Registry.h"
#include "platform/winsys/core/Window.h"

namespace {

using namespace quen;
using namespace quen::winsys;
using audio::FramePos;
using audio::FrameRange;
using bench::Clock;
using bench::secondsSince;

constexpr std::uint32_t kRate = 44'100;

int rounds(int fallback)
{
    const char* text = std::getenv("QUEN_BENCH_ROUNDS");
    return text ? std::max(1, std::atoi(text)) : fallback;
}

// Songs of three minutes, two seconds of silence after each. Its peak records (one per
// 256 frames, a (min, max) pair per channel) are written to a file once and read from it
// per request, as a source reads its peak file; its samples are never read.
class SongsStream final : public audio::CMediaStream {
public:
    SongsStream(FramePos length, const std::string& peakPath) : m_length(length)
    {
        m_format = audio::WaveFormat::Pcm(kRate, 16, 2).FloatView();
        m_blocks = length / 256;
        const std::int64_t cycle = std::int64_t{kRate} * 182;
        m_peaks.open(peakPath, platform::File::Create | platform::File::ReadWrite);
        std::vector<float> chunk;
        for (std::int64_t b = 0; b < m_blocks; ++b) {
            const bool quiet = (b * 256) % cycle >= std::int64_t{kRate} * 180;
            const float a = quiet ? 0.0005f : 0.2f + 0.5f * static_cast<float>((b * 7919) % 101) / 101.0f;
            chunk.insert(chunk.end(), {-a, a, -0.8f * a, 0.8f * a});
            if (chunk.size() >= 1 << 20 || b + 1 == m_blocks) {
                m_peaks.write(chunk.data(), chunk.size() * sizeof(float));
                chunk.clear();
            }
        }
    }
    std::int32_t GetFrameBytes() const override { return m_format.blockAlign; }
    std::int64_t GetFloatSize() const override { return std::int64_t{m_length} * m_format.blockAlign; }
    FramePos GetLength() const override { return m_length; }
    audio::SampleBlock GetSamples(FrameRange range) override
    {
        audio::SampleBlock block;
        block.frames = range.Length();
        block.channels = 2;
        block.samples.assign(static_cast<std::size_t>(range.Length()) * 2, 0.0f);
        ++sampleReads;
        return block;
    }
    bool ReadSamples(FrameRange range, float* out) override
    {
        std::fill(out, out + static_cast<std::size_t>(range.Length()) * 2, 0.0f);
        ++sampleReads;
        return true;
    }
    audio::PeakBlock GetPeaks(FrameRange range, bool fromPeakFile) override
    {
        audio::PeakBlock block;
        block.channels = 2;
        block.framesPerEntry = 256;
        if (!fromPeakFile)
            return block;
        const std::int64_t first = range.start / 256;
        const std::int64_t last = std::min<std::int64_t>((std::int64_t{range.end} + 255) / 256, m_blocks);
        block.count = static_cast<std::int32_t>(std::max<std::int64_t>(0, last - first));
        block.values.resize(static_cast<std::size_t>(block.count) * 4);
        m_peaks.seek(first * 16);
        m_peaks.read(block.values.data(), block.values.size() * sizeof(float));
        return block;
    }
    audio::WaveFormat GetFormat() const override { return m_format; }
    audio::WaveFormat GetSourceFormat() const override { return m_format; }

    int sampleReads = 0;

private:
    FramePos m_length;
    audio::WaveFormat m_format;
    std::int64_t m_blocks = 0;
    platform::File m_peaks;
};

void detection(const std::string& folder)
{
    const FramePos length = static_cast<FramePos>(std::int64_t{kRate} * 36'000);
    auto source = std::make_shared<SongsStream>(length, folder + "songs.peaks");
    audio::CEditState state;
    state.AddSource(source);
    state.pieces.emplace_back(source.get(), FrameRange{0, length});
    ui::view::EditStateDocument document(std::move(state));

    double readBest = 1e9, detectBest = 1e9;
    std::size_t pauses = 0;
    double checksum = 0.0;
    for (int round = 0; round < rounds(7); ++round) {
        // The baseline: every block's peaks once, in the chunks detection reads.
        auto start = Clock::now();
        for (std::int64_t pos = 0; pos + 256 <= length; pos += 255 * 256) {
            const auto chunk = source->GetPeaks(
                {static_cast<FramePos>(pos), static_cast<FramePos>(std::min<std::int64_t>(pos + 255 * 256, length / 256 * 256))}, true);
            checksum += chunk.count ? chunk.values[0] : 0.0f;
        }
        readBest = std::min(readBest, secondsSince(start));

        start = Clock::now();
        pauses = ui::tracks::FindPauses(document, -50, 1.0f, 20.0f).size();
        detectBest = std::min(detectBest, secondsSince(start));
    }
    std::printf("pause detection, ten hours of stereo (%zu pauses found, %d sample reads, checksum %.1f)\n", pauses,
        source->sampleReads, checksum);
    std::printf("  reading the peak data once %8.3f s\n", readBest);
    std::printf("  detecting the pauses       %8.3f s   %.2fx the peak read (target 1.2x, under 2 s)\n", detectBest,
        detectBest / readBest);
}

class InlineRunner : public platform::TaskRunner {
public:
    platform::ProgressTask::Outcome run(platform::ProgressTask& task, const std::string&) override { return task.run(); }
};

void put16(platform::File& file, std::uint16_t v)
{
    file.write(&v, 2);
}
void put32(platform::File& file, std::uint32_t v)
{
    file.write(&v, 4);
}

int saving(const std::string& folder)
{
    const std::int64_t frames = std::int64_t{kRate} * 3600;
    const std::string wav = folder + "hour.wav";
    {
        platform::File file(wav, platform::File::Create | platform::File::ReadWrite);
        const auto bytes = static_cast<std::uint32_t>(frames * 4);
        file.write("RIFF", 4);
        put32(file, 36 + bytes);
        file.write("WAVEfmt ", 8);
        put32(file, 16);
        put16(file, 1);
        put16(file, 2);
        put32(file, kRate);
        put32(file, kRate * 4);
        put16(file, 4);
        put16(file, 16);
        file.write("data", 4);
        put32(file, bytes);
        bench::writeToneFrames(file, frames);
    }
    const std::string managerFolder = std::filesystem::path(FILEMGR_LIBRARY).parent_path().string() + "/";
    registry::RegistryKey::open(registry::HiveId::LocalMachine, settings::SharedKey, true)
        ->writeString("AudioPluginManager", managerFolder);
    auto link = std::make_shared<processing::CPluginMgrLink>();
    if (!link->Init(folder)) {
        std::fprintf(stderr, "the audio file manager did not start\n");
        return 1;
    }
    ui::CWaveView::SetPluginMgrLinkSource([link] { return link; });
    InlineRunner runner;
    ui::CWaveView::SetSaveTaskRunner(&runner);

    const audio::WaveFormat format = audio::WaveFormat::Pcm(kRate, 16, 2);
    audio::SourceServices services;
    services.peakFolder = folder;
    services.tempFolder = folder;
    auto io = audio::FileIO::Open(wav, platform::File::Read, 44);
    io->format = format;
    auto source = audio::CPCMAudio::Create(services);
    if (!source->Attach(std::move(io))) {
        std::fprintf(stderr, "cannot open the source\n");
        return 1;
    }
    registerClass({"QuenBenchTracksHost", 0, {}, std::nullopt, 0, IDC_ARROW});
    const WindowHandle host = createWindow("QuenBenchTracksHost", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 300);
    ui::CWaveView view;
    view.Create(host, 59648);
    view.AdoptSource(source);
    view.EditState()->format = format;
    // Twenty tracks of three minutes (the first from frame 1: a divider divides only inside).
    for (int k = 0; k < 20; ++k)
        view.EditState()->InsertLabel(static_cast<FramePos>(1 + std::int64_t{k} * kRate * 180));
    const int flac = link->FindOutputByExtension("flac");
    ui::CWaveView::TrackSavePlan plan;
    plan.writerItem = flac > 0 ? link->OutputItemAt(flac) : -1;
    if (plan.writerItem < 0) {
        std::fprintf(stderr, "the manager has no FLAC writer\n");
        return 1;
    }
    for (int k = 0; k < 20; ++k) {
        plan.titles.push_back("track " + std::to_string(k + 1));
        plan.paths.push_back(ui::tracks::TrackFileName(folder, plan.titles.back(), "flac"));
    }
    double wholeBest = 1e9, tracksBest = 1e9;
    int failed = 0;
    for (int round = 0; round < rounds(1); ++round) {
        auto start = Clock::now();
        view.SetSelection({0, static_cast<FramePos>(frames)});
        if (view.CopySelectionToFile(folder + "whole.flac", nullptr) != ui::CWaveView::SaveResult::Written) {
            std::fprintf(stderr, "the whole save failed\n");
            return 1;
        }
        wholeBest = std::min(wholeBest, secondsSince(start));
        start = Clock::now();
        failed += view.SaveTracks(plan, nullptr);
        tracksBest = std::min(tracksBest, secondsSince(start));
    }
    std::printf("one hour of 16-bit stereo to FLAC (%d track saves failed)\n", failed);
    std::printf("  the whole document once    %8.3f s\n", wholeBest);
    std::printf("  as 20 tracks               %8.3f s   %.2fx the whole (target 1.3x)\n", tracksBest,
        tracksBest / wholeBest);
    ui::CWaveView::SetSaveTaskRunner(nullptr);
    ui::CWaveView::SetPluginMgrLinkSource({});
    destroyWindow(host);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    bench::RunFolder folder(argc, argv, "quen-bench-tracks");
    ::setenv("QUEN_REGISTRY_DIR", folder.path().c_str(), 1);
    ::setenv("QUEN_WINSYS", "headless", 1);
    detection(folder.path());
    return saving(folder.path());
}
