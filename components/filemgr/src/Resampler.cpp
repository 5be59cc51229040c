/*
 * Wraps one libsoxr stream that converts interleaved 32-bit float frames between two rates at high
 * quality. A failed create leaves the object invalid, so valid() must be checked before process,
 * flush or clear, which pass the handle straight to libsoxr. Feed input through process, then call
 * flush until it yields zero.
 */
#include "components/filemgr/src/Resampler.h"

#include <soxr.h>

namespace apm::impl {

Resampler::Resampler(double inRate, double outRate, unsigned channels)
{
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    m_soxr = soxr_create(inRate, outRate, channels, &error, &io, &quality, nullptr);
    if (error) {
        soxr_delete(m_soxr);
        m_soxr = nullptr;
    }
}

Resampler::~Resampler()
{
    if (m_soxr)
        soxr_delete(m_soxr);
}

std::size_t Resampler::process(const float* in, std::size_t inFrames, std::size_t& used, float* out, std::size_t outCapacity)
{
    std::size_t produced = 0;
    used = 0;
    // Any libsoxr error is reported as zero frames produced, the same as an empty result.
    if (soxr_process(m_soxr, in, inFrames, &used, out, outCapacity, &produced))
        return 0;
    return produced;
}

std::size_t Resampler::flush(float* out, std::size_t outCapacity)
{
    std::size_t produced = 0;
    if (soxr_process(m_soxr, nullptr, 0, nullptr, out, outCapacity, &produced))
        return 0;
    return produced;
}

void Resampler::clear()
{
    soxr_clear(m_soxr);
}

} // namespace apm::impl
