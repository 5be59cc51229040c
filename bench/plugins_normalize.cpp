// Normalize on a 1-hour stereo 16-bit selection of a plain document (one source file):
// applying it, which reads the selection once through the view's host object for its peak
// and renders nothing, beside `cat FILE > /dev/null` of the same file in the same run
// (target: within 3x). Rendering the normalized selection is shown apart, for scale. Each
// figure is the best of three rounds. Nothing asserts on time.
//
// Usage: bench_plugins_normalize [FOLDER]
//   FOLDER defaults to a new folder in $TMPDIR (removed at the end).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ToneSource.h"
#include "editor/audio/EditState.h"
#include "editor/audio/EditStateSnapshot.h"
#include "editor/audio/PCMAudio.h"
#include "editor/audio/Renderer.h"
#include "editor/processing/ComponentServers.h"
#include "editor/processing/ViewHost.h"
#include "platform/base/File.h"

using namespace quen;
using namespace quen::audio;
using bench::Clock;
using bench::secondsSince;

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr FramePos kLength = 3600 * kRate;
constexpr std::int32_t kBlock = 65536;
const CcClassKey kNormalizeKey{{0x51E7A00Bu, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}};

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

int main(int argc, char** argv)
{
    bench::RunFolder folder(argc, argv, "quen-bench-normalize");
    processing::CServerSet servers;
    if (!servers.LoadServer(EFFECTS_LIBRARY)) {
        std::fprintf(stderr, "cannot load %s\n", EFFECTS_LIBRARY);
        return 1;
    }
    const WaveFormat format = WaveFormat::Pcm(kRate, 16, 2);
    const std::string path = folder.path() + "hour.raw";
    const auto source = bench::toneSource(folder.path(), "hour.raw", kRate, kLength);
    if (!source)
        return 1;
    const FrameRange selection{0, kLength};
    const std::string cat = "cat " + bench::quoted(path) + " > /dev/null";
    double read = 1e9, apply = 1e9, normalized = 1e9;
    float peak = 0.0f;
    for (int round = 0; round < 3; ++round) {
        read = std::min(read, bench::timeCommand(cat));

        CEditState document;
        document.format = format;
        document.AddSource(source);
        document.pieces.emplace_back(source.get(), selection);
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
        apply = std::min(apply, secondsSince(start));
        normalized = std::min(normalized, render(document, selection, peak));
    }
    std::printf("1 h stereo 16-bit selection: cat %.3f s; normalize applied (one peak read) %.3f s; "
                "the result rendered %.3f s (first sample %.3f)\n",
        read, apply, normalized, peak);
    std::printf("ratio apply/read: %.2fx (target: within 3x)\n", apply / read);
    return 0;
}
