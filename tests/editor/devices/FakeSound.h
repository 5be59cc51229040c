#pragma once
// A wave device of the tests' own: it keeps every buffer handed to it until the test lets
// the device "play" it, records the bytes played, and answers the position with the frames
// played. Completion callbacks run on the thread that calls Complete.

#include <atomic>
#include <deque>
#include <mutex>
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
