#pragma once
// The list of VST plug-in libraries the options sheet keeps for the VST bridge, stored as
// "NumberOfPlugIns" and "Path1".."PathN" under the bridge's key.

#include <string>
#include <vector>

namespace quen::settings {

class VstPluginList {
public:
    static constexpr const char* RegistryKeyPath = "Software\\kelvo\\quen wave editor\\vstbridge\\Main";

    enum class AddResult { Added, AlreadyListed, NotAPlugin };

    // Replaces the list with the stored one; empty paths are skipped.
    void load();
    // Writes the count and the paths in list order. Values with higher numbers left from an
    // earlier, longer list stay: the count says how many are read.
    bool save() const;

    AddResult add(const std::string& path);
    // Adds every plug-in library in the folder, then in each subfolder, depth first.
    // Each real folder is visited once, so a symbolic-link loop ends; unreadable folders
    // and libraries that fail to load are passed over. Returns how many were added.
    int scanFolder(const std::string& folder);
    // Removes the entries at the given indices (in any order; duplicates and indices out of
    // range are ignored).
    void remove(std::vector<int> indices);

    const std::vector<std::string>& paths() const { return m_paths; }

    // A library counts as a VST plug-in when it loads and exports "main", "Main" or
    // "VSTPluginMain"; it is unloaded again at once.
    static bool isVstPlugin(const std::string& path);

private:
    int scanFolder(const std::string& folder, std::vector<std::string>& visited);
    std::vector<std::string> m_paths;
};

} // namespace quen::settings
