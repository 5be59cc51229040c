#include "components/lv2/src/Host.h"

#include <cstdarg>
#include <cstdio>

#include "lv2/atom/atom.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/log/log.h"
#include "lv2/parameters/parameters.h"
#include "lv2/state/state.h"

namespace quen::lv2 {

namespace {

std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& logPath()
{
    static std::string path;
    return path;
}

// The plug-ins' own log: errors and warnings go to the server's log, the rest is dropped.
int logVPrintf(LV2_Log_Handle, LV2_URID type, const char* format, va_list args)
{
    auto& urids = UridMap::instance();
    if (type != urids.map(LV2_LOG__Error) && type != urids.map(LV2_LOG__Warning))
        return 0;
    char buffer[512];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    logLine("plug-in: " + line);
    return n;
}

int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = logVPrintf(handle, type, format, args);
    va_end(args);
    return n;
}

LV2_Log_Log g_log{nullptr, logPrintf, logVPrintf};

LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    return uri ? static_cast<UridMap*>(handle)->map(uri) : 0;
}

const char* unmapId(LV2_URID_Unmap_Handle handle, LV2_URID id)
{
    return static_cast<const UridMap*>(handle)->unmap(id);
}

} // namespace

// ---- UridMap -----------------------------------------------------------------------------

UridMap& UridMap::instance()
{
    static UridMap map; // one map per process: ids must agree between every plug-in
    return map;
}

UridMap::UridMap()
{
    m_map = LV2_URID_Map{this, mapUri};
    m_unmap = LV2_URID_Unmap{this, unmapId};
}

LV2_URID UridMap::map(std::string_view uri)
{
    std::lock_guard guard(m_mutex);
    const auto [it, added] = m_ids.try_emplace(std::string(uri), static_cast<LV2_URID>(m_uris.size() + 1));
    if (added)
        m_uris.push_back(&it->first);
    return it->second;
}

const char* UridMap::unmap(LV2_URID id) const
{
    std::lock_guard guard(m_mutex);
    if (id == 0 || id > m_uris.size())
        return nullptr;
    return m_uris[id - 1]->c_str();
}

// ---- FeatureSet --------------------------------------------------------------------------

FeatureSet::FeatureSet(double sampleRate)
    : m_rate(static_cast<float>(sampleRate))
{
    auto& urids = UridMap::instance();
    const LV2_URID atomInt = urids.map(LV2_ATOM__Int);
    const LV2_URID atomFloat = urids.map(LV2_ATOM__Float);
    m_options = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), atomFloat, &m_rate},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), atomInt, &m_minBlock},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), atomInt, &m_maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t), atomInt,
            &m_nominalBlock},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    m_features = {
        {LV2_URID__map, urids.mapFeature()},
        {LV2_URID__unmap, urids.unmapFeature()},
        {LV2_LOG__log, &g_log},
        {LV2_OPTIONS__options, m_options.data()},
        {LV2_BUF_SIZE__boundedBlockLength, nullptr},
    };
    for (const LV2_Feature& feature : m_features)
        m_list.push_back(&feature);
    m_list.push_back(nullptr);
}

bool supportedFeature(std::string_view uri)
{
    static constexpr std::string_view kSupported[] = {LV2_URID__map, LV2_URID__unmap, LV2_LOG__log,
        LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength, LV2_BUF_SIZE__coarseBlockLength,
        LV2_CORE__hardRTCapable, LV2_CORE__inPlaceBroken, LV2_CORE__isLive, LV2_STATE__loadDefaultState,
        LV2_STATE__threadSafeRestore};
    for (const std::string_view known : kSupported)
        if (uri == known)
            return true;
    return false;
}

// ---- World ---------------------------------------------------------------------------------

World& World::instance()
{
    static World world; // the effects' one lilv world
    return world;
}

World::~World()
{
    if (m_world)
        lilv_world_free(m_world);
}

void World::setSearchPath(const std::string& path) { m_searchPath = path; }

LilvWorld* World::withBundle(const std::string& bundleUri)
{
    if (!m_world) {
        m_world = lilv_world_new();
        if (!m_world)
            return nullptr;
        Node path(lilv_new_string(m_world, m_searchPath.c_str()));
        lilv_world_set_option(m_world, LILV_OPTION_LV2_PATH, path.get());
    }
    if (!bundleUri.empty() && m_loaded.insert(bundleUri).second) {
        Node bundle(lilv_new_uri(m_world, bundleUri.c_str()));
        if (bundle)
            lilv_world_load_bundle(m_world, bundle.get());
    }
    return m_world;
}

const LilvPlugin* World::plugin(const std::string& uri, const std::string& bundleUri)
{
    LilvWorld* world = withBundle(bundleUri);
    if (!world)
        return nullptr;
    Node node(lilv_new_uri(world, uri.c_str()));
    return node ? lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node.get()) : nullptr;
}

// ---- log -----------------------------------------------------------------------------------

void setLogFile(const std::string& path)
{
    std::lock_guard guard(logMutex());
    logPath() = path;
}

void logLine(const std::string& line)
{
    std::lock_guard guard(logMutex());
    FILE* file = logPath().empty() ? nullptr : std::fopen(logPath().c_str(), "a");
    std::fprintf(file ? file : stderr, "quen-lv2: %s\n", line.c_str());
    if (file)
        std::fclose(file);
}

} // namespace quen::lv2
