#include "editor/settings/DirectorySettings.h"

#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"
#include "platform/registry/Registry.h"

namespace quen::settings {

namespace {

using registry::HiveId;
using registry::RegistryKey;

std::string readValue(HiveId hive, const char* keyPath, const char* name, const std::string& defaultValue)
{
    const auto key = RegistryKey::open(hive, keyPath);
    return key ? key->readString(name, defaultValue) : defaultValue;
}

} // namespace

const char* directoryValueName(int kind)
{
    switch (kind) {
    case 1: return "Presets";
    case 2: return "Plugin";
    case 3: return "Peakfiles";
    case 4: return "Temporary";
    case 5: return "MyMusic";
    case 6: return "AudioPluginManager";
    case 7: return "AudioPlugin";
    default: return "";
    }
}

bool GetDirectory(int kind, std::string& result, bool installedOnly)
{
    const char* name = directoryValueName(kind);
    std::string folder;
    switch (static_cast<DirectoryKind>(kind)) {
    case DirectoryKind::Presets:
    case DirectoryKind::Plugin: {
        const std::string machine = readValue(HiveId::LocalMachine, DirectoriesKey, name, "");
        folder = installedOnly ? machine : readValue(HiveId::CurrentUser, DirectoriesKey, name, machine);
        // A per-user folder that has gone away falls back to the installed one.
        if (!platform::directoryExists(folder))
            folder = machine;
        break;
    }
    case DirectoryKind::PeakFiles:
    case DirectoryKind::Temporary:
        // An empty value, or a folder that has gone away, would leave the editor unable to
        // create any temporary or peak file: both mean the system temporary folder.
        folder = readValue(HiveId::CurrentUser, DirectoriesKey, name, "");
        if (folder.empty() || !platform::directoryExists(folder))
            folder = platform::tempFolder();
        break;
    case DirectoryKind::MyMusic:
        folder = readValue(HiveId::CurrentUser, DirectoriesKey, name, "");
        if (folder.empty())
            folder = platform::documentsFolder();
        break;
    case DirectoryKind::AudioPluginManager:
    case DirectoryKind::AudioPlugin:
        folder = readValue(HiveId::LocalMachine, SharedKey, name, "");
        break;
    default:
        return false;
    }
    if (folder.empty())
        return false;
    result = platform::withTrailingSlash(folder);
    return true;
}

void SetDirectory(int kind, const std::string& path)
{
    if (kind < 1 || kind > 5)
        return;
    if (const auto key = RegistryKey::open(HiveId::CurrentUser, DirectoriesKey, true))
        key->writeString(directoryValueName(kind), path);
}

} // namespace quen::settings
