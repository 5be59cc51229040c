#include "editor/ui/edit/ClipboardWave.h"

#include <cstring>

#include "platform/base/ChunkWalker.h"

namespace quen::ui::edit {

std::optional<ClipboardWave> ParseClipboardWave(const std::vector<std::uint8_t>& image, std::string& why)
{
    const platform::ChunkReader read = [&](std::uint64_t offset, void* out, std::size_t count) {
        if (offset > image.size() || count > image.size() - offset)
            return false;
        std::memcpy(out, image.data() + offset, count);
        return true;
    };
    const platform::AudioStructure found = platform::CheckAudioStructure(read, image.size());
    if (found.container != platform::AudioStructure::Container::Wave) {
        why = found.refusal.empty() ? "the clipboard holds no wave data" : found.refusal;
        return std::nullopt;
    }
    if (!found.refusal.empty()) {
        why = found.refusal;
        return std::nullopt;
    }
    if (!found.haveFormat || !found.haveData) {
        why = "the wave data has no format or no audio";
        return std::nullopt;
    }
    const bool pcm = found.formatTag == 1 && (found.bits == 8 || found.bits == 16 || found.bits == 24 || found.bits == 32);
    const bool floats = found.formatTag == 3 && found.bits == 32;
    if (!pcm && !floats) {
        why = "the wave data is neither PCM of 8, 16, 24 or 32 bits nor 32-bit float";
        return std::nullopt;
    }
    if (found.channels < 1 || found.channels > 8 || found.rate < 1.0 || found.rate > 1'000'000.0) {
        why = "the wave data has " + std::to_string(found.channels) + " channels at an unusable rate";
        return std::nullopt;
    }
    ClipboardWave wave;
    wave.format = audio::WaveFormat::Pcm(static_cast<std::uint32_t>(found.rate), static_cast<std::uint16_t>(found.bits),
        static_cast<std::uint16_t>(found.channels));
    if (floats)
        wave.format = wave.format.FloatView();
    const std::uint64_t frameBytes = wave.format.blockAlign;
    // What is really there, in whole frames (a header may promise more).
    const std::uint64_t present = std::min<std::uint64_t>(found.dataPresent,
        found.dataOffset <= image.size() ? image.size() - found.dataOffset : 0);
    const std::uint64_t bytes = frameBytes ? present / frameBytes * frameBytes : 0;
    if (bytes == 0 || bytes > 0x7FFFFFFFu) {
        why = bytes == 0 ? "the wave data holds no audio" : "the wave data is too large to paste";
        return std::nullopt;
    }
    const auto* first = image.data() + found.dataOffset;
    wave.samples.assign(first, first + bytes);
    return wave;
}

} // namespace quen::ui::edit
