#pragma once
// What this server offers LV2 plug-ins, shared by discovery and the effects: one URID map
// for the process, a log, per-instance options (sample rate, block bounds), and the lilv
// world the effects make their plug-ins from, loading only the bundles they need.

#include <lilv/lilv.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lv2/options/options.h"
#include "lv2/urid/urid.h"

namespace quen::lv2 {

// The largest block any plug-in is run with: longer blocks are split.
inline constexpr std::int32_t kMaxBlockFrames = 4096;
// Room of an event port, in bytes: enough for the plug-ins that ask for large buffers
// (equalisers sending their spectrum ask for about 32 KiB).
inline constexpr std::uint32_t kAtomCapacity = 65536;

// The URID map and unmap of the process: thread-safe, ids from 1, never forgotten.
class UridMap {
public:
    static UridMap& instance();
    LV2_URID map(std::string_view uri);
    const char* unmap(LV2_URID id) const;
    LV2_URID_Map* mapFeature() { return &m_map; }
    LV2_URID_Unmap* unmapFeature() { return &m_unmap; }

private:
    UridMap();
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, LV2_URID> m_ids;
    std::vector<const std::string*> m_uris; // id - 1 -> the key in m_ids (stable)
    LV2_URID_Map m_map{};
    LV2_URID_Unmap m_unmap{};
};

// The feature array given to one plug-in instance: map, unmap, log, options with the
// instance's sample rate and block bounds, bounded block length. Not copyable: the array
// points into the object.
class FeatureSet {
public:
    explicit FeatureSet(double sampleRate);
    FeatureSet(const FeatureSet&) = delete;
    FeatureSet& operator=(const FeatureSet&) = delete;
    const LV2_Feature* const* features() const { return m_list.data(); }

private:
    float m_rate;
    std::int32_t m_minBlock = 1;
    std::int32_t m_maxBlock = kMaxBlockFrames;
    std::int32_t m_nominalBlock = kMaxBlockFrames;
    std::vector<LV2_Options_Option> m_options;
    std::vector<LV2_Feature> m_features;
    std::vector<const LV2_Feature*> m_list;
};

// The required features a plug-in may ask for that this host gives or honours.
bool supportedFeature(std::string_view uri);

// The lilv world of the effects, made on first use. Every call that touches it holds lock().
class World {
public:
    static World& instance();
    std::mutex& lock() { return m_mutex; }
    // The search path the world reads (set once, before first use).
    void setSearchPath(const std::string& path);
    // Under lock(): the world, with the bundle (a URI) loaded once.
    LilvWorld* withBundle(const std::string& bundleUri);
    // Under lock(): the plug-in of uri (its bundle loaded), or null.
    const LilvPlugin* plugin(const std::string& uri, const std::string& bundleUri);

private:
    World() = default;
    ~World();
    std::mutex m_mutex;
    LilvWorld* m_world = nullptr;
    std::string m_searchPath;
    std::set<std::string> m_loaded;
};

// A lilv node freed when it goes out of scope.
class Node {
public:
    Node() = default;
    explicit Node(LilvNode* node) : m_node(node) {}
    ~Node() { lilv_node_free(m_node); }
    Node(Node&& other) noexcept : m_node(other.m_node) { other.m_node = nullptr; }
    Node& operator=(Node&& other) noexcept
    {
        std::swap(m_node, other.m_node);
        return *this;
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    const LilvNode* get() const { return m_node; }
    explicit operator bool() const { return m_node != nullptr; }

private:
    LilvNode* m_node = nullptr;
};

// Appends a line to the server's log (stderr when no log file is set).
void logLine(const std::string& line);
void setLogFile(const std::string& path);

} // namespace quen::lv2
