#pragma once
// The ALSA driver: devices from ALSA's hints ("default" first, as the default device) or a
// fixed list of PCM names, one driver thread per open device.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/Sound.h"

namespace quen::sound {

// Without names, the devices come from ALSA's hints at each call.
std::unique_ptr<Driver> MakeAlsaDriverImpl(std::optional<std::vector<std::string>> pcmNames);

// True when ALSA's "default" PCM opens for playback now (then closed again).
bool AlsaDefaultOutputAnswers();

} // namespace quen::sound
