#include "components/lv2/src/Lv2Effect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "components/lv2/src/Interleave.h"
#include "components/lv2/src/SettingsWindow.h"
#include "components/lv2/src/StateRecord.h"
#include "lv2/atom/atom.h"

namespace quen::lv2 {

namespace {

constexpr std::int64_t kMaxLatency = 1 << 24;
constexpr std::int32_t kPrimeFrames = 1024; // silence run after each activation
constexpr std::int32_t kPrimeBlock = 256;
constexpr const char* kStateUri = "urn:quen:lv2-state";

template <class Record>
bool fits(const void* data, std::int32_t size)
{
    return data != nullptr && size == static_cast<std::int32_t>(sizeof(Record));
}

template <class Record>
Record readRecord(const void* data)
{
    Record record;
    std::memcpy(&record, data, sizeof record);
    return record;
}

template <class Value>
void writeValue(void* data, const Value& value)
{
    std::memcpy(data, &value, sizeof value);
}

void copyText(const std::string& text, char* out, std::int32_t size)
{
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
}

bool isStateStream(const CcComponentRef& ref)
{
    const CcClassKey key = QP_STATE_STREAM_KEY_INIT;
    return ref.call != nullptr && std::memcmp(&ref.key, &key, sizeof key) == 0;
}

// A port value from a preset or a state: floats, doubles and integers are taken.
bool portValue(const void* value, std::uint32_t size, std::uint32_t type, float& out)
{
    auto& urids = UridMap::instance();
    if (type == urids.map(LV2_ATOM__Float) && size == sizeof(float)) {
        std::memcpy(&out, value, sizeof out);
    } else if (type == urids.map(LV2_ATOM__Double) && size == sizeof(double)) {
        double v;
        std::memcpy(&v, value, sizeof v);
        out = static_cast<float>(v);
    } else if ((type == urids.map(LV2_ATOM__Int) || type == urids.map(LV2_ATOM__Bool)) && size == sizeof(std::int32_t)) {
        std::int32_t v;
        std::memcpy(&v, value, sizeof v);
        out = static_cast<float>(v);
    } else {
        return false;
    }
    return std::isfinite(out);
}

} // namespace

// One plug-in instance and the buffers its ports are connected to.
struct Lv2Effect::Instance {
    LilvInstance* handle = nullptr;
    int first = 0;   // document channel into input 0
    int second = -1; // document channel into input 1, -1: the first again (outputs averaged)
    std::vector<float> ports; // control values by port index
    std::array<std::vector<float>, 2> in;
    std::array<std::vector<float>, 2> out;
    std::vector<std::vector<std::uint64_t>> atomIn; // 8-byte aligned event buffers
    std::vector<std::vector<std::uint64_t>> atomOut;
    bool active = false;

    Instance() = default;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    // Under the world's lock (freeing closes the plug-in's library). A plug-in is always
    // activated before it goes: some free in their clean-up what activation made.
    ~Instance()
    {
        if (!handle)
            return;
        if (!active)
            lilv_instance_activate(handle);
        lilv_instance_deactivate(handle);
        lilv_instance_free(handle);
    }

    // Audio input 0 and output 0 of a mono plug-in onto the caller's buffers, or back onto the
    // instance's own (null). A plug-in only reads its input ports, so the caller's input is
    // not written.
    void connectAudio(const PluginInfo& info, const float* from, float* to)
    {
        const float* input = from ? from : in[0].data();
        float* output = to ? to : out[0].data();
        if (input != connectedIn) {
            lilv_instance_connect_port(handle, info.audioInputs[0], const_cast<float*>(input));
            connectedIn = input;
        }
        if (output != connectedOut) {
            lilv_instance_connect_port(handle, info.audioOutputs[0], output);
            connectedOut = output;
        }
    }
    const float* connectedIn = nullptr; // where audio input 0 and output 0 are connected
    float* connectedOut = nullptr;

    // Event inputs start each run empty; outputs offer their whole room.
    void resetAtoms()
    {
        for (auto& buffer : atomIn) {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->atom.type = sequenceType;
            sequence->body.unit = 0;
            sequence->body.pad = 0;
        }
        for (auto& buffer : atomOut) {
            auto* atom = reinterpret_cast<LV2_Atom*>(buffer.data());
            atom->size = kAtomCapacity - sizeof(LV2_Atom);
            atom->type = chunkType;
        }
    }
    LV2_URID sequenceType = UridMap::instance().map(LV2_ATOM__Sequence);
    LV2_URID chunkType = UridMap::instance().map(LV2_ATOM__Chunk);
};

Lv2Effect::Lv2Effect(const PluginInfo& info)
    : m_info(info), m_values(std::make_unique<std::atomic<float>[]>(info.controls.size()))
{
    setDefaults();
}

Lv2Effect::~Lv2Effect()
{
    m_window.reset(); // the window goes first, while the effect it edits is whole
    std::lock_guard world(World::instance().lock());
    m_instances.clear();
}

float Lv2Effect::minimum(std::size_t i) const
{
    const ControlPort& port = m_info.controls[i];
    return port.sampleRate ? port.minimum * static_cast<float>(m_format.sampleRate) : port.minimum;
}

float Lv2Effect::maximum(std::size_t i) const
{
    const ControlPort& port = m_info.controls[i];
    return port.sampleRate ? port.maximum * static_cast<float>(m_format.sampleRate) : port.maximum;
}

bool Lv2Effect::setValue(std::size_t i, float value)
{
    if (i >= m_info.controls.size() || !std::isfinite(value))
        return false;
    value = std::clamp(value, minimum(i), maximum(i));
    if (m_info.controls[i].integer || m_info.controls[i].enumeration)
        value = std::round(value);
    if (m_info.controls[i].toggled)
        value = value > 0.0f ? 1.0f : 0.0f;
    m_values[i].store(value, std::memory_order_relaxed);
    return true;
}

void Lv2Effect::setDefaults()
{
    for (std::size_t i = 0; i < m_info.controls.size(); ++i) {
        const ControlPort& port = m_info.controls[i];
        m_values[i].store(port.sampleRate ? port.initial * static_cast<float>(m_format.sampleRate) : port.initial,
            std::memory_order_relaxed);
    }
    m_pluginState.clear();
}

int Lv2Effect::findControl(const std::string& symbol) const
{
    for (std::size_t i = 0; i < m_info.controls.size(); ++i)
        if (m_info.controls[i].symbol == symbol)
            return static_cast<int>(i);
    return -1;
}

void Lv2Effect::refreshWindow()
{
    if (m_window)
        m_window->refresh();
}

// ---- instances -----------------------------------------------------------------------------

void Lv2Effect::makeInstances()
{
    World& world = World::instance();
    std::lock_guard worldGuard(world.lock());
    {
        std::lock_guard runGuard(m_runLock);
        m_instances.clear();
        m_inPlanes.clear();
        m_outPlanes.clear();
    }
    const LilvPlugin* plugin = world.plugin(m_info.uri, m_info.bundle);
    if (!plugin) {
        logLine("plug-in " + m_info.uri + " is no longer installed");
        return;
    }
    m_features = std::make_unique<FeatureSet>(m_format.sampleRate);
    const int pluginChannels = static_cast<int>(m_info.audioInputs.size());
    std::vector<std::unique_ptr<Instance>> made;
    for (int channel = 0; channel < m_format.channels; channel += pluginChannels) {
        auto instance = std::make_unique<Instance>();
        instance->first = channel;
        instance->second = pluginChannels == 2 && channel + 1 < m_format.channels ? channel + 1 : -1;
        instance->handle = lilv_plugin_instantiate(plugin, m_format.sampleRate, m_features->features());
        if (!instance->handle) {
            logLine("plug-in " + m_info.uri + " could not be instantiated at " + std::to_string(m_format.sampleRate) + " Hz");
            return;
        }
        instance->ports.assign(m_info.portCount, 0.0f);
        for (int k = 0; k < pluginChannels; ++k) {
            instance->in[static_cast<std::size_t>(k)].assign(kMaxBlockFrames, 0.0f);
            instance->out[static_cast<std::size_t>(k)].assign(kMaxBlockFrames, 0.0f);
            lilv_instance_connect_port(instance->handle, m_info.audioInputs[static_cast<std::size_t>(k)],
                instance->in[static_cast<std::size_t>(k)].data());
            lilv_instance_connect_port(instance->handle, m_info.audioOutputs[static_cast<std::size_t>(k)],
                instance->out[static_cast<std::size_t>(k)].data());
        }
        instance->connectedIn = instance->in[0].data();
        instance->connectedOut = instance->out[0].data();
        for (const ControlPort& port : m_info.controls)
            lilv_instance_connect_port(instance->handle, port.index, &instance->ports[port.index]);
        for (const std::uint32_t index : m_info.controlOutputs)
            lilv_instance_connect_port(instance->handle, index, &instance->ports[index]);
        for (const std::uint32_t index : m_info.atomInputs) {
            instance->atomIn.emplace_back(kAtomCapacity / 8);
            lilv_instance_connect_port(instance->handle, index, instance->atomIn.back().data());
        }
        for (const std::uint32_t index : m_info.atomOutputs) {
            instance->atomOut.emplace_back(kAtomCapacity / 8);
            lilv_instance_connect_port(instance->handle, index, instance->atomOut.back().data());
        }
        if (m_info.loadDefaultState) {
            Node uri(lilv_new_uri(world.withBundle({}), m_info.uri.c_str()));
            if (LilvState* state = lilv_state_new_from_world(world.withBundle({}), UridMap::instance().mapFeature(), uri.get())) {
                lilv_state_restore(state, instance->handle, nullptr, nullptr, 0, m_features->features());
                lilv_state_free(state);
            }
        }
        loadPorts(*instance);
        lilv_instance_activate(instance->handle);
        instance->active = true;
        made.push_back(std::move(instance));
    }
    // The port buffers by document channel, as the blocks are taken apart and put together.
    std::vector<float*> inPlanes(static_cast<std::size_t>(m_format.channels));
    std::vector<float*> outPlanes(inPlanes.size());
    for (const auto& instance : made) {
        const auto first = static_cast<std::size_t>(instance->first);
        inPlanes[first] = instance->in[0].data();
        outPlanes[first] = instance->out[0].data();
        if (instance->second >= 0) {
            inPlanes[first + 1] = instance->in[1].data();
            outPlanes[first + 1] = instance->out[1].data();
        }
    }
    {
        std::lock_guard runGuard(m_runLock);
        m_instances = std::move(made);
        m_inPlanes = std::move(inPlanes);
        m_outPlanes = std::move(outPlanes);
    }
    applyPluginState(world.withBundle({}));
}

void Lv2Effect::applyPluginState(LilvWorld* world)
{
    if (m_pluginState.empty() || !m_info.hasState || !world)
        return;
    LilvState* state = lilv_state_new_from_string(world, UridMap::instance().mapFeature(), m_pluginState.c_str());
    if (!state) {
        logLine("the saved state of " + m_info.uri + " could not be read");
        return;
    }
    std::lock_guard runGuard(m_runLock);
    for (auto& instance : m_instances)
        lilv_state_restore(state, instance->handle, nullptr, nullptr, 0, m_features->features());
    lilv_state_free(state);
}

// The control values in effect into an instance's ports: before each run, and before each
// activation (plug-ins may read their controls there, e.g. to start a smoothed value).
void Lv2Effect::loadPorts(Instance& instance) const
{
    for (std::size_t i = 0; i < m_info.controls.size(); ++i)
        instance.ports[m_info.controls[i].index] = m_values[i].load(std::memory_order_relaxed);
}

// Activation clears what a plug-in remembers of earlier samples.
// Then the plug-in runs on silence for a moment, as if the section were preceded by it: plug-ins
// that glide from their activation state to the values set (a delay time, a smoothed gain)
// have arrived when the section starts, and the latency they report is the one that holds.
void Lv2Effect::clearMemory()
{
    {
        std::lock_guard runGuard(m_runLock);
        for (auto& instance : m_instances) {
            lilv_instance_deactivate(instance->handle);
            loadPorts(*instance);
            lilv_instance_activate(instance->handle);
        }
    }
    for (std::int32_t primed = 0; primed < kPrimeFrames; primed += kPrimeBlock)
        runBlock(nullptr, nullptr, kPrimeBlock, kPrimeBlock);
    m_latency = 0;
    if (m_info.latencyPort >= 0 && !m_instances.empty()) {
        const float reported = m_instances.front()->ports[static_cast<std::size_t>(m_info.latencyPort)];
        m_latency = std::isfinite(reported) ? std::clamp<std::int64_t>(std::llround(reported), 0, kMaxLatency) : 0;
    }
    m_toDrop = m_owed = m_latency;
}

std::int32_t Lv2Effect::setFormat(const QpFormat& format)
{
    if (format.sampleRate < 1 || format.sampleRate > kMaxSampleRate || format.channels < 1
        || format.channels > kMaxChannels)
        return QP_BAD_DATA;
    const bool remake = m_instances.empty() || format.sampleRate != m_format.sampleRate
        || format.channels != m_format.channels;
    const int oldRate = m_format.sampleRate;
    m_format = format;
    // Ranges given as fractions of the rate keep their place in the range.
    for (std::size_t i = 0; i < m_info.controls.size(); ++i)
        if (m_info.controls[i].sampleRate && oldRate != format.sampleRate)
            setValue(i, value(i) / static_cast<float>(oldRate) * static_cast<float>(format.sampleRate));
    if (remake)
        makeInstances();
    m_nextPosition = 0;
    clearMemory();
    return m_instances.empty() ? QP_BAD_DATA : CC_OK;
}

// ---- processing ----------------------------------------------------------------------------

// frames (at most kMaxBlockFrames) interleaved frames through every instance; in may be
// null (silence) or equal out. Output frames from skip on are written to out (frames - skip
// of them: skip == frames writes nothing, and out may then be null). The whole input is
// taken apart before any output is written, so that a block may be processed in place.
void Lv2Effect::runBlock(const float* in, float* out, std::int32_t frames, std::int32_t skip)
{
    std::lock_guard runGuard(m_runLock);
    if (m_instances.empty())
        return;
    const auto n = static_cast<std::size_t>(frames);
    const auto channels = static_cast<std::size_t>(m_format.channels);
    const bool stereo = m_info.audioInputs.size() == 2;
    if (!stereo && channels == 1) {
        // A mono plug-in on a mono document runs on the caller's blocks themselves: it writes
        // its output there unless frames are cut from it, and reads its input there unless
        // the block is processed in place (plug-ins may not allow that: the input is copied).
        Instance& instance = *m_instances.front();
        const bool outOnCallers = out && skip <= 0;
        const bool inOnCallers = in && in != out;
        instance.connectAudio(m_info, inOnCallers ? in : nullptr, outOnCallers ? out : nullptr);
        if (!inOnCallers) {
            if (in)
                std::copy_n(in, n, instance.in[0].data());
            else
                std::fill_n(instance.in[0].data(), n, 0.0f);
        }
        runInstance(instance, frames);
        // Back on its own buffers: the caller's go after the pass, and nothing but a run may
        // see them.
        instance.connectAudio(m_info, nullptr, nullptr);
        if (!outOnCallers && skip < frames)
            std::copy_n(instance.out[0].data() + skip, n - static_cast<std::size_t>(skip), out);
        return;
    }
    if (in) {
        deinterleave(in, channels, m_inPlanes.data(), n);
    } else {
        for (float* plane : m_inPlanes)
            std::fill_n(plane, n, 0.0f);
    }
    for (auto& instance : m_instances) {
        const bool lone = stereo && instance->second < 0; // one channel into both inputs
        if (lone)
            std::copy_n(instance->in[0].data(), n, instance->in[1].data());
        runInstance(*instance, frames);
        if (lone) {
            float* out0 = instance->out[0].data();
            const float* out1 = instance->out[1].data();
            for (std::size_t f = 0; f < n; ++f)
                out0[f] = 0.5f * (out0[f] + out1[f]);
        }
    }
    if (skip >= frames)
        return;
    if (skip <= 0) {
        interleave(m_outPlanes.data(), channels, out, n);
        return;
    }
    std::array<const float*, kMaxChannels> from{};
    for (std::size_t c = 0; c < channels; ++c)
        from[c] = m_outPlanes[c] + skip;
    interleave(from.data(), channels, out, static_cast<std::size_t>(frames - skip));
}

// One run of an instance on the buffers its ports are connected to; under m_runLock.
void Lv2Effect::runInstance(Instance& instance, std::int32_t frames)
{
    loadPorts(instance);
    instance.resetAtoms();
    lilv_instance_run(instance.handle, static_cast<std::uint32_t>(frames));
}

std::int32_t Lv2Effect::runProcess(const QpProcessData& block)
{
    if (block.frames < 0 || (block.frames > 0 && (!block.input || !block.output)))
        return CC_WRONG_SIZE;
    if (m_sectionLength < 0 || m_instances.empty() || m_info.latencyPort >= 0)
        return QP_BAD_DATA; // a plug-in with latency is driven through method 143
    if (block.position != m_nextPosition)
        clearMemory(); // a seek: nothing remembered belongs before this block
    const auto channels = static_cast<std::size_t>(m_format.channels);
    for (std::int32_t done = 0; done < block.frames; done += kMaxBlockFrames) {
        const std::int32_t n = std::min(kMaxBlockFrames, block.frames - done);
        runBlock(block.input + static_cast<std::size_t>(done) * channels,
            block.output + static_cast<std::size_t>(done) * channels, n, 0);
    }
    m_nextPosition = static_cast<std::int64_t>(block.position) + block.frames;
    return CC_OK;
}

std::int32_t Lv2Effect::runResized(QpResizedData& block)
{
    if (block.frames < 0 || block.outputSize < 0 || (block.frames > 0 && !block.input)
        || (block.outputSize > 0 && !block.output))
        return CC_WRONG_SIZE;
    if (m_sectionLength < 0 || m_instances.empty() || block.position < 0
        || static_cast<std::int64_t>(block.position) + block.frames > m_sectionLength)
        return QP_BAD_DATA;
    const bool lags = m_info.latencyPort >= 0;
    const std::int64_t needed = lags ? std::int64_t{block.frames} + QP_RESIZED_SLACK : block.frames;
    if (block.outputSize < needed)
        return QP_BAD_DATA;
    if (block.position != m_nextPosition)
        clearMemory(); // a seek: the pass starts afresh here
    const auto channels = static_cast<std::size_t>(m_format.channels);
    std::int32_t made = 0;
    // Runs n frames (null: silence) and gives out what is past the frames still to drop.
    const auto run = [&](const float* in, std::int32_t n) {
        const auto drop = static_cast<std::int32_t>(std::min<std::int64_t>(m_toDrop, n));
        m_toDrop -= drop;
        runBlock(in, block.output + static_cast<std::size_t>(made) * channels, n, drop);
        made += n - drop;
    };
    for (std::int32_t done = 0; done < block.frames; done += kMaxBlockFrames) {
        const std::int32_t n = std::min(kMaxBlockFrames, block.frames - done);
        run(block.input + static_cast<std::size_t>(done) * channels, n);
    }
    // The section's end: silence until the frames the latency held back are out.
    if (block.frames == 0 && lags) {
        while (m_owed > 0 && made < block.outputSize) {
            const auto n = static_cast<std::int32_t>(
                std::min<std::int64_t>({m_owed, kMaxBlockFrames, block.outputSize - made}));
            m_owed -= n;
            run(nullptr, n);
        }
    }
    m_nextPosition = static_cast<std::int64_t>(block.position) + block.frames;
    block.outputFrames = made;
    return CC_OK;
}

// ---- state and presets ---------------------------------------------------------------------

std::int32_t Lv2Effect::saveState(const CcComponentRef& stream)
{
    if (!isStateStream(stream))
        return QP_BAD_DATA;
    SavedState saved;
    saved.uri = m_info.uri;
    for (std::size_t i = 0; i < m_info.controls.size(); ++i)
        saved.values.emplace_back(m_info.controls[i].symbol, value(i));
    saved.pluginState = m_pluginState;
    if (m_info.hasState && !m_instances.empty()) {
        World& world = World::instance();
        std::lock_guard worldGuard(world.lock());
        const LilvPlugin* plugin = world.plugin(m_info.uri, m_info.bundle);
        LilvState* state = nullptr;
        if (plugin) {
            std::lock_guard runGuard(m_runLock);
            state = lilv_state_new_from_instance(plugin, m_instances.front()->handle, UridMap::instance().mapFeature(),
                nullptr, nullptr, nullptr, nullptr,
                [](const char*, void*, std::uint32_t*, std::uint32_t*) -> const void* { return nullptr; }, nullptr, 0,
                m_features->features());
        }
        if (state) {
            saved.pluginState.clear();
            if (lilv_state_get_num_properties(state) > 0) {
                if (char* text = lilv_state_to_string(world.withBundle({}), UridMap::instance().mapFeature(),
                        UridMap::instance().unmapFeature(), state, kStateUri, nullptr)) {
                    saved.pluginState = text;
                    lilv_free(text);
                }
            }
            lilv_state_free(state);
        }
    }
    std::vector<std::uint8_t> bytes = encodeSavedState(saved);
    QpStreamData request{bytes.data(), static_cast<std::int32_t>(bytes.size()), 0};
    CcComponentRef ref = stream;
    const std::int32_t result = stream.call(&ref, QP_STREAM_WRITE, &request, sizeof request);
    if (result != CC_OK || request.done != request.size)
        return QP_STREAM_ERROR;
    return CC_OK;
}

std::int32_t Lv2Effect::loadState(const CcComponentRef& stream)
{
    if (!isStateStream(stream))
        return QP_BAD_DATA;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    while (true) {
        QpStreamData request{chunk, static_cast<std::int32_t>(sizeof chunk), 0};
        CcComponentRef ref = stream;
        if (stream.call(&ref, QP_STREAM_READ, &request, sizeof request) != CC_OK) {
            setDefaults();
            return QP_STREAM_ERROR;
        }
        if (request.done <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + std::min<std::int32_t>(request.done, sizeof chunk));
        if (bytes.size() > kMaxSavedState + 64 * 1024) {
            setDefaults();
            return QP_BAD_DATA;
        }
    }
    const auto saved = decodeSavedState(bytes);
    if (!saved || saved->uri != m_info.uri) {
        setDefaults();
        return QP_BAD_DATA;
    }
    setDefaults();
    for (const auto& [symbol, v] : saved->values)
        if (const int i = findControl(symbol); i >= 0)
            setValue(static_cast<std::size_t>(i), v);
    m_pluginState = saved->pluginState;
    if (!m_pluginState.empty() && !m_instances.empty()) {
        std::lock_guard worldGuard(World::instance().lock());
        applyPluginState(World::instance().withBundle({}));
    }
    return CC_OK;
}

std::int32_t Lv2Effect::selectPreset(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_info.presets.size())
        return QP_BAD_DATA;
    const PresetInfo& preset = m_info.presets[static_cast<std::size_t>(index)];
    World& world = World::instance();
    std::lock_guard worldGuard(world.lock());
    world.plugin(m_info.uri, m_info.bundle);
    LilvWorld* lilv = world.withBundle(preset.bundle);
    if (!lilv)
        return QP_BAD_DATA;
    Node node(lilv_new_uri(lilv, preset.uri.c_str()));
    lilv_world_load_resource(lilv, node.get());
    LilvState* state = lilv_state_new_from_world(lilv, UridMap::instance().mapFeature(), node.get());
    if (!state) {
        logLine("preset " + preset.uri + " of " + m_info.uri + " could not be read");
        return QP_BAD_DATA;
    }
    lilv_state_emit_port_values(
        state,
        [](const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t type) {
            auto* effect = static_cast<Lv2Effect*>(self);
            float v = 0.0f;
            if (const int i = effect->findControl(symbol); i >= 0 && portValue(value, size, type, v))
                effect->setValue(static_cast<std::size_t>(i), v);
        },
        this);
    m_pluginState.clear();
    if (m_info.hasState && lilv_state_get_num_properties(state) > 0) {
        if (char* text = lilv_state_to_string(lilv, UridMap::instance().mapFeature(), UridMap::instance().unmapFeature(),
                state, kStateUri, nullptr)) {
            m_pluginState = text;
            lilv_free(text);
        }
        applyPluginState(lilv);
    }
    lilv_state_free(state);
    return CC_OK;
}

// ---- the dispatcher ------------------------------------------------------------------------

std::int32_t Lv2Effect::createSettingsWindow(const QpSettingsWindowData& request)
{
    if (!request.settingsWindow)
        return QP_BAD_DATA;
    *request.settingsWindow = nullptr;
    const auto parent = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(request.dialog));
    if (parent == 0)
        return QP_BAD_DATA;
    auto window = quen::lv2::createSettingsWindow(*this, parent);
    if (!window)
        return QP_BAD_DATA;
    m_window = std::move(window);
    *request.settingsWindow = reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_window->handle()));
    return CC_OK;
}

std::int32_t Lv2Effect::CallMethod(std::int32_t method, void* data, std::int32_t size) noexcept
{
    try {
        switch (method) {
        case QP_GET_VERSION:
            if (!fits<std::int32_t>(data, size))
                return CC_WRONG_SIZE;
            writeValue(data, std::int32_t{QP_PROTOCOL_VERSION});
            return CC_OK;
        case QP_SET_LANGUAGE:
            return fits<QpLanguageData>(data, size) ? CC_OK : CC_WRONG_SIZE;
        case QP_SET_FORMAT:
            if (!fits<QpFormat>(data, size))
                return CC_WRONG_SIZE;
            return setFormat(readRecord<QpFormat>(data));
        case QP_CREATE_SETTINGS_WINDOW:
            if (!fits<QpSettingsWindowData>(data, size))
                return CC_WRONG_SIZE;
            return createSettingsWindow(readRecord<QpSettingsWindowData>(data));
        case QP_HAS_SETTINGS: {
            if (!fits<std::int32_t>(data, size))
                return CC_WRONG_SIZE;
            const bool any = std::any_of(
                m_info.controls.begin(), m_info.controls.end(), [](const ControlPort& port) { return !port.hidden; });
            writeValue(data, std::int32_t{any ? 1 : 0});
            return CC_OK;
        }
        case QP_LOAD_STATE: {
            if (!fits<CcComponentRef>(data, size))
                return CC_WRONG_SIZE;
            const std::int32_t result = loadState(readRecord<CcComponentRef>(data));
            refreshWindow();
            return result;
        }
        case QP_SAVE_STATE:
            if (!fits<CcComponentRef>(data, size))
                return CC_WRONG_SIZE;
            return saveState(readRecord<CcComponentRef>(data));
        case QP_PRESET_COUNT:
            if (!fits<std::int32_t>(data, size))
                return CC_WRONG_SIZE;
            writeValue(data, static_cast<std::int32_t>(m_info.presets.size()));
            return CC_OK;
        case QP_PRESET_NAME: {
            if (!fits<QpPresetName>(data, size))
                return CC_WRONG_SIZE;
            const auto request = readRecord<QpPresetName>(data);
            if (request.index < 0 || static_cast<std::size_t>(request.index) >= m_info.presets.size() || !request.text
                || request.size <= 0)
                return QP_BAD_DATA;
            copyText(m_info.presets[static_cast<std::size_t>(request.index)].label, request.text, request.size);
            return CC_OK;
        }
        case QP_SELECT_PRESET: {
            if (!fits<QpPresetSelect>(data, size))
                return CC_WRONG_SIZE;
            const std::int32_t result = selectPreset(readRecord<QpPresetSelect>(data).index);
            refreshWindow();
            return result;
        }
        case QP_LENGTH_RATIO:
            if (!fits<double>(data, size))
                return CC_WRONG_SIZE;
            writeValue(data, 1.0);
            return CC_OK;
        case QP_DISPLAY_NAME: {
            if (!fits<QpText>(data, size))
                return CC_WRONG_SIZE;
            const auto request = readRecord<QpText>(data);
            if (!request.text || request.size <= 0)
                return QP_BAD_DATA;
            copyText(m_info.name, request.text, request.size);
            return CC_OK;
        }
        case QP_MENU_TEXT: {
            if (!fits<QpText>(data, size))
                return CC_WRONG_SIZE;
            const auto request = readRecord<QpText>(data);
            if (!request.text || request.size <= 0)
                return QP_BAD_DATA;
            const std::string menu = "EFFECTS\\LV2\\" + m_info.className + "\\";
            if (menu.size() >= static_cast<std::size_t>(request.size)) {
                request.text[0] = '\0';
                return QP_BAD_DATA;
            }
            copyText(menu, request.text, request.size);
            return CC_OK;
        }
        case QP_CLASS_KEY:
            if (!fits<CcClassKey>(data, size))
                return CC_WRONG_SIZE;
            writeValue(data, m_info.key);
            return CC_OK;
        case QP_ATTACH_HOST:
            if (!fits<CcComponentRef>(data, size))
                return CC_WRONG_SIZE;
            m_host = readRecord<CcComponentRef>(data);
            return CC_OK;
        case QP_SET_SECTION_LENGTH: {
            if (!fits<std::int32_t>(data, size))
                return CC_WRONG_SIZE;
            const auto length = readRecord<std::int32_t>(data);
            if (length < 0)
                return QP_BAD_DATA;
            if (m_instances.empty())
                makeInstances();
            if (m_instances.empty())
                return QP_BAD_DATA;
            m_sectionLength = length;
            m_nextPosition = 0;
            clearMemory();
            return CC_OK;
        }
        case QP_RESET:
            if (size != 0)
                return CC_WRONG_SIZE;
            m_nextPosition = 0;
            clearMemory();
            return CC_OK;
        case QP_PROCESS:
            if (!fits<QpProcessData>(data, size))
                return CC_WRONG_SIZE;
            return runProcess(readRecord<QpProcessData>(data));
        case QP_PROCESS_RESIZED: {
            if (!fits<QpResizedData>(data, size))
                return CC_WRONG_SIZE;
            auto block = readRecord<QpResizedData>(data);
            const std::int32_t result = runResized(block);
            if (result == CC_OK)
                writeValue(data, block);
            return result;
        }
        default:
            return CC_UNKNOWN_METHOD;
        }
    } catch (...) {
        return QP_BAD_DATA; // out of memory while making buffers or windows
    }
}

} // namespace quen::lv2
