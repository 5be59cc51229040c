// Normalize on a 1-hour stereo 44.1 kHz selection: applying it (which reads the selection
// once through the view's host object for its peak) and rendering the result, beside
// rendering the same selection without it in the same run (target: within 3x). The source
// makes its samples from the frame number, so the figures are the editor's, not a disk's.
// Each figure is the best of three rounds. Nothing asserts on time.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "editor/audio/EditState.h"
#include "editor/audio/EditStateSnapshot.h"
#include "editor/audio/Renderer.h"
#include "editor/processing/ComponentServers.h"
#include "editor/processing/ViewHost.h"

using namespace quen;
using namespace quen::audio;
using bench::Clock;
using bench::secondsSince;

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr FramePos kLength = 3600 * kRate;
constexpr std::int32_t kBlock = 65536;
const CcClassKey kNormalizeKey{{0x51E7A00Bu, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}};

class PatternSource final : public CMediaStream {
public:
    std::int32_t GetFrameBytes() const override { return 4; }
    std::int64_t GetFloatSize() const override { return std::int64_t{kLength} * 8; }
    FramePos GetLength() const override { return kLength; }
    SampleBlock GetSamples(FrameRange) override { return {}; }
    bool ReadSamples(FrameRange range, float* out) override
    {
        for (FramePos f = range.start; f < range.end; ++f) {
            const float value = static_cast<float>(static_cast<int>((f * 37) & 1023) - 512) * (0.25f / 512.0f);
            *out++ = value;
            *out++ = -value;
        }
        return true;
    }
    PeakBlock GetPeaks(FrameRange, bool) override { return {}; }
    WaveFormat GetFormat() const override { return WaveFormat::Pcm(kRate, 16, 2).FloatView(); }
    WaveFormat GetSourceFormat() const override { return WaveFormat::Pcm(kRate, 16, 2); }
};

double render(const CEditState& document, FrameRange range, float& peak)
{
    std::vector<float> block(static_cast<std::size_t>(kBlock) * 2);
    const auto start = Clock::now();
    CRenderer renderer(document);
    renderer.Begin(range, kBlock);
    peak = 0.0f;
    for (;;) {
        const std::int32_t frames = renderer.Next(block.data(), kBlock);
        if (frames <= 0)
            break;
        peak = std::max(peak, std::fabs(block[0]));
    }
    return secondsSince(start);
}

} // namespace

int main()
{
    processing::CServerSet servers;
    if (!servers.LoadServer(EFFECTS_LIBRARY)) {
        std::fprintf(stderr, "cannot load %s\n", EFFECTS_LIBRARY);
        return 1;
    }
    auto source = std::make_shared<PatternSource>();
    const FrameRange selection{0, kLength};
    double plain = 1e9, normalized = 1e9, apply = 1e9;
    float peak = 0.0f;
    for (int round = 0; round < 3; ++round) {
        CEditState document;
        document.format = source->GetSourceFormat();
        document.AddSource(source);
        document.pieces.emplace_back(source.get(), selection);
        plain = std::min(plain, render(document, selection, peak));

        const auto start = Clock::now();
        processing::CViewHost host(CopyWithOwnEffects(document, &servers), selection);
        auto effect = CEffectInstance::CreateFromKey(kNormalizeKey, &servers);
        effect->SetFormat(document.format);
        CcComponentRef ref = host.Ref();
        effect->Component().Invoke(QP_ATTACH_HOST, ref);
        effect->SetSectionLength(kLength);
        document.ApplyEffect(selection, effect);
        CcComponentRef none = processing::CViewHost::NullRef();
        effect->Component().Invoke(QP_ATTACH_HOST, none);
        const double applied = secondsSince(start);
        apply = std::min(apply, applied);
        normalized = std::min(normalized, applied + render(document, selection, peak));
    }
    std::printf("1 h stereo selection: render %.3f s; normalize: apply (peak read) %.3f s, apply + render %.3f s\n",
        plain, apply, normalized);
    std::printf("normalize / render: %.2fx (target within 3x)\n", normalized / plain);
    return 0;
}
