#include "editor/ui/spectrum/FFTEngine.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "platform/dsp/FftSupport.h"
#include "platform/dsp/RealFft.h"

namespace quen::ui::spectrum {

CFFTEngine::CFFTEngine() = default;
CFFTEngine::~CFFTEngine() = default;

int CFFTEngine::RoundUpToPowerOfTwo(int n, int* order)
{
    int size = 1;
    int log = 0;
    while (size < n && size < (1 << 30)) {
        size <<= 1;
        ++log;
    }
    if (order)
        *order = log;
    return size;
}

bool CFFTEngine::Init(int n)
{
    m_fft.reset();
    m_size = 0;
    m_order = 0;
    int order = 0;
    if (n < 2 || RoundUpToPowerOfTwo(n, &order) != n)
        return false;
    try {
        m_fft = std::make_unique<dsp::RealFft>(static_cast<std::size_t>(n));
    } catch (const std::invalid_argument&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_size = n;
    m_order = order;
    return true;
}

void CFFTEngine::Forward(float* buffer)
{
    if (m_fft)
        m_fft->forward(buffer, buffer);
}

void CFFTEngine::Magnitude(const float* ccs, float* out, int count)
{
    if (count > 0)
        dsp::magnitudes(ccs, std::span<float>(out, static_cast<std::size_t>(count)));
}

void CFFTEngine::Multiply(float* buffer, const float* window, int n)
{
    for (int i = 0; i < n; ++i)
        buffer[i] *= window[i];
}

void CFFTEngine::MakeWindow(float* window, float alpha, int n)
{
    if (n <= 0)
        return;
    const float scale = 1.0f / std::sqrt(static_cast<float>(n));
    for (int i = 0; i < n; ++i)
        window[i] = scale;
    dsp::multiplyKaiser(std::span<float>(window, static_cast<std::size_t>(n)), alpha);
}

void CFFTEngine::Spectrum(const float* block, const float* window, float* work, float* out)
{
    if (!m_fft)
        return;
    for (int i = 0; i < m_size; ++i)
        work[i] = block[i] * window[i];
    Forward(work);
    Magnitude(work, out, m_size / 2 + 1);
}

float CFFTEngine::ToDb(float magnitude)
{
    return magnitude > 0.0f ? 20.0f * std::log10(magnitude) : SilenceDb;
}

} // namespace quen::ui::spectrum
