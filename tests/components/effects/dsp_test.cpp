// Each effect's sound against a reference computed here from the effect's definition,
// processed in blocks that do not line up with anything in the signal.

#include <cmath>
#include <numbers>
#include <random>

#include "tests/components/effects/EffectsClient.h"

namespace quen::effects::test {
namespace {

// Sample rate given to every effect here; the echo delay and the DC test's tone frequency are
// computed from it.
constexpr std::int32_t kRate = 44100;

// Uniform samples in [-1, 1), the same for a given seed, so a test can keep an untouched copy to
// compare against.
std::vector<float> noise(std::size_t count, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = uniform(engine);
    return samples;
}

class EffectSound : public ::testing::Test {
protected:
    // Every test needs the loaded library; a failed load stops the test before any effect is made.
    void SetUp() override { ASSERT_TRUE(library.loaded()); }

    // A new effect for a section of frames in the given format.
    std::unique_ptr<EffectRef> make(const std::string& name, std::int32_t channels, std::int32_t frames)
    {
        // EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void;
        // failures are recorded and the effect is still returned.
        auto effect = std::make_unique<EffectRef>(library, kProcessingKey, effectIndex(name));
        EXPECT_TRUE(effect->valid()) << name;
        EXPECT_EQ(effect->setFormat(kRate, channels), CC_OK);
        EXPECT_EQ(effect->setSection(frames), CC_OK);
        return effect;
    }

    EffectsLibrary library;
};

TEST_F(EffectSound, AmplifyMultipliesByTheGainInDecibels)
{
    // Gains of presets 0 to 4 in order; 6 dB is a factor of 10^(6/20), about 1.995, and -12 dB
    // about 0.251.
    const double kPresetDb[] = {6.0, 3.0, -3.0, -6.0, -12.0};
    const auto input = noise(2 * 1000, 1);
    for (std::int32_t preset = 0; preset < 5; ++preset) {
        auto amplify = make("Amplify", 2, 1000);
        ASSERT_EQ(amplify->selectPreset(preset), CC_OK);
        auto samples = input;
        // Blocks of 333 frames: the 1000 frames are three full blocks and one of a single frame.
        ASSERT_EQ(amplify->process(samples, 2, 333), CC_OK);
        const double gain = std::pow(10.0, kPresetDb[preset] / 20.0);
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR(samples[i], input[i] * gain, 1e-6) << "preset " << preset << " sample " << i;
    }
}

// Fade gains: linear in amplitude, or linear in dB from -60 dB, shifted to start at 0.
double fadeGain(bool rising, bool logarithmic, std::int32_t frame, std::int32_t length)
{
    // t runs from 0 at the first frame to exactly 1 at the last, so length must be at least 2;
    // with 10001 frames, frame 5000 gives t = 0.5.
    const double t = static_cast<double>(frame) / (length - 1);
    const double s = rising ? t : 1.0 - t;
    if (!logarithmic)
        return s;
    // s = 1 is 0 dB and s = 0 is -60 dB, linear in between.
    const double decibels = -60.0 * (1.0 - s);
    // floor is 10^-3 = 0.001, the gain at -60 dB; subtracting it and dividing by 1 - floor maps s
    // = 0 to exactly 0 and s = 1 to exactly 1.
    const double floor = std::pow(10.0, -60.0 / 20.0);
    return (std::pow(10.0, decibels / 20.0) - floor) / (1.0 - floor);
}

TEST_F(EffectSound, FadesFollowTheirCurveFromEndPointToEndPoint)
{
    // An odd count, so the middle frame 5000 sits at t = 0.5 exactly.
    constexpr std::int32_t kFrames = 10001;
    // A constant 1 input makes each output sample equal to the gain itself.
    const std::vector<float> ones(2 * kFrames, 1.0f);
    for (const bool rising : {true, false}) {
        for (const bool logarithmic : {false, true}) {
            SCOPED_TRACE(std::string(rising ? "in" : "out") + (logarithmic ? " log" : " linear"));
            auto fade = make(rising ? "Fade in" : "Fade out", 2, kFrames);
            ASSERT_EQ(fade->selectPreset(logarithmic ? 1 : 0), CC_OK);
            auto samples = ones;
            // 777-frame blocks give 12 full ones and a last of 677, so the curve must follow the
            // frame position across block edges.
            ASSERT_EQ(fade->process(samples, 2, 777), CC_OK);
            // End points are compared exactly, not within a tolerance.
            EXPECT_EQ(samples[0], rising ? 0.0f : 1.0f);
            EXPECT_EQ(samples[2 * kFrames - 1], rising ? 1.0f : 0.0f);
            for (std::int32_t f = 0; f < kFrames; ++f) {
                const double expected = fadeGain(rising, logarithmic, f, kFrames);
                ASSERT_NEAR(samples[2 * static_cast<std::size_t>(f)], expected, 1e-5) << f;
                // Both channels must get the same gain.
                ASSERT_EQ(samples[2 * static_cast<std::size_t>(f)], samples[2 * static_cast<std::size_t>(f) + 1]);
            }
            // Half way the logarithmic curve sits 30 dB down, the linear one at 0.5.
            const double middle = samples[kFrames - 1];
            // Index kFrames - 1 = 10000 is the left sample of frame 5000; the logarithmic value
            // works out to about 0.0306.
            EXPECT_NEAR(middle, logarithmic ? (std::pow(10.0, -1.5) - 0.001) / 0.999 : 0.5, 1e-4);
        }
    }
}

TEST_F(EffectSound, EchoImpulseResponseDecaysByTheFeedback)
{
    // Preset "Short": 120 ms, feedback 0.2, mix 0.4.
    constexpr std::int32_t kFrames = kRate;
    // lround(0.120 × 44100) = 5292 frames.
    const std::size_t delay = static_cast<std::size_t>(std::lround(0.120 * kRate));
    auto echo = make("Echo", 2, kFrames);
    ASSERT_EQ(echo->selectPreset(0), CC_OK);

    std::vector<float> impulse(2 * kFrames, 0.0f);
    impulse[0] = 1.0f; // left only
    std::vector<float> expected(impulse.size(), 0.0f);
    // The dry impulse passes at full level.
    expected[0] = 1.0f;
    double level = 0.4;
    // Echo n lands at frame n × 5292 with level 0.4 × 0.2^(n-1): 0.4 at 5292, 0.08 at 10584, 0.016
    // at 15876; eight echoes fit, the last at 42336.
    for (std::size_t f = delay; f < kFrames; f += delay, level *= 0.2)
        expected[2 * f] = static_cast<float>(level);

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // The second pass matches only if the reset clears the echoes left in the effect by the
        // first.
        ASSERT_EQ(echo->call(QP_RESET, nullptr, 0), CC_OK);
        // Prefilled with -9 so any sample the effect leaves unwritten fails the comparison.
        std::vector<float> output(impulse.size(), -9.0f);
        // Separate input and output buffers, blocks of 1000 frames across the delay.
        for (std::int32_t at = 0; at < kFrames; at += 1000) {
            // 44100 = 44 × 1000 + 100, so the last block is 100 frames, and the 5292-frame delay
            // always spans block edges.
            const std::int32_t n = std::min(1000, kFrames - at);
            const std::size_t offset = 2 * static_cast<std::size_t>(at);
            QpProcessData block{impulse.data() + offset, output.data() + offset, n, at};
            ASSERT_EQ(echo->call(QP_PROCESS, block), CC_OK);
        }
        for (std::size_t i = 0; i < output.size(); ++i)
            ASSERT_NEAR(output[i], expected[i], 1e-6) << "sample " << i;
    }
}

TEST_F(EffectSound, EchoForgetsItsPastWhenTheBlockDoesNotFollow)
{
    auto echo = make("Echo", 1, kRate);
    std::vector<float> first(100, 0.0f);
    first[0] = 1.0f;
    ASSERT_EQ(echo->process(first, 1, 100), CC_OK);
    // A jump to another position: the impulse of frame 0 must not come back there.
    std::vector<float> later(20000, 0.0f);
    // Same buffer in and out, starting at frame 5000 though the previous block ended at 100; a
    // remembered impulse would reappear at frame 5292, index 292 here.
    QpProcessData block{later.data(), later.data(), 20000, 5000};
    ASSERT_EQ(echo->call(QP_PROCESS, block), CC_OK);
    for (const float s : later)
        ASSERT_EQ(s, 0.0f);
}

TEST_F(EffectSound, InvertSwapAndSilence)
{
    // 1500 samples: 500 frames of three channels, or 1500 mono frames.
    const auto input = noise(3 * 500, 2);
    {
        auto invert = make("Invert", 3, 500);
        auto samples = input;
        // 500 = 3 × 128 + 116, so the last block is partial.
        ASSERT_EQ(invert->process(samples, 3, 128), CC_OK);
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(samples[i], -input[i]);
    }
    {
        auto swap = make("Swap channels", 3, 500);
        auto samples = input;
        ASSERT_EQ(swap->process(samples, 3, 128), CC_OK);
        for (std::size_t f = 0; f < 500; ++f) {
            ASSERT_EQ(samples[3 * f], input[3 * f + 1]);
            ASSERT_EQ(samples[3 * f + 1], input[3 * f]);
            ASSERT_EQ(samples[3 * f + 2], input[3 * f + 2]) << "a third channel stays";
        }
        // With one channel there is nothing to swap, so the output must equal the input bit for
        // bit.
        auto mono = make("Swap channels", 1, 1500);
        auto monoSamples = input;
        ASSERT_EQ(mono->process(monoSamples, 1, 128), CC_OK);
        EXPECT_EQ(monoSamples, input);
    }
    {
        auto silence = make("Silence", 3, 500);
        auto samples = input;
        ASSERT_EQ(silence->process(samples, 3, 128), CC_OK);
        for (const float s : samples)
            ASSERT_EQ(s, 0.0f);
    }
}

TEST_F(EffectSound, DcOffsetIsRemovedAndTheSignalKept)
{
    constexpr std::int32_t kFrames = kRate;
    for (const float offset : {0.25f, -0.4f}) {
        SCOPED_TRACE(offset);
        std::vector<float> samples(2 * kFrames);
        std::vector<double> tone(kFrames);
        for (std::int32_t f = 0; f < kFrames; ++f) {
            // A 1 kHz tone of amplitude 0.5 rides on the offset in the left channel only.
            tone[static_cast<std::size_t>(f)] = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * f / kRate);
            samples[2 * static_cast<std::size_t>(f)] = static_cast<float>(offset + tone[static_cast<std::size_t>(f)]);
            samples[2 * static_cast<std::size_t>(f) + 1] = offset; // offset alone
        }
        auto dc = make("Remove DC offset", 2, kFrames);
        ASSERT_EQ(dc->process(samples, 2, 4096), CC_OK);
        double mean = 0.0;
        double worst = 0.0;
        // Mean and error are taken from frame 11025 on, letting the filter settle during the first
        // quarter second.
        for (std::int32_t f = kFrames / 4; f < kFrames; ++f) {
            const std::size_t i = 2 * static_cast<std::size_t>(f);
            mean += samples[i];
            worst = std::max(worst, std::abs(samples[i] - tone[static_cast<std::size_t>(f)]));
        }
        mean /= kFrames - kFrames / 4;
        EXPECT_LT(std::abs(mean), 1e-4);
        EXPECT_LT(worst, 0.01) << "a 1 kHz tone passes a 5 Hz high-pass nearly untouched";
        // The right channel, a constant offset, must be near zero at every frame, the first
        // included.
        for (std::int32_t f = 0; f < kFrames; ++f)
            ASSERT_NEAR(samples[2 * static_cast<std::size_t>(f) + 1], 0.0f, 1e-6) << f;
    }
}

} // namespace
} // namespace quen::effects::test
