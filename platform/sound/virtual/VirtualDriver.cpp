#include "platform/sound/virtual/VirtualDriver.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/sound/PcmFormatCheck.h"
#include "platform/sound/virtual/VirtualInput.h"
#include "platform/sound/virtual/VirtualOutput.h"
#include "platform/sound/virtual/VolumeScale.h"

namespace quen::sound {
namespace {

constexpr unsigned kMaxChannels = 8;

std::atomic<std::uint16_t> g_inputVolume{0xFFFF};

double ParseSpeed(const char* text)
{
    if (text == nullptr)
        return 1.0;
    const char* end = text + std::strlen(text);
    double speed = 0.0;
    const auto [stop, error] = std::from_chars(text, end, speed);
    if (error != std::errc() || stop != end || !std::isfinite(speed) || speed <= 0.0)
        return 1.0;
    return speed;
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool IsTheDevice(int device)
{
    return device == kDefaultDevice || device == 0;
}

class VirtualMixer final : public Mixer {
public:
    explicit VirtualMixer(bool isInput) : m_isInput(isInput) {}

    bool GetOutputVolume(std::uint32_t& volume) const override
    {
        if (m_isInput)
            return false;
        volume = VirtualOutputVolume().load(std::memory_order_acquire);
        return true;
    }
    bool SetOutputVolume(std::uint32_t volume) override
    {
        if (m_isInput)
            return false;
        VirtualOutputVolume().store(volume, std::memory_order_release);
        return true;
    }
    // The virtual output has one line: its source line is its main volume.
    bool GetWaveSourceVolume(std::uint32_t& volume) const override { return GetOutputVolume(volume); }
    bool SetWaveSourceVolume(std::uint32_t volume) override { return SetOutputVolume(volume); }
    std::vector<std::string> InputSources() const override
    {
        if (!m_isInput)
            return {};
        return {"Virtual input"};
    }
    int SelectedSource() const override { return m_isInput ? 0 : -1; }
    bool SelectSource(int index) override { return m_isInput && index == 0; }
    bool SetSourceVolume(int index, std::uint16_t volume) override
    {
        if (!m_isInput || index != 0)
            return false;
        g_inputVolume.store(volume, std::memory_order_release);
        return true;
    }

private:
    const bool m_isInput;
};

class VirtualDriver final : public Driver {
public:
    explicit VirtualDriver(std::optional<VirtualOptions> options) : m_options(std::move(options)) {}

    const char* Name() const override { return "virtual"; }
    std::vector<DeviceInfo> Outputs() override { return {{"Virtual output", kMaxChannels}}; }
    std::vector<DeviceInfo> Inputs() override { return {{"Virtual input", kMaxChannels}}; }

    Result OpenOutput(int device, const PcmFormat& format, BufferCallback done, std::unique_ptr<WaveOut>& out) override
    {
        out.reset();
        if (!IsTheDevice(device))
            return Result::BadDevice;
        if (!IsPcmFormat(format, kMaxChannels))
            return Result::BadFormat;
        out = std::make_unique<VirtualOutput>(format, Options(), std::move(done));
        return Result::Ok;
    }

    Result OpenInput(int device, const PcmFormat& format, BufferCallback filled, std::unique_ptr<WaveIn>& in) override
    {
        in.reset();
        if (!IsTheDevice(device))
            return Result::BadDevice;
        if (!IsPcmFormat(format, kMaxChannels))
            return Result::BadFormat;
        in = std::make_unique<VirtualInput>(format, Options(), std::move(filled));
        return Result::Ok;
    }

    std::unique_ptr<Mixer> OpenMixer(int device, bool isInput) override
    {
        if (!IsTheDevice(device))
            return nullptr;
        return std::make_unique<VirtualMixer>(isInput);
    }

private:
    VirtualOptions Options() const { return m_options ? *m_options : VirtualOptionsFromEnvironment(); }

    const std::optional<VirtualOptions> m_options;
};

} // namespace

std::atomic<std::uint32_t>& VirtualOutputVolume()
{
    static std::atomic<std::uint32_t> volume{kFullVolume};
    return volume;
}

VirtualOptions VirtualOptionsFromEnvironment()
{
    VirtualOptions options;
    options.speed = ParseSpeed(std::getenv("QUEN_VIRTUAL_SPEED"));
    options.outputFile = Variable("QUEN_VIRTUAL_OUT");
    options.inputFile = Variable("QUEN_VIRTUAL_IN");
    return options;
}

std::unique_ptr<Driver> MakeVirtualDriverImpl(std::optional<VirtualOptions> options)
{
    return std::make_unique<VirtualDriver>(std::move(options));
}

std::unique_ptr<Driver> MakeVirtualDriver(const VirtualOptions& options)
{
    VirtualOptions checked = options;
    if (!std::isfinite(checked.speed) || checked.speed <= 0.0)
        checked.speed = 1.0;
    return MakeVirtualDriverImpl(checked);
}

} // namespace quen::sound
