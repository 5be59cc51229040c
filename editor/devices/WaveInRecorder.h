#pragma once
// CWaveInRecorder: a wave input opened for PCM with a ring of equal buffers that the device
// fills in turn. Read hands the oldest filled buffer to the reader and queues it again at
// once, so the device always holds every buffer but the one being copied.
//
// Two parties use it: the reading thread (Open, Read, Close) and the device's driver thread
// (the fill callback, which only counts and signals). The completed count is the one value
// they share; the consumed count belongs to the reader.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Event.h"
#include "platform/sound/Sound.h"

namespace quen::devices {

class CWaveInRecorder {
public:
    enum Code : int {
        Ok = 0,
        OpenFailed = 2,  // the device refused the format or is not there
        StartFailed = 3, // the device opened but would not start
        TimedOut = 33,   // no buffer came back within the wait
        NotOpen = 5,
    };
    static constexpr std::uint32_t kReadWaitMs = 1000;

    // driver: the device layer to record from; null uses the process's driver. device: an
    // index of the driver's inputs, or −1 for the default device.
    CWaveInRecorder(sound::Driver* driver, const sound::PcmFormat& format, int device, std::uint32_t framesPerBuffer,
        std::uint16_t bufferCount);
    ~CWaveInRecorder();
    CWaveInRecorder(const CWaveInRecorder&) = delete;
    CWaveInRecorder& operator=(const CWaveInRecorder&) = delete;

    // Opens the device, queues every buffer and starts it.
    int Open();
    // Copies the oldest filled buffer (BufferBytes() bytes) to destination and queues it
    // again; waits at most waitMs for one to be filled.
    int Read(std::uint8_t* destination, std::uint32_t waitMs = kReadWaitMs);
    // Stops the device, takes every buffer back and closes it; nothing when closed.
    void Close();

    bool IsOpen() const { return m_device != nullptr; }
    std::uint32_t BufferBytes() const { return m_bufferBytes; }
    std::uint32_t FramesPerBuffer() const { return m_framesPerBuffer; }
    // Buffers the device had to do without since Open (it recorded into none: audio lost).
    std::uint32_t Overruns() const { return m_device ? m_device->Overruns() : 0; }

private:
    void OnFilled(sound::WaveBuffer& buffer);

    sound::Driver* m_driver;
    sound::PcmFormat m_format;
    int m_deviceId;
    std::uint32_t m_framesPerBuffer;
    std::uint32_t m_bufferBytes;
    std::uint16_t m_bufferCount;
    std::vector<std::vector<std::uint8_t>> m_data;
    std::vector<sound::WaveBuffer> m_headers;
    std::int64_t m_consumed = 0;
    std::atomic<std::int64_t> m_completed{0};
    platform::Event m_filled{platform::Event::AutoReset};
    std::unique_ptr<sound::WaveIn> m_device;
};

} // namespace quen::devices
