// Pause detection on a made recording: five tones of known length between silences of
// known length (one too short to count, two with low noise, one after a song too short to
// end), read through the document's peaks only; what each action does to the document.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "editor/audio/PauseDetection.h"
#include "editor/audio/Renderer.h"
#include "editor/ui/tracks/DocumentPauses.h"
#include "editor/ui/view/EditStateDocument.h"
#include "tests/editor/ui/FakeStream.h"

namespace quen::ui::tracks {
namespace {

using audio::FramePos;
using audio::FrameRange;

// 100 blocks of 256 frames a second: lengths below are in blocks.
constexpr std::uint32_t kRate = 25'600;
constexpr FramePos kBlock = 256;
constexpr FramePos kTail = 100; // frames after the last whole block

struct Stretch {
    FramePos blocks;
    float tone;  // amplitude of the tone (0: none)
    float noise; // amplitude of the noise under it
};

// Leading silence with noise, tone 1, a pause, tone 2, a gap shorter than the minimum pause,
// tone 3, a pause with noise that crosses a chunk boundary (block 1020), a short tone 4, a
// pause that ends no song, tone 5, and silence to the end.
constexpr Stretch kRecording[] = {
    {80, 0.0f, 0.002f},   // [0, 80) noise at about −54 dB
    {300, 0.5f, 0.0f},    // [80, 380) tone 1
    {70, 0.0f, 0.0f},     // [380, 450)
    {250, 0.4f, 0.0f},    // [450, 700) tone 2
    {30, 0.0f, 0.0f},     // [700, 730) shorter than the minimum pause
    {250, 0.5f, 0.0f},    // [730, 980) tone 3
    {60, 0.0f, 0.0025f},  // [980, 1040) noise at about −52 dB
    {100, 0.3f, 0.0f},    // [1040, 1140) tone 4, shorter than the minimum song
    {80, 0.0f, 0.0f},     // [1140, 1220) not a pause: the song before it is too short
    {300, 0.5f, 0.0f},    // [1220, 1520) tone 5
    {60, 0.0f, 0.0f},     // [1520, 1580) and the tail: silence to the end
};

float recording(std::int64_t frame, int channel)
{
    std::int64_t block = frame / kBlock;
    for (const Stretch& stretch : kRecording) {
        if (block < stretch.blocks) {
            // The noise changes sign every frame with a wandering size; the tone is 1 kHz.
            const float noise = stretch.noise * std::sin(static_cast<float>(frame) * 2.3f + channel);
            return noise + stretch.tone * std::sin(static_cast<float>(frame) * 0.2454f + channel);
        }
        block -= stretch.blocks;
    }
    return 0.0f;
}

FramePos recordingLength()
{
    FramePos blocks = 0;
    for (const Stretch& stretch : kRecording)
        blocks += stretch.blocks;
    return blocks * kBlock + kTail;
}

FrameRange blocks(FramePos from, FramePos to)
{
    return {from * kBlock, to * kBlock};
}

std::vector<FramePos> labels(const audio::CEditState& state)
{
    std::vector<FramePos> out;
    for (const audio::CLabel& label : state.labels)
        out.push_back(label.position);
    return out;
}

class PauseDetectionTest : public ::testing::Test {
protected:
    PauseDetectionTest()
    {
        audio::CEditState state;
        state.AddSource(source);
        state.pieces.emplace_back(source.get(), FrameRange{0, source->GetLength()});
        document = std::make_unique<view::EditStateDocument>(std::move(state));
    }

    std::shared_ptr<test::FakeStream> source = std::make_shared<test::FakeStream>(recordingLength(), 2, recording, kRate);
    std::unique_ptr<view::EditStateDocument> document;
};

TEST_F(PauseDetectionTest, FindsThePausesBetweenSongsFromThePeaksAlone)
{
    EXPECT_NEAR(audio::PauseThreshold(-50), 0.0031623, 1e-6);
    const auto pauses = FindPauses(*document, -50, 0.5f, 2.0f);
    // The leading silence starts at 0; the short gap, the pause after the short song and
    // the silence at the end are not pauses, and nothing inside tone 5 is one either (the
    // quiet count of the skipped stretch starts again).
    const std::vector<FrameRange> expected = {blocks(0, 80), blocks(380, 450), blocks(980, 1040)};
    EXPECT_EQ(pauses, expected);
    EXPECT_EQ(source->samplesRead, 0);

    const std::vector<FrameRange> songs = {blocks(80, 380), blocks(450, 980), {1040 * kBlock, recordingLength()}};
    EXPECT_EQ(audio::SongRanges(pauses, recordingLength()), songs);
    // A last pause that ends the document adds no song; no pause at all leaves one song.
    EXPECT_EQ(audio::SongRanges({blocks(2, 4), blocks(6, 8)}, 8 * kBlock), (std::vector{blocks(0, 2), blocks(4, 6)}));
    EXPECT_EQ(audio::SongRanges({}, 1000), (std::vector<FrameRange>{{0, 1000}}));
}

TEST_F(PauseDetectionTest, ThresholdAndLengthsDecideWhatIsQuiet)
{
    struct Case {
        int threshold;
        float minPause;
        float minSong;
        std::vector<FrameRange> pauses;
    };
    const Case cases[] = {
        // The noise is louder than −60 dB: only the silent stretches are quiet, and the
        // one after tone 4 now follows a song long enough.
        {-60, 0.5f, 2.0f, {blocks(380, 450), blocks(1140, 1220)}},
        // A minimum pause of 0.3 s takes the short gap; the song before it is long enough.
        {-50, 0.3f, 2.0f, {blocks(0, 80), blocks(380, 450), blocks(700, 730), blocks(980, 1040)}},
        // Songs of at least 1 s: tone 4 now ends at a pause.
        {-50, 0.5f, 1.0f, {blocks(0, 80), blocks(380, 450), blocks(980, 1040), blocks(1140, 1220)}},
        // Pauses of at least 0.75 s: only the two longest stretches.
        {-50, 0.75f, 2.0f, {blocks(0, 80), blocks(1140, 1220)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindPauses(*document, c.threshold, c.minPause, c.minSong), c.pauses)
            << c.threshold << " dB, " << c.minPause << " s, " << c.minSong << " s";
}

TEST_F(PauseDetectionTest, ActionsInsertDividersRemovePausesOrBoth)
{
    const auto pauses = FindPauses(*document, -50, 0.5f, 2.0f);
    const FramePos length = recordingLength();
    const FramePos removed = (80 + 70 + 60) * kBlock;
    struct Case {
        audio::PauseAction action;
        FramePos length;
        std::vector<FramePos> labels;
    };
    const Case cases[] = {
        // A divider where each song begins.
        {audio::PauseAction::InsertDividers, length, {80 * kBlock, 450 * kBlock, 1040 * kBlock}},
        {audio::PauseAction::RemovePauses, length - removed, {}},
        // Each divider where its pause was in the shortened document; the first at the start,
        // so that the first song is a track too.
        {audio::PauseAction::Both, length - removed, {0, (450 - 150) * kBlock, (1040 - 210) * kBlock}},
    };
    const auto original = audio::RenderRange(document->State(), {0, length}, 4096);
    for (const Case& c : cases) {
        audio::CEditState state;
        document->State().CopyRange({0, length}, state);
        state.InsertLabel(12345); // dividers from before go
        audio::ApplyPauses(state, pauses, c.action);
        EXPECT_EQ(state.Length(), c.length) << static_cast<int>(c.action);
        EXPECT_EQ(labels(state), c.labels) << static_cast<int>(c.action);
        if (c.action == audio::PauseAction::InsertDividers)
            continue;
        // What is left is the recording without the pauses, in order.
        std::vector<float> expected;
        for (const FrameRange kept : {blocks(80, 380), blocks(450, 980), {1040 * kBlock, length}})
            expected.insert(expected.end(), original.begin() + kept.start * 2, original.begin() + kept.end * 2);
        EXPECT_EQ(audio::RenderRange(state, {0, c.length}, 4096), expected);
    }
}

// Hides the document's kind, so that every chunk goes through its column extremes.
class ColumnsOnly final : public view::ViewDocument {
public:
    explicit ColumnsOnly(view::ViewDocument& inner) : m_inner(inner) {}
    FramePos Length() const override { return m_inner.Length(); }
    audio::WaveFormat Format() const override { return m_inner.Format(); }
    void ColumnExtremes(const std::vector<FramePos>& bounds, std::vector<float>& out) override
    {
        m_inner.ColumnExtremes(bounds, out);
    }
    bool ReadSamples(FrameRange range, std::vector<float>& out) override { return m_inner.ReadSamples(range, out); }

private:
    view::ViewDocument& m_inner;
};

TEST_F(PauseDetectionTest, PiecesCutAnywhereGiveWhatTheColumnsShow)
{
    // Cuts at odd places leave pieces whose blocks no longer line up with the source's; the
    // peaks read from the sources find what the document's columns show, without a sample.
    for (const FrameRange cut : {FrameRange{70'000, 70'100}, FrameRange{200'000, 230'017}, FrameRange{5, 300}}) {
        document->State().DeleteRange(cut, true);
        ColumnsOnly columns(*document);
        const auto expected = FindPauses(columns, -50, 0.5f, 2.0f);
        source->samplesRead = 0;
        EXPECT_EQ(FindPauses(*document, -50, 0.5f, 2.0f), expected) << cut.start << " - " << cut.end;
        EXPECT_EQ(source->samplesRead, 0);
    }
}

TEST(PauseDetection, UnreadablePeaksOrAnEmptyDocumentFindNothing)
{
    audio::PauseDetectionParams params{kRate, 2, 10 * kBlock, 0.01, 0.01, 0.01};
    int reads = 0;
    const auto unreadable = [&](FrameRange, std::int32_t, std::vector<float>&) {
        ++reads;
        return false;
    };
    EXPECT_TRUE(audio::DetectPauses(params, unreadable).empty());
    EXPECT_EQ(reads, 1);
    // A minimum pause shorter than a block still asks for one quiet block: loud blocks
    // alone make no pauses.
    const auto loud = [](FrameRange, std::int32_t count, std::vector<float>& out) {
        out.assign(static_cast<std::size_t>(count) * 4, 0.5f);
        for (std::size_t i = 0; i < out.size(); i += 2)
            out[i] = -0.5f;
        return true;
    };
    EXPECT_TRUE(audio::DetectPauses(params, loud).empty());
    params.length = 0;
    EXPECT_TRUE(audio::DetectPauses(params, loud).empty());
}

} // namespace
} // namespace quen::ui::tracks
