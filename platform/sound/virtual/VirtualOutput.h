#pragma once
// The virtual output: its driver thread takes the queued buffers in order, one step of
// about 10 ms (of the device's clock) at a time, appends each step to the WAV file it was
// given (scaled by the process's virtual output volume), counts it into the position and
// hands a buffer back once all of it has played.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/DeviceThread.h"
#include "platform/sound/virtual/PaceClock.h"
#include "platform/sound/virtual/WavFileWriter.h"

namespace quen::sound {

class VirtualOutput final : public WaveOut, private DeviceThread {
public:
    VirtualOutput(const PcmFormat& format, const VirtualOptions& options, BufferCallback done);
    ~VirtualOutput() override;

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

    const PcmFormat m_format;
    const std::uint32_t m_stepFrames;
    std::unique_ptr<WavFileWriter> m_file;
    std::vector<std::uint8_t> m_scaled; // one step, made at open: the driver thread does not allocate
    std::atomic<std::uint32_t> m_underruns{0};
    // Driver thread only (and under m_mutex where Run() holds it):
    PaceClock m_clock;
    std::int64_t m_played = 0;
    std::uint32_t m_offset = 0; // frames of the front buffer played
    bool m_paused = false;
    bool m_ranDry = false; // the queue emptied by playing: more buffers after it is a gap
};

} // namespace quen::sound
