#include "platform/dsp/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace quen::dsp {

namespace {

// FFTW's planner (plan creation and destruction) is not thread-safe; executing a plan is.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

constexpr std::size_t kMaxLength = std::size_t{1} << 24;

} // namespace

struct RealFft::Plans {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    ~Plans()
    {
        const std::lock_guard guard(plannerLock());
        if (forward)
            fftwf_destroy_plan(forward);
        if (inverse)
            fftwf_destroy_plan(inverse);
    }
};

RealFft::RealFft(std::size_t length)
    : m_length(length)
{
    if (length < 2 || length > kMaxLength || (length & (length - 1)) != 0)
        throw std::invalid_argument("FFT length must be a power of two from 2 to 2^24");
    struct Free {
        void operator()(float* p) const { fftwf_free(p); }
    };
    std::unique_ptr<float, Free> time(fftwf_alloc_real(length));
    std::unique_ptr<float, Free> spectrum(fftwf_alloc_real(length + 2));
    if (!time || !spectrum)
        throw std::bad_alloc();
    std::fill_n(time.get(), length, 0.0f);
    std::fill_n(spectrum.get(), length + 2, 0.0f);
    m_time = time.release();
    m_spectrum = spectrum.release();
}

void RealFft::plan()
{
    if (m_plans)
        return;
    // Measuring overwrites the buffers: what a caller put there already is kept aside.
    const std::vector<float> time(m_time, m_time + m_length);
    const std::vector<float> spectrum(m_spectrum, m_spectrum + m_length + 2);
    auto plans = std::make_unique<Plans>();
    {
        const std::lock_guard guard(plannerLock());
        const int n = static_cast<int>(m_length);
        auto* complex = reinterpret_cast<fftwf_complex*>(m_spectrum);
        plans->forward = fftwf_plan_dft_r2c_1d(n, m_time, complex, FFTW_MEASURE);
        // A complex-to-real transform destroys its input unless told otherwise; the
        // spectrum buffer is scratch for the inverse, which the header says.
        plans->inverse = fftwf_plan_dft_c2r_1d(n, complex, m_time, FFTW_MEASURE);
    }
    std::copy(time.begin(), time.end(), m_time);
    std::copy(spectrum.begin(), spectrum.end(), m_spectrum);
    if (!plans->forward || !plans->inverse)
        throw std::bad_alloc();
    m_plans = std::move(plans);
}

RealFft::~RealFft()
{
    m_plans.reset();
    fftwf_free(m_time);
    fftwf_free(m_spectrum);
}

void RealFft::forward()
{
    plan();
    fftwf_execute(m_plans->forward);
    m_spectrum[1] = 0.0f;
    m_spectrum[m_length + 1] = 0.0f;
}

void RealFft::inverse()
{
    plan();
    fftwf_execute(m_plans->inverse);
    const float scale = 1.0f / static_cast<float>(m_length);
    for (std::size_t i = 0; i < m_length; ++i)
        m_time[i] *= scale;
}

void RealFft::forward(const float* in, float* ccs)
{
    std::copy_n(in, m_length, m_time);
    forward();
    std::copy_n(m_spectrum, m_length + 2, ccs);
}

void RealFft::inverse(const float* ccs, float* out)
{
    std::copy_n(ccs, m_length + 2, m_spectrum);
    inverse();
    std::copy_n(m_time, m_length, out);
}

} // namespace quen::dsp
