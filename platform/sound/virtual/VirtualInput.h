#pragma once
// The virtual input: once started, its driver thread fills the queued buffers in order
// from its source, one step of about 10 ms (of the device's clock) at a time, and hands
// each back when it is full.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/sound/DeviceThread.h"
#include "platform/sound/virtual/InputSource.h"
#include "platform/sound/virtual/PaceClock.h"

namespace quen::sound {

class VirtualInput final : public WaveIn, private DeviceThread {
public:
    VirtualInput(const PcmFormat& format, const VirtualOptions& options, BufferCallback filled);
    ~VirtualInput() override;

    Result AddBuffer(WaveBuffer& buffer) override { return Enqueue(buffer); }
    Result Start() override { return Post(RequestStart); }
    Result Reset() override { return Post(RequestReset); }
    std::int64_t Position() const override { return CurrentPosition(); }
    std::uint32_t Overruns() const override { return m_overruns.load(std::memory_order_acquire); }
    std::size_t Queued() const override { return QueuedCount(); }

private:
    void Run() override;
    void ServeRequests(std::unique_lock<std::mutex>& lock);

    const PcmFormat m_format;
    const std::uint32_t m_stepFrames;
    std::unique_ptr<InputSource> m_source;
    std::atomic<std::uint32_t> m_overruns{0};
    // Driver thread only (and under m_mutex where Run() holds it):
    PaceClock m_clock;
    std::int64_t m_recorded = 0;
    std::uint32_t m_filled = 0; // frames of the front buffer filled
    bool m_started = false;
    bool m_starved = false; // running with no buffer to fill
};

} // namespace quen::sound
