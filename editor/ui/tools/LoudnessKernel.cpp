#include "editor/ui/tools/LoudnessKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "editor/audio/VectorClones.h"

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
    for (float* v : {s1, s2, h1, h2})
        v[0] = v[Lanes - 1];
}

namespace {

typedef int IVec __attribute__((vector_size(Lanes * sizeof(int))));
typedef double PairVec __attribute__((vector_size(Lanes / 2 * sizeof(double))));

// Half the lanes' sample pairs of two neighbouring channels, one 8-byte load per lane (the
// first lane's left as zeros when it has nothing to read).
// p points at the second of four lanes, d from lane to lane.
template <bool kFirst>
[[gnu::always_inline]] inline void loadPairs(const float* p, std::ptrdiff_t d, Vec& out)
{
    double q0 = 0.0, q1, q2, q3;
    if constexpr (kFirst)
        std::memcpy(&q0, p - d, sizeof q0);
    std::memcpy(&q1, p, sizeof q1);
    std::memcpy(&q2, p + d, sizeof q2);
    std::memcpy(&q3, p + 2 * d, sizeof q3);
    out = reinterpret_cast<Vec>(PairVec{q0, q1, q2, q3});
}

// One channel's filter and figures over the lanes, kept in registers while a chunk runs.
struct Lane {
    Vec s1, s2, h1, h2;

    [[gnu::always_inline]] void load(const LaneState& state)
    {
        s1 = kernel::load(state.s1), s2 = kernel::load(state.s2);
        h1 = kernel::load(state.h1), h2 = kernel::load(state.h2);
    }
    [[gnu::always_inline]] void save(LaneState& state) const
    {
        store(state.s1, s1), store(state.s2, s2), store(state.h1, h1), store(state.h2, h2);
    }
    // Lanes 1.. start from silence.
    [[gnu::always_inline]] void clearOthers()
    {
        const Vec first = {1, 0, 0, 0, 0, 0, 0, 0};
        s1 *= first, s2 *= first, h1 *= first, h2 *= first;
    }
    [[gnu::always_inline]] void keepFirst(const Lane& kept)
    {
        s1[0] = kept.s1[0], s2[0] = kept.s2[0], h1[0] = kept.h1[0], h2[0] = kept.h2[0];
    }
    // One step of both stages (as PrimeLaneZero takes it, on every lane).
    [[gnu::always_inline]] void filter(const KWeighting& k, const Vec& x, Vec& z)
    {
        const Biquad& s = k.shelf;
        const Biquad& h = k.highPass;
        const Vec y = s.b0 * x + s1;
        s1 = s.b1 * x + s2 - s.a1 * y;
        s2 = s.b2 * x - s.a2 * y;
        z = y + h1;
        h1 = h2 - 2.0f * y - h.a1 * z;
        h2 = y - h.a2 * z;
    }
    [[gnu::always_inline]] void measure(const KWeighting& k, const Vec& x, float weight, Vec& energy)
    {
        Vec z;
        filter(k, x, z);
        energy += weight * (z * z);
    }
};

// Filters one channel of a chunk, or two neighbouring ones read as sample pairs.
template <int N>
[[gnu::always_inline]] inline void measure(const ChunkArgs& a, const KWeighting& k)
{
    static_assert(Lanes == 8 && (N == 1 || N == 2));
    const std::size_t stride = static_cast<std::size_t>(a.channels);
    const auto d = static_cast<std::ptrdiff_t>(a.laneFrames * a.channels); // lane to lane
    // Positions are taken at lane 1: lane 0's warm-up would lie before the chunk.
    const float* data = a.frames + a.channel + d;
    // The lanes' samples at one position of their stretches, built in registers (element by
    // element through memory, the load that follows would stall). p is lane 1's sample;
    // with kFirst false, lane 0 reads nothing.
    const auto gather = [d]<bool kFirst>(const float* p, Vec& left, Vec& right) {
        if constexpr (N == 1) {
            left = Vec{kFirst ? p[-d] : 0.0f, p[0], p[d], p[2 * d], p[3 * d], p[4 * d], p[5 * d], p[6 * d]};
            (void)right;
        } else {
            Vec low, high;
            loadPairs<kFirst>(p, d, low);
            loadPairs<true>(p + 4 * d, d, high);
#if defined(__clang__)
            left = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
            right = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
#else
            left = __builtin_shuffle(low, high, IVec{0, 2, 4, 6, 8, 10, 12, 14});
            right = __builtin_shuffle(low, high, IVec{1, 3, 5, 7, 9, 11, 13, 15});
#endif
        }
    };

    Lane first{}, second{};
    first.load(*a.states[0]);
    if constexpr (N == 2)
        second.load(*a.states[1]);
    const float firstWeight = static_cast<float>(a.weights[0]);
    const float secondWeight = N == 2 ? static_cast<float>(a.weights[1]) : 0.0f;

    if (a.warmUpFrames > 0) {
        // Lane 0 filters silence here; its state is put back after.
        const Lane keptFirst = first;
        const Lane keptSecond = second;
        first.clearOthers();
        if constexpr (N == 2)
            second.clearOthers();
        for (std::int64_t i = -a.warmUpFrames; i < 0; ++i) {
            Vec left, right, z;
            gather.template operator()<false>(data + i * static_cast<std::int64_t>(stride), left, right);
            first.filter(k, left, z);
            if constexpr (N == 2)
                second.filter(k, right, z);
        }
        first.keepFirst(keptFirst);
        if constexpr (N == 2)
            second.keepFirst(keptSecond);
    }

    const std::int64_t blocks = a.laneFrames / a.blockFrames;
    for (std::int64_t b = 0; b < blocks; ++b) {
        Vec energy = {};
        const float* p = data + static_cast<std::size_t>(b * a.blockFrames) * stride;
        for (std::int32_t i = 0; i < a.blockFrames; ++i, p += stride) {
            Vec left, right;
            gather.template operator()<true>(p, left, right);
            first.measure(k, left, firstWeight, energy);
            if constexpr (N == 2)
                second.measure(k, right, secondWeight, energy);
        }
        for (int l = 0; l < Lanes; ++l)
            a.energies[l * blocks + b] += energy[l];
    }
    first.save(*a.states[0]);
    if constexpr (N == 2)
        second.save(*a.states[1]);
}

// The levels of count interleaved frames whose channel count divides Lanes: in each value
// of Lanes samples, lane l holds channel l % channels.
[[gnu::always_inline]] inline void levelsInLanes(const float* samples, std::int64_t count, int channels,
    ChannelTotals* totals)
{
    static const IVec noSign = IVec{} + 0x7FFFFFFF;
    const std::int64_t values = count * channels / Lanes;
    Vec peak = {};
    // Float sums of a few thousand values each, added up in doubles.
    constexpr std::int64_t kRun = 1024;
    for (std::int64_t at = 0; at < values; at += kRun) {
        Vec sum = {}, squares = {};
        const std::int64_t end = std::min(values, at + kRun);
        for (std::int64_t v = at; v < end; ++v) {
            Vec x;
            std::memcpy(&x, samples + v * Lanes, sizeof x);
            sum += x;
            squares += x * x;
            const Vec m = reinterpret_cast<Vec>(reinterpret_cast<IVec>(x) & noSign);
            peak = m > peak ? m : peak; // a NaN is no level
        }
        for (int l = 0; l < Lanes; ++l) {
            totals[l % channels].sum += sum[l];
            totals[l % channels].sumSquares += squares[l];
        }
    }
    for (int l = 0; l < Lanes; ++l)
        if (peak[l] > totals[l % channels].peak)
            totals[l % channels].peak = peak[l];
    // What does not fill a value.
    for (std::int64_t i = values * Lanes; i < count * channels; ++i) {
        const float x = samples[i];
        ChannelTotals& t = totals[i % channels];
        t.sum += x;
        t.sumSquares += static_cast<double>(x) * x;
        if (std::fabs(x) > t.peak)
            t.peak = std::fabs(x);
    }
}

} // namespace

QUEN_VECTOR_CLONES
void MeasureChunk(const ChunkArgs& a, const KWeighting& k)
{
    [[maybe_unused]] FlushSubnormals flush;
    if (a.pair)
        measure<2>(a, k);
    else
        measure<1>(a, k);
}

QUEN_VECTOR_CLONES
void MeasureLevels(const float* samples, std::int64_t count, int channels, ChannelTotals* totals)
{
    if (Lanes % channels == 0) {
        levelsInLanes(samples, count, channels, totals);
        return;
    }
    for (std::int64_t f = 0; f < count; ++f)
        for (int c = 0; c < channels; ++c) {
            const float x = samples[f * channels + c];
            ChannelTotals& t = totals[c];
            t.sum += x;
            t.sumSquares += static_cast<double>(x) * x;
            if (std::fabs(x) > t.peak)
                t.peak = std::fabs(x);
        }
}

void PrimeLaneZero(const float* frames, std::int64_t count, int channels, int channel, const KWeighting& k,
    LaneState& state)
{
    float s1 = state.s1[0], s2 = state.s2[0], h1 = state.h1[0], h2 = state.h2[0];
    const Biquad& s = k.shelf;
    const Biquad& h = k.highPass;
    for (std::int64_t i = 0; i < count; ++i) {
        const float x = frames[i * channels + channel];
        const float y = s.b0 * x + s1;
        s1 = s.b1 * x + s2 - s.a1 * y;
        s2 = s.b2 * x - s.a2 * y;
        const float z = y + h1;
        h1 = h2 - 2.0f * y - h.a1 * z;
        h2 = y - h.a2 * z;
    }
    state.s1[0] = s1, state.s2[0] = s2, state.h1[0] = h1, state.h2[0] = h2;
}

} // namespace quen::ui::tools::kernel
