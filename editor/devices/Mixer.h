#pragma once
// CMixer: the mixer of one wave device, opened for as long as the object lives, and the
// arithmetic between the level bar's knobs and a device's output volume.
//
// The knobs give a volume in dB (−60…0) and a balance in percent (−100 left … +100 right);
// a device's volume is two 16-bit halves (left low, right high). Mixer failures are not
// reported: a device without the line or control asked for keeps its volume.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/Sound.h"

namespace quen::devices {

class CMixer {
public:
    // device −1 (the wave mapper) opens the mixer of device 0, as the system mixer does.
    CMixer(int device, bool isInput, sound::Driver& driver = sound::CurrentDriver());

    bool IsOpen() const { return m_mixer != nullptr; }

    // Sets left and right (0…65535) on the wave-out source line when waveOutSource is true,
    // else on the device's main (speakers) line.
    void SetOutputVolume(std::uint16_t left, std::uint16_t right, bool waveOutSource);
    // Appends the name of every source line of the input.
    void GetInputSources(std::vector<std::string>& list) const;
    // Makes the source with that index the one recorded from.
    bool SelectInputSource(int index);
    // Sets the source's volume to fraction (0…1) of its range.
    bool SetInputSourceVolume(int index, double fraction);

private:
    std::unique_ptr<sound::Mixer> m_mixer;
};

// The device that is driven through its wave-out source line rather than its speakers line.
inline constexpr const char* kWaveSourceDeviceName = "USB Audio CODEC ";

struct ChannelVolumes {
    std::uint16_t left = 0;
    std::uint16_t right = 0;
    bool operator==(const ChannelVolumes&) const = default;
};

// The knobs' volume (dB) and balance (percent, negative = left) as channel volumes: the gain
// 10^(dB/20) on both sides, the side away from the balance reduced by it.
ChannelVolumes VolumeFromKnobs(int volumeDb, int balancePercent);

// Where the volume knob starts for a device volume: the louder half in dB, truncated, 0 at
// most and −60 for silence or anything below −60.
int KnobFromDeviceVolume(std::uint32_t volume);

// Sets the output device's channel volumes (through the source line for the device named
// kWaveSourceDeviceName, else the speakers line).
void ApplyChannelVolumes(int device, ChannelVolumes volumes, sound::Driver& driver = sound::CurrentDriver());
// Sets the output device's volume from the knobs, as ApplyChannelVolumes does.
void ApplyKnobsToOutput(int device, int volumeDb, int balancePercent, sound::Driver& driver = sound::CurrentDriver());

// The volume knob's start for the output device; 0 dB when its volume cannot be read.
int KnobStartForOutput(int device, sound::Driver& driver = sound::CurrentDriver());

} // namespace quen::devices
