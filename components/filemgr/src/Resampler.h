#pragma once
// Sample-rate conversion of interleaved float frames (libsoxr, high quality), for the Opus
// plug-ins (Opus runs at 48 kHz) and MP3 rates the format cannot store.

#include <cstddef>

struct soxr;

namespace apm::impl {

class Resampler {
public:
    Resampler(double inRate, double outRate, unsigned channels);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    bool valid() const { return m_soxr != nullptr; }
    // Consumes up to inFrames (used says how many) and produces up to outCapacity frames.
    std::size_t process(const float* in, std::size_t inFrames, std::size_t& used, float* out, std::size_t outCapacity);
    // After the last input: the frames still inside the filter (call until it gives 0).
    std::size_t flush(float* out, std::size_t outCapacity);
    void clear();

private:
    soxr* m_soxr = nullptr;
};

} // namespace apm::impl
