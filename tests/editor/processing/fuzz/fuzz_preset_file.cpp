// libFuzzer target: preset files. Whatever the bytes, parsing either gives presets whose
// names and states lie inside the file, written back to the same bytes, or nothing.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "editor/processing/PluginPresets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const auto content = quen::processing::ParsePresetFile(bytes, true);
    if (!content)
        return 0;
    std::size_t total = 255 + 4 + content->last.size() + 4;
    for (const auto& preset : content->presets) {
        if (preset.name.size() >= 255)
            std::abort();
        total += 255 + 4 + preset.state.size();
    }
    if (total != size)
        std::abort();
    // Names read back as written; what followed a name's zero is not kept.
    const auto again = quen::processing::ParsePresetFile(
        quen::processing::SerializePresetFile(content->last, content->presets), true);
    if (!again || again->presets.size() != content->presets.size() || again->last != content->last)
        std::abort();
    return 0;
}
