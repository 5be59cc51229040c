// Discovery: the cache when the installation is unchanged, else a full scan with lilv.

#include "components/lv2/src/Discovery.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "components/lv2/src/Host.h"
#include "lv2/atom/atom.h"
#include "lv2/core/lv2.h"
#include "lv2/port-props/port-props.h"
#include "lv2/presets/presets.h"
#include "lv2/state/state.h"
#include "lv2/units/units.h"

namespace quen::lv2 {

namespace {

constexpr double kProbeRate = 48000.0;
constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* kRdfsSeeAlso = "http://www.w3.org/2000/01/rdf-schema#seeAlso";
constexpr const char* kNotOnGui = "http://lv2plug.in/ns/ext/port-props#notOnGUI";

std::string text(const LilvNode* node)
{
    return node ? std::string(lilv_node_as_string(node)) : std::string();
}

// Names become menu items: no line breaks, no path separators, no preset brackets.
std::string menuSafe(std::string name)
{
    for (char& c : name) {
        if (c == '\\' || c == '/')
            c = '-';
        else if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
        else if (c == '[')
            c = '(';
        else if (c == ']')
            c = ')';
    }
    return name.empty() ? std::string("Unnamed") : name;
}

// The folder URI holding a file URI ("file:///a/b.lv2/x.ttl" -> "file:///a/b.lv2/").
std::string folderUri(const std::string& uri)
{
    const std::size_t slash = uri.rfind('/');
    return slash == std::string::npos ? std::string() : uri.substr(0, slash + 1);
}

// The URIs lilv needs, made once per scan.
struct Uris {
    explicit Uris(LilvWorld* w)
        : audio(lilv_new_uri(w, LV2_CORE__AudioPort)), control(lilv_new_uri(w, LV2_CORE__ControlPort)),
          atom(lilv_new_uri(w, LV2_ATOM__AtomPort)), input(lilv_new_uri(w, LV2_CORE__InputPort)),
          output(lilv_new_uri(w, LV2_CORE__OutputPort)), optional(lilv_new_uri(w, LV2_CORE__connectionOptional)),
          toggled(lilv_new_uri(w, LV2_CORE__toggled)), integer(lilv_new_uri(w, LV2_CORE__integer)),
          enumeration(lilv_new_uri(w, LV2_CORE__enumeration)), sampleRate(lilv_new_uri(w, LV2_CORE__sampleRate)),
          logarithmic(lilv_new_uri(w, LV2_PORT_PROPS__logarithmic)), notOnGui(lilv_new_uri(w, kNotOnGui)),
          reportsLatency(lilv_new_uri(w, LV2_CORE__reportsLatency)), latency(lilv_new_uri(w, LV2_CORE__latency)),
          unit(lilv_new_uri(w, LV2_UNITS__unit)), unitSymbol(lilv_new_uri(w, LV2_UNITS__symbol)),
          preset(lilv_new_uri(w, LV2_PRESETS__Preset)), label(lilv_new_uri(w, kRdfsLabel)),
          seeAlso(lilv_new_uri(w, kRdfsSeeAlso)), stateInterface(lilv_new_uri(w, LV2_STATE__interface)),
          loadDefault(lilv_new_uri(w, LV2_STATE__loadDefaultState)),
          type(lilv_new_uri(w, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"))
    {
    }
    Node audio, control, atom, input, output, optional, toggled, integer, enumeration, sampleRate, logarithmic,
        notOnGui, reportsLatency, latency, unit, unitSymbol, preset, label, seeAlso, stateInterface, loadDefault, type;
};

std::string unitOf(LilvWorld* world, const LilvPlugin* plugin, const LilvPort* port, const Uris& uris)
{
    LilvNodes* units = lilv_port_get_value(plugin, port, uris.unit.get());
    std::string symbol;
    if (units && lilv_nodes_size(units) > 0) {
        const LilvNode* unit = lilv_nodes_get(units, lilv_nodes_begin(units));
        if (LilvNode* found = lilv_world_get(world, unit, uris.unitSymbol.get(), nullptr)) {
            symbol = text(found);
            lilv_node_free(found);
        } else if (lilv_node_is_uri(unit)) {
            // A unit without its symbol at hand: the name after "#".
            const std::string uri = text(unit);
            symbol = uri.substr(uri.find('#') == std::string::npos ? uri.size() : uri.find('#') + 1);
        }
    }
    lilv_nodes_free(units);
    return symbol;
}

ControlPort controlOf(LilvWorld* world, const LilvPlugin* plugin, const LilvPort* port, std::uint32_t index,
    float minimum, float maximum, float initial, const Uris& uris)
{
    ControlPort control;
    control.index = index;
    control.symbol = text(lilv_port_get_symbol(plugin, port));
    if (LilvNode* name = lilv_port_get_name(plugin, port)) {
        control.name = text(name);
        lilv_node_free(name);
    }
    if (control.name.empty())
        control.name = control.symbol;
    control.unit = unitOf(world, plugin, port, uris);
    control.toggled = lilv_port_has_property(plugin, port, uris.toggled.get());
    control.integer = lilv_port_has_property(plugin, port, uris.integer.get());
    control.enumeration = lilv_port_has_property(plugin, port, uris.enumeration.get());
    control.logarithmic = lilv_port_has_property(plugin, port, uris.logarithmic.get());
    control.sampleRate = lilv_port_has_property(plugin, port, uris.sampleRate.get());
    control.hidden = lilv_port_has_property(plugin, port, uris.notOnGui.get());
    control.minimum = std::isfinite(minimum) ? minimum : 0.0f;
    control.maximum = std::isfinite(maximum) ? maximum : (control.toggled ? 1.0f : control.minimum + 1.0f);
    if (control.maximum < control.minimum)
        std::swap(control.minimum, control.maximum);
    control.initial = std::isfinite(initial) ? std::clamp(initial, control.minimum, control.maximum) : control.minimum;
    if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port)) {
        LILV_FOREACH (scale_points, it, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, it);
            const LilvNode* value = lilv_scale_point_get_value(point);
            if (!lilv_node_is_float(value) && !lilv_node_is_int(value))
                continue;
            control.scalePoints.push_back({lilv_node_as_float(value), text(lilv_scale_point_get_label(point))});
        }
        lilv_scale_points_free(points);
        std::sort(control.scalePoints.begin(), control.scalePoints.end(),
            [](const ScalePoint& a, const ScalePoint& b) { return a.value < b.value; });
    }
    // A logarithmic range must stay on one side of zero.
    if (control.logarithmic && !(control.minimum > 0.0f || control.maximum < 0.0f))
        control.logarithmic = false;
    return control;
}

std::vector<PresetInfo> presetsOf(LilvWorld* world, const LilvPlugin* plugin, const Uris& uris)
{
    std::vector<PresetInfo> presets;
    LilvNodes* related = lilv_plugin_get_related(plugin, uris.preset.get());
    LILV_FOREACH (nodes, it, related) {
        const LilvNode* node = lilv_nodes_get(related, it);
        lilv_world_load_resource(world, node);
        PresetInfo preset;
        preset.uri = text(node);
        if (LilvNode* label = lilv_world_get(world, node, uris.label.get(), nullptr)) {
            preset.label = text(label);
            lilv_node_free(label);
        }
        if (preset.label.empty())
            preset.label = preset.uri.substr(preset.uri.find_last_of("/#:") + 1);
        if (LilvNode* file = lilv_world_get(world, node, uris.seeAlso.get(), nullptr)) {
            preset.bundle = folderUri(text(file));
            lilv_node_free(file);
        } else if (preset.uri.rfind("file:", 0) == 0) {
            preset.bundle = folderUri(preset.uri);
        }
        if (preset.bundle.empty())
            preset.bundle = text(lilv_plugin_get_bundle_uri(plugin));
        presets.push_back(std::move(preset));
    }
    lilv_nodes_free(related);
    std::sort(presets.begin(), presets.end(), [](const PresetInfo& a, const PresetInfo& b) { return a.label < b.label; });
    return presets;
}

// The first lv2core class the plug-in declares beyond lv2:Plugin, "AmplifierPlugin" as
// "Amplifier"; empty when none.
std::string declaredClass(const LilvPlugin* plugin, const Uris& uris)
{
    std::string found;
    LilvNodes* types = lilv_plugin_get_value(plugin, uris.type.get());
    LILV_FOREACH (nodes, it, types) {
        const std::string uri = text(lilv_nodes_get(types, it));
        if (uri.rfind(LV2_CORE_PREFIX, 0) != 0 || uri == LV2_CORE__Plugin)
            continue;
        found = uri.substr(std::string_view(LV2_CORE_PREFIX).size());
        break;
    }
    lilv_nodes_free(types);
    return found;
}

// Fills info from the plug-in's data; an empty text when it can serve, else why not.
std::string describe(LilvWorld* world, const LilvPlugin* plugin, const Uris& uris, PluginInfo& info)
{
    info.uri = text(lilv_plugin_get_uri(plugin));
    info.bundle = text(lilv_plugin_get_bundle_uri(plugin));
    if (LilvNode* name = lilv_plugin_get_name(plugin)) {
        info.name = menuSafe(text(name));
        lilv_node_free(name);
    } else {
        info.name = menuSafe(info.uri);
    }
    const LilvPluginClass* pluginClass = lilv_plugin_get_class(plugin);
    // Class labels read "Reverb Plugin", "Comb FilterPlugin": the menu shows "Reverb". Without
    // the core bundle on the search path lilv knows no class: its name comes from the URI.
    std::string className = pluginClass ? text(lilv_plugin_class_get_label(pluginClass)) : std::string();
    if (className.empty() || className == "Plugin")
        className = declaredClass(plugin, uris);
    if (className.size() > 6 && className.ends_with("Plugin"))
        className.resize(className.size() - 6);
    while (!className.empty() && className.back() == ' ')
        className.pop_back();
    info.className = menuSafe(className.empty() ? std::string("Other") : className);

    if (LilvNodes* required = lilv_plugin_get_required_features(plugin)) {
        std::string missing;
        LILV_FOREACH (nodes, it, required) {
            const std::string feature = text(lilv_nodes_get(required, it));
            if (!supportedFeature(feature))
                missing += (missing.empty() ? "" : ", ") + feature;
        }
        lilv_nodes_free(required);
        if (!missing.empty())
            return "needs features this host does not offer: " + missing;
    }

    info.portCount = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(info.portCount), maximum(info.portCount), initial(info.portCount);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), initial.data());
    for (std::uint32_t i = 0; i < info.portCount; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool input = lilv_port_is_a(plugin, port, uris.input.get());
        const bool output = lilv_port_is_a(plugin, port, uris.output.get());
        if (lilv_port_is_a(plugin, port, uris.audio.get()) && (input || output)) {
            (input ? info.audioInputs : info.audioOutputs).push_back(i);
        } else if (lilv_port_is_a(plugin, port, uris.control.get()) && input) {
            info.controls.push_back(controlOf(world, plugin, port, i, minimum[i], maximum[i], initial[i], uris));
        } else if (lilv_port_is_a(plugin, port, uris.control.get()) && output) {
            info.controlOutputs.push_back(i);
            if (info.latencyPort < 0
                && (lilv_port_has_property(plugin, port, uris.reportsLatency.get())
                    || lilv_port_has_property(plugin, port, uris.latency.get())))
                info.latencyPort = static_cast<std::int32_t>(i);
        } else if (lilv_port_is_a(plugin, port, uris.atom.get()) && (input || output)) {
            (input ? info.atomInputs : info.atomOutputs).push_back(i);
        } else if (!lilv_port_has_property(plugin, port, uris.optional.get())) {
            return "port \"" + text(lilv_port_get_symbol(plugin, port)) + "\" is of a kind this host does not serve";
        }
    }
    if (info.audioInputs.empty() || info.audioInputs.size() > 2 || info.audioInputs.size() != info.audioOutputs.size())
        return "not an effect with one or two audio inputs and as many outputs (" + std::to_string(info.audioInputs.size())
            + " in, " + std::to_string(info.audioOutputs.size()) + " out)";
    info.hasState = lilv_plugin_has_extension_data(plugin, uris.stateInterface.get());
    info.loadDefaultState = lilv_plugin_has_feature(plugin, uris.loadDefault.get());
    info.presets = presetsOf(world, plugin, uris);
    info.key = keyOfUri(info.uri);

    // Made once: a missing or broken library shows here, not when the user picks the effect.
    FeatureSet features(kProbeRate);
    LilvInstance* instance = lilv_plugin_instantiate(plugin, kProbeRate, features.features());
    if (!instance) {
        const LilvNode* library = lilv_plugin_get_library_uri(plugin);
        return "cannot be instantiated (library " + (library ? text(library) : std::string("not named")) + ")";
    }
    // Activated before it goes (some plug-ins free in their clean-up what activation made),
    // with every port connected (some read their controls when activated).
    // Room for a block of audio or an event port's capacity, whichever a port takes.
    const std::size_t room = std::max<std::size_t>(kMaxBlockFrames, kAtomCapacity / sizeof(float));
    std::vector<std::vector<float>> buffers(info.portCount, std::vector<float>(room, 0.0f));
    for (const ControlPort& port : info.controls)
        buffers[port.index][0] = port.initial;
    auto& urids = UridMap::instance();
    for (const std::uint32_t index : info.atomInputs) {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffers[index].data());
        sequence->atom = LV2_Atom{sizeof(LV2_Atom_Sequence_Body), urids.map(LV2_ATOM__Sequence)};
    }
    for (const std::uint32_t index : info.atomOutputs)
        *reinterpret_cast<LV2_Atom*>(buffers[index].data()) = LV2_Atom{kAtomCapacity - sizeof(LV2_Atom), urids.map(LV2_ATOM__Chunk)};
    for (std::uint32_t i = 0; i < info.portCount; ++i)
        lilv_instance_connect_port(instance, i, buffers[i].data());
    lilv_instance_activate(instance);
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    return {};
}

Discovery scan(const std::string& searchPath)
{
    Discovery result;
    LilvWorld* world = lilv_world_new();
    if (!world)
        return result;
    {
        Node path(lilv_new_string(world, searchPath.c_str()));
        lilv_world_set_option(world, LILV_OPTION_LV2_PATH, path.get());
        lilv_world_load_all(world);
        const Uris uris(world);
        const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
        LILV_FOREACH (plugins, it, plugins) {
            const LilvPlugin* plugin = lilv_plugins_get(plugins, it);
            PluginInfo info;
            const std::string reason = describe(world, plugin, uris, info);
            if (reason.empty())
                result.plugins.push_back(std::move(info));
            else
                result.skipped.push_back(text(lilv_plugin_get_uri(plugin)) + ": " + reason);
        }
    }
    lilv_world_free(world);
    std::sort(result.plugins.begin(), result.plugins.end(), [](const PluginInfo& a, const PluginInfo& b) {
        return a.className != b.className ? a.className < b.className : a.name != b.name ? a.name < b.name : a.uri < b.uri;
    });
    return result;
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Written beside the old file and renamed over it, so that a reader never sees half a cache.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return (void)std::remove(temp.c_str());
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        std::remove(temp.c_str());
}

} // namespace

Discovery discover(const DiscoveryOptions& options)
{
    setLogFile(options.logFile);
    const std::uint64_t fingerprint = installationFingerprint(options.searchPath);
    Discovery result;
    if (!options.cacheFile.empty() && decodeCache(readFile(options.cacheFile), fingerprint, result))
        return result;
    if (!options.logFile.empty())
        std::ofstream(options.logFile, std::ios::trunc); // the log tells of the latest scan
    result = scan(options.searchPath);
    for (const std::string& line : result.skipped)
        logLine("left out " + line);
    if (!options.cacheFile.empty())
        writeFile(options.cacheFile, encodeCache(fingerprint, result));
    return result;
}

} // namespace quen::lv2
