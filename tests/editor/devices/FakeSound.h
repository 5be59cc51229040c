#pragma once
// A wave device of the tests' own: it keeps every buffer handed to it until the test lets
// the device "play" it, records the bytes played, and answers the position with the frames
// played. Completion callbacks run on the thread that calls Complete.

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/Sound.h"

namespace quen::test {

class FakeWaveOut final : public sound::WaveOut {
public:
    FakeWaveOut(sound::PcmFormat format, sound::BufferCallback done) : format(format), done(std::move(done)) {}
    ~FakeWaveOut() override { Reset(); }

    sound::Result Write(sound::WaveBuffer& buffer) override
    {
        std::lock_guard lock(mutex);
        queue.push_back(&buffer);
        return sound::Result::Ok;
    }
    std::int64_t Position() const override
    {
        std::lock_guard lock(mutex);
        return played / format.BlockAlign();
    }
    sound::Result Reset() override
    {
        for (;;) {
            sound::WaveBuffer* buffer = nullptr;
            {
                std::lock_guard lock(mutex);
                if (queue.empty())
                    break;
                buffer = queue.front();
                queue.pop_front();
            }
            buffer->done = true;
            done(*buffer);
        }
        std::lock_guard lock(mutex);
        played = 0;
        return sound::Result::Ok;
    }
    sound::Result Pause() override { return sound::Result::Ok; }
    sound::Result Restart() override { return sound::Result::Ok; }
    std::uint32_t Underruns() const override { return 0; }
    std::size_t Queued() const override { return QueuedCount(); }

    // Plays the oldest queued buffer; false when none is queued.
    bool Complete()
    {
        sound::WaveBuffer* buffer = nullptr;
        {
            std::lock_guard lock(mutex);
            if (queue.empty())
                return false;
            buffer = queue.front();
            queue.pop_front();
            bytes.insert(bytes.end(), buffer->data, buffer->data + buffer->length);
            played += buffer->length;
        }
        buffer->done = true;
        done(*buffer);
        return true;
    }
    std::size_t QueuedCount() const
    {
        std::lock_guard lock(mutex);
        return queue.size();
    }

    const sound::PcmFormat format;
    std::vector<std::uint8_t> bytes; // what was played, in order

private:
    sound::BufferCallback done;
    mutable std::mutex mutex;
    std::deque<sound::WaveBuffer*> queue;
    std::int64_t played = 0;
};

class FakeDriver final : public sound::Driver {
public:
    const char* Name() const override { return "fake"; }
    std::vector<sound::DeviceInfo> Outputs() override { return {{"Fake output", 2}}; }
    std::vector<sound::DeviceInfo> Inputs() override { return {}; }
    sound::Result OpenOutput(int device, const sound::PcmFormat& format, sound::BufferCallback done,
        std::unique_ptr<sound::WaveOut>& out) override
    {
        if (refuse || device > 0)
            return sound::Result::BadDevice;
        auto made = std::make_unique<FakeWaveOut>(format, std::move(done));
        last = made.get();
        out = std::move(made);
        return sound::Result::Ok;
    }
    sound::Result OpenInput(int, const sound::PcmFormat&, sound::BufferCallback, std::unique_ptr<sound::WaveIn>&) override
    {
        return sound::Result::BadDevice;
    }
    std::unique_ptr<sound::Mixer> OpenMixer(int, bool) override { return nullptr; }

    bool refuse = false;
    // The output opened last (owned by its player, opened on the player's thread).
    std::atomic<FakeWaveOut*> last{nullptr};
};

} // namespace quen::test

namespace quen::test {

// A driver with the device names a test gives and mixers that record which line each volume
// was set on (main or wave-out source); it opens no wave devices.
class NamedDevicesDriver final : public sound::Driver {
public:
    struct Setting {
        int device;
        bool waveSource;
        std::uint32_t volume;
        bool operator==(const Setting&) const = default;
    };

    NamedDevicesDriver(std::vector<std::string> outputs, std::vector<std::string> inputs)
        : m_outputs(std::move(outputs)), m_inputs(std::move(inputs))
    {
    }

    const char* Name() const override { return "named"; }
    std::vector<sound::DeviceInfo> Outputs() override { return Infos(m_outputs); }
    std::vector<sound::DeviceInfo> Inputs() override { return Infos(m_inputs); }
    sound::Result OpenOutput(int, const sound::PcmFormat&, sound::BufferCallback, std::unique_ptr<sound::WaveOut>&) override
    {
        return sound::Result::BadDevice;
    }
    sound::Result OpenInput(int, const sound::PcmFormat&, sound::BufferCallback, std::unique_ptr<sound::WaveIn>&) override
    {
        return sound::Result::BadDevice;
    }
    std::unique_ptr<sound::Mixer> OpenMixer(int device, bool isInput) override
    {
        const auto& names = isInput ? m_inputs : m_outputs;
        if (device < 0 || static_cast<std::size_t>(device) >= names.size())
            return nullptr;
        return std::make_unique<RecordingMixer>(*this, device);
    }

    std::vector<Setting> settings;

private:
    class RecordingMixer final : public sound::Mixer {
    public:
        RecordingMixer(NamedDevicesDriver& driver, int device) : m_driver(driver), m_device(device) {}
        bool GetOutputVolume(std::uint32_t&) const override { return false; }
        bool SetOutputVolume(std::uint32_t volume) override { return Record(false, volume); }
        bool SetWaveSourceVolume(std::uint32_t volume) override { return Record(true, volume); }
        std::vector<std::string> InputSources() const override { return {}; }
        int SelectedSource() const override { return -1; }
        bool SelectSource(int) override { return false; }
        bool SetSourceVolume(int, std::uint16_t) override { return false; }

    private:
        bool Record(bool waveSource, std::uint32_t volume)
        {
            m_driver.settings.push_back({m_device, waveSource, volume});
            return true;
        }
        NamedDevicesDriver& m_driver;
        const int m_device;
    };

    static std::vector<sound::DeviceInfo> Infos(const std::vector<std::string>& names)
    {
        std::vector<sound::DeviceInfo> infos;
        for (const std::string& name : names)
            infos.push_back({name, 2});
        return infos;
    }

    const std::vector<std::string> m_outputs;
    const std::vector<std::string> m_inputs;
};

} // namespace quen::test
