// Float to 16-bit PCM with noise shaping (and with dither and shaping), stereo and mono,
// beside a plain float-to-int16 loop (scale, round, clamp; no error state) over the same
// samples in the same run. Target: noise-shaped 16-bit output above 200 million samples
// per second.
//
// Usage: bench_audio_converter [MILLION_SAMPLES]   (default 400)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "editor/audio/SampleConverter.h"

using namespace quen::audio;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kBlockSamples = 2 * 2205; // 50 ms of stereo at 44.1 kHz, as the player gets it

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the compiler from dropping the conversions.
volatile std::uint32_t g_sink;

void plainLoop(std::int16_t* out, const float* in, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const float d = std::clamp(in[i] * 32767.0f, -32767.0f, 32767.0f);
        out[i] = static_cast<std::int16_t>(std::lrint(d));
    }
}

template <class Convert>
double bestRate(std::size_t totalSamples, Convert&& convert)
{
    double best = 0.0;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        for (std::size_t done = 0; done < totalSamples; done += kBlockSamples)
            convert();
        best = std::max(best, static_cast<double>(totalSamples) / secondsSince(start));
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t millions = argc > 1 ? static_cast<std::size_t>(std::atoll(argv[1])) : 400;
    const std::size_t total = std::max<std::size_t>(1, millions) * 1000000 / 5;

    // A tone with some noise at about -6 dBFS, with a few clipping peaks.
    std::vector<float> in(kBlockSamples);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < in.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float jitter = static_cast<float>(static_cast<int>(noise >> 16) - 32768) / 327680.0f;
        in[i] = 0.5f * std::sin(static_cast<float>(i / 2) * 0.0627f) + jitter + (i % 997 == 0 ? 0.8f : 0.0f);
    }
    std::vector<std::int16_t> out(kBlockSamples);

    const double plain = bestRate(total, [&] {
        plainLoop(out.data(), in.data(), in.size());
        g_sink = static_cast<std::uint16_t>(out[17]);
    });
    auto shapedRate = [&](unsigned channels, bool dither) {
        SampleConverter converter;
        converter.SetNoiseShaping(true);
        converter.SetDither(dither);
        return bestRate(total, [&] {
            converter.ConvertFrames(out.data(), in.data(), in.size() / channels, 16, channels);
            g_sink = static_cast<std::uint16_t>(out[17]);
        });
    };
    const double stereo = shapedRate(2, false);
    const double mono = shapedRate(1, false);
    const double stereoDither = shapedRate(2, true);

    std::printf("plain float -> int16 loop       : %7.1f M samples/s\n", plain / 1e6);
    std::printf("16-bit noise shaped, stereo     : %7.1f M samples/s (%.2fx the plain loop)\n", stereo / 1e6,
        stereo / plain);
    std::printf("16-bit noise shaped, mono       : %7.1f M samples/s (%.2fx the plain loop)\n", mono / 1e6,
        mono / plain);
    std::printf("16-bit dither + shaping, stereo : %7.1f M samples/s (%.2fx the plain loop)\n", stereoDither / 1e6,
        stereoDither / plain);
    std::printf("target: noise-shaped stereo above 200 M samples/s: %s\n", stereo > 200e6 ? "met" : "NOT met");
    return 0;
}
