#pragma once
// The shared folder lookup the whole editor uses: presets, plug-in servers, peak files,
// temporary files, the music folder, and the audio plug-in manager's folders. Values live
// in the "Directories" sub-key of the application key (machine values written at
// installation, per-user values over them) and in "Software\kelvo\Shared\".

#include <string>

namespace quen::settings {

enum class DirectoryKind {
    Presets = 1,
    Plugin = 2,             // component servers (*.wpl)
    PeakFiles = 3,
    Temporary = 4,
    MyMusic = 5,
    AudioPluginManager = 6, // the folder of AudioPluginMgr.so
    AudioPlugin = 7,
};

inline constexpr const char* DirectoriesKey = "Software\\Kelvo\\Quen Wave Editor\\Directories";
inline constexpr const char* SharedKey = "Software\\kelvo\\Shared\\";

// True when a non-empty folder is known for the kind; result then ends with "/".
// installedOnly ignores the per-user value of the presets and plug-in folders.
bool GetDirectory(int kind, std::string& result, bool installedOnly = false);
inline bool GetDirectory(DirectoryKind kind, std::string& result, bool installedOnly = false)
{
    return GetDirectory(static_cast<int>(kind), result, installedOnly);
}

// Writes the per-user value of kinds 1 to 5; other kinds write nothing.
void SetDirectory(int kind, const std::string& path);
inline void SetDirectory(DirectoryKind kind, const std::string& path)
{
    SetDirectory(static_cast<int>(kind), path);
}

// The registry value name of a kind ("Presets", "Plugin", ...); empty for other numbers.
const char* directoryValueName(int kind);

} // namespace quen::settings
