#pragma once
// A playback run: a thread that renders a range of a document in 50 ms blocks into the wave
// output player, once or in a loop, waits until the device has played the last buffer and
// closes it. The document is a copy with effect instances of its own (CopyWithOwnEffects),
// so the view keeps rendering its own document for painting while this thread plays.
//
// The user-interface thread starts and stops runs and reads the position and the meters;
// the thread reads only its own copy. Stop sets the stop flag and waits until the thread
// has ended.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/devices/WaveOutPlayer.h"
#include "platform/base/Thread.h"

namespace quen::devices {

struct PlaybackSettings {
    int device = sound::kDefaultDevice; // "Devices" "Output"
    int bits = 16;                      // "AudioOutput" "Resolution"
    bool dither = false;                // "AudioOutput" "Dithering"
    bool noiseShaping = true;           // "AudioOutput" "NoiseShaping"
    int bufferCount = 32;
    // Frames per rendered block; 0: a twentieth of a second.
    std::int32_t blockFrames = 0;
    // The playback settings the options pages store.
    static PlaybackSettings Load();
};

class CPlayback {
public:
    explicit CPlayback(sound::Driver* driver = nullptr);
    ~CPlayback();
    CPlayback(const CPlayback&) = delete;
    CPlayback& operator=(const CPlayback&) = delete;

    // Starts playing range of document (taken over) on a thread of its own; a run still
    // going is stopped first. False when the range is empty or the document has no format.
    bool Start(audio::CEditState document, audio::FrameRange range, bool loop, const PlaybackSettings& settings);
    // Asks the run to end and waits until its thread has gone.
    void Stop();
    // Whether a run's thread is still going.
    bool IsRunning() const;
    // Whether the last run could not open its device (nothing was played).
    bool OpenFailed() const { return m_openFailed.load(std::memory_order_acquire); }

    // Looping can be switched while a run plays: it ends at the end of the pass under way.
    void SetLoop(bool loop) { m_loop.store(loop, std::memory_order_release); }
    // Passes completed so far in the current run.
    std::int64_t Passes() const { return m_passes.load(std::memory_order_acquire); }
    // The document position the device plays now: the range's start plus the frames
    // played, taken modulo the range's width while looping, never past the range's end.
    audio::FramePos Position() const;
    audio::FrameRange Range() const { return m_range; }
    // For the meters and the analyser (user-interface thread).
    CWaveOutPlayer& Player() { return m_player; }

private:
    std::uint32_t Run();

    CWaveOutPlayer m_player;
    audio::CEditState m_document;
    audio::FrameRange m_range;
    PlaybackSettings m_settings;
    std::vector<float> m_block;
    std::unique_ptr<platform::Thread> m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_loop{false};
    std::atomic<bool> m_openFailed{false};
    std::atomic<std::int64_t> m_passes{0};
};

} // namespace quen::devices
