#pragma once
// What the file benchmarks share: wall-clock timing, running a shell command as the
// baseline, the run's own folder, and the test signal they read (a tone with some noise, so
// summaries and codecs have real work to do).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/File.h"
#include "platform/base/Paths.h"

namespace quen::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A path quoted for the shell.
inline std::string quoted(const std::string& path)
{
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command and returns its wall time; a failing baseline ends the run.
inline double timeCommand(const std::string& command)
{
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return secondsSince(start);
}

// The folder a run works in: the one given on the command line (kept; an empty argument
// counts as none), or a new one in the temporary folder, removed with everything in it when
// the run ends.
class RunFolder {
public:
    RunFolder(int argc, char** argv, const std::string& prefix)
    {
        if (argc > 1 && argv[1][0] != '\0') {
            m_path = platform::withTrailingSlash(argv[1]);
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "cannot make a folder in %s\n", pattern.c_str());
            std::exit(1);
        }
        m_path = pattern + "/";
        m_own = true;
    }
    ~RunFolder()
    {
        std::error_code ignored;
        if (m_own)
            std::filesystem::remove_all(m_path, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::string& path() const { return m_path; }
    bool owned() const { return m_own; }

private:
    std::string m_path;
    bool m_own = false;
};

// Appends frames of 16-bit stereo at 44.1 kHz: a 440 Hz tone (inverted on the right) with
// a little noise.
inline void writeToneFrames(platform::File& file, std::int64_t frames)
{
    std::vector<std::int16_t> block(2 * 65536);
    std::uint32_t noise = 12345;
    for (std::int64_t done = 0; done < frames;) {
        const std::int64_t n = std::min<std::int64_t>(65536, frames - done);
        for (std::int64_t i = 0; i < n; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(done + i) / 44100.0;
            const double tone = 12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * t);
            const int jitter = static_cast<int>(noise >> 20) - 2048;
            block[2 * static_cast<std::size_t>(i)] = static_cast<std::int16_t>(tone + jitter);
            block[2 * static_cast<std::size_t>(i) + 1] = static_cast<std::int16_t>(-tone + jitter);
        }
        file.write(block.data(), static_cast<std::size_t>(n * 4));
        done += n;
    }
}

} // namespace quen::bench
