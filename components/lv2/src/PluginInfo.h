#pragma once
// What the server knows about an installed LV2 plug-in without loading it: its ports, its
// presets and where it lives. Discovery fills these from the plug-ins' data once and keeps
// them in a cache file, so that a start-up with an unchanged installation reads them back
// without parsing any plug-in data.

#include <cstdint>
#include <string>
#include <vector>

#include "include/quen_component.h"

namespace quen::lv2 {

struct ScalePoint {
    float value = 0.0f;
    std::string label;
};

// A control input port, as the settings window and the state record see it.
struct ControlPort {
    std::uint32_t index = 0;
    std::string symbol;
    std::string name;
    std::string unit;       // a short unit symbol ("dB", "Hz", "ms"), empty when none
    float minimum = 0.0f;
    float maximum = 1.0f;
    float initial = 0.0f;
    bool toggled = false;
    bool integer = false;
    bool enumeration = false;
    bool logarithmic = false;
    bool sampleRate = false; // minimum and maximum are fractions of the sample rate
    bool hidden = false;     // marked as not for a user interface
    std::vector<ScalePoint> scalePoints;
};

struct PresetInfo {
    std::string uri;
    std::string label;
    std::string bundle; // the bundle (URI) whose data describes the preset
};

struct PluginInfo {
    std::string uri;
    std::string name;
    std::string className;  // the label of its lv2:Plugin subclass ("Reverb", "Delay", ...)
    std::string bundle;     // bundle URI, loaded before the plug-in is made
    std::uint32_t portCount = 0;
    std::vector<std::uint32_t> audioInputs;  // one or two, as many as outputs
    std::vector<std::uint32_t> audioOutputs;
    std::vector<ControlPort> controls;       // control inputs
    std::vector<std::uint32_t> controlOutputs;
    std::int32_t latencyPort = -1;           // the control output reporting latency, or -1
    std::vector<std::uint32_t> atomInputs;   // event ports: given empty sequences
    std::vector<std::uint32_t> atomOutputs;
    bool hasState = false;                   // offers the state interface
    bool loadDefaultState = false;           // asks for its default state at instantiation
    std::vector<PresetInfo> presets;

    CcClassKey key{};                        // made from the URI: the same on every start
};

// The class key of a plug-in URI: a 128-bit hash, stable across starts and machines.
CcClassKey keyOfUri(const std::string& uri);

} // namespace quen::lv2
