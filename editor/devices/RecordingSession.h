#pragma once
// A recording run: the state block the record console and the recording thread share, the
// two streams that receive what is stored, and the thread itself.
//
// From the console's Start the thread keeps the input running, converts every captured
// buffer to float, measures its peaks (the meters move before anything is stored), plays it
// through the monitoring output when asked, and, only while recording (not in standby),
// appends the buffer's PCM bytes to the raw stream and its peak records (min and max per
// channel per 256 frames) to the peak stream.
//
// The raw stream is a WAV file "audio<tick>.wav" in the temporary-files folder: its header
// is brought up to date after every stored buffer, so a file left behind by a crash opens
// as the audio that reached the disk. It is deleted when the recording is dropped or when
// the source made of it closes.
//
// Threads: the console's thread sets the flags and asks for repositioning (To start, To
// end); the recording thread alone touches the streams while it runs, and applies a
// repositioning before its next buffer. It never waits on the console: it waits only for
// the input. Frames, peaks and flags are atomics.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/audio/BaseIO.h"
#include "editor/audio/PCMAudio.h"
#include "editor/audio/TempStore.h"
#include "platform/base/Thread.h"
#include "platform/sound/Sound.h"

namespace quen::devices {

// Frames per captured buffer: about 65 ms rounded down to whole runs of 256 frames, plus one
// run (44,100 Hz gives 3,072; 8,000 Hz gives 768).
std::uint32_t RecordingFramesPerBuffer(std::uint32_t rate);

class CRecordingSession {
public:
    static constexpr std::uint16_t kInputBuffers = 32;
    static constexpr int kMonitorBuffers = 3;
    static constexpr std::uint32_t kWavHeaderBytes = 44;

    // Why the thread ended before it was asked to.
    enum class Failure : int {
        None = 0,
        Device = 1, // the input could not be opened or started, or stopped delivering
        Write = 2,  // a stream could not take a buffer (a full disk)
    };

    struct Options {
        sound::Driver* driver = nullptr; // null: the process's driver
        sound::PcmFormat format;
        int inputDevice = sound::kDefaultDevice;
        int outputDevice = sound::kDefaultDevice;
        std::string tempFolder; // ending with "/"
        std::string peakFolder; // ending with "/"
        std::uint32_t readWaitMs = 1000;
    };

    explicit CRecordingSession(Options options);
    ~CRecordingSession();
    CRecordingSession(const CRecordingSession&) = delete;
    CRecordingSession& operator=(const CRecordingSession&) = delete;

    // Creates the raw and the peak stream. When the temporary folder cannot take the raw
    // file, message 186 (with the folder) goes to message and the system's temporary folder
    // is used. False when no stream could be made.
    bool CreateStreams(std::optional<audio::AudioMessage>* message = nullptr);
    // Starts the thread in standby.
    void Start();
    // Ends the thread and waits for it; what was stored stays in the streams.
    void Stop();

    // The console's commands.
    void Record() { m_standby.store(false, std::memory_order_release); }
    void Pause() { m_standby.store(true, std::memory_order_release); }
    void ToStart() { m_seekRequest.store(0, std::memory_order_release); }
    void ToEnd();
    void SetMonitor(bool on) { m_monitor.store(on, std::memory_order_release); }

    bool IsStandby() const { return m_standby.load(std::memory_order_acquire); }
    bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }
    Failure GetFailure() const { return static_cast<Failure>(m_failure.load(std::memory_order_acquire)); }
    // The reason the system gave for a failed write (empty otherwise).
    std::string WriteFailureText() const;
    // Frames stored up to the streams' position (a repositioning asked for counts at once).
    std::int64_t FramesRecorded() const;
    // The furthest the streams ever reached.
    std::int64_t LargestFrames() const { return m_largest.load(std::memory_order_acquire); }
    // The absolute maximum of the last captured buffer: channel 0, and channel 1 (channel 0
    // again for a mono input).
    float InputPeak(int channel) const;
    // Buffers captured so far (stored or not): the input delivers.
    std::int64_t BuffersCaptured() const { return m_captured.load(std::memory_order_acquire); }
    // Buffers the input lost because the thread fell behind.
    std::uint32_t DroppedBuffers() const { return m_dropped.load(std::memory_order_acquire); }
    bool MonitorOpened() const { return m_monitorOpened.load(std::memory_order_acquire); }
    std::uint32_t FramesPerBuffer() const { return m_framesPerBuffer; }
    const sound::PcmFormat& Format() const { return m_options.format; }
    // The raw file's path (empty before CreateStreams).
    std::string RawPath() const { return m_rawPath; }
    // Whether path is the raw file of a run of this process (the lost-file scan leaves it).
    static bool IsRawFileOfThisProcess(const std::string& path);

    // After Stop: a source over the first FramesRecorded() frames of the raw stream with
    // their peaks; the streams go to it (the raw file is deleted when the source closes).
    // nullptr when nothing was recorded or the streams cannot be read back.
    std::shared_ptr<audio::CPCMAudio> TakeRecording(const audio::SourceServices& services);
    // Drops the streams (and deletes their files).
    void Discard();

private:
    std::uint32_t Run();
    bool StoreBuffer(const std::uint8_t* raw, const float* peakRecords, std::uint32_t peakBytes);
    void ApplySeek();
    void WriteWavHeader(std::int64_t frames);

    Options m_options;
    std::uint32_t m_framesPerBuffer;
    std::unique_ptr<audio::FileIO> m_raw;
    std::unique_ptr<audio::FileIO> m_peaks;
    std::string m_rawPath;
    std::unique_ptr<platform::Thread> m_thread;

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_standby{true};
    std::atomic<bool> m_monitor{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_monitorOpened{false};
    std::atomic<int> m_failure{0};
    std::atomic<int> m_writeError{0};
    std::atomic<float> m_peak[2];
    std::atomic<std::int64_t> m_frames{0};
    std::atomic<std::int64_t> m_largest{0};
    std::atomic<std::int64_t> m_seekRequest{-1};
    std::atomic<std::int64_t> m_captured{0};
    std::atomic<std::uint32_t> m_dropped{0};
    std::int64_t m_headerFrames = -1; // what the WAV header says (thread only)
};

} // namespace quen::devices
