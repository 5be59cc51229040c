// Editing and rendering a document's edit state.
//   - CopyRange, DeleteRange, InsertAt and ApplyEffect at the middle of a document of
//     10,000 pieces, once over 10 hours of stereo 44.1 kHz audio and once over 1 minute
//     (target: the 10-hour figure within 2x of the 1-minute one: editing never touches
//     audio; and each operation under 1 ms per thousand pieces). The range edited covers
//     a tenth of the document (1,000 pieces).
//   - Rendering 1,000 pieces of 0.6 s of one source with 10 ms cross-fades in 50 ms blocks, beside
//     reading the same frames straight from the source in the same run (target: within
//     1.5x).
// Each figure is the best of several rounds. Nothing asserts on time.
//
// Usage: bench_audio_edit [FOLDER]
//   FOLDER defaults to a new folder in $TMPDIR (removed at the end).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "editor/audio/EditState.h"
#include "editor/audio/Renderer.h"
#include "platform/base/File.h"

using namespace quen;
using namespace quen::audio;
using bench::Clock;
using bench::secondsSince;

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::int32_t kBlockFrames = kRate / 20; // 50 ms
constexpr int kPieces = 10000;

// A source of any length that is never read (editing must not read audio).
class SilentSource final : public CMediaStream {
public:
    explicit SilentSource(FramePos length) : length(length) {}
    std::int32_t GetFrameBytes() const override { return 8; }
    std::int64_t GetFloatSize() const override { return std::int64_t{length} * 8; }
    FramePos GetLength() const override { return length; }
    SampleBlock GetSamples(FrameRange) override { return {}; }
    bool ReadSamples(FrameRange range, float* out) override
    {
        std::fill(out, out + static_cast<std::size_t>(range.Length()) * 2, 0.0f);
        return true;
    }
    PeakBlock GetPeaks(FrameRange, bool) override { return {}; }
    WaveFormat GetFormat() const override { return WaveFormat::Pcm(kRate, 16, 2).FloatView(); }
    WaveFormat GetSourceFormat() const override { return WaveFormat::Pcm(kRate, 16, 2); }

private:
    FramePos length;
};

// A component that changes no length and leaves the samples alone.
std::int32_t passCall(CcComponentRef*, std::int32_t method, void* data, std::int32_t size)
{
    if (method == QP_LENGTH_RATIO && size == sizeof(double)) {
        const double one = 1.0;
        std::memcpy(data, &one, sizeof one);
        return CC_OK;
    }
    return method == QP_SET_SECTION_LENGTH || method == QP_PROCESS ? CC_OK : CC_UNKNOWN_METHOD;
}

std::shared_ptr<CEffectInstance> passEffect()
{
    static int object;
    return CEffectInstance::Create(processing::ComponentHolder(CcComponentRef{&object, {}, &passCall, nullptr}));
}

struct EditTimes {
    double copy = 1e9, remove = 1e9, insert = 1e9, apply = 1e9;
};

EditTimes timeEdits(FramePos sourceLength)
{
    auto source = std::make_shared<SilentSource>(sourceLength);
    CEditState document;
    document.AddSource(source);
    const FramePos each = sourceLength / kPieces;
    for (int i = 0; i < kPieces; ++i)
        document.pieces.emplace_back(source.get(), FrameRange{i * each, (i + 1) * each});
    const CPieceList original = document.pieces;
    const std::int64_t length = document.Length();
    const auto middle = static_cast<FramePos>(length / 2);
    const FrameRange range{static_cast<FramePos>(middle - length / 20 + each / 3),
        static_cast<FramePos>(middle + length / 20 + each / 3)};

    EditTimes best;
    for (int round = 0; round < 20; ++round) {
        document.pieces = original;
        CEditState clip;
        auto start = Clock::now();
        document.CopyRange(range, clip);
        best.copy = std::min(best.copy, secondsSince(start));
        start = Clock::now();
        document.DeleteRange(range, true);
        best.remove = std::min(best.remove, secondsSince(start));
        start = Clock::now();
        document.InsertAt(clip, middle, true);
        best.insert = std::min(best.insert, secondsSince(start));
        auto effect = passEffect();
        start = Clock::now();
        document.ApplyEffect(range, effect);
        best.apply = std::min(best.apply, secondsSince(start));
        if (document.Length() != length || clip.pieces.size() < 999) {
            std::fprintf(stderr, "edits gave a wrong document\n");
            std::exit(1);
        }
        document.pieces.clear();
        document.effects.clear();
    }
    return best;
}

void renderBench(const std::string& folder)
{
    // 10 minutes of 16-bit stereo in a file (pieces of 0.6 s).
    const std::int64_t frames = std::int64_t{kRate} * 600;
    const std::string path = folder + "render.raw";
    {
        platform::File file(path, platform::File::Create | platform::File::ReadWrite);
        bench::writeToneFrames(file, frames);
    }
    const WaveFormat format = WaveFormat::Pcm(kRate, 16, 2);
    SourceServices services;
    services.peakFolder = folder;
    services.tempFolder = folder;
    auto io = FileIO::Open(path, platform::File::Read, 0);
    io->format = format;
    auto source = CPCMAudio::Create(services);
    if (!source->Attach(std::move(io))) {
        std::fprintf(stderr, "cannot open the source\n");
        std::exit(1);
    }

    CEditState document;
    document.format = format;
    document.AddSource(source);
    const auto each = static_cast<FramePos>(frames / 1000);
    for (int i = 0; i < 1000; ++i)
        document.pieces.emplace_back(source.get(), FrameRange{i * each, (i + 1) * each});
    for (std::size_t i = 0; i + 1 < document.pieces.size(); ++i)
        document.SetCrossFade(i, kRate / 100); // 10 ms
    const auto length = static_cast<FramePos>(document.Length());

    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * 2);
    double readBest = 1e9;
    double renderBest = 1e9;
    double sink = 0;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        for (FramePos at = 0; at < length; at += kBlockFrames) {
            source->ReadSamples({at, std::min(at + kBlockFrames, length)}, block.data());
            sink += block[0];
        }
        readBest = std::min(readBest, secondsSince(start));

        start = Clock::now();
        CRenderer renderer(document);
        renderer.Begin({0, length}, kBlockFrames);
        while (renderer.Next(block.data(), kBlockFrames) > 0)
            sink += block[0];
        renderBest = std::min(renderBest, secondsSince(start));
    }
    std::printf("render: %d frames in 1000 pieces with 10 ms cross-fades, 50 ms blocks (checksum %.1f)\n", length, sink);
    std::printf("  read from the source : %.1f ms\n", readBest * 1e3);
    std::printf("  render               : %.1f ms\n", renderBest * 1e3);
    std::printf("  ratio render/read    : %.2fx (target: within 1.5x)\n", renderBest / readBest);
}

} // namespace

int main(int argc, char** argv)
{
    bench::RunFolder folder(argc, argv, "quen-bench-edit");
    const EditTimes hours = timeEdits(static_cast<FramePos>(std::int64_t{kRate} * 3600 * 10));
    const EditTimes minute = timeEdits(static_cast<FramePos>(kRate * 60));
    std::printf("edits at the middle of %d pieces, a tenth of the document each (best of 20):\n", kPieces);
    std::printf("  %-12s %12s %12s %8s %14s\n", "operation", "10 hours", "1 minute", "ratio", "per 1k pieces");
    const auto row = [](const char* name, double h, double m) {
        std::printf("  %-12s %9.3f ms %9.3f ms %7.2fx %11.3f ms\n", name, h * 1e3, m * 1e3, h / m,
            h * 1e3 / (kPieces / 1000.0));
    };
    row("CopyRange", hours.copy, minute.copy);
    row("DeleteRange", hours.remove, minute.remove);
    row("InsertAt", hours.insert, minute.insert);
    row("ApplyEffect", hours.apply, minute.apply);
    std::printf("  (targets: 10 hours within 2x of 1 minute; under 1 ms per thousand pieces)\n");
    renderBench(folder.path());
    return 0;
}
