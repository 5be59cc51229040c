#include "editor/devices/WaveOutPlayer.h"

#include <algorithm>
#include <cmath>

namespace quen::devices {

CWaveOutPlayer::CWaveOutPlayer(sound::Driver* driver) : m_driver(driver) {}

CWaveOutPlayer::~CWaveOutPlayer()
{
    Close();
}

bool CWaveOutPlayer::Open(std::uint32_t rate, int channels, int bits, int device, int bufferCount)
{
    if (m_device || channels < 1 || channels > 0xFFFF || !audio::SampleConverter::SupportsBits(static_cast<unsigned>(bits))
        || bufferCount < 2 || rate == 0)
        return false;
    sound::PcmFormat format;
    format.sampleRate = rate;
    format.channels = static_cast<std::uint16_t>(channels);
    format.bitsPerSample = static_cast<std::uint16_t>(bits);
    sound::Driver& driver = m_driver ? *m_driver : sound::CurrentDriver();
    std::unique_ptr<sound::WaveOut> out;
    const sound::Result opened = driver.OpenOutput(device, format,
        [this](sound::WaveBuffer& buffer) { OnBufferDone(buffer); }, out);
    if (opened != sound::Result::Ok || !out)
        return false;

    std::lock_guard lock(m_shared);
    m_channels = channels;
    m_bits = bits;
    m_bufferCount = bufferCount;
    m_ring.clear();
    for (int i = 0; i < bufferCount; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->index = i;
        slot->header.user = slot.get();
        m_ring.push_back(std::move(slot));
    }
    const std::size_t historySize = std::size_t(bufferCount) * kHistoryFrames * std::size_t(channels);
    m_history = std::make_unique<std::atomic<float>[]>(historySize);
    for (std::size_t i = 0; i < historySize; ++i)
        m_history[i].store(0.0f, std::memory_order_relaxed);
    m_blockCopy.assign(std::size_t(kHistoryFrames) * std::size_t(channels), 0.0f);
    m_writeIndex = 0;
    m_lastWritten = -1;
    m_playIndex.store(0, std::memory_order_release);
    m_queued.store(0, std::memory_order_release);
    m_totalQueued.store(0, std::memory_order_relaxed);
    m_peak[0] = m_peak[1] = 0.0f;
    m_completion.reset();
    m_interrupted.store(false, std::memory_order_release);
    m_converter.Reset();
    m_device = std::move(out);
    return true;
}

void CWaveOutPlayer::OnBufferDone(sound::WaveBuffer& buffer)
{
    auto* slot = static_cast<Slot*>(buffer.user);
    if (slot)
        slot->done.store(true, std::memory_order_release);
    m_playIndex.store((m_playIndex.load(std::memory_order_relaxed) + 1) % std::max(m_bufferCount, 1),
        std::memory_order_release);
    m_queued.fetch_sub(1, std::memory_order_acq_rel);
    m_completion.set();
}

int CWaveOutPlayer::Write(const float* samples, std::int32_t frames)
{
    if (m_interrupted.load(std::memory_order_acquire))
        return -1;
    if (frames <= 0 || !m_device || !samples)
        return 0;
    // A full ring: sleep until the device hands a buffer back. A device that hands nothing
    // back for the whole wait is reset, so that no buffer it still reads is refilled.
    while (m_queued.load(std::memory_order_acquire) >= m_bufferCount - 1) {
        if (m_interrupted.load(std::memory_order_acquire))
            return -1;
        if (!m_completion.wait(kFullRingWaitMs)) {
            m_device->Reset();
            break;
        }
    }
    Slot& slot = *m_ring[static_cast<std::size_t>(m_writeIndex)];
    const std::size_t blockAlign = std::size_t(m_channels) * std::size_t(m_bits / 8);
    const std::size_t bytes = std::size_t(frames) * blockAlign;
    if (slot.data.size() < bytes)
        slot.data.resize(bytes);
    m_converter.ConvertFrames(slot.data.data(), samples, std::size_t(frames), static_cast<unsigned>(m_bits),
        static_cast<unsigned>(m_channels));

    // Blocks longer than one meter slot leave their first 256 frames for the meters.
    if (frames > kHistoryFrames) {
        const std::size_t count = std::size_t(kHistoryFrames) * std::size_t(m_channels);
        std::atomic<float>* history = &m_history[std::size_t(m_writeIndex) * count];
        for (std::size_t i = 0; i < count; ++i)
            history[i].store(samples[i], std::memory_order_relaxed);
    }

    slot.header.data = slot.data.data();
    slot.header.length = static_cast<std::uint32_t>(bytes);
    slot.header.recorded = 0;
    slot.header.done = false;
    slot.done.store(false, std::memory_order_release);
    m_queued.fetch_add(1, std::memory_order_acq_rel);
    m_totalQueued.fetch_add(std::int64_t(frames) * m_channels * 4, std::memory_order_relaxed);
    if (m_device->Write(slot.header) != sound::Result::Ok) {
        // Not taken: the buffer never reaches the callback.
        m_queued.fetch_sub(1, std::memory_order_acq_rel);
        slot.done.store(true, std::memory_order_release);
    }
    m_lastWritten = m_writeIndex;
    m_writeIndex = (m_writeIndex + 1) % m_bufferCount;
    return 0;
}

std::int64_t CWaveOutPlayer::GetPosition() const
{
    std::lock_guard lock(m_shared);
    return m_device ? m_device->Position() : 0;
}

bool CWaveOutPlayer::IsDrained() const
{
    if (m_lastWritten < 0 || m_ring.empty())
        return true;
    return m_ring[static_cast<std::size_t>(m_lastWritten)]->done.load(std::memory_order_acquire);
}

float CWaveOutPlayer::GetPeak(int channel)
{
    std::lock_guard lock(m_shared);
    m_peak[0] = m_peak[1] = 0.0f;
    if (!m_history || m_channels < 1)
        return 0.0f;
    const int slot = m_playIndex.load(std::memory_order_acquire);
    const std::size_t count = std::size_t(kHistoryFrames) * std::size_t(m_channels);
    const std::atomic<float>* history = &m_history[std::size_t(slot) * count];
    const int metered = std::min(m_channels, 2);
    for (int frame = 0; frame < kHistoryFrames; ++frame)
        for (int c = 0; c < metered; ++c) {
            const float v = std::fabs(history[std::size_t(frame) * std::size_t(m_channels) + std::size_t(c)].load(
                std::memory_order_relaxed));
            if (v > m_peak[c])
                m_peak[c] = v;
        }
    return m_peak[std::clamp(channel, 0, m_channels - 1 < 1 ? 0 : 1)];
}

const float* CWaveOutPlayer::GetCurrentBlock()
{
    std::lock_guard lock(m_shared);
    if (!m_history || m_channels < 1)
        return nullptr;
    const int slot = m_playIndex.load(std::memory_order_acquire);
    const std::size_t count = std::size_t(kHistoryFrames) * std::size_t(m_channels);
    const std::atomic<float>* history = &m_history[std::size_t(slot) * count];
    for (std::size_t i = 0; i < count; ++i)
        m_blockCopy[i] = history[i].load(std::memory_order_relaxed);
    return m_blockCopy.data();
}

void CWaveOutPlayer::Interrupt()
{
    m_interrupted.store(true, std::memory_order_release);
    m_completion.set();
}

void CWaveOutPlayer::Close()
{
    if (!m_device)
        return;
    std::unique_ptr<sound::WaveOut> device;
    {
        std::lock_guard lock(m_shared);
        device = std::move(m_device);
    }
    // The device hands every buffer back before it goes; the meter history stays for a
    // last query of the user-interface thread until the next Open.
    device->Reset();
    device.reset();
    m_ring.clear();
    m_queued.store(0, std::memory_order_release);
    m_lastWritten = -1;
}

} // namespace quen::devices
