#include "editor/audio/SampleConverter.h"

#include <bit>
#include <cstring>

namespace quen::audio {

namespace {

// The error feedback runs in 32.32 fixed point. A scaled sample of magnitude 0.5 or more
// (every 16-bit one) has no bits below 2^-24 and is exact there, so d − e and q − d are
// computed without rounding, and the feedback chain from one sample to the next is a few
// integer operations instead of float-to-integer round trips.
constexpr int kFractionBits = 32;
constexpr std::int64_t kOne = std::int64_t{1} << kFractionBits;
constexpr float kFixedScale = 4294967296.0f; // 2^32

// 8-bit output: unsigned, 128 = silence; d = x × 127 + 128.5, so truncation rounds.
struct Depth8 {
    static constexpr unsigned kBytes = 1;
    static constexpr std::int64_t kLow = 0;
    static constexpr std::int64_t kHigh = 255;
    static float Scale(float x) { return x * 127.0f + 128.5f; }
    static void Store(unsigned char* out, std::int64_t value) { out[0] = static_cast<unsigned char>(value); }
};

// 16-bit output: d = x × 32767 rounded half away from zero; the range is symmetric, so
// −1.0 gives −32767, never −32768.
struct Depth16 {
    static constexpr unsigned kBytes = 2;
    static constexpr std::int64_t kLow = -32767;
    static constexpr std::int64_t kHigh = 32767;
    static float Scale(float x)
    {
        const float d = x * 32767.0f;
        const float half = d >= 0.0f ? 0.5f : -0.5f;
        return d + half;
    }
    static void Store(unsigned char* out, std::int64_t value)
    {
        const auto bits = static_cast<std::uint16_t>(value);
        out[0] = static_cast<unsigned char>(bits);
        out[1] = static_cast<unsigned char>(bits >> 8);
    }
};

// The dither generator's state, kept in locals during a conversion: the output buffer is
// a byte pointer that may alias the converter's members, which would force a reload of
// the state after every store.
struct DitherBits {
    std::uint32_t state;
    std::uint32_t bits;
    unsigned left;

    std::int64_t Next()
    {
        if (left == 0) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bits = state;
            left = 32;
        }
        const std::uint32_t bit = bits & 1u;
        bits >>= 1;
        --left;
        return bit;
    }
};

// Quantises one sample: the scaled value, less the channel's previous error when shaping,
// plus 0 or 1 LSB when dithering; clamped to the depth's range, otherwise truncated toward
// zero with the new error q − d. A NaN falls to the low end (no comparison holds).
template <class Depth, bool kDither, bool kShape>
inline std::int64_t Quantise(float x, std::int64_t& error, DitherBits& dither)
{
    // Values this far past the range clip whatever the error and dither add (both below
    // one LSB each); limiting them keeps the fixed-point value in range.
    constexpr float kMin = static_cast<float>(Depth::kLow - 4);
    constexpr float kMax = static_cast<float>(Depth::kHigh + 4);
    float a = Depth::Scale(x);
    a = a > kMin ? a : kMin;
    a = a < kMax ? a : kMax;
    auto d = static_cast<std::int64_t>(a * kFixedScale);
    if constexpr (kShape)
        d -= error;
    if constexpr (kDither)
        d += dither.Next() * kOne;
    if (d >= Depth::kHigh * kOne) {
        error = 0;
        return Depth::kHigh;
    }
    if (d > Depth::kLow * kOne) {
        // Truncation toward zero: a negative value is raised by just under one before the
        // shift, which floors (no branch on the sign, which noise near zero would mispredict).
        std::int64_t q;
        if constexpr (Depth::kLow >= 0)
            q = d >> kFractionBits;
        else
            q = (d + ((d >> 63) & (kOne - 1))) >> kFractionBits;
        error = q * kOne - d;
        return q;
    }
    error = 0;
    return Depth::kLow;
}

void Convert24(unsigned char* out, const float* in, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, out += 3) {
        double d = static_cast<double>(in[i]) * 8388607.0;
        if (!(d > -8388608.0))
            d = d != d ? 0.0 : -8388608.0; // NaN gives silence
        else if (d > 8388607.0)
            d = 8388607.0;
        const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(d));
        out[0] = static_cast<unsigned char>(bits);
        out[1] = static_cast<unsigned char>(bits >> 8);
        out[2] = static_cast<unsigned char>(bits >> 16);
    }
}

void Convert32(unsigned char* out, const float* in, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, out += 4) {
        const double d = static_cast<double>(in[i]) * 2147483648.0;
        std::int32_t value;
        if (d >= 2147483647.0)
            value = 2147483647;
        else if (d > -2147483648.0)
            value = static_cast<std::int32_t>(d);
        else
            value = d != d ? 0 : -2147483647; // symmetric range; NaN gives silence
        const auto bits = static_cast<std::uint32_t>(value);
        out[0] = static_cast<unsigned char>(bits);
        out[1] = static_cast<unsigned char>(bits >> 8);
        out[2] = static_cast<unsigned char>(bits >> 16);
        out[3] = static_cast<unsigned char>(bits >> 24);
    }
}

} // namespace

SampleConverter::SampleConverter(std::uint32_t ditherSeed)
{
    Reset(ditherSeed);
}

void SampleConverter::Reset(std::uint32_t ditherSeed)
{
    error[0] = error[1] = 0;
    // xorshift never leaves 0, so a zero seed is replaced.
    randomState = ditherSeed != 0 ? ditherSeed : kDefaultSeed;
    ditherBits = 0;
    ditherBitsLeft = 0;
}

float SampleConverter::Error(unsigned channel) const
{
    return channel < 2 ? static_cast<float>(static_cast<double>(error[channel]) / kFixedScale) : 0.0f;
}

template <class Depth, bool kDither, bool kShape>
void SampleConverter::ConvertShaped(unsigned char* out, const float* in, std::size_t frames, unsigned channels)
{
    std::int64_t e0 = error[0];
    std::int64_t e1 = error[1];
    DitherBits bits{randomState, ditherBits, ditherBitsLeft};
    constexpr unsigned kBytes = Depth::kBytes;

    if (channels == 1) {
        for (std::size_t f = 0; f < frames; ++f)
            Depth::Store(out + f * kBytes, Quantise<Depth, kDither, kShape>(in[f], e0, bits));
    } else if (channels == 2) {
        // The two channels' feedback chains are independent and overlap in the pipeline.
        for (std::size_t f = 0; f < frames; ++f) {
            Depth::Store(out + 2 * f * kBytes, Quantise<Depth, kDither, kShape>(in[2 * f], e0, bits));
            Depth::Store(out + (2 * f + 1) * kBytes, Quantise<Depth, kDither, kShape>(in[2 * f + 1], e1, bits));
        }
    } else {
        for (std::size_t f = 0; f < frames; ++f) {
            const float* frame = in + f * channels;
            unsigned char* target = out + f * channels * kBytes;
            Depth::Store(target, Quantise<Depth, kDither, kShape>(frame[0], e0, bits));
            Depth::Store(target + kBytes, Quantise<Depth, kDither, kShape>(frame[1], e1, bits));
            for (unsigned c = 2; c < channels; ++c) {
                std::int64_t none = 0; // no error state beyond channel 1
                Depth::Store(target + c * kBytes, Quantise<Depth, kDither, false>(frame[c], none, bits));
            }
        }
    }

    error[0] = e0;
    error[1] = e1;
    randomState = bits.state;
    ditherBits = bits.bits;
    ditherBitsLeft = bits.left;
}

bool SampleConverter::ConvertFrames(void* dest, const float* source, std::size_t frames, unsigned bitsPerSample,
    unsigned channels)
{
    if (channels == 0 || !SupportsBits(bitsPerSample))
        return false;
    auto* out = static_cast<unsigned char*>(dest);
    const std::size_t count = frames * channels;
    switch (bitsPerSample) {
    case 8:
    case 16: {
        const bool is8 = bitsPerSample == 8;
        const int mode = (dither ? 2 : 0) | (noiseShaping ? 1 : 0);
        switch (mode) {
        case 0:
            is8 ? ConvertShaped<Depth8, false, false>(out, source, frames, channels)
                : ConvertShaped<Depth16, false, false>(out, source, frames, channels);
            break;
        case 1:
            is8 ? ConvertShaped<Depth8, false, true>(out, source, frames, channels)
                : ConvertShaped<Depth16, false, true>(out, source, frames, channels);
            break;
        case 2:
            is8 ? ConvertShaped<Depth8, true, false>(out, source, frames, channels)
                : ConvertShaped<Depth16, true, false>(out, source, frames, channels);
            break;
        default:
            is8 ? ConvertShaped<Depth8, true, true>(out, source, frames, channels)
                : ConvertShaped<Depth16, true, true>(out, source, frames, channels);
            break;
        }
        return true;
    }
    case 24:
        Convert24(out, source, count);
        return true;
    default:
        Convert32(out, source, count);
        return true;
    }
}

bool SampleConverter::ConvertPlain(void* dest, const float* source, std::size_t count, unsigned bitsPerSample)
{
    auto* out = static_cast<unsigned char*>(dest);
    switch (bitsPerSample) {
    case 8:
        for (std::size_t i = 0; i < count; ++i) {
            float d = Depth8::Scale(source[i]);
            d = d > 0.0f ? d : 0.0f;
            d = d < 255.0f ? d : 255.0f;
            out[i] = static_cast<unsigned char>(d);
        }
        return true;
    case 16:
        // Blocks of a loop without branches into a local array, which the compiler turns
        // into vector code; little-endian stores of the whole block after it.
        for (std::size_t done = 0; done < count;) {
            constexpr std::size_t kBlock = 256;
            std::int16_t values[kBlock];
            const std::size_t n = count - done < kBlock ? count - done : kBlock;
            const float* in = source + done;
            for (std::size_t i = 0; i < n; ++i) {
                const float x = in[i] * 32767.0f;
                float d = x + (x >= 0.0f ? 0.5f : -0.5f);
                d = d > -32767.0f ? d : -32767.0f;
                d = d < 32767.0f ? d : 32767.0f;
                values[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(d));
            }
            unsigned char* target = out + 2 * done;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(target, values, 2 * n);
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    const auto bits = static_cast<std::uint16_t>(values[i]);
                    target[2 * i] = static_cast<unsigned char>(bits);
                    target[2 * i + 1] = static_cast<unsigned char>(bits >> 8);
                }
            }
            done += n;
        }
        return true;
    case 24:
        Convert24(out, source, count);
        return true;
    case 32:
        Convert32(out, source, count);
        return true;
    default:
        return false;
    }
}

} // namespace quen::audio
