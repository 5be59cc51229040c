#pragma once
// Previewing a processing plug-in: a thread that renders a range of a copy of the document,
// with an instance of the plug-in applied to it, into the wave output player with a short
// ring (6 buffers of 10 ms), so that the settings can be heard changing while it plays.
//
// The instance belongs to the preview's thread. The dialog hands over the plug-in's state
// whenever its settings change (SetSettings) and the bypass flag; the thread takes them
// between two blocks, and when they change the output length (a speed change, bypassing
// one) it starts the pass again at the same place in the new length. The user-interface
// thread never waits for the preview thread except in Stop.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/devices/Playback.h"
#include "editor/devices/WaveOutPlayer.h"
#include "platform/base/Thread.h"

namespace quen::processing {

class CPluginPreview {
public:
    static constexpr int kBufferCount = 6;
    // Blocks of a hundredth of a second: with 6 buffers, what is queued plays within 60 ms.
    static constexpr int kBlocksPerSecond = 100;

    explicit CPluginPreview(sound::Driver* driver = nullptr);
    ~CPluginPreview();
    CPluginPreview(const CPluginPreview&) = delete;
    CPluginPreview& operator=(const CPluginPreview&) = delete;

    // Plays section (the selection, or the cursor to the end) of document (a copy with
    // effects of its own, taken over) through effect, which is applied to section there
    // (apply), or is one of the copy's effects already (its input frames are then section's
    // length from section's start). False when nothing can be played (empty section, no
    // format, the effect refuses it).
    bool Start(audio::CEditState document, std::shared_ptr<audio::CEffectInstance> effect,
        audio::FrameRange section, const devices::PlaybackSettings& settings, bool apply = true);
    // Ends the preview and waits for its thread.
    void Stop();
    bool IsRunning() const;
    // Whether the device could not be opened.
    bool OpenFailed() const { return m_openFailed.load(std::memory_order_acquire); }

    // New settings for the instance (bytes of method 124), taken before the next block.
    void SetSettings(std::vector<std::uint8_t> state);
    void SetBypass(bool bypassed);
    // Settings changes the thread has taken since Start.
    std::int64_t SettingsTaken() const { return m_taken.load(std::memory_order_acquire); }
    devices::CWaveOutPlayer& Player() { return m_player; }

private:
    std::uint32_t Run();
    // Takes pending settings and bypass; true when the output length changed.
    bool TakeChanges();
    // The output range of the section for the instance's ratio now.
    audio::FrameRange OutputRange() const;

    devices::CWaveOutPlayer m_player;
    audio::CEditState m_document;
    std::shared_ptr<audio::CEffectInstance> m_effect;
    audio::FrameRange m_section;
    double m_ratio = 1.0;
    devices::PlaybackSettings m_settings;
    std::int32_t m_blockFrames = 0;
    std::vector<float> m_block;
    std::unique_ptr<platform::Thread> m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_openFailed{false};
    std::atomic<std::int64_t> m_taken{0};

    std::mutex m_pendingMutex;
    std::vector<std::uint8_t> m_pendingState; // guarded by m_pendingMutex
    std::atomic<bool> m_statePending{false};
    std::atomic<bool> m_bypass{false};
};

} // namespace quen::processing
