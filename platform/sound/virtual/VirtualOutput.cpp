#include "platform/sound/virtual/VirtualOutput.h"

#include "platform/sound/virtual/VolumeScale.h"

#include <algorithm>
#include <utility>

namespace quen::sound {

VirtualOutput::VirtualOutput(const PcmFormat& format, const VirtualOptions& options, BufferCallback done)
    : DeviceThread(std::move(done)),
      m_format(format),
      m_stepFrames(std::max<std::uint32_t>(1, format.sampleRate / 100)),
      m_file(options.outputFile.empty() ? nullptr : WavFileWriter::Create(options.outputFile, format)),
      m_scaled(m_file ? std::size_t{m_stepFrames} * format.BlockAlign() : 0),
      m_clock(format.sampleRate * options.speed)
{
    Launch();
}

VirtualOutput::~VirtualOutput()
{
    Shutdown();
}

void VirtualOutput::ServeRequests(std::unique_lock<std::mutex>& lock)
{
    const unsigned requests = TakeRequests();
    if (requests & RequestReset) {
        while (!m_queue.Empty())
            HandBack(lock, *m_queue.PopFront());
        m_offset = 0;
        m_played = 0;
        SetPosition(0);
        m_clock.Stop();
        m_ranDry = false;
    }
    if (requests & RequestPause)
        m_paused = true;
    if (requests & RequestRestart)
        m_paused = false;
    RequestsServed();
}

void VirtualOutput::Run()
{
    const std::uint32_t blockAlign = m_format.BlockAlign();
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (HasRequests()) {
            ServeRequests(lock);
            if (Stopping())
                return;
            continue;
        }
        if (m_paused || m_queue.Empty()) {
            m_clock.Stop();
            m_wake.wait(lock);
            continue;
        }
        WaveBuffer& buffer = *m_queue[0].buffer;
        const std::uint32_t frames = buffer.length / blockAlign;
        if (m_offset >= frames) {
            m_queue.PopFront();
            m_offset = 0;
            m_ranDry = m_queue.Empty();
            HandBack(lock, buffer);
            continue;
        }
        if (m_ranDry) {
            m_underruns.fetch_add(1, std::memory_order_acq_rel);
            m_ranDry = false;
        }
        const std::uint32_t step = std::min(m_stepFrames, frames - m_offset);
        if (!m_clock.Running())
            m_clock.Start(m_played);
        if (m_wake.wait_until(lock, m_clock.Due(m_played + step), [this] { return HasRequests(); }))
            continue;
        // The front buffer stays queued (and the caller's) while its bytes go to the file:
        // only this thread takes buffers off the queue.
        lock.unlock();
        if (m_file) {
            const std::uint8_t* bytes = buffer.data + std::size_t{m_offset} * blockAlign;
            const std::uint32_t volume = VirtualOutputVolume().load(std::memory_order_acquire);
            if (volume != kFullVolume) {
                ScaleFrames(bytes, m_scaled.data(), step, m_format, volume);
                bytes = m_scaled.data();
            }
            m_file->Append(bytes, std::size_t{step} * blockAlign);
        }
        lock.lock();
        m_offset += step;
        m_played += step;
        SetPosition(m_played);
    }
}

} // namespace quen::sound
