#include "editor/settings/VstPluginList.h"

#include <algorithm>

#include "platform/base/DynamicLibrary.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"
#include "platform/registry/Registry.h"

namespace quen::settings {

namespace {

using registry::HiveId;
using registry::RegistryKey;

std::string pathValueName(std::size_t number)
{
    return "Path" + std::to_string(number);
}

std::vector<platform::FileInfo> sortedEntries(const std::string& folder, const char* pattern)
{
    auto entries = platform::findFiles(folder, pattern);
    std::sort(entries.begin(), entries.end(),
        [](const platform::FileInfo& a, const platform::FileInfo& b) { return a.name < b.name; });
    return entries;
}

} // namespace

void VstPluginList::load()
{
    m_paths.clear();
    const auto key = RegistryKey::open(HiveId::CurrentUser, RegistryKeyPath);
    if (!key)
        return;
    const std::uint32_t count = key->readInt("NumberOfPlugIns", 0);
    // The count comes from the registry: read only as many values as the key really holds.
    const std::size_t present = key->values().size();
    for (std::size_t i = 1; i <= count && i <= present; ++i) {
        std::string path = key->readString(pathValueName(i), "");
        if (!path.empty())
            m_paths.push_back(std::move(path));
    }
}

bool VstPluginList::save() const
{
    const auto key = RegistryKey::open(HiveId::CurrentUser, RegistryKeyPath, true);
    if (!key || !key->writeInt("NumberOfPlugIns", static_cast<std::uint32_t>(m_paths.size())))
        return false;
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        if (!key->writeString(pathValueName(i + 1), m_paths[i]))
            return false;
    }
    return true;
}

bool VstPluginList::isVstPlugin(const std::string& path)
{
    platform::DynamicLibrary library;
    if (!library.load(path))
        return false;
    for (const char* entry : {"main", "Main", "VSTPluginMain"}) {
        if (library.symbol(entry))
            return true;
    }
    return false;
}

VstPluginList::AddResult VstPluginList::add(const std::string& path)
{
    if (!isVstPlugin(path))
        return AddResult::NotAPlugin;
    // One entry per library file. Only the same path counts: a path that merely begins
    // like another entry is a different library.
    if (std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end())
        return AddResult::AlreadyListed;
    m_paths.push_back(path);
    return AddResult::Added;
}

int VstPluginList::scanFolder(const std::string& folder)
{
    std::vector<std::string> visited;
    return scanFolder(folder, visited);
}

int VstPluginList::scanFolder(const std::string& folder, std::vector<std::string>& visited)
{
    const std::string real = platform::canonicalPath(folder);
    if (real.empty() || std::find(visited.begin(), visited.end(), real) != visited.end())
        return 0;
    visited.push_back(real);

    const std::string base = platform::withTrailingSlash(folder);
    int added = 0;
    for (const auto& entry : sortedEntries(base, "*.so")) {
        if (!entry.isDirectory && add(entry.path) == AddResult::Added)
            ++added;
    }
    for (const auto& entry : sortedEntries(base, "*")) {
        if (entry.isDirectory)
            added += scanFolder(entry.path, visited);
    }
    return added;
}

void VstPluginList::remove(std::vector<int> indices)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        if (*it >= 0 && static_cast<std::size_t>(*it) < m_paths.size())
            m_paths.erase(m_paths.begin() + *it);
    }
}

} // namespace quen::settings
