// The effects driven through method 143: speed change (output longer or shorter than the
// input) and the noise reducer (output lagging its input), against references computed
// here: expected lengths, zero-crossing rates, and a noise profile measured in this file
// the way the editor's noise analysis measures it, with a DFT of the test's own.

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>

#include "tests/components/effects/EffectsClient.h"

namespace quen::effects::test {
namespace {

// Sample rate of every effect and signal here; crossingsPerSecond and toneLevel use it to turn
// sample counts into seconds and phases.
constexpr std::int32_t kRate = 44100;

// Runs a whole section through method 143 in blocks, then drains the effect.
std::vector<float> render(EffectRef& effect, const std::vector<float>& input, std::int32_t channels,
    std::int32_t blockFrames, double ratio)
{
    const auto frames = static_cast<std::int32_t>(input.size()) / channels;
    // Room per call is the block times the ratio rounded up plus QP_RESIZED_SLACK: 4096 frames at
    // ratio 1.5 give 6144 frames plus the slack; drain calls reuse the same scratch buffer.
    const auto room = static_cast<std::int32_t>(std::ceil(blockFrames * ratio)) + QP_RESIZED_SLACK;
    std::vector<float> scratch(static_cast<std::size_t>(room) * channels);
    std::vector<float> output;
    const auto collect = [&](const float* in, std::int32_t n, std::int32_t at) {
        // outputFrames starts at -1 so a call that never writes it shows up in the range checks
        // below.
        QpResizedData data{in, scratch.data(), n, at, room, -1};
        EXPECT_EQ(effect.call(QP_PROCESS_RESIZED, data), CC_OK) << "block at " << at;
        EXPECT_GE(data.outputFrames, 0);
        EXPECT_LE(data.outputFrames, room);
        // Only the frames the effect reports are appended; a negative count appends nothing.
        output.insert(output.end(), scratch.begin(), scratch.begin() + std::max(0, data.outputFrames) * channels);
        return data.outputFrames;
    };
    for (std::int32_t at = 0; at < frames; at += blockFrames)
        collect(input.data() + static_cast<std::size_t>(at) * channels, std::min(blockFrames, frames - at), at);
    // After the last block, calls with no input and zero frames at the section end collect what
    // the effect still holds, stopping at the first call that yields nothing or after eight calls.
    for (int drain = 0; drain < 8 && collect(nullptr, 0, frames) > 0; ++drain) {
    }
    return output;
}

// Every channel gets the same sine, with phase zero at frame 0.
std::vector<float> sine(std::int32_t frames, std::int32_t channels, double hz, double amplitude)
{
    std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
    for (std::int32_t f = 0; f < frames; ++f)
        for (std::int32_t c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(f) * channels + c] =
                static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * f / kRate));
    return samples;
}

// Picks channel c out of interleaved samples.
std::vector<float> channel(const std::vector<float>& samples, std::int32_t channels, std::int32_t c)
{
    std::vector<float> out;
    for (std::size_t i = static_cast<std::size_t>(c); i < samples.size(); i += static_cast<std::size_t>(channels))
        out.push_back(samples[i]);
    return out;
}

// Sign changes per second over [from, to) of a mono signal.
double crossingsPerSecond(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    int count = 0;
    // Counts neighbouring pairs where exactly one sample is negative; a sine of f Hz gives 2f such
    // changes per second.
    for (std::size_t i = from + 1; i < to; ++i)
        count += (x[i - 1] < 0.0f) != (x[i] < 0.0f) ? 1 : 0;
    // Scales the count to one second: 100 changes in 4410 samples is 1000 per second.
    return count * static_cast<double>(kRate) / static_cast<double>(to - from);
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

class SpeedChange : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.loaded()); }
    std::unique_ptr<EffectRef> make(std::int32_t preset, std::int32_t channels, std::int32_t frames)
    {
        auto effect = std::make_unique<EffectRef>(library, kProcessingKey, effectIndex("Speed change"));
        EXPECT_TRUE(effect->valid());
        EXPECT_EQ(effect->setFormat(kRate, channels), CC_OK);
        EXPECT_EQ(effect->selectPreset(preset), CC_OK);
        EXPECT_EQ(effect->setSection(frames), CC_OK);
        return effect;
    }
    EffectsLibrary library;
};

struct SpeedCase {
    std::int32_t preset;
    double ratio;
};
constexpr SpeedCase kSpeedCases[] = {{0, 0.5}, {1, 0.75}, {2, 1.5}, {3, 2.0}};

TEST_F(SpeedChange, OutputLengthIsTheRatioOfTheInputLength)
{
    for (const SpeedCase& c : kSpeedCases) {
        // 7 frames is shorter than either block size, so that section is a single partial block.
        for (const std::int32_t frames : {44100, 12345, 7}) {
            for (const std::int32_t block : {4096, 1001}) {
                SCOPED_TRACE("ratio " + std::to_string(c.ratio) + " frames " + std::to_string(frames) + " block "
                    + std::to_string(block));
                auto effect = make(c.preset, 2, frames);
                double ratio = 0.0;
                ASSERT_EQ(effect->call(QP_LENGTH_RATIO, ratio), CC_OK);
                // The reported ratio must match exactly, not within a tolerance.
                EXPECT_EQ(ratio, c.ratio);
                const auto out = render(*effect, sine(frames, 2, 440.0, 0.5), 2, block, c.ratio);
                // The expected length truncates ratio × frames: 12345 at 0.75 gives 9258, and 7 at
                // 1.5 gives 10.
                EXPECT_EQ(static_cast<std::int64_t>(out.size() / 2), static_cast<std::int64_t>(c.ratio * frames));
            }
        }
    }
}

TEST_F(SpeedChange, ASineKeepsItsLevelAndMovesItsFrequencyByTheRatio)
{
    // 441 Hz completes a cycle in exactly 100 frames.
    constexpr double kHz = 441.0;
    constexpr std::int32_t kFrames = 2 * kRate;
    for (const SpeedCase& c : kSpeedCases) {
        SCOPED_TRACE("ratio " + std::to_string(c.ratio));
        auto effect = make(c.preset, 2, kFrames);
        const auto out = render(*effect, sine(kFrames, 2, kHz, 0.5), 2, 3000, c.ratio);
        for (std::int32_t ch = 0; ch < 2; ++ch) {
            const auto x = channel(out, 2, ch);
            // Away from the section's edges, where the resampler starts and stops.
            const std::size_t from = x.size() / 10, to = x.size() - x.size() / 10;
            // Changing the length by the ratio divides the frequency by it: at ratio 2, 441 Hz
            // becomes 220.5 Hz, 441 crossings per second, within 0.5%.
            EXPECT_NEAR(crossingsPerSecond(x, from, to), 2.0 * kHz / c.ratio, 2.0 * kHz / c.ratio * 0.005);
            // A sine of amplitude 0.5 has an RMS of 0.5/√2, about 0.354; the output must stay
            // within 0.1 dB of it.
            EXPECT_NEAR(20.0 * std::log10(rms(x, from, to) / (0.5 / std::sqrt(2.0))), 0.0, 0.1);
        }
    }
}

TEST_F(SpeedChange, APassAfterAResetGivesTheSameSoundAgain)
{
    auto effect = make(1, 1, 20000);
    const auto input = sine(20000, 1, 1234.0, 0.3);
    const auto first = render(*effect, input, 1, 4096, 0.75);
    ASSERT_EQ(effect->call(QP_RESET, nullptr, 0), CC_OK);
    // Bit-for-bit equality: the reset must clear all state the first render left.
    EXPECT_EQ(render(*effect, input, 1, 4096, 0.75), first);
}

TEST_F(SpeedChange, RefusesBlockProcessingTooLittleRoomAndBlocksPastTheSection)
{
    // Preset 3 has ratio 2, so a 100-frame block needs 200 + QP_RESIZED_SLACK frames of room.
    auto effect = make(3, 1, 1000);
    std::vector<float> samples(1000, 0.25f), out(4 * 1000 + QP_RESIZED_SLACK);
    QpProcessData plain{samples.data(), samples.data(), 100, 0};
    // Plain block processing is refused while the ratio is not 1.
    EXPECT_EQ(effect->call(QP_PROCESS, plain), QP_BAD_DATA);
    // One frame less than the 200 + QP_RESIZED_SLACK this block needs; after the refusal
    // outputFrames must still be -1.
    QpResizedData tight{samples.data(), out.data(), 100, 0, 200 + QP_RESIZED_SLACK - 1, -1};
    EXPECT_EQ(effect->call(QP_PROCESS_RESIZED, tight), QP_BAD_DATA);
    EXPECT_EQ(tight.outputFrames, -1);
    // 950 + 100 = 1050 runs past the 1000-frame section.
    QpResizedData past{samples.data(), out.data(), 100, 950, 200 + QP_RESIZED_SLACK, -1};
    EXPECT_EQ(effect->call(QP_PROCESS_RESIZED, past), QP_BAD_DATA);
    // A null input with 100 frames, unlike render's drain calls, which pass null with zero frames.
    QpResizedData missing{nullptr, out.data(), 100, 0, 200 + QP_RESIZED_SLACK, -1};
    EXPECT_EQ(effect->call(QP_PROCESS_RESIZED, missing), CC_WRONG_SIZE);

    // At its default ratio of 1 the effect passes blocks through either method.
    EffectRef plainSpeed(library, kProcessingKey, effectIndex("Speed change"));
    // Only the section is set here, with no format or preset.
    ASSERT_EQ(plainSpeed.setSection(1000), CC_OK);
    auto copy = samples;
    EXPECT_EQ(plainSpeed.process(copy, 2, 100), CC_OK);
    EXPECT_EQ(copy, samples);
}

// ---- Noise reducer ----

const CcClassKey kNoiseReducerKey{{0xAC92B519u, 0x53B641D6u, 0x89C2BA98u, 0x44554B2Cu}};
// Window length of the analysis; kBins = 2048/2 + 1 covers 0 Hz up to the Nyquist frequency, all
// the distinct bins of a real signal's spectrum.
constexpr std::size_t kN = 2048;
constexpr std::size_t kBins = 1025;

// A radix-2 DFT in double precision, independent of the effect's FFT.
void fft(std::vector<std::complex<double>>& a)
{
    // n must be a power of two; the transform is in place, unscaled, with kernel e^(-2πik/n).
    const std::size_t n = a.size();
    // Bit-reversal permutation: j holds i with its bits reversed, advanced by a reversed increment
    // from the top bit down; swapping only when i < j swaps each pair once.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterfly stages, len doubling from 2 to n; w is the primitive len-th root of unity and wk
    // steps through its powers.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const auto w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// The noise profile of a whole signal as the analysis makes it: windows of 2048 with the
// 6.28318 Hann, hop width/100 (at least 2048), average magnitudes per bin and channel,
// bin-major, after the 14-byte header. Each channel's sum is divided by the number of
// positions: the profile holds that channel's average magnitude.
std::vector<std::uint8_t> measureProfile(const std::vector<float>& samples, std::int32_t channels)
{
    const std::size_t width = samples.size() / static_cast<std::size_t>(channels);
    // The hop is width/100 only when the signal holds at least 100 windows (204800 frames or
    // more); otherwise it steps a whole window, as 176400 frames (4 s) do.
    const std::size_t hop = width / kN >= 100 ? width / 100 : kN;
    std::vector<double> sums(kBins * static_cast<std::size_t>(channels), 0.0);
    std::size_t positions = 0;
    // A window must end strictly before width: 4096 frames give one position, 12288 give five,
    // 176400 give 86.
    for (std::size_t g = 0; g + kN < width; g += hop, ++positions) {
        for (std::int32_t c = 0; c < channels; ++c) {
            std::vector<std::complex<double>> frame(kN);
            for (std::size_t i = 0; i < kN; ++i) {
                // A Hann window over kN - 1, so the first sample weighs 0, with the constant
                // 6.28318 as the existing comment gives it.
                const double w = 0.5 - 0.5 * std::cos(6.28318 * static_cast<double>(i) / (kN - 1));
                frame[i] = w * samples[(g + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            }
            fft(frame);
            for (std::size_t k = 0; k < kBins; ++k)
                sums[k * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] += std::abs(frame[k]);
        }
    }
    // The 11th byte is set from the channel count; the other 13 bytes are fixed.
    std::vector<std::uint8_t> bytes = {0x9C, 0xFF, 50, 0, 1, 0, 0, 0, 2, 0,
        static_cast<std::uint8_t>(channels), 0, 0x01, 0x04};
    for (const double sum : sums) {
        // Each average is stored as a 4-byte float copied in the machine's byte order, so a stereo
        // profile is 14 + 8200 bytes.
        const float value = static_cast<float>(sum / static_cast<double>(positions));
        std::uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    return bytes;
}

// Uniform samples in [-level, level), repeatable for a given seed.
std::vector<float> whiteNoise(std::size_t count, float level, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> uniform(-level, level);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = uniform(engine);
    return samples;
}

// Amplitude of the hz component of a mono signal over [from, to), by projection.
double toneLevel(const std::vector<float>& x, double hz, std::size_t from, std::size_t to)
{
    // Projects onto cosine and sine at hz; over whole cycles a sine of amplitude A gives a vector
    // of length A·N/2, so 2·hypot/N returns A.
    double re = 0.0, im = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
        re += x[i] * std::cos(phase);
        im += x[i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(to - from);
}

class NoiseReducer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.loaded()); }
    std::unique_ptr<EffectRef> make(std::int32_t channels, std::int32_t frames)
    {
        // Found by class key with index 0, not by display name.
        auto effect = std::make_unique<EffectRef>(library, kNoiseReducerKey, 0);
        EXPECT_TRUE(effect->valid());
        EXPECT_EQ(effect->setFormat(kRate, channels), CC_OK);
        EXPECT_EQ(effect->setSection(frames), CC_OK);
        return effect;
    }
    // Returns the effect's status rather than asserting it, so tests can expect a refusal.
    static std::int32_t load(EffectRef& effect, std::vector<std::uint8_t> bytes)
    {
        MemoryStream stream(std::move(bytes));
        CcComponentRef ref = stream.ref();
        return effect.call(QP_LOAD_STATE, ref);
    }
    static std::vector<std::uint8_t> save(EffectRef& effect)
    {
        MemoryStream stream;
        CcComponentRef ref = stream.ref();
        // EXPECT because the function returns a value; the bytes are returned either way.
        EXPECT_EQ(effect.call(QP_SAVE_STATE, ref), CC_OK);
        return stream.bytes();
    }
    EffectsLibrary library;
};

TEST_F(NoiseReducer, IsTheEffectTheAnalysisLooksForUnderEnhancement)
{
    // Exactly one effect is registered under this key.
    ASSERT_EQ(library.count(kNoiseReducerKey), 1);
    EffectRef effect(library, kNoiseReducerKey, 0);
    const CcClassKey own = effect.key();
    EXPECT_EQ(std::memcmp(&own, &kNoiseReducerKey, sizeof own), 0);
    EXPECT_EQ(effect.text(QP_MENU_TEXT), "ENHANCEMENT\\");
    EXPECT_EQ(effect.text(QP_DISPLAY_NAME), "Noise reducer");
}

TEST_F(NoiseReducer, LowersNoiseItHasAProfileOfAndKeepsATone)
{
    constexpr std::int32_t kFrames = 4 * kRate;
    for (const std::int32_t channels : {1, 2}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        // Channels at different noise levels: a profile read in the wrong order fails.
        auto noise = whiteNoise(static_cast<std::size_t>(kFrames) * channels, 0.05f, 7);
        // In stereo every right-channel sample is scaled by 0.2, about 14 dB below the left; in
        // mono the factor is 1 and nothing changes.
        for (std::size_t i = 1; i < noise.size(); i += static_cast<std::size_t>(channels))
            noise[i] *= channels == 2 ? 0.2f : 1.0f;
        // The profile is measured from exactly the noise that is processed next.
        const auto profile = measureProfile(noise, channels);

        auto effect = make(channels, kFrames);
        ASSERT_EQ(load(*effect, profile), CC_OK);
        const auto quiet = render(*effect, noise, channels, 4096, 1.0);
        ASSERT_EQ(quiet.size(), noise.size());
        for (std::int32_t c = 0; c < channels; ++c) {
            const double before = rms(channel(noise, channels, c), 0, kFrames);
            const double after = rms(channel(quiet, channels, c), 0, kFrames);
            // Each channel's RMS must drop by more than 15 dB.
            EXPECT_LT(20.0 * std::log10(after / before), -15.0) << "channel " << c;
        }

        auto toned = sine(kFrames, channels, 1000.0, 0.25);
        for (std::size_t i = 0; i < toned.size(); ++i)
            toned[i] += noise[i];
        // Without the reset, state from the noise-only pass would carry into this one.
        ASSERT_EQ(effect->call(QP_RESET, nullptr, 0), CC_OK);
        const auto kept = render(*effect, toned, channels, 1500, 1.0);
        ASSERT_EQ(kept.size(), toned.size());
        for (std::int32_t c = 0; c < channels; ++c) {
            // Half a second is skipped at each end; the remaining 3 s hold exactly 3000 cycles of
            // 1000 Hz.
            const double level = toneLevel(channel(kept, channels, c), 1000.0, kRate / 2, kFrames - kRate / 2);
            EXPECT_NEAR(20.0 * std::log10(level / 0.25), 0.0, 1.0) << "channel " << c;
        }
    }
}

TEST_F(NoiseReducer, AProfileOfSilenceGivesTheInputBackInPlace)
{
    // Every bin lies above a zero threshold: gain 1, so the lag and the overlap-add must
    // line the output up with the input exactly.
    constexpr std::int32_t kFrames = 10000;
    // 4096 silent stereo frames give a single window and an all-zero profile.
    auto profile = measureProfile(std::vector<float>(2 * 4096, 0.0f), 2);
    auto effect = make(2, kFrames);
    ASSERT_EQ(load(*effect, profile), CC_OK);
    const auto input = whiteNoise(2 * kFrames, 0.5f, 3);
    // 777-frame blocks; any lag left in the output would shift it and fail the per-sample
    // comparison.
    const auto out = render(*effect, input, 2, 777, 1.0);
    ASSERT_EQ(out.size(), input.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], input[i], 1e-4) << "sample " << i;
}

TEST_F(NoiseReducer, ADamagedProfileIsRefusedAndTheSoundPassesUnchanged)
{
    constexpr std::int32_t kFrames = 6000;
    // 12288 stereo frames, five analysis positions.
    const auto noise = whiteNoise(2 * 3 * 4096, 0.05f, 11);
    const auto good = measureProfile(noise, 2);
    std::vector<std::vector<std::uint8_t>> damaged;
    auto wrongMarker = good;
    wrongMarker[0] = 0x9D;
    damaged.push_back(wrongMarker);
    auto wrongBins = good;
    wrongBins[12] = 0x00;
    damaged.push_back(wrongBins);
    auto wrongVersion = good;
    wrongVersion[2] = 49;
    damaged.push_back(wrongVersion);
    // A one-channel profile loaded into a two-channel effect.
    damaged.push_back(measureProfile(channel(noise, 2, 0), 1)); // a mono profile for stereo
    damaged.emplace_back(good.begin(), good.end() - 1);         // cut short
    damaged.emplace_back(good.begin(), good.begin() + 14);      // header alone
    auto notANumber = good;
    // Value 100 of the bin-major array is bin 50 of channel 0; all bits set makes it a NaN under
    // IEEE 754.
    std::memset(notANumber.data() + 14 + 4 * 100, 0xFF, 4);
    damaged.push_back(notANumber);
    auto trailing = good;
    trailing.push_back(0);                                      // no settings record after it
    damaged.push_back(trailing);

    const auto input = whiteNoise(2 * kFrames, 0.05f, 5);
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        auto effect = make(2, kFrames);
        ASSERT_EQ(load(*effect, good), CC_OK); // a profile held before is dropped too
        EXPECT_EQ(load(*effect, damaged[i]), QP_BAD_DATA);
        // Exact equality: after a refusal the effect passes audio through bit for bit.
        EXPECT_EQ(render(*effect, input, 2, 1000, 1.0), input);
    }
    // No profile at all: unchanged.
    auto fresh = make(2, kFrames);
    EXPECT_EQ(render(*fresh, input, 2, 1000, 1.0), input);
}

TEST_F(NoiseReducer, StateCarriesTheProfileAndTheSettings)
{
    constexpr std::int32_t kFrames = 3 * 4096;
    const auto noise = whiteNoise(kFrames, 0.05f, 21);
    auto effect = make(1, kFrames);
    ASSERT_EQ(load(*effect, measureProfile(noise, 1)), CC_OK);
    // The preset is chosen after the profile is loaded, so the saved state must hold both.
    ASSERT_EQ(effect->selectPreset(2), CC_OK);
    const auto saved = save(*effect);
    const auto reduced = render(*effect, noise, 1, 4096, 1.0);

    auto other = make(1, kFrames);
    ASSERT_EQ(load(*other, saved), CC_OK);
    // Loading and saving again reproduces the same bytes.
    EXPECT_EQ(save(*other), saved);
    // Identical output shows that both the profile and the settings came back.
    EXPECT_EQ(render(*other, noise, 1, 4096, 1.0), reduced);
    // The same profile at the default settings reduces less than the strong preset.
    auto defaults = make(1, kFrames);
    ASSERT_EQ(load(*defaults, measureProfile(noise, 1)), CC_OK);
    // A higher RMS at the default settings means less reduction than preset 2 gives.
    EXPECT_GT(rms(render(*defaults, noise, 1, 4096, 1.0), 0, kFrames), rms(reduced, 0, kFrames));
    // Block processing is refused: the output lags the input.
    std::vector<float> block(100, 0.0f);
    QpProcessData plain{block.data(), block.data(), 100, 0};
    // The effect that loaded the saved state refuses plain block processing.
    EXPECT_EQ(other->call(QP_PROCESS, plain), QP_BAD_DATA);
}

} // namespace
} // namespace quen::effects::test
