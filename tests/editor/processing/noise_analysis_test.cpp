// Noise profile analysis: the positions it averages (a selection of exactly one transform
// length has one), the profile of white noise against its known spectrum written into the
// noise reducer's preset file byte for byte with the file's presets kept, and the reducer
// using that profile on a noisy tone.

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

#include "editor/processing/NoiseAnalysis.h"
#include "editor/processing/PluginPresets.h"
#include "tests/editor/processing/PluginViewFixture.h"

namespace quen::test {
namespace {

using audio::FrameRange;
using processing::kNoiseBins;

// Uniform noise in [-amplitude, amplitude), a fixed function of frame and channel.
float noise(std::int64_t frame, int channel, float amplitude)
{
    // Folds frame and channel into one 64-bit seed, where frame × 2 + channel keeps channels 0 and
    // 1 of a frame apart. Three xor-shift and multiply rounds then scramble it, so the same
    // arguments always give the same value.
    std::uint64_t z = static_cast<std::uint64_t>(frame) * 2 + static_cast<std::uint64_t>(channel) + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    // z >> 40 keeps the top 24 bits (0 to 16777215). Dividing by 2^23 maps them to [0, 2), and
    // subtracting 1 maps them to [-1, 1) before scaling, so the largest value gives about
    // amplitude × 0.99999988.
    return amplitude * (static_cast<float>(z >> 40) / static_cast<float>(1u << 23) - 1.0f);
}

// Each case is a selection width starting at frame 1000. The expected counts fit floor(width /
// 2048) capped at 100: 4096 gives 2, 2048 × 250 still gives 100, and 2047 frames cannot hold one
// 2048-frame read.
TEST(NoiseProfile, PositionsAveraged)
{
    const struct {
        std::int32_t width;
        std::int32_t positions; // 0: too short
    } cases[] = {{2047, 0}, {2048, 1}, {2049, 1}, {4096, 2}, {2048 * 100, 100}, {2048 * 250, 100}};
    for (const auto& c : cases) {
        std::int32_t reads = 0;
        // The reader checks that every requested block lies inside [1000, 1000 + width), fills it
        // with a constant 0.5 and counts its calls, so the count equals the positions actually
        // read.
        const processing::NoiseSampleReader read = [&](std::int64_t position, std::int32_t frames, float* out) {
            EXPECT_GE(position, 1000);
            EXPECT_LE(position + frames, 1000 + c.width);
            std::fill(out, out + frames, 0.5f);
            ++reads;
            return true;
        };
        processing::NoiseProfile profile;
        // One channel, so the profile holds one value per bin.
        const auto status = processing::ComputeNoiseProfile(read, {1000, 1000 + c.width}, 1, profile);
        if (c.positions == 0) {
            EXPECT_EQ(status, processing::NoiseAnalysisStatus::SelectionTooShort) << c.width;
            continue;
        }
        ASSERT_EQ(status, processing::NoiseAnalysisStatus::Done) << c.width;
        // Bin 0 of a constant 0.5 input is 0.5 times the window's sum. The 2048 points 0.5 − 0.5
        // cos(2πi/2047) sum to 1024 − 0.5 = 1023.5, because the cosines over i = 0 to 2046 cancel
        // and i = 2047 adds 1. Averaging keeps this the same for any count.
        EXPECT_EQ(profile.positions, c.positions) << c.width;
        EXPECT_EQ(reads, c.positions);
        // A constant: the window's sum at bin 0, whatever the number of positions.
        EXPECT_NEAR(profile.values[0], 0.5f * 1023.5f, 1.0f) << c.width;
    }
}

class NoiseAnalysisTest : public PluginViewTest {
protected:
    // The noise reducer's preset file in the fixture's user folder, which the analysis writes.
    std::string presetPath() const { return userFolder + processing::PresetFileName(processing::kNoiseReducerKey); }
};

TEST_F(NoiseAnalysisTest, WhiteNoiseProfileIsWrittenAsTheReducersLastPreset)
{
    const float amplitude = 0.3f;
    // 120 transform lengths of stereo noise, more than the 100 positions the averaging uses at
    // most.
    open(2048 * 120, [&](std::int64_t frame, int channel) { return noise(frame, channel, amplitude); });
    view.SetSelection({0, 2048 * 120});
    platform::createDirectory(userFolder);
    // The file already holds a "(last)" state {1, 2, 3} and two presets, so the test can tell that
    // the analysis replaces only "(last)" and keeps both presets.
    ASSERT_TRUE(processing::WritePresetFile(presetPath(),
        processing::SerializePresetFile(std::vector<std::uint8_t>{1, 2, 3},
            {{"First", {4}, true}, {"Second", {5, 6}, true}})));

    command(res::ID_NOISE_ANALYSIS);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], framework::AfxLoadString(res::IDS_NOISE_ANALYSIS_DONE));

    std::ifstream in(presetPath(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // 14 header bytes, then one 4-byte float per bin for each of the two channels.
    const std::size_t profileSize = 14 + 2 * kNoiseBins * 4;
    // The file is a 259-byte record head (a 255-byte name field and a 4-byte size) with the
    // profile as "(last)", then 4 more bytes, then the two presets, each a 259-byte head plus 1
    // and 2 state bytes.
    ASSERT_EQ(bytes.size(), 259 + profileSize + 4 + (259 + 1) + (259 + 2));
    // The name "(last)" followed by zeros; the loop checks the zero padding up to byte 254.
    EXPECT_EQ(std::memcmp(bytes.data(), "(last)\0\0\0", 9), 0);
    for (std::size_t i = 6; i < 255; ++i)
        ASSERT_EQ(bytes[i], 0);
    std::uint32_t size;
    std::memcpy(&size, bytes.data() + 255, 4);
    EXPECT_EQ(size, profileSize);
    const std::uint8_t header[14] = {0x9C, 0xFF, 50, 0, 1, 0, 0, 0, 2, 0, 2, 0, 0x01, 0x04};
    EXPECT_EQ(std::memcmp(bytes.data() + 259, header, 14), 0);

    // Bin-major per-channel averages against the noise's spectrum: a Hann-windowed
    // transform of white noise of variance a²/3 has E|X| = sqrt(pi/4 × var × sum w²).
    std::vector<float> values(2 * kNoiseBins);
    // Values start after the 14-byte header; index k × 2 + channel holds bin k of that channel.
    std::memcpy(values.data(), bytes.data() + 259 + 14, values.size() * 4);
    double windowPower = 0.0;
    for (int i = 0; i < 2048; ++i) {
        // The same 2048-point Hann window that gives 1023.5 at bin 0 in the previous test; its
        // squared sum is about 2048 × 3/8 = 768.
        const double w = 0.5 - 0.5 * std::cos(6.28318 * i / 2047.0);
        windowPower += w * w;
    }
    // With a = 0.3 the variance is 0.03, so expected ≈ sqrt(0.7854 × 0.03 × 768) ≈ 4.25.
    const double expected = std::sqrt(std::numbers::pi / 4.0 * amplitude * amplitude / 3.0 * windowPower);
    // Groups bins 64 to a band from bin 1, leaving out bin 0 and the top bin, where the transform
    // of a real signal is real and its magnitude has a different mean. Band averages smooth out
    // the scatter of single bins.
    for (int channel = 0; channel < 2; ++channel)
        for (int band = 0; band < 16; ++band) {
            double sum = 0.0;
            for (int k = 1 + 64 * band; k < 1 + 64 * (band + 1) && k < kNoiseBins - 1; ++k)
                sum += values[static_cast<std::size_t>(k) * 2 + static_cast<std::size_t>(channel)];
            // Counts bins by the same bound as the loop, so a last band that reaches kNoiseBins −
            // 1 counts fewer than 64.
            const int count = std::min(64, kNoiseBins - 2 - 64 * band);
            // Each band average must lie within 5% of the expected magnitude.
            EXPECT_NEAR(sum / count / expected, 1.0, 0.05) << "channel " << channel << " band " << band;
        }

    processing::PresetFileContent content;
    // Reading the file back through the preset reader shows that both earlier presets survived the
    // rewrite.
    ASSERT_EQ(processing::ReadPresetFile(presetPath(), true, content), processing::PresetFileStatus::Read);
    ASSERT_EQ(content.presets.size(), 2u);
    EXPECT_EQ(content.presets[0].name, "First");
    EXPECT_EQ(content.presets[1].state, (std::vector<std::uint8_t>{5, 6}));
}

TEST_F(NoiseAnalysisTest, ShortSelectionIsRefusedAndWritesNothing)
{
    // Of 10000 frames only 2047 are selected, one frame short of a transform length.
    open(10000, [](std::int64_t frame, int channel) { return noise(frame, channel, 0.1f); });
    view.SetSelection({0, 2047});
    command(res::ID_NOISE_ANALYSIS);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], framework::AfxLoadString(res::IDS_NOISE_SELECTION_TOO_SHORT));
    // The refusal leaves no preset file behind.
    EXPECT_FALSE(platform::fileExists(presetPath()));
}

TEST_F(NoiseAnalysisTest, ReducerWithTheProfileImprovesANoisyTone)
{
    const double rate = 44100.0;
    // The first second is noise alone; the 1000 Hz tone of amplitude 0.5 starts at frame 44100.
    const std::int64_t noiseOnly = 44100;
    const auto tone = [&](std::int64_t frame) {
        return frame < noiseOnly ? 0.0f : 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * frame / rate));
    };
    open(noiseOnly + 3 * 44100, [&](std::int64_t frame, int channel) { return tone(frame) + noise(frame, channel, 0.1f); });
    // The analysis covers only the noise-only second: 44100 frames give floor(44100 / 2048) = 21
    // positions.
    view.SetSelection({0, static_cast<audio::FramePos>(noiseOnly)});
    command(res::ID_NOISE_ANALYSIS);
    ASSERT_EQ(messages.size(), 1u);

    const FrameRange section{static_cast<audio::FramePos>(noiseOnly), static_cast<audio::FramePos>(noiseOnly + 3 * 44100)};
    view.SetSelection(section);
    const std::vector<float> before = samples(section);
    // The reducer's dialog is accepted as it opens. As the dialog tests show, it starts from the
    // preset file's "(last)" state, which the analysis has just written.
    script = [&](WindowHandle dialog) {
        click(dialog, IDOK);
        return true;
    };
    command(commandOf("Noise reducer"));
    ASSERT_EQ(dialogsShown, 1);
    const std::vector<float> after = samples(section);
    ASSERT_EQ(after.size(), before.size());

    // Signal-to-noise ratio over the middle of the section, the tone fitted by its best gain.
    const auto snr = [&](const std::vector<float>& x) {
        double dot = 0.0, power = 0.0;
        // Samples are interleaved stereo, so i / 2 is the frame; 2 × 4096 samples (4096 frames)
        // are skipped at each end of the section.
        for (std::size_t i = 2 * 4096; i < x.size() - 2 * 4096; ++i) {
            const double t = tone(noiseOnly + static_cast<std::int64_t>(i / 2));
            dot += x[i] * t;
            power += t * t;
        }
        // The least-squares gain for x ≈ gain × tone, so any scaling of the tone by the reducer
        // does not count as noise.
        const double gain = dot / power;
        double residual = 0.0;
        for (std::size_t i = 2 * 4096; i < x.size() - 2 * 4096; ++i) {
            const double t = gain * tone(noiseOnly + static_cast<std::int64_t>(i / 2));
            residual += (x[i] - t) * (x[i] - t);
        }
        // Fitted tone power over residual power, in decibels.
        return 10.0 * std::log10(gain * gain * power / residual);
    };
    // RecordProperty adds the improvement to the test report; at least 10 dB is required.
    const double gained = snr(after) - snr(before);
    RecordProperty("snr_improvement_db", std::to_string(gained));
    EXPECT_GE(gained, 10.0) << "before " << snr(before) << " dB, after " << snr(after) << " dB";
}

} // namespace
} // namespace quen::test
