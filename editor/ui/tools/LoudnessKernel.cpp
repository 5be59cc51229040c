#include "editor/ui/tools/LoudnessKernel.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define QUEN_KERNEL_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QUEN_KERNEL_CLONES
#endif

// The helpers below pass vectors by value; they are inlined into the kernel, so how such
// values would cross a call on a target without AVX never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quen::ui::tools::kernel {

namespace {

// Lanes floats handled as one value; the compiler maps the operations on it to the vector
// registers of the target (two 4-float halves on the baseline, one register with AVX).
typedef float Vec __attribute__((vector_size(Lanes * sizeof(float))));

Vec load(const float (&lanes)[Lanes])
{
    Vec v;
    for (int l = 0; l < Lanes; ++l)
        v[l] = lanes[l];
    return v;
}

void store(float (&lanes)[Lanes], Vec v)
{
    for (int l = 0; l < Lanes; ++l)
        lanes[l] = v[l];
}

Vec magnitude(Vec x)
{
    return x < 0.0f ? -x : x;
}

// A filter ringing out into silence ends in subnormal numbers, which the processor handles
// a hundred times slower than others: while the kernel runs they are taken as zeros (far
// below anything the figures show).
class FlushSubnormals {
public:
#if defined(__SSE__)
    FlushSubnormals() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | 0x8040); } // FTZ | DAZ
    ~FlushSubnormals() { _mm_setcsr(m_saved); }

private:
    unsigned m_saved;
#endif
};

} // namespace

KWeighting KWeighting::ForRate(std::uint32_t rate)
{
    const double fs = rate;
    KWeighting k;
    {
        // The high shelf: +4 dB above about 1.7 kHz, the head's effect on what is heard.
        const double f0 = 1681.974450955533;
        const double gainDb = 3.999843853973347;
        const double q = 0.7071752369554196;
        const double kk = std::tan(std::numbers::pi * f0 / fs);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + kk / q + kk * kk;
        k.shelf.b0 = static_cast<float>((vh + vb * kk / q + kk * kk) / a0);
        k.shelf.b1 = static_cast<float>(2.0 * (kk * kk - vh) / a0);
        k.shelf.b2 = static_cast<float>((vh - vb * kk / q + kk * kk) / a0);
        k.shelf.a1 = static_cast<float>(2.0 * (kk * kk - 1.0) / a0);
        k.shelf.a2 = static_cast<float>((1.0 - kk / q + kk * kk) / a0);
    }
    {
        // The high pass at about 38 Hz (numerator 1, −2, 1).
        const double f0 = 38.13547087602444;
        const double q = 0.5003270373238773;
        const double kk = std::tan(std::numbers::pi * f0 / fs);
        const double a0 = 1.0 + kk / q + kk * kk;
        k.highPass.b0 = 1.0f;
        k.highPass.b1 = -2.0f;
        k.highPass.b2 = 1.0f;
        k.highPass.a1 = static_cast<float>(2.0 * (kk * kk - 1.0) / a0);
        k.highPass.a2 = static_cast<float>((1.0 - kk / q + kk * kk) / a0);
    }
    return k;
}

void LaneState::CarryLastLane()
{
    for (float* v : {x1, x2, y1, y2, z1, z2})
        v[0] = v[Lanes - 1];
}

QUEN_KERNEL_CLONES
void MeasureChunk(const ChunkArgs& a, const KWeighting& k, LaneState& state, ChannelTotals& totals)
{
    [[maybe_unused]] FlushSubnormals flush;
    const std::size_t stride = static_cast<std::size_t>(a.channels);
    const std::size_t laneStride = static_cast<std::size_t>(a.laneFrames) * stride;
    const float* data = a.frames + a.channel;

    // The lanes' samples at one position of their stretches, built as one value (element by
    // element it would go through memory and stall the load that follows).
    static_assert(Lanes == 8);
    const std::size_t d = laneStride;
    const auto gather = [d](const float* p, Vec& x) {
        x = Vec{p[0], p[d], p[2 * d], p[3 * d], p[4 * d], p[5 * d], p[6 * d], p[7 * d]};
    };

    Vec x1 = load(state.x1), x2 = load(state.x2), y1 = load(state.y1), y2 = load(state.y2), z1 = load(state.z1),
        z2 = load(state.z2);
    const Biquad s = k.shelf;
    const Biquad h = k.highPass;
    // One step of both stages; the term of the newest output is added last, so that the
    // chain from one sample to the next is one multiply and one add long.
    const auto filter = [&](Vec x) {
        const Vec y = (s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a2 * y2) - s.a1 * y1;
        x2 = x1;
        x1 = x;
        const Vec z = ((y - 2.0f * y1 + y2) - h.a2 * z2) - h.a1 * z1;
        y2 = y1;
        y1 = y;
        z2 = z1;
        z1 = z;
        return z;
    };

    if (a.warmUpFrames > 0) {
        // Lanes 1.. start from silence before their stretch; lane 0 keeps its state.
        const LaneState kept = state;
        const Vec lane0 = {1.0f, 0, 0, 0, 0, 0, 0, 0};
        x1 *= lane0, x2 *= lane0, y1 *= lane0, y2 *= lane0, z1 *= lane0, z2 *= lane0;
        for (std::int64_t i = -a.warmUpFrames; i < 0; ++i) {
            const float* p = data + i * static_cast<std::int64_t>(stride);
            filter(Vec{0.0f, p[d], p[2 * d], p[3 * d], p[4 * d], p[5 * d], p[6 * d], p[7 * d]});
        }
        x1[0] = kept.x1[0], x2[0] = kept.x2[0], y1[0] = kept.y1[0], y2[0] = kept.y2[0], z1[0] = kept.z1[0],
        z2[0] = kept.z2[0];
    }

    const std::int64_t blocks = a.laneFrames / a.blockFrames;
    double sum = 0.0, sumSquares = 0.0;
    Vec peak = {};
    for (std::int64_t b = 0; b < blocks; ++b) {
        Vec energy = {}, blockSum = {}, blockSquares = {};
        const float* p = data + static_cast<std::size_t>(b * a.blockFrames) * stride;
        for (std::int32_t i = 0; i < a.blockFrames; ++i, p += stride) {
            Vec x;
            gather(p, x);
            blockSum += x;
            blockSquares += x * x;
            const Vec m = magnitude(x);
            peak = m > peak ? m : peak;
            const Vec z = filter(x);
            energy += z * z;
        }
        for (int l = 0; l < Lanes; ++l) {
            a.energies[l * blocks + b] += a.weight * energy[l];
            sum += blockSum[l];
            sumSquares += blockSquares[l];
        }
    }
    totals.sum += sum;
    totals.sumSquares += sumSquares;
    for (int l = 0; l < Lanes; ++l)
        if (peak[l] > totals.peak)
            totals.peak = peak[l];
    store(state.x1, x1), store(state.x2, x2), store(state.y1, y1), store(state.y2, y2), store(state.z1, z1),
        store(state.z2, z2);
}

void PrimeLaneZero(const float* frames, std::int64_t count, int channels, int channel, const KWeighting& k,
    LaneState& state)
{
    float x1 = state.x1[0], x2 = state.x2[0], y1 = state.y1[0], y2 = state.y2[0], z1 = state.z1[0], z2 = state.z2[0];
    const Biquad s = k.shelf;
    const Biquad h = k.highPass;
    for (std::int64_t i = 0; i < count; ++i) {
        const float x = frames[i * channels + channel];
        const float y = (s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a2 * y2) - s.a1 * y1;
        x2 = x1;
        x1 = x;
        const float z = ((y - 2.0f * y1 + y2) - h.a2 * z2) - h.a1 * z1;
        y2 = y1;
        y1 = y;
        z2 = z1;
        z1 = z;
    }
    state.x1[0] = x1, state.x2[0] = x2, state.y1[0] = y1, state.y2[0] = y2, state.z1[0] = z1, state.z2[0] = z2;
}

} // namespace quen::ui::tools::kernel
