#pragma once
// Named presets of a processing plug-in: the plug-in's state bytes (what method 124 wrote)
// under a name, and the ".pre" files that keep them, one per plug-in, named after its class
// key. Two folders hold such files: the program's preset folder (read only) and the user's
// folder under $XDG_CONFIG_HOME, which alone is written.
//
// File layout, little-endian: one record holding the "(last)" state, a 32-bit count, then
// that many records. A record: the name in a field of 255 bytes (zero-terminated, written
// zero-padded), a 32-bit state size, the state bytes.
//
// Every size read is checked against the bytes there: a name without its terminating zero
// inside the field, a negative size or one past the end, a count that the rest cannot hold,
// or bytes left over make the whole file damaged, and nothing of it is used.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "include/quen_component.h"

namespace quen::processing {

inline constexpr std::size_t kPresetNameField = 255;
// Larger files are not preset files (a noise profile of 64 channels is about 260 KB).
inline constexpr std::size_t kMaxPresetFileSize = std::size_t{64} << 20;
inline constexpr const char* kLastPresetName = "(last)";
inline constexpr const char* kOriginalPresetName = "(original)";

struct CPluginPreset {
    std::string name;
    std::vector<std::uint8_t> state;
    bool user = false; // the user's own: saved back and deletable
};

struct PresetFileContent {
    std::vector<std::uint8_t> last; // the "(last)" state
    std::vector<CPluginPreset> presets;
};

enum class PresetFileStatus { Missing, Read, Damaged };

// The content of a preset file's bytes; nothing when they are damaged. user: the flag the
// presets get.
std::optional<PresetFileContent> ParsePresetFile(std::span<const std::uint8_t> bytes, bool user);
// The file's bytes: "(last)" and the user presets of the list in their order (others are
// not written). Names longer than the field allows are cut at a character boundary.
std::vector<std::uint8_t> SerializePresetFile(std::span<const std::uint8_t> last,
    const std::vector<CPluginPreset>& presets);

PresetFileStatus ReadPresetFile(const std::string& path, bool user, PresetFileContent& out);
// Writes the file through a temporary file renamed into place. False when it cannot be
// written (the old file is then left as it was).
bool WritePresetFile(const std::string& path, std::span<const std::uint8_t> bytes);
// Moves a damaged file aside ("<path>.damaged") before it is replaced, so that its bytes
// are not lost.
void KeepDamagedPresetFile(const std::string& path);

// "%x-%x-%x-%x.pre" over the four words of the class key.
std::string PresetFileName(const CcClassKey& key);
// $XDG_CONFIG_HOME + "Kelvo/Quen Wave Editor/".
std::string UserPresetFolder();
// The program's preset folder (directory kind 1), empty when none is set.
std::string ProgramPresetFolder();

} // namespace quen::processing
