#pragma once
// The float-to-PCM sample converter shared by the wave writer, the player and the recorder.
//
// Samples arrive as interleaved 32-bit floats, full scale ±1.0, and leave as little-endian
// PCM of 8 (unsigned, 128 = silence), 16, 24 or 32 bits. 8- and 16-bit output may be
// dithered (0 or 1 LSB added) and noise shaped (first-order error feedback: the quantisation
// error of the previous sample of the channel is subtracted before quantising). The error
// state exists for channels 0 and 1 and follows every quantisation, also while shaping is
// off, so switching shaping on continues from the last sample; further channels are
// quantised without feedback. Dither reaches every channel.
// 24- and 32-bit output is plain clamped scaling.
//
// Each converter owns its error terms and its dither generator, so converters on different
// threads never share state. Converting allocates nothing.

#include <cstddef>
#include <cstdint>

namespace quen::audio {

class SampleConverter {
public:
    static constexpr std::uint32_t kDefaultSeed = 0x6D2B79F5u;

    explicit SampleConverter(std::uint32_t ditherSeed = kDefaultSeed);

    void SetDither(bool on) { dither = on; }
    void SetNoiseShaping(bool on) { noiseShaping = on; }
    bool Dither() const { return dither; }
    bool NoiseShaping() const { return noiseShaping; }

    // The quantisation error kept for channel 0 or 1, in LSBs (0 for other channels).
    float Error(unsigned channel) const;
    // Clears both error terms and restarts the dither sequence from the seed.
    void Reset(std::uint32_t ditherSeed = kDefaultSeed);

    static bool SupportsBits(unsigned bitsPerSample)
    {
        return bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
    }

    // Converts frames × channels samples from source into dest (frames × channels ×
    // bits / 8 bytes). False, with nothing written, for an unsupported depth or no channels.
    bool ConvertFrames(void* dest, const float* source, std::size_t frames, unsigned bitsPerSample,
        unsigned channels);
    // The same values as ConvertFrames without dither and shaping (rounded half away from
    // zero and clamped; NaN gives the low end), without the error terms: for writing files,
    // where nothing follows the quantisation. count samples; false for an unsupported depth.
    static bool ConvertPlain(void* dest, const float* source, std::size_t count, unsigned bitsPerSample);
    // The same with the float data's byte count: floatBytes / (channels × 4) frames.
    bool Convert(void* dest, const float* source, std::size_t floatBytes, unsigned bitsPerSample,
        unsigned channels)
    {
        return channels != 0
            && ConvertFrames(dest, source, floatBytes / (std::size_t{channels} * 4), bitsPerSample, channels);
    }

private:
    template <class Depth, bool kDither, bool kShape>
    void ConvertShaped(unsigned char* dest, const float* source, std::size_t frames, unsigned channels);

    bool dither = false;
    bool noiseShaping = false;
    std::int64_t error[2] = {0, 0}; // 32.32 fixed point, in LSBs
    std::uint32_t randomState;
    std::uint32_t ditherBits = 0;
    unsigned ditherBitsLeft = 0;
};

} // namespace quen::audio
