#pragma once
// The LV2 server as the editor loads it: quen-lv2.wpl in a server set of the test's own,
// over a search path made for the test binary (installed swh and x42 bundles linked in,
// and a preset bundle for the swh amplifier), with its cache in a temporary configuration
// folder. Made once per process, since the server discovers once per process.

#include <cstdlib>
#include <memory>
#include <string>

#include "components/lv2/src/PluginInfo.h"
#include "editor/audio/EffectInstance.h"
#include "editor/processing/ComponentServers.h"
#include "tests/components/lv2/Lv2TestSupport.h"
#include "tests/support/TempFolder.h"

namespace quen::test {

class Lv2Servers {
public:
    static Lv2Servers& get()
    {
        static Lv2Servers servers; // the server reads its environment once, on its first call
        return servers;
    }

    bool loaded = false;
    processing::CServerSet servers;

    bool has(const std::string& uri) const { return servers.TotalMatchCount(lv2::keyOfUri(uri)) > 0; }
    std::shared_ptr<audio::CEffectInstance> make(const std::string& uri, const audio::WaveFormat& format)
    {
        auto effect = audio::CEffectInstance::CreateFromKey(lv2::keyOfUri(uri), &servers);
        effect->SetFormat(format);
        return effect;
    }

private:
    Lv2Servers()
    {
        for (const char* bundle : {"amp-swh.lv2", "nodelay.lv2", "fil4.lv2", "fat1.lv2", "dj_eq-swh.lv2"})
            linkBundles(bundles.path(), {bundle}); // those not installed are missing
        writeAmpPresets(bundles / "amp-presets.lv2", {{"Plus six", 6.0f}, {"Minus twelve", -12.0f}});
        ::setenv("LV2_PATH", bundles.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        loaded = servers.LoadServer(LV2_LIBRARY);
    }
    TempFolder bundles;
    TempFolder config;
};

} // namespace quen::test
