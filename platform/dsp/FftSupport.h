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

} // namespace quen::dsp
