#pragma once
// One LV2 plug-in as a processing plug-in of the component protocol.
//
// The plug-in is made (once per channel group) when the document's format is known: a
// plug-in with one input serves each channel alone; one with two inputs serves channel pairs
// (a lone channel is fed to both inputs and the two outputs are averaged). Blocks longer
// than kMaxBlockFrames are run in parts, so the plug-in never sees more than it was told.
// Around each run the interleaved block is taken apart into the instances' port buffers and
// their outputs put together again, once for all instances; a mono plug-in on a mono
// document is connected to the caller's blocks instead and runs on them directly.
//
// A plug-in that reports latency is driven through method 143 only: the first frames it
// gives out in a pass (as many as its latency port says once it is activated and primed) are dropped,
// and at the section's end it is fed silence until it has given out the rest, so that its
// output lines up with its input.
//
// Control values are kept as atomics: the settings window (its thread) writes them, the
// processing copies them to the ports before each run. The plug-in's own state (restored
// from presets and documents) is applied under a lock that the processing holds per block.

#include <lilv/lilv.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/lv2/src/Host.h"
#include "components/lv2/src/PluginInfo.h"
#include "include/quen_processing.h"

namespace quen::lv2 {

inline constexpr int kMaxChannels = 64;
inline constexpr int kMaxSampleRate = 768000;

class SettingsView {
public:
    virtual ~SettingsView() = default;
    virtual std::uint64_t handle() const = 0;
    virtual void refresh() = 0;
};

class Lv2Effect {
public:
    explicit Lv2Effect(const PluginInfo& info);
    ~Lv2Effect();
    Lv2Effect(const Lv2Effect&) = delete;
    Lv2Effect& operator=(const Lv2Effect&) = delete;

    // The component dispatcher: a result code for every call, never an exception.
    std::int32_t CallMethod(std::int32_t method, void* data, std::int32_t size) noexcept;

    const PluginInfo& info() const { return m_info; }
    // Control input i (an index into info().controls): its range at the current sample
    // rate, its value, and a new value (clamped into the range; false when not finite).
    float minimum(std::size_t i) const;
    float maximum(std::size_t i) const;
    float value(std::size_t i) const { return m_values[i].load(std::memory_order_relaxed); }
    bool setValue(std::size_t i, float value);
    // The latency the plug-in reported in the current pass (frames), for tests and tools.
    std::int64_t latency() const { return m_latency; }

private:
    struct Instance;

    std::int32_t setFormat(const QpFormat& format);
    void makeInstances();
    void clearMemory();
    void loadPorts(Instance& instance) const;
    void runBlock(const float* in, float* out, std::int32_t frames, std::int32_t skip);
    void runInstance(Instance& instance, std::int32_t frames);
    std::int32_t runProcess(const QpProcessData& block);
    std::int32_t runResized(QpResizedData& block);
    std::int32_t loadState(const CcComponentRef& stream);
    std::int32_t saveState(const CcComponentRef& stream);
    std::int32_t selectPreset(std::int32_t index);
    std::int32_t createSettingsWindow(const QpSettingsWindowData& request);
    // The plug-in's own state (Turtle) into every instance; under the world's lock.
    void applyPluginState(LilvWorld* world);
    void setDefaults();
    void refreshWindow();
    int findControl(const std::string& symbol) const;

    const PluginInfo& m_info;
    QpFormat m_format{44100, 2, 16};
    std::unique_ptr<std::atomic<float>[]> m_values;
    std::vector<std::unique_ptr<Instance>> m_instances;
    std::vector<float*> m_inPlanes;  // the instances' input buffers by document channel
    std::vector<float*> m_outPlanes; // their output buffers by document channel
    std::unique_ptr<FeatureSet> m_features;
    std::string m_pluginState; // the plug-in's own state to apply, empty when none
    std::mutex m_runLock;      // a block runs, or state is restored: not both
    std::int32_t m_sectionLength = -1;
    std::int64_t m_nextPosition = 0;
    // Latency compensation of the current pass.
    std::int64_t m_latency = 0;
    std::int64_t m_toDrop = 0;  // output frames still to drop
    std::int64_t m_owed = 0;    // silent frames still to feed at the end
    CcComponentRef m_host{};
    std::unique_ptr<SettingsView> m_window;
};

} // namespace quen::lv2
