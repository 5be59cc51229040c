#pragma once
// What the sound tests share: owned buffers, a callback that collects the buffers handed
// back (and the thread they came on), and WAV files written and read here byte by byte.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/Sound.h"

namespace quen::sound::test {

// Buffers with their own storage, at stable addresses.
class Buffers {
public:
    WaveBuffer& Add(std::vector<std::uint8_t> bytes)
    {
        m_storage.push_back(std::move(bytes));
        WaveBuffer& buffer = m_buffers.emplace_back();
        buffer.data = m_storage.back().data();
        buffer.length = static_cast<std::uint32_t>(m_storage.back().size());
        buffer.user = reinterpret_cast<void*>(m_buffers.size() - 1); // its number
        return buffer;
    }
    WaveBuffer& AddZeroed(std::size_t length) { return Add(std::vector<std::uint8_t>(length)); }
    std::vector<WaveBuffer*> All()
    {
        std::vector<WaveBuffer*> all;
        for (WaveBuffer& buffer : m_buffers)
            all.push_back(&buffer);
        return all;
    }
    const std::vector<std::uint8_t>& Bytes(std::size_t number) const { return *std::next(m_storage.begin(), static_cast<long>(number)); }

private:
    std::list<std::vector<std::uint8_t>> m_storage;
    std::list<WaveBuffer> m_buffers;
};

// The device's callback: collects the buffers in the order they come back.
class Sink {
public:
    BufferCallback Callback()
    {
        return [this](WaveBuffer& buffer) {
            std::lock_guard lock(m_mutex);
            m_returned.push_back(&buffer);
            m_done.push_back(buffer.done);
            m_recorded.push_back(buffer.recorded);
            m_threads.push_back(std::this_thread::get_id());
            m_changed.notify_all();
        };
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_returned.size() >= count; });
    }
    std::size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_returned.size();
    }
    std::vector<WaveBuffer*> Returned()
    {
        std::lock_guard lock(m_mutex);
        return m_returned;
    }
    std::vector<std::uint32_t> Recorded()
    {
        std::lock_guard lock(m_mutex);
        return m_recorded;
    }
    bool AllDone()
    {
        std::lock_guard lock(m_mutex);
        for (bool done : m_done)
            if (!done)
                return false;
        return true;
    }
    bool NoneOnThisThread()
    {
        std::lock_guard lock(m_mutex);
        for (std::thread::id id : m_threads)
            if (id == std::this_thread::get_id())
                return false;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<WaveBuffer*> m_returned;
    std::vector<bool> m_done;
    std::vector<std::uint32_t> m_recorded;
    std::vector<std::thread::id> m_threads;
};

inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v);
    Put16(out, v >> 16);
}
inline std::uint32_t Get16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
inline std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

struct WavSpec {
    std::uint16_t tag = 1; // 1 PCM, 3 float
    std::uint16_t channels = 1;
    std::uint32_t rate = 44100;
    std::uint16_t bits = 16;
};

// A WAV file: RIFF, the format chunk, an optional odd-sized chunk before the data (to be
// skipped), and the samples. dataSizeField replaces the data chunk's size when not 0.
inline void WriteWav(const std::string& path, const WavSpec& spec, const std::vector<std::uint8_t>& samples,
    bool oddChunkFirst = false, std::uint32_t dataSizeField = 0)
{
    std::vector<std::uint8_t> file;
    auto tag = [&](const char* four) { file.insert(file.end(), four, four + 4); };
    tag("RIFF");
    Put32(file, 0); // filled below
    tag("WAVE");
    tag("fmt ");
    Put32(file, 16);
    Put16(file, spec.tag);
    Put16(file, spec.channels);
    Put32(file, spec.rate);
    const std::uint32_t blockAlign = spec.channels * spec.bits / 8u;
    Put32(file, spec.rate * blockAlign);
    Put16(file, blockAlign);
    Put16(file, spec.bits);
    if (oddChunkFirst) {
        tag("LIST");
        Put32(file, 3);
        file.insert(file.end(), {'a', 'b', 'c', 0}); // three bytes and the pad byte
    }
    tag("data");
    Put32(file, dataSizeField != 0 ? dataSizeField : static_cast<std::uint32_t>(samples.size()));
    file.insert(file.end(), samples.begin(), samples.end());
    const std::uint32_t riff = static_cast<std::uint32_t>(file.size() - 8);
    std::memcpy(file.data() + 4, &riff, 4);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
}

struct WavContents {
    std::uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    std::uint32_t rate = 0, byteRate = 0;
    std::vector<std::uint8_t> data;
};

// Reads a 44-byte-header PCM WAV file as written by the virtual output, checking that its
// sizes agree with the file; failures are test failures.
inline WavContents ReadWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    WavContents wav;
    EXPECT_GE(file.size(), 44u) << path;
    if (file.size() < 44)
        return wav;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Get32(&file[16]), 16u);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    wav.tag = static_cast<std::uint16_t>(Get16(&file[20]));
    wav.channels = static_cast<std::uint16_t>(Get16(&file[22]));
    wav.rate = Get32(&file[24]);
    wav.byteRate = Get32(&file[28]);
    wav.blockAlign = static_cast<std::uint16_t>(Get16(&file[32]));
    wav.bits = static_cast<std::uint16_t>(Get16(&file[34]));
    const std::uint32_t dataSize = Get32(&file[40]);
    // The data, then one pad byte when its size is odd; the RIFF size covers both.
    EXPECT_EQ(file.size(), 44u + dataSize + (dataSize & 1u));
    EXPECT_EQ(Get32(&file[4]), file.size() - 8);
    if (44u + dataSize <= file.size())
        wav.data.assign(file.begin() + 44, file.begin() + 44 + dataSize);
    return wav;
}

// A sample as a fraction of full scale (8-bit samples are unsigned).
inline double SampleFraction(const std::uint8_t* p, unsigned bits)
{
    switch (bits) {
    case 8:
        return (static_cast<int>(p[0]) - 128) / 128.0;
    case 16:
        return static_cast<std::int16_t>(Get16(p)) / 32768.0;
    case 24:
        return static_cast<std::int32_t>((Get16(p) << 8) | (std::uint32_t{p[2]} << 24)) / 2147483648.0;
    default:
        return static_cast<std::int32_t>(Get32(p)) / 2147483648.0;
    }
}

} // namespace quen::sound::test
