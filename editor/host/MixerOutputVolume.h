#pragma once
// The output volume service over the sound driver's mixers: the volume of a wave-output
// device as two 16-bit halves, read and set through the device's mixer.

#include <memory>

#include "editor/host/HostServices.h"
#include "platform/sound/Sound.h"

namespace quen::host {

// Over driver (null: the process's driver, chosen when first used).
std::unique_ptr<OutputVolumeService> MakeMixerOutputVolume(sound::Driver* driver = nullptr);

} // namespace quen::host
