// The LV2 server's costs, each against a baseline of the same run:
// - discovery of the installed plug-ins (the system's search path, or LV2_PATH) from the
//   cache, against a full scan with lilv (cache files in a temporary folder);
// - processing float at 48 kHz in blocks of 4096 frames (stereo, and for a mono plug-in mono
//   too) through quen-lv2.wpl, loaded with dlopen and given interleaved blocks with the method
//   the renderer picks: 143 for a plug-in with latency, 142 for any other (the renderer runs
//   142 in place; here the output goes to a block of its own, so that every pass sees the
//   same input),
//   against the same plug-in instantiated with lilv and run directly, in two ways:
//     lilv         the plug-in alone, its ports on buffers of their own (no conversion);
//     lilv+conv    a host of interleaved audio calling lilv: the same interleaved block as
//                  the bridge is taken apart into the port buffers and the outputs put back
//                  together into an interleaved block (the same conversion code the bridge
//                  uses), so that both sides touch the same buffers.
//   "bridge/lilv+conv" is the bridge's own cost; "bridge/lilv" adds what the protocol's
//   interleaved blocks cost a plug-in that wants one buffer per channel.
// Each pass runs the three in turn over AUDIO_SECONDS of audio, each repeating its same block
// (in cache); the bridge's reset, once per render pass, is outside the timing. Each figure is
// the best of 31 passes, in the thread's processor time.
// Target: the bridge within 5% of lilv.
//
// Usage: bench_lv2 [AUDIO_SECONDS [PLUGIN_URI...]]   (default 20 s, four known plug-ins)

#include <dlfcn.h>
#include <time.h>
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
#include "components/lv2/src/Interleave.h"
#include "include/quen_processing.h"
#include "lv2/atom/atom.h"

using Clock = std::chrono::steady_clock;
using namespace quen::lv2;

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 4096;
constexpr auto kFrames = static_cast<std::size_t>(kBlock); // as a size
constexpr int kPasses = 31;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

template <class Body>
double timed(Body body)
{
    const auto start = Clock::now();
    body();
    return seconds(start);
}

double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Processing in the thread's processor time, so that time the thread waits while other
// programs run on a busy machine is not counted against one side or the other.
template <class Body>
double processed(Body body)
{
    const double start = threadSeconds();
    body();
    return threadSeconds() - start;
}

// The test signal, interleaved: channel c of frame f.
float sample(std::size_t f, std::size_t c) { return 0.25f * std::sin(0.01f * static_cast<float>(f + c)); }

// The plug-in run directly with lilv: one instance per channel group, ports on its own buffers.
class Direct {
public:
    Direct(const PluginInfo& info, std::size_t channels) : m_channels(channels), m_features(kRate)
    {
        World& world = World::instance();
        std::lock_guard guard(world.lock());
        const LilvPlugin* plugin = world.plugin(info.uri, info.bundle);
        const std::size_t width = info.audioInputs.size();
        const std::size_t groups = channels / width;
        m_ports.assign(groups, std::vector<float>(info.portCount));
        m_inPlanes.assign(channels, std::vector<float>(kFrames));
        m_outPlanes.assign(channels, std::vector<float>(kFrames));
        m_interleavedIn.resize(kFrames * channels);
        m_interleavedOut.resize(kFrames * channels);
        for (std::size_t c = 0; c < channels; ++c) {
            m_in.push_back(m_inPlanes[c].data());
            m_out.push_back(m_outPlanes[c].data());
            for (std::size_t f = 0; f < kFrames; ++f)
                m_inPlanes[c][f] = m_interleavedIn[f * channels + c] = sample(f, c);
        }
        for (std::size_t g = 0; g < groups && plugin; ++g) {
            LilvInstance* instance = lilv_plugin_instantiate(plugin, kRate, m_features.features());
            if (!instance)
                break;
            for (const ControlPort& port : info.controls) {
                m_ports[g][port.index] = port.initial;
                lilv_instance_connect_port(instance, port.index, &m_ports[g][port.index]);
            }
            for (const std::uint32_t index : info.controlOutputs)
                lilv_instance_connect_port(instance, index, &m_ports[g][index]);
            for (std::size_t k = 0; k < width; ++k) {
                lilv_instance_connect_port(instance, info.audioInputs[k], m_in[g * width + k]);
                lilv_instance_connect_port(instance, info.audioOutputs[k], m_out[g * width + k]);
            }
            for (const std::uint32_t index : info.atomInputs)
                connectAtom(instance, index, true);
            for (const std::uint32_t index : info.atomOutputs)
                connectAtom(instance, index, false);
            lilv_instance_activate(instance);
            m_instances.push_back(instance);
        }
        if (m_instances.size() != groups)
            m_instances.clear();
    }
    ~Direct()
    {
        std::lock_guard guard(World::instance().lock());
        for (LilvInstance* instance : m_instances) {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }
    Direct(const Direct&) = delete;
    Direct& operator=(const Direct&) = delete;

    bool ready() const { return !m_instances.empty(); }

    // frames in blocks; convert: from and into the interleaved blocks around each run.
    void pass(std::int64_t frames, bool convert)
    {
        for (std::int64_t done = 0; done < frames; done += kBlock) {
            if (convert)
                deinterleave(m_interleavedIn.data(), m_channels, m_in.data(), kBlock);
            // Event ports start each run empty, as a host must give them.
            for (std::size_t a = 0; a < m_atoms.size(); ++a)
                *reinterpret_cast<LV2_Atom*>(m_atoms[a].data()) = m_atomIsInput[a]
                    ? LV2_Atom{sizeof(LV2_Atom_Sequence_Body), m_sequence}
                    : LV2_Atom{kAtomCapacity - sizeof(LV2_Atom), m_chunk};
            for (LilvInstance* instance : m_instances)
                lilv_instance_run(instance, kBlock);
            if (convert)
                interleave(m_out.data(), m_channels, m_interleavedOut.data(), kBlock);
        }
    }

private:
    void connectAtom(LilvInstance* instance, std::uint32_t index, bool input)
    {
        m_atoms.emplace_back(kAtomCapacity / 8); // 8-byte aligned
        m_atomIsInput.push_back(input);
        lilv_instance_connect_port(instance, index, m_atoms.back().data());
    }

    std::size_t m_channels;
    FeatureSet m_features;
    std::vector<LilvInstance*> m_instances;
    std::vector<std::vector<float>> m_ports; // control values by port index, per instance
    std::vector<std::vector<float>> m_inPlanes, m_outPlanes;
    std::vector<float*> m_in, m_out; // the planes by channel
    std::vector<float> m_interleavedIn, m_interleavedOut;
    std::vector<std::vector<std::uint64_t>> m_atoms;
    std::vector<bool> m_atomIsInput;
    LV2_URID m_sequence = UridMap::instance().map(LV2_ATOM__Sequence);
    LV2_URID m_chunk = UridMap::instance().map(LV2_ATOM__Chunk);
};

// The same plug-in through the server's component methods.
class Bridged {
public:
    Bridged(void* library, const PluginInfo& info, std::int64_t frames, std::size_t channels)
        : m_resized(info.latencyPort >= 0)
    {
        auto create = reinterpret_cast<CcCreateInterfacesFunction>(dlsym(library, "ccCreateInterfaces"));
        if (!create
            || create(info.key.words[0], info.key.words[1], info.key.words[2], info.key.words[3], 0, &m_ref) != 1) {
            m_ref = {};
            return;
        }
        QpFormat format{kRate, static_cast<std::int32_t>(channels), 16};
        std::int32_t length = static_cast<std::int32_t>(frames);
        if (m_ref.call(&m_ref, QP_SET_FORMAT, &format, sizeof format) != CC_OK
            || m_ref.call(&m_ref, QP_SET_SECTION_LENGTH, &length, sizeof length) != CC_OK)
            m_failed = true;
        m_in.resize(kFrames * channels);
        m_out.resize(static_cast<std::size_t>(kRoom) * channels);
        for (std::size_t f = 0; f < kFrames; ++f)
            for (std::size_t c = 0; c < channels; ++c)
                m_in[f * channels + c] = sample(f, c);
    }
    ~Bridged()
    {
        if (m_ref.destroy)
            m_ref.destroy(&m_ref);
    }
    Bridged(const Bridged&) = delete;
    Bridged& operator=(const Bridged&) = delete;

    bool ready() const { return m_ref.call && !m_failed; }
    // A render pass starts at the section's beginning.
    void reset() { m_ref.call(&m_ref, QP_RESET, nullptr, 0); }
    // The method the renderer picks: 143 for a plug-in with latency, 142 for any other.
    void pass(std::int64_t frames)
    {
        for (std::int64_t done = 0; done < frames; done += kBlock) {
            const auto at = static_cast<std::int32_t>(done);
            std::int32_t result;
            if (m_resized) {
                QpResizedData data{m_in.data(), m_out.data(), kBlock, at, kRoom, 0};
                result = m_ref.call(&m_ref, QP_PROCESS_RESIZED, &data, sizeof data);
            } else {
                QpProcessData data{m_in.data(), m_out.data(), kBlock, at};
                result = m_ref.call(&m_ref, QP_PROCESS, &data, sizeof data);
            }
            if (result != CC_OK)
                m_failed = true;
        }
    }

private:
    static constexpr std::int32_t kRoom = kBlock + QP_RESIZED_SLACK;
    CcComponentRef m_ref{};
    bool m_resized = false;
    std::vector<float> m_in, m_out;
    bool m_failed = false;
};

void measure(void* library, const PluginInfo& info, std::int64_t frames, double audioSeconds, std::size_t channels)
{
    const std::string name = info.name.substr(0, 36) + (channels == 1 ? " (mono)" : " (stereo)");
    Direct direct(info, channels);
    Bridged bridged(library, info, frames, channels);
    if (!direct.ready() || !bridged.ready()) {
        std::printf("%-45s could not be made\n", name.c_str());
        return;
    }
    // Mono blocks are already one buffer per channel: a direct host has nothing to convert.
    const bool convert = channels > 1;
    double bare = 1e30, converted = 1e30, bridge = 1e30;
    for (int pass = 0; pass < kPasses; ++pass) {
        bare = std::min(bare, processed([&] { direct.pass(frames, false); }));
        if (convert)
            converted = std::min(converted, processed([&] { direct.pass(frames, true); }));
        bridged.reset();
        bridge = std::min(bridge, processed([&] { bridged.pass(frames); }));
    }
    if (!bridged.ready()) {
        std::printf("%-45s failed in processing\n", name.c_str());
        return;
    }
    std::printf("%-45s x real time: lilv %7.0f, bridge %7.0f; bridge/lilv %.3f", name.c_str(), audioSeconds / bare,
        audioSeconds / bridge, bridge / bare);
    if (convert)
        std::printf("; lilv+conv %7.0f, bridge/lilv+conv %.3f", audioSeconds / converted, bridge / converted);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const double audioSeconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const auto frames = static_cast<std::int64_t>(audioSeconds * kRate) / kBlock * kBlock;
    if (frames <= 0 || frames > INT32_MAX - kBlock) {
        std::printf("usage: bench_lv2 [AUDIO_SECONDS [PLUGIN_URI...]]\n");
        return 2;
    }
    std::vector<std::string> uris(argv + std::min(argc, 2), argv + argc);
    if (uris.empty())
        uris = {"http://gareus.org/oss/lv2/fil4#stereo", "http://plugin.org.uk/swh-plugins/triplePara",
            "http://gareus.org/oss/lv2/dpl#stereo", "http://plugin.org.uk/swh-plugins/amp"};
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
    double cached = 1e30;
    for (int pass = 0; pass < kPasses; ++pass)
        cached = std::min(cached, timed([&] { discover(options); }));
    std::printf("discovery of %zu plug-ins (%zu left out): scan %.1f ms, from the cache %.2f ms (%.4fx of the scan)\n",
        scanned.plugins.size(), scanned.skipped.size(), scan * 1e3, cached * 1e3, cached / scan);

    void* library = dlopen(LV2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::printf("%s\n", dlerror());
        return 1;
    }
    for (const std::string& uri : uris) {
        const auto it = std::find_if(scanned.plugins.begin(), scanned.plugins.end(),
            [&](const PluginInfo& p) { return p.uri == uri; });
        if (it == scanned.plugins.end()) {
            std::printf("%-45s not installed\n", uri.c_str());
            continue;
        }
        measure(library, *it, frames, audioSeconds, 2);
        if (it->audioInputs.size() == 1)
            measure(library, *it, frames, audioSeconds, 1);
    }
    std::system((std::string("rm -rf ") + folder).c_str());
    return 0;
}
