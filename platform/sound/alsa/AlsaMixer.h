#pragma once
// The mixer of an ALSA device, through the simple elements of its card: the output volume
// on "Master", else "PCM", the wave source line on "PCM" alone; the input's sources are
// "Capture" and the elements with a capture switch.

#include <memory>
#include <string>

#include "platform/sound/Sound.h"

namespace quen::sound {

// The card's mixer for the PCM name (e.g. "hw:CARD=PCH,DEV=0" uses card PCH, "default" the
// default card); null when it cannot be opened or has no element for that direction.
std::unique_ptr<Mixer> OpenAlsaMixer(const std::string& pcmName, bool isInput);

// The control device of the card a PCM name names: "hw:X" for CARD=X or hw:X / plughw:X,
// else "default".
std::string MixerDeviceForPcm(const std::string& pcmName);

} // namespace quen::sound
