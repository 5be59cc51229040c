#include "editor/devices/Playback.h"

#include <algorithm>

#include "editor/audio/Renderer.h"
#include "editor/devices/DeviceChoice.h"
#include "editor/settings/OptionValues.h"
#include "platform/base/Time.h"

namespace quen::devices {

PlaybackSettings PlaybackSettings::Load()
{
    const settings::AudioOutputOptions output = settings::AudioOutputOptions::load();
    PlaybackSettings settings;
    settings.device = ChosenDevice(false);
    settings.bits = audio::SampleConverter::SupportsBits(static_cast<unsigned>(output.resolutionBits))
        ? output.resolutionBits
        : 16;
    settings.dither = output.dithering;
    settings.noiseShaping = output.noiseShaping;
    return settings;
}

CPlayback::CPlayback(sound::Driver* driver) : m_player(driver) {}

CPlayback::~CPlayback()
{
    Stop();
}

bool CPlayback::Start(audio::CEditState document, audio::FrameRange range, bool loop, const PlaybackSettings& settings)
{
    Stop();
    range.start = std::max<audio::FramePos>(range.start, 0);
    if (range.end <= range.start)
        return false;
    audio::WaveFormat format = document.format;
    if (format.channels == 0 && !document.sources.empty())
        format = document.sources.front()->GetSourceFormat();
    if (format.channels == 0 || format.samplesPerSec == 0)
        return false;
    document.format = format;
    m_document = std::move(document);
    m_range = range;
    m_settings = settings;
    if (m_settings.blockFrames <= 0)
        m_settings.blockFrames = std::max<std::int32_t>(static_cast<std::int32_t>(format.samplesPerSec / 20), 1);
    m_block.assign(std::size_t(m_settings.blockFrames) * format.channels, 0.0f);
    m_stop.store(false, std::memory_order_release);
    m_loop.store(loop, std::memory_order_release);
    m_openFailed.store(false, std::memory_order_release);
    m_passes.store(0, std::memory_order_release);
    m_thread = std::make_unique<platform::Thread>([this] { return Run(); });
    return true;
}

void CPlayback::Stop()
{
    if (!m_thread)
        return;
    m_stop.store(true, std::memory_order_release);
    m_player.Interrupt();
    m_thread->wait();
    m_thread.reset();
}

bool CPlayback::IsRunning() const
{
    return m_thread && m_thread->isRunning();
}

audio::FramePos CPlayback::Position() const
{
    const std::int64_t width = std::int64_t(m_range.end) - m_range.start;
    std::int64_t played = m_player.GetPosition();
    if (width <= 0)
        return m_range.start;
    // Only a loop plays more than the range: past its width the position starts over.
    if (played > width)
        played %= width;
    return static_cast<audio::FramePos>(m_range.start + std::min(played, width));
}

std::uint32_t CPlayback::Run()
{
    const audio::WaveFormat& format = m_document.format;
    m_player.SetDither(m_settings.dither);
    m_player.SetNoiseShaping(m_settings.noiseShaping);
    if (!m_player.Open(format.samplesPerSec, format.channels, m_settings.bits, m_settings.device,
            m_settings.bufferCount)) {
        m_openFailed.store(true, std::memory_order_release);
        return 1;
    }
    audio::CRenderer renderer(m_document);
    bool more = true;
    while (more && !m_stop.load(std::memory_order_acquire)) {
        bool begun = false;
        try {
            begun = renderer.Begin(m_range, m_settings.blockFrames);
        } catch (...) {
            // An effect that refuses its section plays nothing rather than ending the editor.
        }
        if (!begun)
            break;
        for (;;) {
            if (m_stop.load(std::memory_order_acquire))
                break;
            const std::int32_t frames = renderer.Next(m_block.data(), m_settings.blockFrames);
            if (frames <= 0)
                break;
            if (m_player.Write(m_block.data(), frames) != 0)
                break;
        }
        if (m_stop.load(std::memory_order_acquire))
            break;
        m_passes.fetch_add(1, std::memory_order_acq_rel);
        more = m_loop.load(std::memory_order_acquire);
    }
    while (!m_player.IsDrained() && !m_stop.load(std::memory_order_acquire))
        platform::sleepMs(10);
    m_player.Close();
    return 0;
}

} // namespace quen::devices
