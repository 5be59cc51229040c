#include "platform/dsp/FftSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quen::dsp {

void magnitudes(const float* ccs, std::span<float> out)
{
    for (std::size_t k = 0; k < out.size(); ++k) {
        const float re = ccs[2 * k];
        const float im = ccs[2 * k + 1];
        out[k] = std::sqrt(re * re + im * im);
    }
}

void fillWindow(Window window, std::span<float> out)
{
    const std::size_t n = out.size();
    if (n == 1) {
        out[0] = 1.0f;
        return;
    }
    const double span = static_cast<double>(n - 1);
    const double twoPi = window == Window::NoiseAnalysisHann ? 6.28318 : 2.0 * std::numbers::pi;
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = twoPi * static_cast<double>(i) / span;
        double w = 0.0;
        switch (window) {
        case Window::Hann:
        case Window::NoiseAnalysisHann:
            w = 0.5 - 0.5 * std::cos(phase);
            break;
        case Window::Hamming:
            w = 0.54 - 0.46 * std::cos(phase);
            break;
        case Window::Blackman:
            w = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
            break;
        }
        out[i] = static_cast<float>(w);
    }
}

double besselI0(double x)
{
    // sum over k of ((x/2)^k / k!)^2; the terms fall below the sum's precision within a few
    // hundred steps for every argument whose result a double can hold.
    const double half = x / 2.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 1000; ++k) {
        term *= half / k;
        const double square = term * term;
        sum += square;
        if (square < sum * 1e-17)
            break;
    }
    return sum;
}

void multiplyKaiser(std::span<float> inout, double alpha)
{
    const std::size_t n = inout.size();
    if (n < 2)
        return;
    const double h = static_cast<double>(n - 1) / 2.0;
    const double denominator = besselI0(alpha * h);
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(i) - h;
        const double w = besselI0(alpha * std::sqrt(std::max(h * h - d * d, 0.0))) / denominator;
        inout[i] = static_cast<float>(inout[i] * w);
    }
}

} // namespace quen::dsp
