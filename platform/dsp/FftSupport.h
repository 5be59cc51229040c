#pragma once
// What goes with the real FFT: magnitudes of a transform in the packed (CCS) layout and the
// window functions the noise analysis and the effects use.

#include <cstddef>
#include <span>

namespace quen::dsp {

// out[k] = sqrt(re_k^2 + im_k^2) for the bins k = 0 .. out.size() - 1; ccs holds at least
// 2 * out.size() floats.
void magnitudes(const float* ccs, std::span<float> out);

enum class Window {
    Hann,     // 0.5 - 0.5 cos(2 pi i / (N - 1))
    Hamming,  // 0.54 - 0.46 cos(2 pi i / (N - 1))
    Blackman, // 0.42 - 0.5 cos(2 pi i / (N - 1)) + 0.08 cos(4 pi i / (N - 1))
    // The noise analysis' Hann window: 0.5 - 0.5 cos(6.28318 i / (N - 1)), with that
    // constant, so that a profile and the reducer that reads it agree to the last bit.
    NoiseAnalysisHann,
};

// Fills out with the symmetric window of out.size() points (a single point is 1).
void fillWindow(Window window, std::span<float> out);

// Multiplies every element of inout by the Kaiser window of inout.size() points, in the
// form where alpha is scaled by the half-length: with h = (N - 1) / 2,
// w(i) = I0(alpha * sqrt(h^2 - (i - h)^2)) / I0(alpha * h), I0 the modified Bessel function
// of order 0. alpha = 0 is the rectangular window; a single point is multiplied by 1.
void multiplyKaiser(std::span<float> inout, double alpha);

// The modified Bessel function of the first kind, order 0 (power series, double precision).
double besselI0(double x);

} // namespace quen::dsp
