#pragma once
// CFFTEngine: one real FFT of a power-of-two length N with what the spectrum displays do
// around it: the window they multiply their blocks by (Kaiser, scaled by 1/√N), the forward
// transform in place in the packed CCS layout (N + 2 floats), and the magnitudes of its
// N/2 + 1 bins. The analyser bar and the time–frequency displays each own one.

#include <cstddef>
#include <memory>
#include <span>

namespace quen::dsp {
class RealFft;
}

namespace quen::ui::spectrum {

class CFFTEngine {
public:
    // The window's shape parameter used by every spectrum display.
    static constexpr float WindowAlpha = 0.2f;
    // The dB value that stands for a magnitude of 0.
    static constexpr float SilenceDb = -144.0f;

    CFFTEngine();
    ~CFFTEngine();
    CFFTEngine(const CFFTEngine&) = delete;
    CFFTEngine& operator=(const CFFTEngine&) = delete;

    // Makes the transform for n points, dropping the previous one. False (and no transform)
    // when n is not a power of two from 2 to 2^24 or the transform cannot be made.
    bool Init(int n);
    bool IsReady() const { return m_fft != nullptr; }
    int Size() const { return m_size; }
    // log2 of the size.
    int Order() const { return m_order; }

    // The forward transform in place: buffer holds Size() samples and room for Size() + 2
    // floats, and holds the CCS spectrum afterwards. Nothing without a transform.
    void Forward(float* buffer);

    // out[k] = |bin k| for k < count; ccs holds at least 2 × count floats.
    static void Magnitude(const float* ccs, float* out, int count);
    // buffer[i] *= window[i] for i < n.
    static void Multiply(float* buffer, const float* window, int n);
    // window[i] = Kaiser(alpha) / √n for the n points.
    static void MakeWindow(float* window, float alpha, int n);

    // The smallest power of two ≥ n (at least 1), and its log2.
    static int RoundUpToPowerOfTwo(int n, int* order = nullptr);

    // Magnitudes of one windowed block: block and window hold Size() floats, work Size() + 2,
    // out Size()/2 + 1. Nothing without a transform.
    void Spectrum(const float* block, const float* window, float* work, float* out);

    // 20 × log10(magnitude), SilenceDb for 0.
    static float ToDb(float magnitude);

private:
    std::unique_ptr<dsp::RealFft> m_fft;
    int m_size = 0;
    int m_order = 0;
};

} // namespace quen::ui::spectrum
