#pragma once
// An ALSA output: its driver thread writes the queued buffers to the PCM a period at a
// time and hands each back once the device has played its last frame (frames written
// minus the device's delay). A run dry of the device is recovered and counted.

#include <atomic>
#include <cstdint>

#include "platform/sound/DeviceThread.h"
#include "platform/sound/alsa/AlsaPcm.h"

namespace quen::sound {

class AlsaOutput final : public WaveOut, private DeviceThread {
public:
    AlsaOutput(PcmHandle pcm, const PcmSetup& setup, const PcmFormat& format, BufferCallback done);
    ~AlsaOutput() override;

    Result Write(WaveBuffer& buffer) override { return Enqueue(buffer); }
    std::int64_t Position() const override { return CurrentPosition(); }
    Result Reset() override { return Post(RequestReset); }
    Result Pause() override { return Post(RequestPause); }
    Result Restart() override { return Post(RequestRestart); }
    std::uint32_t Underruns() const override { return m_underruns.load(std::memory_order_acquire); }
    std::size_t Queued() const override { return QueuedCount(); }

private:
    void Run() override;
    void ServeRequests(std::unique_lock<std::mutex>& lock);
    // Writes up to frames frames; the number the device took (0 after a recovery or a wait
    // that timed out).
    std::uint32_t WriteChunk(const std::uint8_t* data, std::uint32_t frames);
    // Lets the device play out what it holds when nothing more is queued.
    void PlayOut();
    void UpdatePosition();
    void HandBackPlayed(std::unique_lock<std::mutex>& lock);

    const PcmHandle m_pcm;
    const PcmSetup m_setup;
    const PcmFormat m_format;
    std::atomic<std::uint32_t> m_underruns{0};
    // Driver thread only (and under m_mutex where Run() holds it):
    std::size_t m_writeIndex = 0; // queue index of the first buffer not wholly written
    std::uint32_t m_offset = 0;   // frames of that buffer written
    std::int64_t m_written = 0;
    std::int64_t m_played = 0;
    bool m_paused = false;
    bool m_ranDry = false; // played out with nothing queued: more buffers after it is a gap
};

} // namespace quen::sound
