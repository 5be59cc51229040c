#pragma once
// A real FFT of one power-of-two length N over FFTW (single precision). The spectrum is in
// the packed CCS layout: N/2 + 1 complex bins as interleaved floats, re0, im0 (= 0), re1,
// im1, ..., re(N/2), im(N/2) (= 0), so N + 2 floats in all.
//
// The aligned buffers are made in the constructor; the plans (measured by FFTW, which takes
// tens of milliseconds) when first needed: by plan(), or else by the first forward() or
// inverse(). A program that makes many transforms at start-up and uses few pays only for
// those it uses. Once planned, forward() and inverse() neither allocate nor lock, so an
// object whose owner called plan() first may run on a processing thread. One object is used
// by one thread at a time; separate objects may run on separate threads.

#include <cstddef>
#include <memory>

namespace quen::dsp {

class RealFft {
public:
    // length: a power of two, 2 ... 2^24; std::invalid_argument otherwise, std::bad_alloc
    // when the buffers cannot be made.
    explicit RealFft(std::size_t length);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::size_t length() const { return m_length; }

    // Makes the plans now unless they are made; std::bad_alloc when they cannot be. The
    // buffers keep what they hold. forward() and inverse() call it on their first use.
    void plan();
    bool planned() const { return m_plans != nullptr; }
    std::size_t bins() const { return m_length / 2 + 1; }

    // in: length() samples; ccs: length() + 2 floats. Unscaled: a DC input of value c gives
    // re0 = N * c.
    void forward(const float* in, float* ccs);
    // ccs: length() + 2 floats (the imaginary parts of bins 0 and N/2 are ignored);
    // out: length() samples, scaled by 1/N so that inverse(forward(x)) gives x back.
    void inverse(const float* ccs, float* out);

    // The aligned buffers themselves, for callers that fill and read them in place:
    // time() holds length() floats, spectrum() length() + 2 floats.
    float* time() { return m_time; }
    float* spectrum() { return m_spectrum; }
    // forward(): time() -> spectrum(); inverse(): spectrum() -> time(), scaled by 1/N.
    // The inverse transform overwrites spectrum().
    void forward();
    void inverse();

private:
    struct Plans;

    std::size_t m_length;
    float* m_time = nullptr;
    float* m_spectrum = nullptr;
    std::unique_ptr<Plans> m_plans;
};

} // namespace quen::dsp
