#pragma once
// The formats a device is asked for at all: 8, 16, 24 or 32 bits, 1 to maxChannels
// channels, a rate above 0. What a device takes beyond that is the device's answer.

#include "platform/sound/Sound.h"

namespace quen::sound {

inline bool IsPcmFormat(const PcmFormat& format, unsigned maxChannels)
{
    const unsigned bits = format.bitsPerSample;
    return (bits == 8 || bits == 16 || bits == 24 || bits == 32) && format.channels >= 1
        && format.channels <= maxChannels && format.sampleRate > 0;
}

} // namespace quen::sound
