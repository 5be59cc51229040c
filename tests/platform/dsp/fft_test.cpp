// The real FFT against the analytic transforms of an impulse, a constant and sines, its
// round trip, and the magnitudes and windows, all computed here in double precision.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dsp/RealFft.h"
#include "platform/dsp/FftSupport.h"

namespace quen::dsp {
namespace {

constexpr double kPi = std::numbers::pi;

std::complex<double> bin(const std::vector<float>& ccs, std::size_t k)
{
    return {ccs[2 * k], ccs[2 * k + 1]};
}

// Checks every bin of the CCS result against expected(k), within tolerance.
template <class Expected>
void expectSpectrum(const std::vector<float>& ccs, std::size_t n, Expected expected, double tolerance)
{
    ASSERT_EQ(ccs.size(), n + 2);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const std::complex<double> want = expected(k);
        ASSERT_NEAR(bin(ccs, k).real(), want.real(), tolerance) << "re of bin " << k;
        ASSERT_NEAR(bin(ccs, k).imag(), want.imag(), tolerance) << "im of bin " << k;
    }
    EXPECT_EQ(ccs[1], 0.0f);
    EXPECT_EQ(ccs[n + 1], 0.0f);
}

TEST(RealFft, RefusesLengthsThatAreNotPowersOfTwo)
{
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000},
             std::size_t{2049}})
        EXPECT_THROW(RealFft{length}, std::invalid_argument) << length;
    EXPECT_EQ(RealFft(2).bins(), 2u);
    EXPECT_EQ(RealFft(2048).bins(), 1025u);
}

TEST(RealFft, ImpulsesGiveTheirPhaseRamp)
{
    for (const std::size_t n : {std::size_t{8}, std::size_t{2048}}) {
        RealFft fft(n);
        for (const std::size_t at : {std::size_t{0}, std::size_t{1}, n / 2 - 1}) {
            SCOPED_TRACE("N " + std::to_string(n) + " impulse at " + std::to_string(at));
            std::vector<float> in(n, 0.0f), out(n + 2, -7.0f);
            in[at] = 1.0f;
            fft.forward(in.data(), out.data());
            expectSpectrum(out, n, [&](std::size_t k) {
                return std::polar(1.0, -2.0 * kPi * static_cast<double>(k * at) / static_cast<double>(n));
            }, 1e-5);
        }
    }
}

TEST(RealFft, ConstantLandsInBinZeroOnly)
{
    constexpr std::size_t n = 1024;
    RealFft fft(n);
    std::vector<float> in(n, 0.25f), out(n + 2);
    fft.forward(in.data(), out.data());
    expectSpectrum(out, n, [](std::size_t k) { return std::complex<double>(k == 0 ? 256.0 : 0.0, 0.0); }, 1e-3);
}

TEST(RealFft, SinesAndCosinesAtABinGiveHalfTheirEnergyThere)
{
    constexpr std::size_t n = 2048;
    RealFft fft(n);
    for (const std::size_t k0 : {std::size_t{1}, std::size_t{37}, std::size_t{1023}}) {
        SCOPED_TRACE("bin " + std::to_string(k0));
        std::vector<float> in(n), out(n + 2);
        // 0.5 cos + 0.25 sin at bin k0: X[k0] = N/2 (0.5 - 0.25 i).
        for (std::size_t i = 0; i < n; ++i) {
            const double phase = 2.0 * kPi * static_cast<double>(k0 * i) / n;
            in[i] = static_cast<float>(0.5 * std::cos(phase) + 0.25 * std::sin(phase));
        }
        fft.forward(in.data(), out.data());
        expectSpectrum(out, n, [&](std::size_t k) {
            return k == k0 ? std::complex<double>(0.5 * n / 2, -0.25 * n / 2) : std::complex<double>();
        }, 2e-2);
    }
}

TEST(RealFft, NyquistBinIsReal)
{
    constexpr std::size_t n = 16;
    RealFft fft(n);
    std::vector<float> in(n), out(n + 2);
    for (std::size_t i = 0; i < n; ++i)
        in[i] = (i % 2 == 0) ? 1.0f : -1.0f;
    fft.forward(in.data(), out.data());
    expectSpectrum(out, n, [](std::size_t k) { return std::complex<double>(k == 8 ? 16.0 : 0.0, 0.0); }, 1e-5);
}

TEST(RealFft, InverseOfForwardGivesTheSignalBack)
{
    for (const std::size_t n : {std::size_t{2}, std::size_t{64}, std::size_t{2048}, std::size_t{65536}}) {
        RealFft fft(n);
        std::mt19937 engine(static_cast<unsigned>(n));
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<float> in(n), spectrum(n + 2), back(n);
        for (float& s : in)
            s = uniform(engine);
        fft.forward(in.data(), spectrum.data());
        fft.inverse(spectrum.data(), back.data());
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(back[i], in[i], 1e-5) << "N " << n << " sample " << i;
        // The in-place buffers give the same transforms.
        std::copy(in.begin(), in.end(), fft.time());
        fft.forward();
        for (std::size_t k = 0; k < n + 2; ++k)
            ASSERT_EQ(fft.spectrum()[k], spectrum[k]);
        fft.inverse();
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(fft.time()[i], in[i], 1e-5);
    }
}

// Planning measures by running transforms over the buffers: a first transform in place, or an
// inverse first, still works on what the caller put there.
TEST(RealFft, PlansOnFirstUseWithoutLosingTheBuffers)
{
    const std::size_t n = 1024;
    RealFft reference(n);
    reference.plan();
    std::vector<float> in(n);
    for (std::size_t i = 0; i < n; ++i)
        in[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) + (i == 5 ? 2.0 : 0.0));
    std::vector<float> expected(n + 2);
    reference.forward(in.data(), expected.data());

    RealFft inPlace(n);
    EXPECT_FALSE(inPlace.planned()) << "made without planning";
    std::copy(in.begin(), in.end(), inPlace.time());
    inPlace.forward();
    EXPECT_TRUE(inPlace.planned());
    for (std::size_t k = 0; k < n + 2; ++k)
        ASSERT_EQ(inPlace.spectrum()[k], expected[k]) << k;

    RealFft inverseFirst(n);
    std::copy(expected.begin(), expected.end(), inverseFirst.spectrum());
    inverseFirst.inverse();
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_NEAR(inverseFirst.time()[i], in[i], 1e-5) << i;
}

TEST(RealFft, ObjectsMadeOnManyThreadsAtOnceAllWork)
{
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (std::size_t t = 0; t < good.size(); ++t) {
        threads.emplace_back([t, &good] {
            const std::size_t n = std::size_t{64} << (t % 4);
            for (int round = 0; round < 4; ++round) {
                RealFft fft(n);
                std::vector<float> in(n, 1.0f), out(n + 2);
                fft.forward(in.data(), out.data());
                good[t] += out[0] == static_cast<float>(n) ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const int count : good)
        EXPECT_EQ(count, 4);
}

TEST(Spectrum, MagnitudesArePerBinEuclideanLengths)
{
    const std::vector<float> ccs = {3.0f, 0.0f, 3.0f, -4.0f, -1.0f, 1.0f, 0.0f, 0.0f, -2.5f, 0.0f};
    std::vector<float> out(5, -1.0f);
    magnitudes(ccs.data(), out);
    const double want[] = {3.0, 5.0, std::sqrt(2.0), 0.0, 2.5};
    for (std::size_t k = 0; k < out.size(); ++k)
        EXPECT_NEAR(out[k], want[k], 1e-6) << k;
}

TEST(Spectrum, WindowsFollowTheirFormulas)
{
    struct Case {
        Window window;
        double (*formula)(double phase);
    };
    const Case cases[] = {
        {Window::Hann, [](double p) { return 0.5 - 0.5 * std::cos(2.0 * kPi * p); }},
        {Window::Hamming, [](double p) { return 0.54 - 0.46 * std::cos(2.0 * kPi * p); }},
        {Window::Blackman,
            [](double p) { return 0.42 - 0.5 * std::cos(2.0 * kPi * p) + 0.08 * std::cos(4.0 * kPi * p); }},
        {Window::NoiseAnalysisHann, [](double p) { return 0.5 - 0.5 * std::cos(6.28318 * p); }},
    };
    for (const Case& c : cases) {
        std::vector<float> w(2048);
        fillWindow(c.window, w);
        for (std::size_t i = 0; i < w.size(); ++i)
            ASSERT_NEAR(w[i], c.formula(static_cast<double>(i) / 2047.0), 1e-6)
                << static_cast<int>(c.window) << " at " << i;
    }
    // The analysis window's short constant leaves its last point just off zero.
    std::vector<float> w(2048);
    fillWindow(Window::NoiseAnalysisHann, w);
    EXPECT_GT(w.back(), 0.0f);
    std::vector<float> one(1);
    fillWindow(Window::Blackman, one);
    EXPECT_EQ(one[0], 1.0f);
}

TEST(Spectrum, KaiserWindowScalesAlphaByTheHalfLength)
{
    // Reference values of I0: I0(1) = 1.2660658777520082, I0(5) = 27.239871823604442.
    EXPECT_NEAR(besselI0(0.0), 1.0, 1e-15);
    EXPECT_NEAR(besselI0(1.0), 1.2660658777520082, 1e-14);
    EXPECT_NEAR(besselI0(5.0), 27.239871823604442, 1e-12);

    struct Case {
        std::size_t n;
        double alpha;
        double edge; // the window's first and last value
    };
    const Case cases[] = {
        {3, 1.0, 1.0 / 1.2660658777520082},
        {11, 1.0, 1.0 / 27.239871823604442}, // h = 5
        {8, 0.0, 1.0},                       // rectangular
    };
    for (const Case& c : cases) {
        std::vector<float> w(c.n, 2.0f); // the window multiplies what is there
        multiplyKaiser(w, c.alpha);
        EXPECT_NEAR(w.front(), 2.0 * c.edge, 1e-6) << c.n;
        EXPECT_NEAR(w.back(), 2.0 * c.edge, 1e-6) << c.n;
        for (std::size_t i = 0; i < c.n; ++i) {
            EXPECT_NEAR(w[i], w[c.n - 1 - i], 1e-6) << c.n << " at " << i;
            EXPECT_LE(w[i], 2.0f + 1e-6f);
            if (i > 0 && i <= (c.n - 1) / 2) {
                EXPECT_GE(w[i], w[i - 1]) << "rises to the middle: " << c.n << " at " << i;
            }
        }
        if (c.n % 2 == 1) {
            EXPECT_NEAR(w[c.n / 2], 2.0, 1e-6);
        }
    }
    // The analyser's window (256 points, alpha 0.2: a shape parameter of 25.5) stays finite.
    std::vector<float> w(256, 1.0f);
    multiplyKaiser(w, 0.2);
    for (const float v : w)
        ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f);
    EXPECT_LT(w.front(), 1e-9f);
    EXPECT_GT(w[127], 0.99f);
}

} // namespace
} // namespace quen::dsp
