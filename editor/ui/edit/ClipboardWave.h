#pragma once
// Wave data other programs put on the system clipboard: a RIFF WAVE image (PCM of 8, 16, 24
// or 32 bits, 32-bit float, plain or extensible format). Every size is checked by the chunk
// walker the file manager uses; what cannot be read is refused with the reason.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/audio/WaveFormat.h"

namespace quen::ui::edit {

struct ClipboardWave {
    audio::WaveFormat format; // PCM (tag 1) or float (tag 3)
    std::vector<std::uint8_t> samples; // whole frames of the data chunk
};

// Nothing, with why set, for an image that is no readable wave.
std::optional<ClipboardWave> ParseClipboardWave(const std::vector<std::uint8_t>& image, std::string& why);

} // namespace quen::ui::edit
