#include "platform/sound/alsa/AlsaInput.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace quen::sound {
namespace {

constexpr int kWaitMs = 100; // longest wait for the device before requests are looked at

} // namespace

AlsaInput::AlsaInput(PcmHandle pcm, const PcmSetup& setup, const PcmFormat& format, BufferCallback filled)
    : DeviceThread(std::move(filled)), m_pcm(std::move(pcm)), m_setup(setup), m_format(format)
{
    Launch();
}

AlsaInput::~AlsaInput()
{
    Shutdown();
}

Result AlsaInput::Start()
{
    const Result result = Post(RequestStart);
    if (result != Result::Ok)
        return result;
    return m_startFailed.load(std::memory_order_acquire) ? Result::Error : Result::Ok;
}

void AlsaInput::ServeRequests(std::unique_lock<std::mutex>& lock)
{
    snd_pcm_t* pcm = m_pcm.get();
    const unsigned requests = TakeRequests();
    if (requests & RequestReset) {
        snd_pcm_drop(pcm);
        // The buffer being filled comes back with what it holds, the others empty.
        std::uint32_t filledBytes = m_filled * m_format.BlockAlign();
        while (!m_queue.Empty()) {
            WaveBuffer& buffer = *m_queue.PopFront();
            buffer.recorded = std::exchange(filledBytes, 0u);
            HandBack(lock, buffer);
        }
        m_filled = 0;
        m_started = false;
        snd_pcm_prepare(pcm);
    }
    if ((requests & RequestStart) && !m_started) {
        const bool failed = snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED && snd_pcm_start(pcm) < 0;
        m_startFailed.store(failed, std::memory_order_release);
        if (!failed) {
            m_started = true;
            m_recorded = 0;
            SetPosition(0);
        }
    }
    RequestsServed();
}

void AlsaInput::Run()
{
    const std::uint32_t blockAlign = m_format.BlockAlign();
    const auto periodFrames = static_cast<std::uint32_t>(m_setup.periodFrames);
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (HasRequests()) {
            ServeRequests(lock);
            if (Stopping())
                return;
            continue;
        }
        // Without a buffer the device goes on capturing and overruns, which the next
        // read reports.
        if (!m_started || m_queue.Empty()) {
            m_wake.wait(lock);
            continue;
        }
        WaveBuffer& buffer = *m_queue[0].buffer;
        const std::uint32_t frames = buffer.length / blockAlign;
        if (m_filled >= frames) {
            m_queue.PopFront();
            buffer.recorded = frames * blockAlign;
            m_filled = 0;
            HandBack(lock, buffer);
            continue;
        }
        const std::uint32_t chunk = std::min(periodFrames, frames - m_filled);
        lock.unlock();
        const std::uint32_t read = ReadChunk(buffer.data + std::size_t{m_filled} * blockAlign, chunk);
        lock.lock();
        m_filled += read;
        m_recorded += read;
        SetPosition(m_recorded);
    }
}

std::uint32_t AlsaInput::ReadChunk(std::uint8_t* data, std::uint32_t frames)
{
    snd_pcm_t* pcm = m_pcm.get();
    snd_pcm_sframes_t result = snd_pcm_wait(pcm, kWaitMs);
    if (result == 0)
        return 0;
    if (result > 0)
        result = snd_pcm_readi(pcm, data, frames);
    if (result >= 0)
        return static_cast<std::uint32_t>(result);
    if (result == -EAGAIN)
        return 0;
    if (result == -EPIPE)
        m_overruns.fetch_add(1, std::memory_order_acq_rel);
    if (snd_pcm_recover(pcm, static_cast<int>(result), 1) < 0 || snd_pcm_start(pcm) < 0) {
        // A device that cannot be recovered delivers nothing more; the caller's wait for
        // its next buffer times out. Slowed down so as not to spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
    }
    return 0;
}

} // namespace quen::sound
