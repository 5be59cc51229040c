// Rendering chains whose effects change the length (the speed change) or lag their output
// (the noise reducer) through the real effects server: the rendered length follows the
// chain's ratio, a sine's frequency moves by it, a pass that starts inside a piece finds
// the same sound, and a lagging effect that leaves the sound alone gives it back in place.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/editor/audio/EditTestSupport.h"

namespace quen::test {
namespace {

using audio::CEditState;
using audio::FrameRange;

constexpr int kChannels = 2;
constexpr std::int32_t kRate = 44100;
constexpr double kHz = 441.0;
constexpr CcClassKey kSpeedKey{{0x51E7A009u, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}};
constexpr CcClassKey kNoiseKey{{0xAC92B519u, 0x53B641D6u, 0x89C2BA98u, 0x44554B2Cu}};

// Samples from a function of (frame, channel); zeros outside the source.
class FunctionSource final : public audio::CMediaStream {
public:
    using Function = float (*)(std::int64_t, int);
    FunctionSource(Function function, audio::FramePos length)
        : function(function), length(length), format(audio::WaveFormat::Pcm(kRate, 16, kChannels).FloatView())
    {
    }
    std::int32_t GetFrameBytes() const override { return format.blockAlign; }
    std::int64_t GetFloatSize() const override { return std::int64_t{length} * format.blockAlign; }
    audio::FramePos GetLength() const override { return length; }
    audio::SampleBlock GetSamples(audio::FrameRange range) override
    {
        audio::SampleBlock block;
        block.frames = range.Length();
        block.channels = kChannels;
        block.samples.resize(static_cast<std::size_t>(block.frames) * kChannels);
        ReadSamples(range, block.samples.data());
        return block;
    }
    bool ReadSamples(audio::FrameRange range, float* out) override
    {
        for (std::int64_t f = range.start; f < range.end; ++f)
            for (int c = 0; c < kChannels; ++c)
                *out++ = f < 0 || f >= length ? 0.0f : function(f, c);
        return true;
    }
    audio::PeakBlock GetPeaks(audio::FrameRange, bool) override { return {}; }
    audio::WaveFormat GetFormat() const override { return format; }
    audio::WaveFormat GetSourceFormat() const override { return audio::WaveFormat::Pcm(kRate, 16, kChannels); }

private:
    Function function;
    audio::FramePos length;
    audio::WaveFormat format;
};

float Sine(std::int64_t f, int)
{
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * kHz * static_cast<double>(f) / kRate));
}

// A noisy signal whose channels differ.
float Noise(std::int64_t f, int c)
{
    std::uint32_t x = static_cast<std::uint32_t>(f * 2 + c) * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return static_cast<float>(x % 20001u) / 20000.0f - 0.5f;
}

// Sign changes per second of channel 0 over frames [from, to).
double crossingsPerSecond(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    int count = 0;
    for (std::size_t f = from + 1; f < to; ++f)
        count += (x[(f - 1) * kChannels] < 0.0f) != (x[f * kChannels] < 0.0f) ? 1 : 0;
    return count * static_cast<double>(kRate) / static_cast<double>(to - from);
}

// Renders range in blocks; fails the test when the renderer reports a failure.
std::vector<float> render(const CEditState& state, FrameRange range, std::int32_t block)
{
    audio::CRenderer renderer(state);
    EXPECT_TRUE(renderer.Begin(range, block));
    std::vector<float> out(static_cast<std::size_t>(range.Length()) * kChannels);
    std::size_t at = 0;
    while (const std::int32_t got = renderer.Next(out.data() + at, block))
        at += static_cast<std::size_t>(got) * kChannels;
    EXPECT_FALSE(renderer.Failed());
    return out;
}

class ResizedRender : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(effects.loaded); }

    std::shared_ptr<audio::CEffectInstance> Speed(int preset)
    {
        auto effect = effects.Make(kSpeedKey, format);
        QpPresetSelect select{preset, 0};
        effect->Component().Invoke(QP_SELECT_PRESET, select);
        return effect;
    }

    // A noise reducer holding a profile far below the signal: it lowers nothing.
    std::shared_ptr<audio::CEffectInstance> FlatNoiseReducer()
    {
        std::vector<std::uint8_t> bytes;
        const auto put16 = [&](std::uint16_t v) {
            bytes.push_back(static_cast<std::uint8_t>(v));
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        };
        for (const std::uint16_t v : {static_cast<std::uint16_t>(-100), std::uint16_t{50}, std::uint16_t{1},
                 std::uint16_t{0}, std::uint16_t{2}, std::uint16_t{kChannels}, std::uint16_t{1025}})
            put16(v);
        const auto tiny = std::bit_cast<std::uint32_t>(1.0e-9f);
        for (int i = 0; i < kChannels * 1025; ++i)
            for (int b = 0; b < 4; ++b)
                bytes.push_back(static_cast<std::uint8_t>(tiny >> (8 * b)));
        auto effect = effects.Make(kNoiseKey, format);
        effect->LoadSettings(bytes);
        return effect;
    }

    const audio::WaveFormat format = audio::WaveFormat::Pcm(kRate, 16, kChannels);
    EffectServers effects;
};

TEST_F(ResizedRender, ASpeedChangeScalesTheLengthAndTheFrequency)
{
    struct Case {
        int preset;
        double ratio;
    };
    auto sine = std::make_shared<FunctionSource>(&Sine, kRate);
    for (const Case c : {Case{3, 2.0}, Case{0, 0.5}}) {
        CEditState state;
        state.format = format;
        state.AddSource(sine);
        // Two pieces of one source share the instance: the section runs across the splice.
        state.pieces.emplace_back(sine.get(), FrameRange{0, kRate / 2});
        state.pieces.emplace_back(sine.get(), FrameRange{kRate / 2, kRate});
        state.ApplyEffect({0, kRate}, Speed(c.preset));
        const std::int64_t length = state.Length();
        EXPECT_NEAR(static_cast<double>(length), c.ratio * kRate, 1.0) << "ratio " << c.ratio;

        for (const std::int32_t block : {1000, 4096}) {
            const auto out = render(state, {0, static_cast<audio::FramePos>(length)}, block);
            const std::size_t frames = out.size() / kChannels;
            ASSERT_EQ(static_cast<std::int64_t>(frames), length);
            // Away from the ends and the splice: the frequency moves by the ratio.
            const std::size_t quarter = frames / 4;
            for (const std::size_t from : {frames / 16, frames / 2 + frames / 16})
                EXPECT_NEAR(crossingsPerSecond(out, from, from + quarter), 2.0 * kHz / c.ratio,
                    2.0 * kHz / c.ratio * 0.01)
                    << "ratio " << c.ratio << " block " << block << " from " << from;
            float peak = 0.0f;
            for (std::size_t i = 0; i < out.size(); ++i)
                peak = std::max(peak, std::abs(out[i]));
            EXPECT_NEAR(peak, 0.5f, 0.05f);
        }

        // A pass from inside the first piece starts the effect there and soon sounds as the
        // whole pass does.
        const auto whole = render(state, {0, static_cast<audio::FramePos>(length)}, 1024);
        const auto from = static_cast<audio::FramePos>(length / 5);
        const auto part = render(state, {from, static_cast<audio::FramePos>(length)}, 1024);
        float worst = 0.0f;
        for (std::size_t i = 2000 * kChannels; i < static_cast<std::size_t>(length / 10) * kChannels; ++i)
            worst = std::max(worst, std::abs(part[i] - whole[static_cast<std::size_t>(from) * kChannels + i]));
        EXPECT_LT(worst, 1.0e-3f) << "ratio " << c.ratio;
    }
}

TEST_F(ResizedRender, ANoiseReducerThatLowersNothingGivesTheSoundBackInPlace)
{
    constexpr audio::FramePos kLength = 20000;
    auto noise = std::make_shared<FunctionSource>(&Noise, kLength);
    CEditState state;
    state.format = format;
    state.AddSource(noise);
    state.pieces.emplace_back(noise.get(), FrameRange{0, kLength});
    // The section starts and ends inside the piece; its last piece follows another.
    state.ApplyEffect({3000, 15000}, FlatNoiseReducer());
    ASSERT_EQ(state.Length(), kLength);
    const auto model = noise->GetSamples({0, kLength}).samples;
    for (const FrameRange range : {FrameRange{0, kLength}, FrameRange{9001, kLength}, FrameRange{14000, 16000}}) {
        for (const std::int32_t block : {333, 4096}) {
            const auto out = render(state, range, block);
            float worst = 0.0f;
            std::int64_t worstAt = -1;
            for (std::size_t i = 0; i < out.size(); ++i) {
                const float difference = std::abs(out[i] - model[static_cast<std::size_t>(range.start) * kChannels + i]);
                if (difference > worst) {
                    worst = difference;
                    worstAt = static_cast<std::int64_t>(i / kChannels) + range.start;
                }
            }
            EXPECT_LT(worst, 1.0e-4f) << "from " << range.start << " block " << block << " at frame " << worstAt;
        }
    }
}

} // namespace
} // namespace quen::test
