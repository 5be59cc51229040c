#include "editor/settings/OptionValues.h"

#include "editor/settings/DirectorySettings.h"
#include "platform/base/Paths.h"
#include "platform/registry/Profile.h"

namespace quen::settings {

namespace {

bool readFlag(const char* section, const char* entry, bool defaultValue)
{
    return registry::Profile().getInt(section, entry, defaultValue ? 1 : 0) != 0;
}

void writeFlag(const char* section, const char* entry, bool value)
{
    registry::Profile().writeInt(section, entry, value ? 1 : 0);
}

std::string directoryOrEmpty(DirectoryKind kind)
{
    std::string folder;
    return GetDirectory(kind, folder) ? folder : std::string();
}

} // namespace

ViewOptions ViewOptions::load()
{
    ViewOptions options;
    options.showAxis = readFlag("View", "Show Axis", true);
    options.showRuler = readFlag("View", "Show Ruler", true);
    options.tracePlayback = readFlag("View", "Trace Playback", true);
    return options;
}

void ViewOptions::save() const
{
    writeFlag("View", "Show Axis", showAxis);
    writeFlag("View", "Show Ruler", showRuler);
    writeFlag("View", "Trace Playback", tracePlayback);
}

int AudioOutputOptions::itemForResolution(int bits)
{
    const int item = bits / 8 - 1;
    // A value no item stands for shows as the default, 16 bits.
    return item >= 0 && item < ResolutionItemCount ? item : 1;
}

int AudioOutputOptions::resolutionForItem(int item)
{
    return (item + 1) * 8;
}

AudioOutputOptions AudioOutputOptions::load()
{
    const registry::Profile profile;
    AudioOutputOptions options;
    options.resolutionBits = profile.getInt("AudioOutput", "Resolution", 16);
    options.noiseShaping = readFlag("AudioOutput", "NoiseShaping", true);
    options.dithering = readFlag("AudioOutput", "Dithering", false);
    options.restoreVolume = readFlag("AudioOutput", "RestoreVolume", true);
    return options;
}

void AudioOutputOptions::save() const
{
    registry::Profile().writeInt("AudioOutput", "Resolution", resolutionBits);
    writeFlag("AudioOutput", "NoiseShaping", noiseShaping);
    writeFlag("AudioOutput", "Dithering", dithering);
    writeFlag("AudioOutput", "RestoreVolume", restoreVolume);
}

bool useMyMusicFolder()
{
    return readFlag("Directories", "UseMyMusicFolder", true);
}

void setUseMyMusicFolder(bool use)
{
    writeFlag("Directories", "UseMyMusicFolder", use);
}

DirectoryPageValues DirectoryPageValues::load()
{
    DirectoryPageValues values;
    values.useMyMusic = useMyMusicFolder();
    values.temporary = directoryOrEmpty(DirectoryKind::Temporary);
    values.myMusic = directoryOrEmpty(DirectoryKind::MyMusic);
    values.plugin = directoryOrEmpty(DirectoryKind::Plugin);
    values.peakFiles = directoryOrEmpty(DirectoryKind::PeakFiles);
    return values;
}

void DirectoryPageValues::save() const
{
    SetDirectory(DirectoryKind::Temporary, platform::withTrailingSlash(temporary));
    SetDirectory(DirectoryKind::PeakFiles, platform::withTrailingSlash(peakFiles));
    SetDirectory(DirectoryKind::Plugin, platform::withTrailingSlash(plugin));
    SetDirectory(DirectoryKind::MyMusic, platform::withTrailingSlash(myMusic));
    setUseMyMusicFolder(useMyMusic);
}

} // namespace quen::settings
