// LV2 effects through the editor's edit state and renderer, as the editor uses our own
// effects: a set gain changes a section by exactly that gain, a delay line that reports its
// latency lines up with its input, the presets of a plug-in appear and select, and a
// document with LV2 effects written to a store and read back renders the same.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/audio/BaseIO.h"
#include "editor/audio/EditHistoryRecords.h"
#include "platform/base/File.h"
#include "tests/components/lv2/Lv2Servers.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/editor/audio/EditTestSupport.h"

namespace quen::test {
namespace {

using audio::CEditState;
using audio::FrameRange;

constexpr int kChannels = 2;

class Lv2Edit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lv2.loaded);
        if (!lv2.has(kAmpUri))
            GTEST_SKIP() << "the swh amplifier (swh-lv2) is not installed";
    }

    // A document of one piece over source frames [0, frames), stereo unless told.
    void Document(CEditState& state, audio::FramePos frames, int channels = kChannels)
    {
        state.format = audio::WaveFormat::Pcm(44100, 16, channels);
        state.AddSource(std::make_shared<StairSource>(1, frames, channels));
        state.pieces.emplace_back(state.sources[0].get(), FrameRange{0, frames});
    }
    std::shared_ptr<audio::CEffectInstance> Amp(float gain, int channels = kChannels)
    {
        auto amp = lv2.make(kAmpUri, audio::WaveFormat::Pcm(44100, 16, channels));
        amp->LoadSettings(stateSetting(kAmpUri, {{"gain", gain}}));
        return amp;
    }
    // The amplifier's own gain factor for gain dB.
    static float Factor(float gain) { return std::pow(10.0f, gain * 0.05f); }

    // Samples of frames [from, to) of source 1 scaled by factor, the rest as they are.
    static std::vector<float> Scaled(
        audio::FramePos frames, audio::FramePos from, audio::FramePos to, float factor, int channels = kChannels)
    {
        std::vector<float> samples = stairSamples(1, 0, frames, channels);
        for (std::int64_t i = from * channels; i < to * channels; ++i)
            samples[static_cast<std::size_t>(i)] *= factor;
        return samples;
    }

    Lv2Servers& lv2 = Lv2Servers::get();
    const audio::WaveFormat format = audio::WaveFormat::Pcm(44100, 16, kChannels);
};

TEST_F(Lv2Edit, ASetGainChangesTheSectionByExactlyThatGain)
{
    // One, two and more channels are taken apart into the plug-ins' buffers in different ways.
    for (const int channels : {1, 2, 3}) {
        CEditState state;
        Document(state, 9000, channels);
        state.ApplyEffect({100, 8700}, Amp(6.0f, channels));
        const auto expected = Scaled(9000, 100, 8700, Factor(6.0f), channels);
        // Blocks past the largest block the plug-in is told of are run in parts.
        for (const std::int32_t block : {1, 64, 5000, 9000})
            EXPECT_EQ(firstDifference(renderAll(state, block), expected), -1)
                << channels << " channels, block " << block;
    }
}

TEST_F(Lv2Edit, ADelayThatReportsItsLatencyLinesUpWithItsInput)
{
    if (!lv2.has(kNoDelayUri))
        GTEST_SKIP() << "the x42 delay line (x42-plugins) is not installed";
    constexpr int kDelay = 300;
    constexpr audio::FramePos kFrames = 6000;
    // Mode 1 delays and reports the delay as latency; mode 0 delays without reporting. A mono
    // document runs the plug-in on the renderer's blocks, a stereo one on buffers of its own.
    for (const int channels : {1, 2}) {
        for (const auto& [mode, lag] : {std::pair{1.0f, 0}, std::pair{0.0f, kDelay}}) {
            CEditState state;
            Document(state, kFrames, channels);
            auto delay = lv2.make(kNoDelayUri, audio::WaveFormat::Pcm(44100, 16, channels));
            delay->LoadSettings(stateSetting(kNoDelayUri, {{"delay", float(kDelay)}, {"report_latency", mode}}));
            state.ApplyEffect({0, kFrames}, delay);
            ASSERT_EQ(state.Length(), kFrames) << "the length stays";
            std::vector<float> expected(static_cast<std::size_t>(kFrames * channels), 0.0f);
            const auto source = stairSamples(1, 0, kFrames - lag, channels);
            std::copy(source.begin(), source.end(), expected.begin() + lag * channels);
            for (const std::int32_t block : {100, 4500})
                EXPECT_EQ(firstDifference(renderAll(state, block), expected), -1)
                    << channels << " channels, mode " << mode << ", block " << block;
        }
    }
}

TEST_F(Lv2Edit, PresetsOfThePluginAppearAndSelect)
{
    auto amp = lv2.make(kAmpUri, format);
    std::int32_t count = 0;
    amp->Component().Invoke(QP_PRESET_COUNT, count);
    ASSERT_EQ(count, 2);
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < count; ++i) {
        char text[200] = {};
        QpPresetName request{i, 0, text, sizeof text, 0};
        amp->Component().Invoke(QP_PRESET_NAME, request);
        names.push_back(text);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Minus twelve", "Plus six"}));

    CEditState state;
    Document(state, 2000);
    QpPresetSelect select{1, 0};
    amp->Component().Invoke(QP_SELECT_PRESET, select);
    state.ApplyEffect({0, 2000}, amp);
    EXPECT_EQ(firstDifference(renderAll(state, 512), Scaled(2000, 0, 2000, Factor(6.0f))), -1);
    QpPresetSelect missing{2, 0};
    EXPECT_EQ(amp->Component().Call(QP_SELECT_PRESET, &missing, sizeof missing), QP_BAD_DATA);

    // A plug-in that ships presets of its own (with event ports and its own state).
    const std::string autotune = "http://gareus.org/oss/lv2/fat1";
    if (!lv2.has(autotune))
        return;
    auto fat = lv2.make(autotune, format);
    fat->Component().Invoke(QP_PRESET_COUNT, count);
    ASSERT_GE(count, 1);
    for (std::int32_t i = 0; i < count; ++i) {
        QpPresetSelect pick{i, 0};
        EXPECT_EQ(fat->Component().Call(QP_SELECT_PRESET, &pick, sizeof pick), CC_OK) << "preset " << i;
    }
}

TEST_F(Lv2Edit, SettingsThatAreDamagedOrForeignPutTheEffectBackToItsDefaults)
{
    CEditState state;
    Document(state, 1000);
    auto amp = Amp(-12.0f);
    std::vector<std::uint8_t> foreign = stateSetting(kNoDelayUri, {{"gain", 6.0f}});
    std::vector<std::uint8_t> damaged = stateSetting(kAmpUri, {{"gain", 6.0f}});
    damaged[damaged.size() / 2] ^= 0x10;
    for (const auto& bytes : {foreign, damaged, std::vector<std::uint8_t>{}}) {
        EXPECT_THROW(amp->LoadSettings(bytes), processing::CClassComException);
        CEditState copy;
        Document(copy, 1000);
        copy.ApplyEffect({0, 1000}, amp);
        EXPECT_EQ(firstDifference(renderAll(copy, 256), Scaled(1000, 0, 1000, 1.0f)), -1) << "gain 0 dB";
    }
}

// ---- records -------------------------------------------------------------------------------

class Lv2Records : public Lv2Edit {
protected:
    void SetUp() override
    {
        Lv2Edit::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(store.Open());
        services.sources.peakFolder = files.path();
        services.sources.tempFolder = files.path();
        services.servers = &lv2.servers;
    }

    std::shared_ptr<audio::CPCMAudio> StoreSource(std::int32_t frames)
    {
        Bytes pcm;
        for (std::int32_t i = 0; i < frames * 2; ++i)
            put16(pcm, static_cast<std::int16_t>(1000 + i * 7));
        const std::string path = files / "source.raw";
        writeAll(path, pcm);
        auto io = audio::FileIO::Open(path, platform::File::Read, 0);
        io->format = format;
        io->deleteOnClose = true;
        auto source = audio::CPCMAudio::Create(services.sources);
        EXPECT_TRUE(source->Attach(std::move(io)));
        EXPECT_TRUE(source->MoveIntoStore(store));
        return source;
    }

    TempFolder files;
    audio::FixedTempFolder folder{files.path()};
    audio::CTempStore store{folder};
    audio::EditServices services;
};

TEST_F(Lv2Records, ADocumentWithLv2EffectsReopensWithTheSameSettingsAndSamples)
{
    CEditState state;
    state.format = format;
    state.AddSource(StoreSource(6000));
    state.pieces.emplace_back(state.sources[0].get(), FrameRange{0, 6000});
    state.ApplyEffect({500, 4000}, Amp(-12.0f));
    if (lv2.has(kNoDelayUri)) {
        auto delay = lv2.make(kNoDelayUri, format);
        delay->LoadSettings(stateSetting(kNoDelayUri, {{"delay", 40.0f}, {"report_latency", 1.0f}}));
        state.ApplyEffect({3000, 6000}, delay);
    }

    audio::StoreWriter out(*store.GetFile(), store.DataEnd(), &store.FileLock());
    ASSERT_TRUE(state.WriteRecord(out, audio::kEditStateWriteAll, &store));
    ASSERT_TRUE(out.Flush());
    audio::StoreReader in(*store.GetFile(), store.DataEnd(), out.Position(), &store.FileLock(), &store);
    CEditState back;
    ASSERT_TRUE(back.ReadRecord(in, audio::kEditStateReadAll, services));

    ASSERT_EQ(back.effects.size(), state.effects.size());
    for (std::size_t i = 0; i < state.effects.size(); ++i)
        EXPECT_EQ(back.effects[i]->SaveSettings(), state.effects[i]->SaveSettings()) << "effect " << i;
    const auto original = renderAll(state, 700);
    ASSERT_EQ(original.size(), 6000u * kChannels);
    EXPECT_EQ(firstDifference(renderAll(back, 700), original), -1);
}

} // namespace
} // namespace quen::test
