#include "editor/audio/RateConverter.h"

#include <soxr.h>

#include <algorithm>

namespace quen::audio {

namespace {

soxr_quality_spec_t qualitySpec(int quality)
{
    if (quality <= CRateConverter::kQualityQuick)
        return soxr_quality_spec(SOXR_QQ, 0);
    if (quality <= CRateConverter::kQualityMedium)
        return soxr_quality_spec(SOXR_MQ, 0);
    soxr_quality_spec_t spec = soxr_quality_spec(SOXR_VHQ, 0);
    // The very-high recipe's attenuation from 0.95 of Nyquist on; the pass-band keeps the
    // recipe's transition width, so the filter is no longer than the recipe's own.
    spec.stopband_begin = 0.95;
    spec.passband_end = 0.95 - (1.0 - spec.passband_end);
    return spec;
}

} // namespace

CRateConverter::~CRateConverter()
{
    Release();
}

void CRateConverter::Release()
{
    if (m_soxr)
        soxr_delete(m_soxr);
    m_soxr = nullptr;
}

unsigned long CRateConverter::RecipeOf(int quality)
{
    return quality <= kQualityQuick ? SOXR_QQ : quality <= kQualityMedium ? SOXR_MQ : SOXR_VHQ;
}

bool CRateConverter::Create(const WaveFormat& from, const WaveFormat& to, int mode, int quality, std::size_t blockFrames)
{
    Release();
    m_inChannels = m_outChannels = 0;
    if (mode != kModeFloat || from.samplesPerSec == 0 || to.samplesPerSec == 0 || from.channels == 0
        || to.channels == 0 || blockFrames == 0)
        return false;
    if (from.channels != to.channels && from.channels != 1 && to.channels != 1)
        return false;
    m_inChannels = from.channels;
    m_outChannels = to.channels;
    m_filterChannels = std::min(m_inChannels, m_outChannels);
    m_blockFrames = blockFrames;
    m_mixed.assign(m_inChannels > m_outChannels ? blockFrames : 0, 0.0f);
    if (from.samplesPerSec != to.samplesPerSec) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t spec = qualitySpec(quality);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        m_soxr = soxr_create(from.samplesPerSec, to.samplesPerSec, m_filterChannels, &error, &io, &spec, &runtime);
        if (error || !m_soxr) {
            Release();
            m_inChannels = m_outChannels = 0;
            return false;
        }
        const double ratio = static_cast<double>(to.samplesPerSec) / from.samplesPerSec;
        m_outFrames = std::max<std::size_t>(1024, static_cast<std::size_t>(static_cast<double>(blockFrames) * std::min(ratio, 64.0)) + 64);
        m_filtered.assign(m_outFrames * m_filterChannels, 0.0f);
    } else {
        m_outFrames = blockFrames;
        m_filtered.clear();
    }
    m_spread.assign(m_outChannels > m_inChannels ? m_outFrames * m_outChannels : 0, 0.0f);
    return true;
}

bool CRateConverter::Hand(const float* samples, std::size_t frames, const Sink& sink)
{
    if (frames == 0)
        return true;
    if (m_outChannels == m_filterChannels)
        return sink(samples, frames);
    // One channel copied into each output channel.
    for (std::size_t i = 0; i < frames; ++i)
        std::fill_n(m_spread.data() + i * m_outChannels, m_outChannels, samples[i]);
    return sink(m_spread.data(), frames);
}

bool CRateConverter::Drain(const float* in, std::size_t frames, const Sink& sink)
{
    if (!m_soxr)
        return Hand(in, frames, sink);
    // Called with in null at the end: soxr then gives out what it holds, a buffer at a time,
    // until a call gives less than a full buffer.
    std::size_t used = 0;
    for (;;) {
        std::size_t done = 0;
        std::size_t made = 0;
        const float* at = in ? in + used * m_filterChannels : nullptr;
        const std::size_t left = in ? frames - used : 0;
        if (soxr_process(m_soxr, at, left, &done, m_filtered.data(), m_outFrames, &made) != nullptr)
            return false;
        used += in ? done : 0;
        if (!Hand(m_filtered.data(), made, sink))
            return false;
        if (in ? (used >= frames && made < m_outFrames) : made < m_outFrames)
            return true;
    }
}

bool CRateConverter::Convert(const float* in, std::size_t frames, const Sink& sink)
{
    if (m_inChannels == 0 || frames > m_blockFrames)
        return false;
    if (frames == 0)
        return true;
    if (m_inChannels > m_outChannels) {
        // The average of the channels.
        const float scale = 1.0f / static_cast<float>(m_inChannels);
        for (std::size_t i = 0; i < frames; ++i) {
            float sum = 0.0f;
            for (std::uint16_t c = 0; c < m_inChannels; ++c)
                sum += in[i * m_inChannels + c];
            m_mixed[i] = sum * scale;
        }
        return Drain(m_mixed.data(), frames, sink);
    }
    return Drain(in, frames, sink);
}

bool CRateConverter::Flush(const Sink& sink)
{
    if (m_inChannels == 0)
        return false;
    return !m_soxr || Drain(nullptr, 0, sink);
}

} // namespace quen::audio
