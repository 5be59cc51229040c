#pragma once
// Fixtures of the edit-state tests: sources whose samples encode their source and position,
// a document built from (source, start, end) pieces beside the same audio as a plain sample
// array, and the real effects server (quen-effects.wpl) with a ratio-2.0 fixture server.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/audio/Renderer.h"
#include "editor/processing/ComponentServers.h"

namespace quen::test {

// Sample c of frame f of source id: id × 100000 + f × channels + c, exact in a float for the
// short sources of these tests; zeros outside the source.
class StairSource final : public audio::CMediaStream {
public:
    StairSource(int id, audio::FramePos length, std::uint16_t channels)
        : id(id), length(length), format(audio::WaveFormat::Pcm(44100, 16, channels).FloatView())
    {
    }
    static float Value(int id, std::int64_t frame, int channel, int channels)
    {
        return static_cast<float>(id * 100000 + frame * channels + channel);
    }

    std::int32_t GetFrameBytes() const override { return format.blockAlign; }
    std::int64_t GetFloatSize() const override { return std::int64_t{length} * format.blockAlign; }
    audio::FramePos GetLength() const override { return length; }
    audio::SampleBlock GetSamples(audio::FrameRange range) override
    {
        audio::SampleBlock block;
        block.frames = range.Length();
        block.channels = format.channels;
        block.samples.resize(static_cast<std::size_t>(block.frames) * format.channels);
        ReadSamples(range, block.samples.data());
        return block;
    }
    bool ReadSamples(audio::FrameRange range, float* out) override
    {
        const int channels = format.channels;
        for (std::int64_t f = range.start; f < range.end; ++f)
            for (int c = 0; c < channels; ++c)
                *out++ = f < 0 || f >= length ? 0.0f : Value(id, f, c, channels);
        return true;
    }
    audio::PeakBlock GetPeaks(audio::FrameRange, bool) override { return {}; }
    audio::WaveFormat GetFormat() const override { return format; }
    audio::WaveFormat GetSourceFormat() const override { return audio::WaveFormat::Pcm(44100, 16, format.channels); }

private:
    int id;
    audio::FramePos length;
    audio::WaveFormat format;
};

// The samples of source frames [start, end) of a stair source.
inline std::vector<float> stairSamples(int id, std::int64_t start, std::int64_t end, int channels)
{
    std::vector<float> out;
    for (std::int64_t f = start; f < end; ++f)
        for (int c = 0; c < channels; ++c)
            out.push_back(StairSource::Value(id, f, c, channels));
    return out;
}

// The whole document rendered in blocks of blockFrames.
inline std::vector<float> renderAll(const audio::CEditState& state, std::int32_t blockFrames)
{
    return audio::RenderRange(state, {0, static_cast<audio::FramePos>(state.Length())}, blockFrames);
}

// The index of the first differing sample, or −1 (sizes differing count as a difference at
// the shorter size).
inline std::int64_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<std::int64_t>(i);
    return a.size() == b.size() ? -1 : static_cast<std::int64_t>(n);
}

// Class keys of the effects the tests use.
inline constexpr CcClassKey kAmplifyKey{{0x51E7A001u, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}};
inline constexpr CcClassKey kInvertKey{{0x51E7A005u, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}};
inline constexpr CcClassKey kRatioKey{{0x52A71002u, 0x11E0B7A4u, 0x8C3D5E21u, 0x7F6A9B40u}};

// The gain of the amplifier's first factory preset (+6 dB), as it computes it.
inline float amplifyPlus6Gain()
{
    return static_cast<float>(std::pow(10.0, 6.0 / 20.0));
}

// The effects server and the ratio fixture, loaded into a server set of the test's own.
class EffectServers {
public:
    EffectServers()
    {
        loaded = servers.LoadServer(EFFECTS_LIBRARY) && servers.LoadServer(RATIO_FIXTURE_LIBRARY);
    }
    std::shared_ptr<audio::CEffectInstance> Make(const CcClassKey& key, const audio::WaveFormat& format)
    {
        auto effect = audio::CEffectInstance::CreateFromKey(key, &servers);
        effect->SetFormat(format);
        return effect;
    }
    std::shared_ptr<audio::CEffectInstance> AmplifyPlus6(const audio::WaveFormat& format)
    {
        auto effect = Make(kAmplifyKey, format);
        QpPresetSelect select{0, 0};
        effect->Component().Invoke(QP_SELECT_PRESET, select);
        return effect;
    }

    processing::CServerSet servers;
    bool loaded = false;
};

} // namespace quen::test
