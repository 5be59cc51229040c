#pragma once
// Fixtures of the LV2 tests: installed bundles found by name, bundles written in the test
// (Turtle only: a broken library, a preset, a plug-in asking for a worker), and the state
// record that sets an effect's control values.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "components/lv2/src/StateRecord.h"

namespace quen::test {

inline constexpr const char* kAmpUri = "http://plugin.org.uk/swh-plugins/amp";
inline constexpr const char* kNoDelayUri = "http://gareus.org/oss/lv2/nodelay";
inline constexpr const char* kEqUri = "http://gareus.org/oss/lv2/fil4#stereo";

// The folder of an installed bundle ("amp-swh.lv2"), empty when it is not installed.
inline std::string systemBundle(const std::string& name)
{
    for (const char* folder : {"/usr/lib/lv2/", "/usr/lib/x86_64-linux-gnu/lv2/", "/usr/local/lib/lv2/"}) {
        struct stat info {};
        const std::string path = folder + name;
        if (::stat((path + "/manifest.ttl").c_str(), &info) == 0)
            return path;
    }
    return {};
}

inline void writeText(const std::string& path, const std::string& text)
{
    ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
    std::ofstream(path, std::ios::trunc) << text;
}

// Links installed bundles into folder; false when one of them is not installed.
inline bool linkBundles(const std::string& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        const std::string from = systemBundle(name);
        if (from.empty() || ::symlink(from.c_str(), (folder + name).c_str()) != 0)
            return false;
    }
    return true;
}

inline const char* kTurtlePrefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                     "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                     "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n";

// A mono amplifier bundle whose library does not exist.
inline void writeBrokenBundle(const std::string& folder, const std::string& uri, const std::string& extra = {})
{
    writeText(folder + "/manifest.ttl", std::string(kTurtlePrefixes) + "<" + uri
            + "> a lv2:Plugin, lv2:AmplifierPlugin ; lv2:binary <missing.so> ; rdfs:seeAlso <plugin.ttl> .\n");
    writeText(folder + "/plugin.ttl", std::string(kTurtlePrefixes) + "<" + uri + "> a lv2:Plugin ;\n" + extra
            + " lv2:port [ a lv2:InputPort, lv2:AudioPort ; lv2:index 0 ; lv2:symbol \"in\" ; lv2:name \"In\" ] ,\n"
              " [ a lv2:OutputPort, lv2:AudioPort ; lv2:index 1 ; lv2:symbol \"out\" ; lv2:name \"Out\" ] .\n");
}

// A preset bundle for the swh amplifier: each preset a label and a gain.
inline void writeAmpPresets(const std::string& folder, const std::vector<std::pair<std::string, float>>& presets)
{
    std::string manifest = kTurtlePrefixes;
    std::string data = kTurtlePrefixes;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const std::string uri = "<urn:quen:test:amp-preset-" + std::to_string(i) + ">";
        manifest += uri + " a pset:Preset ; lv2:appliesTo <" + std::string(kAmpUri) + "> ; rdfs:seeAlso <presets.ttl> .\n";
        data += uri + " a pset:Preset ; lv2:appliesTo <" + std::string(kAmpUri) + "> ; rdfs:label \"" + presets[i].first
            + "\" ; lv2:port [ lv2:symbol \"gain\" ; pset:value " + std::to_string(presets[i].second) + " ] .\n";
    }
    writeText(folder + "/manifest.ttl", manifest);
    writeText(folder + "/presets.ttl", data);
}

// The state record that sets control values of the plug-in uri by symbol.
inline std::vector<std::uint8_t> stateSetting(const std::string& uri, std::vector<std::pair<std::string, float>> values)
{
    return lv2::encodeSavedState(lv2::SavedState{uri, std::move(values), {}});
}

} // namespace quen::test
