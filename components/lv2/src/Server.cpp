// The server's two exports. Discovery runs once, on the first call (the editor's start-up):
// from the cache when the installation is unchanged. The processing class key matches every
// plug-in found, by class and name; each plug-in's own class key (method 135, made from its
// URI) matches that plug-in alone, so that a document naming the key makes it again.

#include <cstring>
#include <mutex>
#include <new>

#include "components/lv2/src/Discovery.h"
#include "components/lv2/src/Lv2Effect.h"

namespace quen::lv2 {

namespace {

const std::vector<PluginInfo>& catalog()
{
    static const std::vector<PluginInfo> plugins = [] {
        const DiscoveryOptions options = defaultOptions();
        World::instance().setSearchPath(options.searchPath);
        try {
            return discover(options).plugins;
        } catch (const std::exception& error) {
            logLine(std::string("discovery failed: ") + error.what());
            return std::vector<PluginInfo>{};
        }
    }();
    return plugins;
}

bool sameKey(const CcClassKey& a, const CcClassKey& b) { return std::memcmp(a.words, b.words, sizeof a.words) == 0; }

bool matches(const PluginInfo& plugin, const CcClassKey& key)
{
    const CcClassKey processing = QP_PROCESSING_KEY_INIT;
    return sameKey(key, processing) || sameKey(key, plugin.key);
}

std::int32_t callEffect(CcComponentRef* ref, std::int32_t method, void* data, std::int32_t size)
{
    if (!ref || !ref->object)
        return CC_UNKNOWN_METHOD;
    return static_cast<Lv2Effect*>(ref->object)->CallMethod(method, data, size);
}

void destroyEffect(CcComponentRef* ref)
{
    if (ref && ref->object) {
        delete static_cast<Lv2Effect*>(ref->object);
        ref->object = nullptr;
    }
}

} // namespace

} // namespace quen::lv2

using namespace quen::lv2;

extern "C" __attribute__((visibility("default"))) int32_t ccGetMatchCount(
    uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3)
{
    const CcClassKey key{{k0, k1, k2, k3}};
    int32_t count = 0;
    for (const PluginInfo& plugin : catalog())
        count += matches(plugin, key) ? 1 : 0;
    return count;
}

extern "C" __attribute__((visibility("default"))) int32_t ccCreateInterfaces(
    uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, int32_t index, CcComponentRef* out)
{
    if (!out || index < 0)
        return 0;
    const CcClassKey key{{k0, k1, k2, k3}};
    for (const PluginInfo& plugin : catalog()) {
        if (!matches(plugin, key) || index-- > 0)
            continue;
        try {
            auto effect = std::make_unique<Lv2Effect>(plugin);
            out->object = effect.release();
            out->key = plugin.key;
            out->call = callEffect;
            out->destroy = destroyEffect;
            return 1;
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    return 0;
}
