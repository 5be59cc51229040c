// The edit state's operations and rendering, checked sample by sample against the same
// edits made on a plain sample array: cut, copy, paste, delete and trim over a table of
// documents, random edit sequences (seed logged), cross-fades over a piece's tail, splice
// moves, and the references the clipboard keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/editor/audio/EditTestSupport.h"

namespace quen::test {
namespace {

using audio::CEditState;
using audio::CPiece;
using audio::FrameRange;

constexpr int kChannels = 2;

struct PieceLayout {
    int source; // index into the fixture's sources
    audio::FramePos start;
    audio::FramePos end;
};

struct DocumentLayout {
    std::string name;
    std::vector<PieceLayout> pieces;
};

// A document and the same audio as a plain array, edited side by side.
class Pair {
public:
    Pair(const std::vector<std::shared_ptr<StairSource>>& sources, const DocumentLayout& layout)
    {
        for (const auto& source : sources)
            state.AddSource(source);
        for (const PieceLayout& p : layout.pieces) {
            state.pieces.emplace_back(sources[static_cast<std::size_t>(p.source)].get(), FrameRange{p.start, p.end});
            const auto samples = stairSamples(p.source + 1, p.start, p.end, kChannels);
            model.insert(model.end(), samples.begin(), samples.end());
        }
    }

    std::int64_t Frames() const { return static_cast<std::int64_t>(model.size()) / kChannels; }
    audio::FramePos At(double fraction) const { return static_cast<audio::FramePos>(fraction * static_cast<double>(Frames())); }

    void Copy(audio::FramePos a, audio::FramePos b)
    {
        state.CopyRange({a, b}, clip);
        clipModel.assign(model.begin() + Index(a), model.begin() + Index(b));
    }
    void Delete(audio::FramePos a, audio::FramePos b)
    {
        state.DeleteRange({a, b}, true);
        model.erase(model.begin() + Index(a), model.begin() + Index(b));
    }
    void Paste(audio::FramePos at)
    {
        state.InsertAt(clip, at, true);
        model.insert(model.begin() + Index(at), clipModel.begin(), clipModel.end());
    }
    void Trim(audio::FramePos a, audio::FramePos b)
    {
        const auto length = static_cast<audio::FramePos>(Frames());
        Delete(b, length);
        Delete(0, a);
    }

    CEditState state;
    CEditState clip;
    std::vector<float> model;
    std::vector<float> clipModel;

private:
    std::ptrdiff_t Index(audio::FramePos frame) const
    {
        return static_cast<std::ptrdiff_t>(std::clamp<std::int64_t>(frame, 0, Frames())) * kChannels;
    }
};

class EditState : public ::testing::Test {
protected:
    EditState()
    {
        sources = {std::make_shared<StairSource>(1, 1000, kChannels), std::make_shared<StairSource>(2, 600, kChannels)};
    }

    std::vector<DocumentLayout> Documents() const
    {
        std::vector<PieceLayout> many;
        for (int i = 0; i < 25; ++i)
            many.push_back({i % 2, i * 20, i * 20 + 13});
        return {
            {"one piece", {{0, 0, 1000}}},
            {"three pieces of two sources", {{0, 100, 400}, {1, 0, 250}, {0, 600, 900}}},
            {"many short pieces", many},
            {"empty", {}},
        };
    }

    void ExpectSame(const Pair& pair, const std::string& context)
    {
        ASSERT_EQ(pair.state.Length(), pair.Frames()) << context;
        for (const std::int32_t block : {1, 7, 4096}) {
            EXPECT_EQ(firstDifference(renderAll(pair.state, block), pair.model), -1) << context << ", block " << block;
        }
        const auto clip = audio::RenderRange(pair.clip, {0, static_cast<audio::FramePos>(pair.clip.Length())}, 64);
        EXPECT_EQ(firstDifference(clip, pair.clipModel), -1) << context << ", clipboard";
    }

    std::vector<std::shared_ptr<StairSource>> sources;
};

enum class Op { Copy, Cut, Paste, Delete, Trim };
struct Edit {
    Op op;
    double from; // fractions of the length at the time of the edit
    double to;
};

void apply(Pair& pair, const Edit& edit)
{
    const auto a = pair.At(edit.from);
    const auto b = pair.At(edit.to);
    switch (edit.op) {
    case Op::Copy: pair.Copy(a, b); break;
    case Op::Cut: pair.Copy(a, b); pair.Delete(a, b); break;
    case Op::Paste: pair.Paste(a); break;
    case Op::Delete: pair.Delete(a, b); break;
    case Op::Trim: pair.Trim(a, b); break;
    }
}

TEST_F(EditState, EditSequencesRenderAsTheSameEditsOnASampleArray)
{
    const std::vector<std::pair<std::string, std::vector<Edit>>> sequences = {
        {"cut and paste back", {{Op::Cut, 0.2, 0.5, }, {Op::Paste, 0.2, 0}}},
        {"copy and paste at the end", {{Op::Copy, 0.1, 0.9}, {Op::Paste, 1.0, 0}, {Op::Paste, 0.0, 0}}},
        {"paste inside a piece twice", {{Op::Copy, 0.3, 0.35}, {Op::Paste, 0.61, 0}, {Op::Paste, 0.611, 0}}},
        {"delete across pieces", {{Op::Delete, 0.05, 0.95}, {Op::Delete, 0.0, 0.5}}},
        {"delete everything, then paste", {{Op::Copy, 0.4, 0.6}, {Op::Delete, 0.0, 1.0}, {Op::Paste, 0.0, 0}}},
        {"trim to a middle part", {{Op::Trim, 0.33, 0.71}, {Op::Cut, 0.0, 0.1}, {Op::Paste, 1.0, 0}}},
        {"empty ranges", {{Op::Delete, 0.5, 0.5}, {Op::Copy, 0.5, 0.5}, {Op::Paste, 0.5, 0}}},
    };
    for (const auto& document : Documents())
        for (const auto& [name, edits] : sequences) {
            Pair pair(sources, document);
            for (const Edit& edit : edits)
                apply(pair, edit);
            ExpectSame(pair, document.name + ": " + name);
        }
}

TEST_F(EditState, RandomEditSequencesRenderAsOnASampleArray)
{
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    RecordProperty("seed", std::to_string(seed));
    std::printf("random edits, seed %u\n", seed);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 4);
    for (const auto& document : Documents()) {
        Pair pair(sources, document);
        for (int step = 0; step < 60; ++step) {
            double a = fraction(random);
            double b = fraction(random);
            if (b < a)
                std::swap(a, b);
            const Edit edit{static_cast<Op>(kind(random)), a, b};
            apply(pair, edit);
            // Keep documents from growing without end.
            if (pair.Frames() > 20000)
                pair.Trim(0, 5000);
            ASSERT_EQ(pair.state.Length(), pair.Frames()) << document.name << ", step " << step;
        }
        ExpectSame(pair, document.name + ", random");
        for (const CPiece& piece : pair.state.pieces)
            EXPECT_GT(piece.OutputLength(), 0) << "no empty piece is left behind";
    }
}

TEST_F(EditState, DeleteMarksTheSpliceAndPasteMarksItsPieces)
{
    Pair pair(sources, Documents()[0]);
    pair.state.DeleteRange({200, 300}, true);
    ASSERT_EQ(pair.state.pieces.size(), 2u);
    EXPECT_FALSE(pair.state.pieces[0].flagA);
    EXPECT_TRUE(pair.state.pieces[1].flagA);
    pair.state.CopyRange({0, 50}, pair.clip);
    pair.state.InsertAt(pair.clip, 10, true);
    ASSERT_EQ(pair.state.pieces.size(), 4u);
    EXPECT_TRUE(pair.state.pieces[1].flagB);
    EXPECT_FALSE(pair.state.pieces[1].flagA);
    EXPECT_FALSE(pair.state.pieces[0].flagB);
}

// The expected sound of a cross-fade: piece [0, 100) of source 1 with a tail of 20 frames
// blended into piece [50, 150) of source 2.
std::vector<float> crossFadeModel(float tailSign)
{
    std::vector<float> out;
    const int overlap = 20;
    for (int f = 0; f < 200; ++f)
        for (int c = 0; c < kChannels; ++c) {
            if (f < 100) {
                out.push_back(tailSign * StairSource::Value(1, f, c, kChannels));
            } else if (f < 100 + overlap) {
                const int k = f - 100;
                const float w = static_cast<float>(k) / static_cast<float>(overlap);
                const float tail = tailSign * StairSource::Value(1, 100 + k, c, kChannels);
                const float current = StairSource::Value(2, 50 + k, c, kChannels);
                out.push_back((1.0f - w) * tail + w * current);
            } else {
                out.push_back(StairSource::Value(2, 50 + (f - 100), c, kChannels));
            }
        }
    return out;
}

TEST_F(EditState, CrossFadeBlendsThePreviousTailLinearlyInEveryBlockLayout)
{
    CEditState state;
    state.AddSource(sources[0]);
    state.AddSource(sources[1]);
    state.pieces.emplace_back(sources[0].get(), FrameRange{0, 100});
    state.pieces.emplace_back(sources[1].get(), FrameRange{50, 150});
    ASSERT_EQ(state.SetCrossFade(0, 20), 20);
    EXPECT_EQ(state.pieces[0].range, (FrameRange{0, 120}));
    ASSERT_EQ(state.Length(), 200);
    const auto expected = crossFadeModel(1.0f);
    for (const std::int32_t block : {1, 3, 7, 64, 500})
        EXPECT_EQ(firstDifference(renderAll(state, block), expected), -1) << "block " << block;
    // Passes that start inside the overlap, and ones that end inside it.
    for (const FrameRange range : {FrameRange{105, 200}, FrameRange{119, 130}, FrameRange{90, 111}}) {
        const auto got = audio::RenderRange(state, range, 4);
        const std::vector<float> want(expected.begin() + range.start * kChannels, expected.begin() + range.end * kChannels);
        EXPECT_EQ(firstDifference(got, want), -1) << "from " << range.start;
    }
    // The trim is limited to what the source holds past the piece.
    state.pieces[0].range = {0, 990};
    state.pieces[0].tailTrim = 0;
    EXPECT_EQ(state.SetCrossFade(0, 50), 10);
    EXPECT_EQ(state.SetCrossFade(1, 5), -1) << "the last piece has no splice after it";
}

TEST_F(EditState, MovingASpliceSlidesBothPiecesInTheirSources)
{
    CEditState state;
    state.AddSource(sources[0]);
    state.AddSource(sources[1]);
    state.pieces.emplace_back(sources[0].get(), FrameRange{0, 100});
    state.pieces.emplace_back(sources[1].get(), FrameRange{50, 150});
    ASSERT_TRUE(state.MoveSplice(0, 30));
    EXPECT_EQ(state.pieces[0].range, (FrameRange{0, 130}));
    EXPECT_EQ(state.pieces[1].range, (FrameRange{80, 150}));
    ASSERT_TRUE(state.MoveSplice(0, -80));
    auto expected = stairSamples(1, 0, 50, kChannels);
    const auto right = stairSamples(2, 0, 150, kChannels);
    expected.insert(expected.end(), right.begin(), right.end());
    EXPECT_EQ(firstDifference(renderAll(state, 16), expected), -1);
    EXPECT_FALSE(state.MoveSplice(0, -51)) << "the right piece cannot start before its source";
    EXPECT_FALSE(state.MoveSplice(0, 151)) << "the right piece cannot end up shorter than nothing";
    EXPECT_FALSE(state.MoveSplice(1, 1)) << "no splice after the last piece";
    EXPECT_EQ(state.pieces[0].range, (FrameRange{0, 50}));
}

TEST_F(EditState, TheClipboardKeepsSourcesAliveAfterTheDocumentLetsGo)
{
    std::weak_ptr<StairSource> watch;
    CEditState clip;
    {
        auto source = std::make_shared<StairSource>(3, 500, kChannels);
        watch = source;
        CEditState document;
        document.AddSource(source);
        document.pieces.emplace_back(source.get(), FrameRange{0, 500});
        document.CopyRange({100, 200}, clip);
        document.InsertAt(clip, 0, false);
        EXPECT_EQ(document.sources.size(), 1u) << "a source already held is not added twice";
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(firstDifference(renderAll(clip, 33), stairSamples(3, 100, 200, kChannels)), -1);
    clip.Clear();
    EXPECT_TRUE(watch.expired());
}

std::vector<audio::FramePos> positions(const audio::CEditState& state)
{
    std::vector<audio::FramePos> out;
    for (const audio::CLabel& label : state.labels)
        out.push_back(label.position);
    return out;
}

// Track dividers stay with the audio they stand in: cuts take those inside along, insertions
// move those behind and bring the inserted audio's own, and only positions strictly inside
// the document divide anything.
TEST_F(EditState, TrackDividersMoveWithTheAudio)
{
    const auto build = [&] {
        audio::CEditState state;
        state.AddSource(sources[0]);
        state.pieces.emplace_back(sources[0].get(), audio::FrameRange{0, 1000});
        for (audio::FramePos at : {100, 300, 500, 800})
            EXPECT_TRUE(state.InsertLabel(at));
        return state;
    };
    {
        audio::CEditState state = build();
        EXPECT_FALSE(state.InsertLabel(300)) << "a second divider at one place";
        EXPECT_FALSE(state.InsertLabel(-1));
        EXPECT_FALSE(state.InsertLabel(1000));
        EXPECT_TRUE(state.InsertLabel(50));
        // At the start: the first track's start (audio before the first divider is saved
        // as no track).
        EXPECT_TRUE(state.InsertLabel(0));
        EXPECT_EQ(positions(state), (std::vector<audio::FramePos>{0, 50, 100, 300, 500, 800}));
    }
    struct Case {
        const char* what;
        audio::FrameRange deleted;
        std::vector<audio::FramePos> after;
    };
    const Case cuts[] = {
        {"inside the cut they go; behind it they move up", {250, 550}, {100, 500}},
        {"a cut ending at a divider keeps it", {200, 300}, {100, 200, 400, 700}},
        {"a cut up to the end leaves none at the end", {600, 1000}, {100, 300, 500}},
    };
    for (const Case& c : cuts) {
        audio::CEditState state = build();
        state.DeleteRange(c.deleted, true);
        EXPECT_EQ(positions(state), c.after) << c.what;
    }
    // Copied with the audio, and pasted back elsewhere with the pasted audio.
    audio::CEditState state = build();
    audio::CEditState clip;
    state.CopyRange({200, 600}, clip);
    EXPECT_EQ(positions(clip), (std::vector<audio::FramePos>{100, 300}));
    state.InsertAt(clip, 150, true);
    EXPECT_EQ(positions(state), (std::vector<audio::FramePos>{100, 250, 450, 700, 900, 1200}));
}


} // namespace
} // namespace quen::test
