#pragma once
// Small helpers of the audio tests: whole-file reads and writes, file times, PCM data.

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/base/ProgressTask.h"

namespace quen::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool exists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// Sets a file's last-write time to whole seconds since 1970.
inline void setWriteTime(const std::string& path, long seconds)
{
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = 0;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8)
        | (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline float leFloat(const Bytes& b, std::size_t at)
{
    const std::uint32_t bits = le32(b, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline void put16(Bytes& b, std::int16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
}

inline void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A runner that records the caption, can ask the task to stop, and can refuse to run it.
class RecordingRunner : public platform::TaskRunner {
public:
    bool cancelAtOnce = false;
    int runs = 0;
    std::string caption;
    double lastProgress = -1.0;
    platform::ProgressTask::Outcome run(platform::ProgressTask& task, const std::string& text) override
    {
        ++runs;
        caption = text;
        if (cancelAtOnce)
            task.requestCancel();
        const auto outcome = direct.run(task, text);
        lastProgress = task.progress();
        return outcome;
    }

private:
    platform::DirectTaskRunner direct;
};

} // namespace quen::test
