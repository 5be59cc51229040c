#include "platform/sound/alsa/AlsaOutput.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace quen::sound {
namespace {

constexpr int kWaitMs = 100; // longest wait for the device before requests are looked at

} // namespace

AlsaOutput::AlsaOutput(PcmHandle pcm, const PcmSetup& setup, const PcmFormat& format, BufferCallback done)
    : DeviceThread(std::move(done)), m_pcm(std::move(pcm)), m_setup(setup), m_format(format)
{
    Launch();
}

AlsaOutput::~AlsaOutput()
{
    Shutdown();
}

void AlsaOutput::ServeRequests(std::unique_lock<std::mutex>& lock)
{
    snd_pcm_t* pcm = m_pcm.get();
    const unsigned requests = TakeRequests();
    if (requests & RequestReset) {
        snd_pcm_drop(pcm);
        while (!m_queue.Empty())
            HandBack(lock, *m_queue.PopFront());
        m_writeIndex = 0;
        m_offset = 0;
        m_written = 0;
        m_played = 0;
        SetPosition(0);
        m_ranDry = false;
        snd_pcm_prepare(pcm);
    }
    if ((requests & RequestPause) && !m_paused) {
        m_paused = true;
        // A device that cannot pause plays out what it holds and runs dry.
        if (m_setup.canPause && snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING)
            snd_pcm_pause(pcm, 1);
    }
    if ((requests & RequestRestart) && m_paused) {
        m_paused = false;
        if (snd_pcm_state(pcm) == SND_PCM_STATE_PAUSED) {
            snd_pcm_pause(pcm, 0);
        } else if (snd_pcm_state(pcm) == SND_PCM_STATE_XRUN) {
            UpdatePosition();
            snd_pcm_prepare(pcm);
        }
    }
    RequestsServed();
}

void AlsaOutput::Run()
{
    const std::uint32_t blockAlign = m_format.BlockAlign();
    const auto periodFrames = static_cast<std::uint32_t>(m_setup.periodFrames);
    const auto halfPeriod = std::chrono::microseconds(500'000ll * periodFrames / m_format.sampleRate + 1);
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (HasRequests()) {
            ServeRequests(lock);
            if (Stopping())
                return;
            continue;
        }
        if (m_paused || m_queue.Empty()) {
            m_wake.wait(lock);
            continue;
        }
        if (m_writeIndex == m_queue.Size()) {
            // All written: follow the device until it has played the rest.
            lock.unlock();
            PlayOut();
            lock.lock();
            HandBackPlayed(lock);
            if (!m_queue.Empty() && m_writeIndex == m_queue.Size() && !HasRequests())
                m_wake.wait_for(lock, halfPeriod);
            continue;
        }
        QueuedBuffer& entry = m_queue[m_writeIndex];
        WaveBuffer& buffer = *entry.buffer;
        const std::uint32_t frames = buffer.length / blockAlign;
        if (m_offset >= frames) {
            entry.endFrame = m_written;
            ++m_writeIndex;
            m_offset = 0;
            HandBackPlayed(lock);
            continue;
        }
        const std::uint32_t chunk = std::min(periodFrames, frames - m_offset);
        lock.unlock();
        const std::uint32_t written = WriteChunk(buffer.data + std::size_t{m_offset} * blockAlign, chunk);
        m_offset += written;
        m_written += written;
        UpdatePosition();
        lock.lock();
        HandBackPlayed(lock);
    }
}

std::uint32_t AlsaOutput::WriteChunk(const std::uint8_t* data, std::uint32_t frames)
{
    snd_pcm_t* pcm = m_pcm.get();
    snd_pcm_sframes_t result = snd_pcm_wait(pcm, kWaitMs);
    if (result == 0)
        return 0;
    if (result > 0)
        result = snd_pcm_writei(pcm, data, frames);
    if (result > 0) {
        if (m_ranDry) {
            m_underruns.fetch_add(1, std::memory_order_acq_rel);
            m_ranDry = false;
        }
        return static_cast<std::uint32_t>(result);
    }
    if (result == 0 || result == -EAGAIN)
        return 0;
    if (result == -EPIPE) {
        // The device ran dry while we still had frames for it: what it held has played.
        m_underruns.fetch_add(1, std::memory_order_acq_rel);
        m_ranDry = false;
        UpdatePosition();
    }
    if (snd_pcm_recover(pcm, static_cast<int>(result), 1) < 0) {
        // A device that cannot be recovered (unplugged): the chunk is given up as played,
        // at the pace it would have played, so that the caller's buffers still come back.
        std::this_thread::sleep_for(std::chrono::microseconds(1'000'000ll * frames / m_format.sampleRate));
        m_played = m_written + frames;
        SetPosition(m_played);
        return frames;
    }
    return 0;
}

void AlsaOutput::PlayOut()
{
    snd_pcm_t* pcm = m_pcm.get();
    // Less than a buffer was written: the device waits for more before it starts.
    if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED && m_written > m_played)
        snd_pcm_start(pcm);
    UpdatePosition();
    if (snd_pcm_state(pcm) == SND_PCM_STATE_XRUN) {
        snd_pcm_prepare(pcm);
        m_ranDry = true;
    }
}

void AlsaOutput::UpdatePosition()
{
    snd_pcm_t* pcm = m_pcm.get();
    snd_pcm_sframes_t delay = 0;
    const int error = snd_pcm_delay(pcm, &delay);
    std::int64_t played = 0;
    if (error == -EPIPE || snd_pcm_state(pcm) == SND_PCM_STATE_XRUN)
        played = m_written;
    else if (error < 0)
        return;
    else
        played = m_written - std::clamp<std::int64_t>(delay, 0, m_written);
    if (played > m_played) {
        m_played = played;
        SetPosition(played);
    }
}

void AlsaOutput::HandBackPlayed(std::unique_lock<std::mutex>& lock)
{
    while (m_writeIndex > 0 && m_queue[0].endFrame <= m_played) {
        WaveBuffer& buffer = *m_queue.PopFront();
        --m_writeIndex;
        HandBack(lock, buffer);
    }
}

} // namespace quen::sound
