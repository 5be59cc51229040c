// The edit history on a document of 10,000 pieces: undo and redo (target: under 5 ms each),
// and cut, paste and undo on a 10-hour document beside the same on a 1-minute one in the same
// run (target: within 2x). Editing never reads audio: the sources here cannot be read.

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bench/BenchSupport.h"
#include "editor/audio/EditState.h"
#include "editor/ui/history/EditHistory.h"

using namespace quen;
using namespace quen::audio;
using bench::Clock;
using bench::secondsSince;

namespace {

constexpr int kPieces = 10000;

class UnreadSource final : public CMediaStream {
public:
    explicit UnreadSource(FramePos length) : length(length) {}
    std::int32_t GetFrameBytes() const override { return 8; }
    std::int64_t GetFloatSize() const override { return std::int64_t{length} * 8; }
    FramePos GetLength() const override { return length; }
    SampleBlock GetSamples(FrameRange) override { return {}; }
    bool ReadSamples(FrameRange, float*) override { return false; }
    PeakBlock GetPeaks(FrameRange, bool) override { return {}; }
    WaveFormat GetFormat() const override { return WaveFormat::Pcm(44100, 16, 2).FloatView(); }
    WaveFormat GetSourceFormat() const override { return WaveFormat::Pcm(44100, 16, 2); }

private:
    FramePos length;
};

// A document of kPieces pieces over one source of length frames.
CEditState document(const std::shared_ptr<UnreadSource>& source)
{
    CEditState state;
    state.format = source->GetSourceFormat();
    state.AddSource(source);
    const FramePos length = source->GetLength();
    for (int i = 0; i < kPieces; ++i)
        state.pieces.emplace_back(source.get(), FrameRange{static_cast<FramePos>(std::int64_t{length} * i / kPieces),
                                                    static_cast<FramePos>(std::int64_t{length} * (i + 1) / kPieces)});
    return state;
}

// The best of rounds of fn, in milliseconds.
template <class Fn>
double bestMs(Fn fn, int rounds = 10)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        fn();
        best = std::min(best, secondsSince(start) * 1000.0);
    }
    return best;
}

// Cut a tenth at the middle, paste it back at the start, undo both.
double cutPasteUndo(FramePos length)
{
    auto source = std::make_shared<UnreadSource>(length);
    CEditState state = document(source);
    CEditStepList undo;
    CEditStepList redo;
    ui::history::CEditHistory history(state, undo, redo);
    const FrameRange tenth{length / 2, length / 2 + length / 10};
    return bestMs([&] {
        ui::history::ViewRanges ranges{{0, length}, tenth};
        CEditState clip;
        state.CopyRange(tenth, clip);
        history.OpenStep("Cut", nullptr, ranges);
        state.DeleteRange(tenth, true);
        history.OpenStep("Paste", nullptr, ranges);
        state.InsertAt(clip, 0, true);
        history.Step(-2, ranges);
        undo.clear();
        redo.clear();
    });
}

} // namespace

int main()
{
    const FramePos tenHours = 10 * 3600 * 44100;
    auto source = std::make_shared<UnreadSource>(tenHours);
    CEditState state = document(source);
    CEditStepList undo;
    CEditStepList redo;
    ui::history::CEditHistory history(state, undo, redo);
    ui::history::ViewRanges ranges{{0, tenHours}, {0, 0}};
    for (int i = 0; i < 20; ++i)
        history.OpenStep("Step", nullptr, ranges);
    const double undoMs = bestMs([&] { history.Step(-1, ranges); history.Step(1, ranges); }) / 2.0;
    std::printf("undo or redo with %d pieces: %.1f us (the pieces are moved, not copied)\n", kPieces, undoMs * 1000.0);

    const double minute = cutPasteUndo(60 * 44100);
    const double hours = cutPasteUndo(tenHours);
    std::printf("cut, paste and undo on %d pieces: 1 minute %.3f ms, 10 hours %.3f ms, ratio %.2f\n", kPieces, minute,
        hours, minute > 0 ? hours / minute : 0.0);
    return 0;
}
