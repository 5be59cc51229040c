// The LV2 server's costs, each against a baseline of the same run:
// - discovery of the installed plug-ins (the system's search path, or LV2_PATH) from the
//   cache, against a full scan with lilv (cache files in a temporary folder);
// - processing stereo float at 48 kHz in blocks of 4096 frames through quen-lv2.wpl
//   (loaded with dlopen, method 142 with interleaved samples, as the renderer calls it)
//   against the same plug-in instantiated with lilv and run directly on its own buffers.
// Best of seven passes over AUDIO_SECONDS of audio. Target: the bridge within 5% of lilv.
//
// Usage: bench_lv2 [AUDIO_SECONDS]   (default 60)

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/lv2/src/Discovery.h"
#include "components/lv2/src/Host.h"
#include "include/quen_processing.h"
#include "lv2/atom/atom.h"

using Clock = std::chrono::steady_clock;
using namespace quen::lv2;

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBlock = 4096;
constexpr int kPasses = 7;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

template <class Body>
double best(Body body)
{
    double fastest = 1e30;
    for (int pass = 0; pass < kPasses; ++pass) {
        const auto start = Clock::now();
        body();
        fastest = std::min(fastest, seconds(start));
    }
    return fastest;
}

// The plug-in run directly with lilv: one instance per channel group, ports on its own buffers.
double direct(const PluginInfo& info, std::int64_t frames)
{
    World& world = World::instance();
    std::lock_guard guard(world.lock());
    const LilvPlugin* plugin = world.plugin(info.uri, info.bundle);
    FeatureSet features(kRate);
    const int groups = kChannels / static_cast<int>(info.audioInputs.size());
    std::vector<LilvInstance*> instances;
    std::vector<std::vector<std::uint64_t>> atoms; // event port buffers, 8-byte aligned
    std::vector<std::size_t> inputs;               // which of them are inputs
    std::vector<std::vector<float>> ports(static_cast<std::size_t>(groups), std::vector<float>(info.portCount));
    std::vector<std::vector<float>> in(kChannels, std::vector<float>(kBlock)), out(kChannels, std::vector<float>(kBlock));
    for (int c = 0; c < kChannels; ++c)
        for (int f = 0; f < kBlock; ++f)
            in[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)] = 0.25f * std::sin(0.01f * static_cast<float>(f + c));
    for (int g = 0; g < groups; ++g) {
        LilvInstance* instance = lilv_plugin_instantiate(plugin, kRate, features.features());
        for (const ControlPort& port : info.controls) {
            ports[static_cast<std::size_t>(g)][port.index] = port.initial;
            lilv_instance_connect_port(instance, port.index, &ports[static_cast<std::size_t>(g)][port.index]);
        }
        for (const std::uint32_t index : info.controlOutputs)
            lilv_instance_connect_port(instance, index, &ports[static_cast<std::size_t>(g)][index]);
        for (std::size_t k = 0; k < info.audioInputs.size(); ++k) {
            const std::size_t channel = static_cast<std::size_t>(g) * info.audioInputs.size() + k;
            lilv_instance_connect_port(instance, info.audioInputs[k], in[channel].data());
            lilv_instance_connect_port(instance, info.audioOutputs[k], out[channel].data());
        }
        for (const std::uint32_t index : info.atomInputs) {
            atoms.emplace_back(kAtomCapacity / 8);
            lilv_instance_connect_port(instance, index, atoms.back().data());
            inputs.push_back(atoms.size() - 1);
        }
        for (const std::uint32_t index : info.atomOutputs) {
            atoms.emplace_back(kAtomCapacity / 8);
            lilv_instance_connect_port(instance, index, atoms.back().data());
        }
        lilv_instance_activate(instance);
        instances.push_back(instance);
    }
    const LV2_URID sequence = UridMap::instance().map(LV2_ATOM__Sequence);
    const LV2_URID chunk = UridMap::instance().map(LV2_ATOM__Chunk);
    const double time = best([&] {
        for (std::int64_t done = 0; done < frames; done += kBlock) {
            // Event ports start each run empty, as a host must give them.
            for (std::size_t a = 0; a < atoms.size(); ++a) {
                const bool input = std::find(inputs.begin(), inputs.end(), a) != inputs.end();
                *reinterpret_cast<LV2_Atom*>(atoms[a].data()) = input
                    ? LV2_Atom{sizeof(LV2_Atom_Sequence_Body), sequence}
                    : LV2_Atom{kAtomCapacity - sizeof(LV2_Atom), chunk};
            }
            for (LilvInstance* instance : instances)
                lilv_instance_run(instance, kBlock);
        }
    });
    for (LilvInstance* instance : instances) {
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    return time;
}

// The same plug-in through the server's component methods.
double bridged(void* library, const PluginInfo& info, std::int64_t frames)
{
    auto create = reinterpret_cast<CcCreateInterfacesFunction>(dlsym(library, "ccCreateInterfaces"));
    CcComponentRef ref{};
    if (create(info.key.words[0], info.key.words[1], info.key.words[2], info.key.words[3], 0, &ref) != 1)
        return -1.0;
    QpFormat format{kRate, kChannels, 16};
    ref.call(&ref, QP_SET_FORMAT, &format, sizeof format);
    std::int32_t length = static_cast<std::int32_t>(frames);
    ref.call(&ref, QP_SET_SECTION_LENGTH, &length, sizeof length);
    constexpr std::int32_t kRoom = kBlock + QP_RESIZED_SLACK;
    std::vector<float> in(static_cast<std::size_t>(kBlock) * kChannels), out(static_cast<std::size_t>(kRoom) * kChannels);
    for (std::size_t f = 0; f < kBlock; ++f)
        for (std::size_t c = 0; c < kChannels; ++c)
            in[f * kChannels + c] = 0.25f * std::sin(0.01f * static_cast<float>(f + c));
    bool failed = false;
    const double time = best([&] {
        ref.call(&ref, QP_RESET, nullptr, 0);
        // A plug-in with latency is driven through method 143, as the renderer does.
        for (std::int64_t done = 0; done < frames; done += kBlock) {
            QpResizedData data{in.data(), out.data(), kBlock, static_cast<std::int32_t>(done), kRoom, 0};
            if (ref.call(&ref, QP_PROCESS_RESIZED, &data, sizeof data) != CC_OK)
                failed = true;
        }
    });
    ref.destroy(&ref);
    return failed ? -1.0 : time;
}

} // namespace

int main(int argc, char** argv)
{
    const double audioSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const auto frames = static_cast<std::int64_t>(audioSeconds * kRate) / kBlock * kBlock;
    char folder[] = "/tmp/quen-bench-lv2-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    const std::string path = defaultSearchPath();
    World::instance().setSearchPath(path);
    DiscoveryOptions options{path, std::string(folder) + "/lv2.cache", std::string(folder) + "/lv2.log"};

    auto start = Clock::now();
    const Discovery scanned = discover(options);
    const double scan = seconds(start);
    const double cached = best([&] { discover(options); });
    std::printf("discovery of %zu plug-ins (%zu left out): scan %.1f ms, from the cache %.2f ms (%.4fx of the scan)\n",
        scanned.plugins.size(), scanned.skipped.size(), scan * 1e3, cached * 1e3, cached / scan);

    void* library = dlopen(LV2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::printf("%s\n", dlerror());
        return 1;
    }
    for (const char* uri : {"http://gareus.org/oss/lv2/fil4#stereo", "http://plugin.org.uk/swh-plugins/triplePara",
             "http://gareus.org/oss/lv2/dpl#stereo", "http://plugin.org.uk/swh-plugins/amp"}) {
        const auto it = std::find_if(scanned.plugins.begin(), scanned.plugins.end(),
            [&](const PluginInfo& p) { return p.uri == uri; });
        if (it == scanned.plugins.end()) {
            std::printf("%-45s not installed\n", uri);
            continue;
        }
        const double lilv = direct(*it, frames);
        const double bridge = bridged(library, *it, frames);
        std::printf("%-45s lilv %8.1fx real time, bridge %8.1fx real time: bridge/lilv time %.3f\n", it->name.c_str(),
            audioSeconds / lilv, audioSeconds / bridge, bridge / lilv);
    }
    std::system((std::string("rm -rf ") + folder).c_str());
    return 0;
}
