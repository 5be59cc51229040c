#pragma once
// The one object through which the editor sends audio to a sound card: a wave output opened
// for PCM in a chosen sample format, a ring of reusable output buffers, the float-to-PCM
// conversion (dither and noise shaping), a feeder that sleeps while the ring is full, the
// play position, and a short copy of every queued block for the level meters and the
// spectrum analyser.
//
// Three parties use it: the feeding thread (Open, Write, IsDrained, Close), the device's
// driver thread (the completion callback), and the view's user-interface thread (GetPosition,
// GetPeak, GetCurrentBlock). The completion event, the queued counter and the play index
// are what they share; the meter history is read and written sample by sample with relaxed
// atomics, so a meter may show a slot half overwritten but never a torn number. Open and
// Close swap the device and the history under a lock that only those queries share.
//
// Write neither allocates nor takes a lock that another thread can hold for long once every
// ring buffer has grown to the block size: the buffers only grow and are reused.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "editor/audio/SampleConverter.h"
#include "platform/base/Event.h"
#include "platform/sound/Sound.h"

namespace quen::devices {

class CWaveOutPlayer {
public:
    // Frames of every block kept for the meters (one slot per ring buffer).
    static constexpr int kHistoryFrames = 256;
    // How long a feeder waits for the device to hand back a buffer of a full ring.
    static constexpr std::uint32_t kFullRingWaitMs = 10000;

    // driver: the device layer to play through; null uses the process's driver.
    explicit CWaveOutPlayer(sound::Driver* driver = nullptr);
    virtual ~CWaveOutPlayer();
    CWaveOutPlayer(const CWaveOutPlayer&) = delete;
    CWaveOutPlayer& operator=(const CWaveOutPlayer&) = delete;

    void SetDither(bool on) { m_converter.SetDither(on); }
    void SetNoiseShaping(bool on) { m_converter.SetNoiseShaping(on); }

    // Opens device (−1: the default device) for rate, channels and bits (8, 16, 24 or 32)
    // with a ring of bufferCount buffers (at least 2). False, with nothing allocated, when the
    // device refuses.
    bool Open(std::uint32_t rate, int channels, int bits, int device, int bufferCount);
    // Queues frames × channels interleaved float samples (full scale ±1.0). Waits while the
    // ring is full. Returns 0 (−1 once interrupted); an empty block is ignored.
    virtual int Write(const float* samples, std::int32_t frames);
    // Frames played since Open.
    std::int64_t GetPosition() const;
    // True once the last buffer written has come back from the device (or nothing was written).
    bool IsDrained() const;
    bool IsClosed() const { return m_device == nullptr; }
    // The largest magnitude of channel (0 or 1; a mono stream answers channel 0 for both) in
    // the meter slot of the buffer playing now; 0 before anything was written.
    float GetPeak(int channel);
    // The 256 interleaved frames of the meter slot playing now, copied for the caller (the
    // user-interface thread); null while closed.
    const float* GetCurrentBlock();
    // Float bytes of every block written since Open.
    std::int64_t GetTotalQueued() const { return m_totalQueued.load(std::memory_order_relaxed); }
    int Channels() const { return m_channels; }
    int Queued() const { return m_queued.load(std::memory_order_acquire); }
    // From any thread: a feeder waiting for room gives up at once and Write answers −1 from
    // now until the next Open.
    void Interrupt();
    // Returns every buffer and closes the device; nothing when closed.
    void Close();

private:
    struct Slot {
        sound::WaveBuffer header;
        std::vector<std::uint8_t> data; // only grows
        std::atomic<bool> done{true};
        int index = 0;
    };
    void OnBufferDone(sound::WaveBuffer& buffer);

    sound::Driver* m_driver;
    // Guards what the user-interface thread reads while the feeding thread opens or closes:
    // the device pointer, the meter history and the channel count. Write never takes it.
    mutable std::mutex m_shared;
    audio::SampleConverter m_converter;
    std::unique_ptr<sound::WaveOut> m_device;
    std::vector<std::unique_ptr<Slot>> m_ring;
    std::unique_ptr<std::atomic<float>[]> m_history; // bufferCount × 256 × channels
    std::vector<float> m_blockCopy;                  // GetCurrentBlock's copy (UI thread)
    platform::Event m_completion{platform::Event::AutoReset};
    std::atomic<bool> m_interrupted{false};
    std::atomic<int> m_queued{0};
    std::atomic<int> m_playIndex{0};
    std::atomic<std::int64_t> m_totalQueued{0};
    int m_writeIndex = 0;
    int m_lastWritten = -1;
    int m_bufferCount = 0;
    int m_channels = 0;
    int m_bits = 16;
    float m_peak[2] = {0.0f, 0.0f};
};

} // namespace quen::devices
