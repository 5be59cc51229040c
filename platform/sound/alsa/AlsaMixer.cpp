#include "platform/sound/alsa/AlsaMixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/sound/alsa/AlsaPcm.h"

namespace quen::sound {
namespace {

struct MixerCloser {
    void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerCloser>;

// 0..0xFFFF onto min..max of an element and back.
long ToElement(std::uint32_t value, long min, long max)
{
    return min + std::lround(static_cast<double>(value) * static_cast<double>(max - min) / 65535.0);
}

std::uint32_t FromElement(long value, long min, long max)
{
    if (max <= min)
        return 0;
    const double scaled = static_cast<double>(std::clamp(value, min, max) - min) * 65535.0 / static_cast<double>(max - min);
    return static_cast<std::uint32_t>(std::lround(scaled));
}

snd_mixer_elem_t* FindElement(snd_mixer_t* mixer, const char* name)
{
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name);
    return snd_mixer_find_selem(mixer, id);
}

// The playback volume of an element as two 16-bit halves (a mono element fills both).
bool ReadPlayback(snd_mixer_elem_t* element, std::uint32_t& volume)
{
    long min = 0, max = 0, left = 0, right = 0;
    if (snd_mixer_selem_get_playback_volume_range(element, &min, &max) < 0
        || snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &left) < 0)
        return false;
    right = left;
    if (!snd_mixer_selem_is_playback_mono(element))
        snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_FRONT_RIGHT, &right);
    volume = FromElement(left, min, max) | (FromElement(right, min, max) << 16);
    return true;
}

// Sets an element's playback volume from two 16-bit halves. A mono element, or one whose
// channels share one volume (where the right channel's value would overwrite the left's),
// takes the louder half.
bool WritePlayback(snd_mixer_elem_t* element, std::uint32_t volume)
{
    long min = 0, max = 0;
    if (snd_mixer_selem_get_playback_volume_range(element, &min, &max) < 0)
        return false;
    const long left = ToElement(volume & 0xFFFFu, min, max);
    const long right = ToElement(volume >> 16, min, max);
    if (snd_mixer_selem_is_playback_mono(element) || snd_mixer_selem_has_playback_volume_joined(element))
        return snd_mixer_selem_set_playback_volume_all(element, std::max(left, right)) >= 0;
    return snd_mixer_selem_set_playback_volume(element, SND_MIXER_SCHN_FRONT_LEFT, left) >= 0
        && snd_mixer_selem_set_playback_volume(element, SND_MIXER_SCHN_FRONT_RIGHT, right) >= 0;
}

class AlsaMixer final : public Mixer {
public:
    AlsaMixer(MixerHandle mixer, snd_mixer_elem_t* output, snd_mixer_elem_t* waveSource,
        std::vector<snd_mixer_elem_t*> sources)
        : m_mixer(std::move(mixer)), m_output(output), m_waveSource(waveSource), m_sources(std::move(sources))
    {
    }

    bool GetOutputVolume(std::uint32_t& volume) const override { return Read(m_output, volume); }
    bool SetOutputVolume(std::uint32_t volume) override { return Write(m_output, volume); }
    bool GetWaveSourceVolume(std::uint32_t& volume) const override { return Read(m_waveSource, volume); }
    bool SetWaveSourceVolume(std::uint32_t volume) override { return Write(m_waveSource, volume); }

    std::vector<std::string> InputSources() const override
    {
        std::vector<std::string> names;
        for (snd_mixer_elem_t* element : m_sources)
            names.emplace_back(snd_mixer_selem_get_name(element));
        return names;
    }

    int SelectedSource() const override
    {
        std::lock_guard lock(m_lock);
        snd_mixer_handle_events(m_mixer.get());
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            int on = 0;
            if (snd_mixer_selem_has_capture_switch(m_sources[i])
                && snd_mixer_selem_get_capture_switch(m_sources[i], SND_MIXER_SCHN_FRONT_LEFT, &on) >= 0 && on)
                return static_cast<int>(i);
        }
        return m_sources.empty() ? -1 : 0;
    }

    bool SelectSource(int index) override
    {
        std::lock_guard lock(m_lock);
        if (index < 0 || static_cast<std::size_t>(index) >= m_sources.size())
            return false;
        snd_mixer_elem_t* chosen = m_sources[static_cast<std::size_t>(index)];
        if (!snd_mixer_selem_has_capture_switch(chosen))
            return true; // always recording: nothing to switch
        if (snd_mixer_selem_set_capture_switch_all(chosen, 1) < 0)
            return false;
        // Sources in an exclusive group switch the others off themselves.
        if (!snd_mixer_selem_has_capture_switch_exclusive(chosen)) {
            for (snd_mixer_elem_t* other : m_sources)
                if (other != chosen && snd_mixer_selem_has_capture_switch(other))
                    snd_mixer_selem_set_capture_switch_all(other, 0);
        }
        return true;
    }

    bool SetSourceVolume(int index, std::uint16_t volume) override
    {
        std::lock_guard lock(m_lock);
        if (index < 0 || static_cast<std::size_t>(index) >= m_sources.size())
            return false;
        snd_mixer_elem_t* element = m_sources[static_cast<std::size_t>(index)];
        long min = 0, max = 0;
        if (!snd_mixer_selem_has_capture_volume(element)
            || snd_mixer_selem_get_capture_volume_range(element, &min, &max) < 0)
            return false;
        return snd_mixer_selem_set_capture_volume_all(element, ToElement(volume, min, max)) >= 0;
    }

private:
    bool Read(snd_mixer_elem_t* element, std::uint32_t& volume) const
    {
        std::lock_guard lock(m_lock);
        if (element == nullptr)
            return false;
        snd_mixer_handle_events(m_mixer.get());
        return ReadPlayback(element, volume);
    }
    bool Write(snd_mixer_elem_t* element, std::uint32_t volume)
    {
        std::lock_guard lock(m_lock);
        return element != nullptr && WritePlayback(element, volume);
    }

    mutable std::mutex m_lock; // the mixer handle is not safe for threads on its own
    const MixerHandle m_mixer;
    snd_mixer_elem_t* const m_output;     // "Master", else "PCM"
    snd_mixer_elem_t* const m_waveSource; // "PCM" alone; null without it
    const std::vector<snd_mixer_elem_t*> m_sources;
};

} // namespace

std::string MixerDeviceForPcm(const std::string& pcmName)
{
    const std::size_t card = pcmName.find("CARD=");
    if (card != std::string::npos) {
        const std::size_t start = card + 5;
        return "hw:" + pcmName.substr(start, pcmName.find(',', start) - start);
    }
    for (const char* prefix : {"hw:", "plughw:"}) {
        const std::string p = prefix;
        if (pcmName.rfind(p, 0) == 0 && pcmName.size() > p.size())
            return "hw:" + pcmName.substr(p.size(), pcmName.find(',') - p.size());
    }
    return "default";
}

std::unique_ptr<Mixer> OpenAlsaMixer(const std::string& pcmName, bool isInput)
{
    SilenceAlsaErrors();
    snd_mixer_t* raw = nullptr;
    if (snd_mixer_open(&raw, 0) < 0)
        return nullptr;
    MixerHandle mixer(raw);
    if (snd_mixer_attach(raw, MixerDeviceForPcm(pcmName).c_str()) < 0 || snd_mixer_selem_register(raw, nullptr, nullptr) < 0
        || snd_mixer_load(raw) < 0)
        return nullptr;

    snd_mixer_elem_t* output = nullptr;
    snd_mixer_elem_t* waveSource = nullptr;
    std::vector<snd_mixer_elem_t*> sources;
    if (!isInput) {
        waveSource = FindElement(raw, "PCM");
        if (waveSource != nullptr && !snd_mixer_selem_has_playback_volume(waveSource))
            waveSource = nullptr;
        for (const char* name : {"Master", "PCM"}) {
            snd_mixer_elem_t* element = FindElement(raw, name);
            if (element != nullptr && snd_mixer_selem_has_playback_volume(element)) {
                output = element;
                break;
            }
        }
        if (output == nullptr)
            return nullptr;
    } else {
        snd_mixer_elem_t* capture = FindElement(raw, "Capture");
        if (capture != nullptr && (snd_mixer_selem_has_capture_volume(capture) || snd_mixer_selem_has_capture_switch(capture)))
            sources.push_back(capture);
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(raw); e != nullptr; e = snd_mixer_elem_next(e)) {
            if (e != capture && snd_mixer_selem_is_active(e) && snd_mixer_selem_has_capture_switch(e))
                sources.push_back(e);
        }
        if (sources.empty())
            return nullptr;
    }
    return std::make_unique<AlsaMixer>(std::move(mixer), output, waveSource, std::move(sources));
}

} // namespace quen::sound
