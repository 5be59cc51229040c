/*
 * Runs the preview on its own thread. Start prepares the document copy, the effect and the block
 * buffer, then launches Run; Stop sets m_stop, interrupts the player and joins the thread. Run
 * renders blocks through a CRenderer into the player. Before each block, TakeChanges picks up what
 * SetSettings and SetBypass left in the atomics and the mutex-guarded vector. The thread owns
 * m_effect and m_ratio while it runs, and Start and Stop touch them only while no thread exists.
 */
#include "editor/processing/PluginPreview.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "editor/audio/Renderer.h"
#include "platform/base/Time.h"

namespace quen::processing {

CPluginPreview::CPluginPreview(sound::Driver* driver) : m_player(driver) {}

// The thread captures this, so it must be joined before the members it uses are destroyed.
CPluginPreview::~CPluginPreview()
{
    Stop();
}

bool CPluginPreview::Start(audio::CEditState document, std::shared_ptr<audio::CEffectInstance> effect,
    audio::FrameRange section, const devices::PlaybackSettings& settings, bool apply)
{
    // Any earlier run is joined and its copy dropped before the fields are overwritten.
    Stop();
    section.start = std::max<audio::FramePos>(section.start, 0);
    if (!effect || section.end <= section.start)
        return false;
    if (document.format.channels == 0 && !document.sources.empty())
        document.format = document.sources.front()->GetSourceFormat();
    const audio::WaveFormat format = document.format;
    if (format.channels == 0 || format.samplesPerSec == 0)
        return false;
    try {
        // The bypass flag is set before ApplyEffect and LengthRatio, so the first ratio matches
        // the flag the dialog last set.
        effect->bypassed = m_bypass.load(std::memory_order_acquire);
        if (apply)
            document.ApplyEffect(section, effect);
        m_ratio = effect->LengthRatio();
    } catch (const std::exception&) {
        return false;
    }
    m_document = std::move(document);
    m_effect = std::move(effect);
    m_section = section;
    m_settings = settings;
    m_settings.bufferCount = kBufferCount;
    // 44100 Hz gives 441 frames per block; rates under 100 Hz still get 1 frame. m_block holds
    // frames × channels samples, 882 for stereo.
    m_blockFrames = std::max<std::int32_t>(static_cast<std::int32_t>(format.samplesPerSec / kBlocksPerSecond), 1);
    m_block.assign(static_cast<std::size_t>(m_blockFrames) * format.channels, 0.0f);
    // The flags are reset before the thread exists, so it never sees the previous run's values.
    m_stop.store(false, std::memory_order_release);
    m_openFailed.store(false, std::memory_order_release);
    m_taken.store(0, std::memory_order_release);
    m_thread = std::make_unique<platform::Thread>([this] { return Run(); });
    return true;
}

void CPluginPreview::Stop()
{
    if (!m_thread)
        return;
    // m_stop is set before Interrupt, so whatever the thread returns to, it finds the stop flag
    // already set.
    m_stop.store(true, std::memory_order_release);
    m_player.Interrupt();
    m_thread->wait();
    m_thread.reset();
    // The copy and its instance go with the run.
    m_document = audio::CEditState();
    m_effect.reset();
}

bool CPluginPreview::IsRunning() const
{
    // False once Run has returned on its own (end of section, failed open), even before Stop.
    return m_thread && m_thread->isRunning();
}

void CPluginPreview::SetSettings(std::vector<std::uint8_t> state)
{
    std::lock_guard lock(m_pendingMutex);
    // A state not yet taken is replaced, so only the latest settings reach the instance.
    m_pendingState = std::move(state);
    m_statePending.store(true, std::memory_order_release);
}

void CPluginPreview::SetBypass(bool bypassed)
{
    m_bypass.store(bypassed, std::memory_order_release);
}

audio::FrameRange CPluginPreview::OutputRange() const
{
    // Section 1000..45100 (44100 frames) at ratio 0.5 gives an output range of 1000..23050,
    // truncated toward zero.
    const double length = static_cast<double>(m_section.end - m_section.start) * m_ratio;
    return {m_section.start, static_cast<audio::FramePos>(m_section.start + std::trunc(length))};
}

// Called only on the preview thread. Returns true when either the bypass flag or the settings
// changed, and then recomputes m_ratio.
bool CPluginPreview::TakeChanges()
{
    bool changed = false;
    const bool bypass = m_bypass.load(std::memory_order_acquire);
    if (bypass != m_effect->bypassed.load()) {
        m_effect->bypassed = bypass;
        changed = true;
    }
    if (m_statePending.load(std::memory_order_acquire)) {
        std::vector<std::uint8_t> state;
        // The dialog holds the lock only to swap a vector: a busy lock waits for the next block.
        std::unique_lock lock(m_pendingMutex, std::try_to_lock);
        if (lock.owns_lock()) {
            state.swap(m_pendingState);
            m_statePending.store(false, std::memory_order_release);
            lock.unlock();
            try {
                m_effect->LoadSettings(state);
            } catch (const std::exception&) {
                // Settings the instance refuses leave it at its defaults; the preview plays on.
            }
            // Counted even when LoadSettings threw, so SettingsTaken tracks every state taken.
            m_taken.fetch_add(1, std::memory_order_acq_rel);
            changed = true;
        }
    }
    if (!changed)
        return false;
    // If LengthRatio throws, the previous ratio stays.
    double ratio = m_ratio;
    try {
        ratio = m_effect->LengthRatio();
    } catch (const std::exception&) {
    }
    // Loaded settings also restart what the effect remembers: the pass starts again either way.
    m_ratio = ratio;
    return true;
}

std::uint32_t CPluginPreview::Run()
{
    // This reference stays valid because m_document is reassigned only in Stop, after the thread
    // has been joined.
    const audio::WaveFormat& format = m_document.format;
    m_player.SetDither(m_settings.dither);
    m_player.SetNoiseShaping(m_settings.noiseShaping);
    if (!m_player.Open(format.samplesPerSec, format.channels, m_settings.bits, m_settings.device,
            m_settings.bufferCount)) {
        m_openFailed.store(true, std::memory_order_release);
        // The player is not closed when Open failed.
        return 1;
    }
    audio::CRenderer renderer(m_document);
    audio::FrameRange range = OutputRange();
    std::int64_t at = range.start;
    // begun false forces a Begin before the first block.
    bool begun = false;
    while (!m_stop.load(std::memory_order_acquire)) {
        if (TakeChanges() || !begun) {
            // Continue at the same share of the section in the new output length.
            const audio::FrameRange before = range;
            range = OutputRange();
            const double width = static_cast<double>(before.end - before.start);
            const double share = width > 0 ? static_cast<double>(at - before.start) / width : 0.0;
            // Range 0..1000 with at = 250 gives a share of 0.25; a new range of 0..2000 resumes at
            // 500. On the first pass, at equals range.start, so the share is 0.
            at = range.start + static_cast<std::int64_t>(share * static_cast<double>(range.end - range.start));
            if (at >= range.end)
                break;
            try {
                begun = renderer.Begin({static_cast<audio::FramePos>(at), range.end}, m_blockFrames);
            } catch (const std::exception&) {
                begun = false;
            }
            if (!begun)
                break;
        }
        // Next reporting no frames marks the end of the range or a render stop.
        const std::int32_t frames = renderer.Next(m_block.data(), m_blockFrames);
        if (frames <= 0)
            break;
        at += frames;
        // A nonzero result from Write ends the pass.
        if (m_player.Write(m_block.data(), frames) != 0)
            break;
    }
    // Polls every 10 ms so queued buffers can finish playing, unless Stop asks to end sooner.
    while (!m_player.IsDrained() && !m_stop.load(std::memory_order_acquire))
        platform::sleepMs(10);
    m_player.Close();
    return 0;
}

} // namespace quen::processing
