#include "platform/sound/alsa/AlsaDriver.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/sound/PcmFormatCheck.h"
#include "platform/sound/alsa/AlsaInput.h"
#include "platform/sound/alsa/AlsaMixer.h"
#include "platform/sound/alsa/AlsaOutput.h"
#include "platform/sound/alsa/AlsaPcm.h"

namespace quen::sound {
namespace {

constexpr const char* kDefaultPcm = "default";
// What the format check lets through; the device itself refuses what it cannot take.
constexpr unsigned kMaxChannels = 64;

std::string TakeHint(void* hint, const char* id)
{
    char* value = snd_device_name_get_hint(hint, id);
    std::string text = value != nullptr ? value : "";
    std::free(value);
    return text;
}

// "default" first, then every PCM hint for that direction by name. A hint without IOID
// serves both directions.
std::vector<std::string> HintedNames(bool capture)
{
    SilenceAlsaErrors();
    std::vector<std::string> names;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) == 0) {
        for (void** hint = hints; *hint != nullptr; ++hint) {
            const std::string name = TakeHint(*hint, "NAME");
            const std::string io = TakeHint(*hint, "IOID");
            if (name.empty() || name == kDefaultPcm || (!io.empty() && io != (capture ? "Input" : "Output")))
                continue;
            names.push_back(name);
        }
        snd_device_name_free_hint(hints);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    names.insert(names.begin(), kDefaultPcm);
    return names;
}

class AlsaDriver final : public Driver {
public:
    explicit AlsaDriver(std::optional<std::vector<std::string>> names) : m_names(std::move(names)) {}

    const char* Name() const override { return "alsa"; }
    std::vector<DeviceInfo> Outputs() override { return Infos(false); }
    std::vector<DeviceInfo> Inputs() override { return Infos(true); }

    Result OpenOutput(int device, const PcmFormat& format, BufferCallback done, std::unique_ptr<WaveOut>& out) override
    {
        out.reset();
        std::string name;
        PcmHandle pcm;
        PcmSetup setup;
        const Result result = Open(device, false, format, name, pcm, setup);
        if (result == Result::Ok)
            out = std::make_unique<AlsaOutput>(std::move(pcm), setup, format, std::move(done));
        return result;
    }

    Result OpenInput(int device, const PcmFormat& format, BufferCallback filled, std::unique_ptr<WaveIn>& in) override
    {
        in.reset();
        std::string name;
        PcmHandle pcm;
        PcmSetup setup;
        const Result result = Open(device, true, format, name, pcm, setup);
        if (result == Result::Ok)
            in = std::make_unique<AlsaInput>(std::move(pcm), setup, format, std::move(filled));
        return result;
    }

    std::unique_ptr<Mixer> OpenMixer(int device, bool isInput) override
    {
        std::string name;
        if (!DeviceName(device, isInput, name))
            return nullptr;
        return OpenAlsaMixer(name, isInput);
    }

private:
    std::vector<std::string> Names(bool capture) const { return m_names ? *m_names : HintedNames(capture); }

    std::vector<DeviceInfo> Infos(bool capture) const
    {
        std::vector<DeviceInfo> infos;
        for (std::string& name : Names(capture))
            infos.push_back(DeviceInfo{std::move(name), 2});
        return infos;
    }

    bool DeviceName(int device, bool capture, std::string& name) const
    {
        const std::vector<std::string> names = Names(capture);
        const int index = device == kDefaultDevice ? 0 : device;
        if (index < 0 || static_cast<std::size_t>(index) >= names.size())
            return false;
        name = names[static_cast<std::size_t>(index)];
        return true;
    }

    Result Open(int device, bool capture, const PcmFormat& format, std::string& name, PcmHandle& pcm, PcmSetup& setup)
    {
        if (!DeviceName(device, capture, name))
            return Result::BadDevice;
        if (!IsPcmFormat(format, kMaxChannels))
            return Result::BadFormat;
        return OpenPcm(name, capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, format, pcm, setup);
    }

    const std::optional<std::vector<std::string>> m_names;
};

} // namespace

std::unique_ptr<Driver> MakeAlsaDriverImpl(std::optional<std::vector<std::string>> pcmNames)
{
    return std::make_unique<AlsaDriver>(std::move(pcmNames));
}

std::unique_ptr<Driver> MakeAlsaDriver(std::vector<std::string> pcmNames)
{
    return MakeAlsaDriverImpl(std::move(pcmNames));
}

bool AlsaDefaultOutputAnswers()
{
    SilenceAlsaErrors();
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, kDefaultPcm, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    snd_pcm_close(pcm);
    return true;
}

} // namespace quen::sound
