#pragma once
// The base of every processing plug-in of this server: it answers the component methods
// that all effects share (names, menu text, presets, state, format, section) from the
// effect's description, and leaves the sound itself to the derived class.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "components/effects/src/Parameters.h"
#include "include/quen_processing.h"

namespace quen::effects {

inline constexpr int kMaxParameters = 4;
inline constexpr int kMaxChannels = 64;
inline constexpr int kMaxSampleRate = 768000;

struct FactoryPreset {
    std::string_view name;
    std::array<double, kMaxParameters> values;
};

// What a client learns about an effect without processing: fixed for the life of the
// process, so one constant description serves every instance.
struct EffectDescription {
    CcClassKey key;
    std::string_view displayName;
    std::string_view menuText;
    std::span<const ParameterSpec> parameters;
    std::span<const FactoryPreset> presets;
};

class Effect : public ParameterAccess {
public:
    explicit Effect(const EffectDescription& description);
    ~Effect() override;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // The component dispatcher: a result code for every call, never an exception.
    std::int32_t CallMethod(std::int32_t method, void* data, std::int32_t size) noexcept;

    const EffectDescription& description() const { return m_description; }

    // The parameters as the settings window edits them.
    std::span<const ParameterSpec> parameterSpecs() const override { return m_description.parameters; }
    double parameterValue(int index) const override;
    bool setParameterValue(int index, double value) override;

protected:
    double parameter(int index) const { return m_parameters[static_cast<std::size_t>(index)]; }
    int channels() const { return m_format.channels; }
    int sampleRate() const { return m_format.sampleRate; }
    std::int32_t sectionLength() const { return m_sectionLength; }
    // The view's host object of method 136 (call null: none attached).
    const CcComponentRef& host() const { return m_host; }

    // After the format changed: size the buffers the processing path needs.
    virtual void formatChanged() {}
    // After any parameter changed (defaults, preset, loaded state): update coefficients.
    virtual void parametersChanged() {}
    // Forget everything remembered from earlier samples.
    virtual void clearMemory() {}
    // After the section length was set (method 140): an effect that looks at its input
    // before processing reads it through host() here.
    virtual void sectionLengthSet() {}
    // After a host object was attached (method 136; a null reference detaches).
    virtual void hostAttached() {}
    // frames x channels() interleaved samples; in may equal out.
    virtual void process(const float* in, float* out, std::int32_t frames, std::int32_t position) = 0;
    // The length of the output over the length of the input (method 128). An effect that
    // answers anything but 1 is driven through processResized() alone.
    virtual double lengthRatio() const { return 1.0; }
    // True for an effect whose output lags its input (a look-ahead): it too is driven
    // through processResized() alone, and gives the lag back when the section ends.
    virtual bool delaysOutput() const { return false; }
    // One block of method 143: takes the frames input frames whole and writes at most room
    // output frames (room was checked against the ratio), returning how many. The default
    // gives each block out as process() makes it.
    virtual std::int32_t processResized(
        const float* in, std::int32_t frames, std::int32_t position, float* out, std::int32_t room);
    // Settings from and into a state stream; an effect whose state holds more than its
    // parameters (the noise reducer's profile) replaces both.
    virtual std::int32_t loadState(const CcComponentRef& stream);
    virtual std::int32_t saveState(const CcComponentRef& stream) const;
    void setDefaults();

private:
    std::int32_t createSettingsWindow(const QpSettingsWindowData& request);
    void refreshSettingsWindow();
    std::int32_t setFormat(const QpFormat& format);
    std::int32_t runProcess(const QpProcessData& block);
    std::int32_t runProcessResized(QpResizedData& block);
    bool acceptable(std::span<const double> values) const;

    const EffectDescription& m_description;
    std::array<double, kMaxParameters> m_parameters{};
    QpFormat m_format{44100, 2, 16};
    std::int32_t m_sectionLength = -1; // not set yet
    std::int64_t m_nextPosition = 0;
    CcComponentRef m_host{};
    std::unique_ptr<SettingsView> m_settingsWindow; // null until the host asks for it
};

} // namespace quen::effects
