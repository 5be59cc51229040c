#include "editor/host/MixerOutputVolume.h"

namespace quen::host {

namespace {

class MixerOutputVolume : public OutputVolumeService {
public:
    explicit MixerOutputVolume(sound::Driver* driver) : m_driver(driver) {}

    std::optional<std::uint32_t> volume(int device) override
    {
        const std::unique_ptr<sound::Mixer> mixer = Driver().OpenMixer(device, false);
        std::uint32_t value = 0;
        if (!mixer || !mixer->GetOutputVolume(value))
            return std::nullopt;
        return value;
    }

    bool setVolume(int device, std::uint32_t volume) override
    {
        const std::unique_ptr<sound::Mixer> mixer = Driver().OpenMixer(device, false);
        return mixer && mixer->SetOutputVolume(volume);
    }

private:
    sound::Driver& Driver() const { return m_driver ? *m_driver : sound::CurrentDriver(); }

    sound::Driver* const m_driver;
};

} // namespace

std::unique_ptr<OutputVolumeService> MakeMixerOutputVolume(sound::Driver* driver)
{
    return std::make_unique<MixerOutputVolume>(driver);
}

} // namespace quen::host
