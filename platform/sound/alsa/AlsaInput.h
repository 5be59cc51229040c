#pragma once
// An ALSA input: once started, its driver thread reads the PCM a period at a time straight
// into the queued buffers and hands each back when it is full. An overrun is recovered
// and counted.

#include <atomic>
#include <cstdint>

#include "platform/sound/DeviceThread.h"
#include "platform/sound/alsa/AlsaPcm.h"

namespace quen::sound {

class AlsaInput final : public WaveIn, private DeviceThread {
public:
    AlsaInput(PcmHandle pcm, const PcmSetup& setup, const PcmFormat& format, BufferCallback filled);
    ~AlsaInput() override;

    Result AddBuffer(WaveBuffer& buffer) override { return Enqueue(buffer); }
    Result Start() override;
    Result Reset() override { return Post(RequestReset); }
    std::int64_t Position() const override { return CurrentPosition(); }
    std::uint32_t Overruns() const override { return m_overruns.load(std::memory_order_acquire); }
    std::size_t Queued() const override { return QueuedCount(); }

private:
    void Run() override;
    void ServeRequests(std::unique_lock<std::mutex>& lock);
    // Reads up to frames frames; the number read (0 after a recovery or a wait that timed out).
    std::uint32_t ReadChunk(std::uint8_t* data, std::uint32_t frames);

    const PcmHandle m_pcm;
    const PcmSetup m_setup;
    const PcmFormat m_format;
    std::atomic<std::uint32_t> m_overruns{0};
    std::atomic<bool> m_startFailed{false};
    // Driver thread only (and under m_mutex where Run() holds it):
    std::int64_t m_recorded = 0;
    std::uint32_t m_filled = 0; // frames of the front buffer filled
    bool m_started = false;
};

} // namespace quen::sound
