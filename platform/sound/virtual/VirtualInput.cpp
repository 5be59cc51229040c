#include "platform/sound/virtual/VirtualInput.h"

#include <algorithm>
#include <utility>

namespace quen::sound {

VirtualInput::VirtualInput(const PcmFormat& format, const VirtualOptions& options, BufferCallback filled)
    : DeviceThread(std::move(filled)),
      m_format(format),
      m_stepFrames(std::max<std::uint32_t>(1, format.sampleRate / 100)),
      m_source(MakeInputSource(options.inputFile, format)),
      m_clock(format.sampleRate * options.speed)
{
    Launch();
}

VirtualInput::~VirtualInput()
{
    Shutdown();
}

void VirtualInput::ServeRequests(std::unique_lock<std::mutex>& lock)
{
    const unsigned requests = TakeRequests();
    if (requests & RequestReset) {
        // The buffer being filled comes back with what it holds, the others empty.
        std::uint32_t filledBytes = m_filled * m_format.BlockAlign();
        while (!m_queue.Empty()) {
            WaveBuffer& buffer = *m_queue.PopFront();
            buffer.recorded = std::exchange(filledBytes, 0u);
            HandBack(lock, buffer);
        }
        m_filled = 0;
        m_started = false;
        m_starved = false;
        m_clock.Stop();
    }
    if ((requests & RequestStart) && !m_started) {
        m_started = true;
        m_recorded = 0;
        SetPosition(0);
    }
    RequestsServed();
}

void VirtualInput::Run()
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
        if (!m_started || m_queue.Empty()) {
            m_starved = m_started;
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
        const std::uint32_t step = std::min(m_stepFrames, frames - m_filled);
        if (m_starved && m_clock.Running() && m_clock.Due(m_recorded + m_stepFrames) < PaceClock::Clock::now()) {
            // A card would have dropped what arrived while no buffer was there to take it;
            // the source goes on where it stopped.
            m_overruns.fetch_add(1, std::memory_order_acq_rel);
            m_clock.Stop();
        }
        m_starved = false;
        if (!m_clock.Running())
            m_clock.Start(m_recorded);
        if (m_wake.wait_until(lock, m_clock.Due(m_recorded + step), [this] { return HasRequests(); }))
            continue;
        lock.unlock();
        m_source->Fill(buffer.data + std::size_t{m_filled} * blockAlign, step);
        lock.lock();
        m_filled += step;
        m_recorded += step;
        SetPosition(m_recorded);
    }
}

} // namespace quen::sound
