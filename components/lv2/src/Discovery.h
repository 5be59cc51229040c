#pragma once
// Finding the installed LV2 effects once per start.
//
// The bundles of the search path (each folder of LV2_PATH, or the system's default folders,
// and the bundle folders inside them) are listed with the modification times and sizes of
// their files; a hash of that listing is the fingerprint of the installation. A cache file
// that holds the same fingerprint gives the plug-ins back without reading any plug-in data.
// Otherwise lilv reads every bundle, each candidate is checked (one or two audio inputs and
// as many outputs, only port kinds and required features this host serves, made once at
// 48 kHz to see that it instantiates), and the result is written to the cache. Every plug-in
// left out gets one line in the log, with the reason.

#include <string>
#include <vector>

#include "components/lv2/src/PluginInfo.h"

namespace quen::lv2 {

struct DiscoveryOptions {
    std::string searchPath; // folders separated by ":", "~/" expanded
    std::string cacheFile;  // empty: neither read nor written
    std::string logFile;    // empty: lines go to stderr
};

struct Discovery {
    std::vector<PluginInfo> plugins; // by class, then name
    std::vector<std::string> skipped; // one line per plug-in left out: "URI: reason"
    bool fromCache = false;
};

Discovery discover(const DiscoveryOptions& options);

// LV2_PATH when set, else the folders lilv reads by default on this system.
std::string defaultSearchPath();
// Where the cache and log live: the user's configuration folder of the editor.
DiscoveryOptions defaultOptions();

// The fingerprint of the installation on the search path (exposed for tests).
std::uint64_t installationFingerprint(const std::string& searchPath);

// The cache file's contents (exposed for tests).
std::vector<std::uint8_t> encodeCache(std::uint64_t fingerprint, const Discovery& discovery);
bool decodeCache(const std::vector<std::uint8_t>& bytes, std::uint64_t fingerprint, Discovery& out);

} // namespace quen::lv2
