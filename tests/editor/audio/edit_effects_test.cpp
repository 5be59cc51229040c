// Effects applied to sections of a document through the real effects server: only the
// section changes, one instance serves every piece of it, chains run in order, a piece's
// tail is blended through its own chain, and instances live as long as an edit state
// holds them.

#include <gtest/gtest.h>

#include <vector>

#include "tests/editor/audio/EditTestSupport.h"

namespace quen::test {
namespace {

using audio::CEditState;
using audio::FrameRange;

constexpr int kChannels = 2;

class EditEffects : public ::testing::Test {
protected:
    // Every test here needs the effects server, so a failed load stops the test at once.
    void SetUp() override { ASSERT_TRUE(effects.loaded); }

    const audio::WaveFormat format = audio::WaveFormat::Pcm(44100, 16, kChannels);
    std::shared_ptr<StairSource> a = std::make_shared<StairSource>(1, 1000, kChannels);
    std::shared_ptr<StairSource> b = std::make_shared<StairSource>(2, 600, kChannels);
    EffectServers effects;
};

// Multiplies frames [from, to) of samples by gain (the float product the effects make).
void scale(std::vector<float>& samples, std::int64_t from, std::int64_t to, float gain)
{
    // Frames map to interleaved sample indices; frame 150 in stereo starts at sample 300.
    for (std::int64_t i = from * kChannels; i < to * kChannels; ++i)
        samples[static_cast<std::size_t>(i)] = gain == -1.0f ? -samples[static_cast<std::size_t>(i)]
                                                            : samples[static_cast<std::size_t>(i)] * gain;
}

TEST_F(EditEffects, AnEffectAppliedToASectionChangesOnlyThatSection)
{
    CEditState state;
    state.format = format;
    state.AddSource(a);
    state.AddSource(b);
    // The output lengths are 300, 250 and 300, for 850 frames in total.
    state.pieces.emplace_back(a.get(), FrameRange{100, 400});
    state.pieces.emplace_back(b.get(), FrameRange{0, 250});
    state.pieces.emplace_back(a.get(), FrameRange{600, 900});
    std::vector<float> model = stairSamples(1, 100, 400, kChannels);
    for (const auto& part : {stairSamples(2, 0, 250, kChannels), stairSamples(1, 600, 900, kChannels)})
        model.insert(model.end(), part.begin(), part.end());

    // Invert over [150, 620): it starts inside the first piece and ends inside the third.
    auto invert = effects.Make(kInvertKey, format);
    // The section splits piece 0 at output frame 150 and piece 2 at 620, which is 70 frames into
    // it. The middle piece lies wholly inside, giving five pieces whose chains are 0, 1, 1, 1, 0.
    state.ApplyEffect({150, 620}, invert);
    scale(model, 150, 620, -1.0f);
    ASSERT_EQ(state.pieces.size(), 5u);
    EXPECT_EQ(state.effects.size(), 1u);
    const std::vector<std::size_t> chainSizes = {0, 1, 1, 1, 0};
    for (std::size_t i = 0; i < state.pieces.size(); ++i) {
        EXPECT_EQ(state.pieces[i].chain.size(), chainSizes[i]) << "piece " << i;
        if (chainSizes[i] == 1) {
            EXPECT_EQ(state.pieces[i].chain[0], invert.get()) << "one instance serves the section";
        }
    }
    EXPECT_EQ(state.Length(), 850);
    EXPECT_EQ(firstDifference(renderAll(state, 64), model), -1);

    // Amplify over [0, 200): its section overlaps the inverted one; chains run in order.
    state.ApplyEffect({0, 200}, effects.AmplifyPlus6(format));
    // Frames 150..199 now pass through both effects, the inversion first and then the gain.
    scale(model, 0, 200, amplifyPlus6Gain());
    EXPECT_EQ(state.effects.size(), 2u);
    // Block sizes of 1, 50 and 2205 put block boundaries at different places relative to the piece
    // boundaries.
    for (const std::int32_t block : {1, 50, 2205})
        EXPECT_EQ(firstDifference(renderAll(state, block), model), -1) << "block " << block;

    // A bypassed instance stays in the chains and leaves the audio alone.
    invert->bypassed = true;
    // Negating the model again takes the inversion back out of it.
    scale(model, 150, 620, -1.0f);
    EXPECT_EQ(firstDifference(renderAll(state, 128), model), -1);
}

TEST_F(EditEffects, TheTailOfAPieceIsBlendedThroughItsOwnChain)
{
    CEditState state;
    state.format = format;
    state.AddSource(a);
    state.AddSource(b);
    state.pieces.emplace_back(a.get(), FrameRange{0, 100});
    state.pieces.emplace_back(b.get(), FrameRange{50, 150});
    // The 20-frame fade runs from output frame 100 into piece 1; the inversion covers all of piece
    // 0, so no split happens.
    ASSERT_EQ(state.SetCrossFade(0, 20), 20);
    state.ApplyEffect({0, 100}, effects.Make(kInvertKey, format));
    ASSERT_EQ(state.pieces.size(), 2u);
    std::vector<float> expected;
    for (int f = 0; f < 200; ++f)
        for (int c = 0; c < kChannels; ++c) {
            const float first = -StairSource::Value(1, f, c, kChannels);
            const float second = StairSource::Value(2, 50 + (f - 100), c, kChannels);
            if (f < 100) {
                expected.push_back(first);
            } else if (f < 120) {
                // The weight rises from 0 at frame 100 by 1/20 per frame; at f = 110 each side
                // counts half. The first side reads source frames past the piece's end, inverted
                // by the piece's own chain.
                const float w = static_cast<float>(f - 100) / 20.0f;
                expected.push_back((1.0f - w) * first + w * second);
            } else {
                expected.push_back(second);
            }
        }
    for (const std::int32_t block : {3, 110})
        EXPECT_EQ(firstDifference(renderAll(state, block), expected), -1) << "block " << block;
}

TEST_F(EditEffects, InstancesLiveWhileAnEditStateHoldsThem)
{
    // The instance list is process-wide, so the test compares against the count before it began.
    const std::size_t before = audio::CEffectInstanceList::Instance().LiveCount();
    std::weak_ptr<audio::CEffectInstance> watch;
    CEditState clip;
    {
        CEditState state;
        state.format = format;
        state.AddSource(a);
        state.pieces.emplace_back(a.get(), FrameRange{0, 1000});
        auto invert = effects.Make(kInvertKey, format);
        watch = invert;
        state.ApplyEffect({100, 300}, invert);
        EXPECT_EQ(audio::CEffectInstanceList::Instance().LiveCount(), before + 1);
        // The clip lives outside the block, so after the state is destroyed it is the only holder
        // of the instance.
        state.CopyRange({150, 250}, clip);
    }
    ASSERT_FALSE(watch.expired()) << "the clipboard holds the instance";
    auto expected = stairSamples(1, 150, 250, kChannels);
    // Frames 150..249 lie wholly inside the inverted [100, 300), so the clip's 100 frames are all
    // inverted.
    scale(expected, 0, 100, -1.0f);
    EXPECT_EQ(firstDifference(renderAll(clip, 40), expected), -1);
    // Clearing the clip releases the last holder, and the instance is gone.
    clip.Clear();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(audio::CEffectInstanceList::Instance().LiveCount(), before);
}

TEST_F(EditEffects, AChainWithLengthRatioTwoDoublesThePieceOutput)
{
    CEditState state;
    state.format = format;
    state.AddSource(a);
    state.pieces.emplace_back(a.get(), FrameRange{10, 110});
    state.ApplyEffect({0, 100}, effects.Make(kRatioKey, format));
    ASSERT_EQ(state.pieces.size(), 1u);
    // The source frames 10..110 double to the output range 20..220, so the document is 200 frames
    // long.
    EXPECT_EQ(state.pieces[0].OutputRange(), (FrameRange{20, 220}));
    EXPECT_EQ(state.Length(), 200);
    // Every output frame shows source frame ⌊position ÷ 2⌋.
    std::vector<float> expected;
    for (int o = 20; o < 220; ++o)
        for (int c = 0; c < kChannels; ++c)
            expected.push_back(StairSource::Value(1, o / 2, c, kChannels));
    EXPECT_EQ(firstDifference(renderAll(state, 7), expected), -1);
}

} // namespace
} // namespace quen::test
