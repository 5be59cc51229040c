#pragma once
// What the virtual input records: a WAV file (PCM of 8, 16, 24 or 32 bits or 32-bit float,
// any channel count) converted to the opened format and channel count and looped, or a
// 1 kHz sine at −12 dBFS on every channel. Fill runs on the driver thread and do
// not allocate.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound/Sound.h"

namespace quen::sound {

class InputSource {
public:
    virtual ~InputSource() = default;
    // Writes the next frames frames in the opened format to out.
    virtual void Fill(std::uint8_t* out, std::uint32_t frames) = 0;
};

// The file at path, or the sine when path is empty; a file that cannot be used gives the
// sine and one line on stderr.
std::unique_ptr<InputSource> MakeInputSource(const std::string& path, const PcmFormat& format);

} // namespace quen::sound
