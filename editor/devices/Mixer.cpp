#include "editor/devices/Mixer.h"

#include <algorithm>
#include <cmath>

namespace quen::devices {

CMixer::CMixer(int device, bool isInput, sound::Driver& driver)
    : m_mixer(driver.OpenMixer(device == sound::kDefaultDevice ? 0 : device, isInput))
{
}

void CMixer::SetOutputVolume(std::uint16_t left, std::uint16_t right, bool waveOutSource)
{
    if (!m_mixer)
        return;
    const std::uint32_t volume = std::uint32_t{left} | (std::uint32_t{right} << 16);
    if (waveOutSource)
        m_mixer->SetWaveSourceVolume(volume);
    else
        m_mixer->SetOutputVolume(volume);
}

void CMixer::GetInputSources(std::vector<std::string>& list) const
{
    if (!m_mixer)
        return;
    for (std::string& name : m_mixer->InputSources())
        list.push_back(std::move(name));
}

bool CMixer::SelectInputSource(int index)
{
    return m_mixer && m_mixer->SelectSource(index);
}

bool CMixer::SetInputSourceVolume(int index, double fraction)
{
    if (!m_mixer || !std::isfinite(fraction))
        return false;
    const double scaled = std::clamp(fraction, 0.0, 1.0) * 65535.0;
    return m_mixer->SetSourceVolume(index, static_cast<std::uint16_t>(scaled));
}

ChannelVolumes VolumeFromKnobs(int volumeDb, int balancePercent)
{
    const double gain = std::pow(10.0, volumeDb * 0.05);
    const double b = balancePercent * 0.01;
    const auto half = [gain](double side) {
        const double level = std::clamp(gain * std::min(side, 1.0), 0.0, 1.0);
        return static_cast<std::uint16_t>(level * 65535.0);
    };
    return {half(1.0 - b), half(1.0 + b)};
}

int KnobFromDeviceVolume(std::uint32_t volume)
{
    const std::uint32_t v = std::max(volume & 0xFFFFu, volume >> 16);
    if (v == 0)
        return -60;
    const double db = 20.0 * std::log10(v / 65536.0);
    if (db > 0.0)
        return 0;
    if (db < -60.0)
        return -60;
    return static_cast<int>(db);
}

void ApplyKnobsToOutput(int device, int volumeDb, int balancePercent, sound::Driver& driver)
{
    ApplyChannelVolumes(device, VolumeFromKnobs(volumeDb, balancePercent), driver);
}

void ApplyChannelVolumes(int device, ChannelVolumes volumes, sound::Driver& driver)
{
    CMixer mixer(device, false, driver);
    const std::vector<sound::DeviceInfo> outputs = driver.Outputs();
    const std::size_t index = device == sound::kDefaultDevice ? 0 : static_cast<std::size_t>(std::max(device, 0));
    const bool waveOutSource = index < outputs.size() && outputs[index].name == kWaveSourceDeviceName;
    mixer.SetOutputVolume(volumes.left, volumes.right, waveOutSource);
}

int KnobStartForOutput(int device, sound::Driver& driver)
{
    const std::unique_ptr<sound::Mixer> mixer = driver.OpenMixer(device, false);
    std::uint32_t volume = 0;
    if (!mixer || !mixer->GetOutputVolume(volume))
        return 0;
    return KnobFromDeviceVolume(volume);
}

} // namespace quen::devices
