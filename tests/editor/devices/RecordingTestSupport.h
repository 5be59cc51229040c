#pragma once
// What the recording tests share: a 16-bit WAV file whose frames tell where they stand in
// it (the left sample is the frame number less an offset, the right its negation), so that
// any recorded block shows which part of the looped input it holds; and the check that a
// recording is made of whole runs of that file.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quen::test {

// Frames of the counting file (it loops in the virtual input).
constexpr std::int32_t kCountingFrames = 60000;
constexpr std::int32_t kCountingBias = 30000;

inline std::int16_t countingLeft(std::int64_t frame)
{
    return static_cast<std::int16_t>(frame % kCountingFrames - kCountingBias);
}

// Writes the counting file: stereo (right = −left) or mono, 16 bits, at rate.
inline void writeCountingWav(const std::string& path, std::uint32_t rate, std::uint16_t channels)
{
    std::vector<std::uint8_t> data;
    for (std::int32_t f = 0; f < kCountingFrames; ++f)
        for (int c = 0; c < channels; ++c) {
            const auto v = static_cast<std::uint16_t>(c == 0 ? countingLeft(f) : -countingLeft(f));
            data.push_back(static_cast<std::uint8_t>(v));
            data.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    const auto put = [](std::ofstream& out, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>(v >> (8 * i)));
    };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put(out, 36 + static_cast<std::uint32_t>(data.size()), 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, channels, 2);
    put(out, rate, 4);
    put(out, rate * 2u * channels, 4);
    put(out, 2u * channels, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, static_cast<std::uint32_t>(data.size()), 4);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where in the counting file each block of blockFrames stereo 16-bit frames of pcm starts;
// every frame of a block is checked against the file (a block that is not one run of it
// fails the test and answers −1).
inline std::vector<std::int64_t> countingBlockStarts(const std::uint8_t* pcm, std::int64_t frames, std::uint32_t blockFrames,
    int channels)
{
    std::vector<std::int64_t> starts;
    const auto sample = [&](std::int64_t frame, int c) {
        const std::uint8_t* at = pcm + (frame * channels + c) * 2;
        return static_cast<std::int16_t>(at[0] | at[1] << 8);
    };
    for (std::int64_t block = 0; block * blockFrames < frames; ++block) {
        const std::int64_t first = block * blockFrames;
        const std::int64_t start = sample(first, 0) + kCountingBias;
        int wrong = 0;
        for (std::int64_t f = first; f < first + blockFrames && f < frames; ++f)
            for (int c = 0; c < channels; ++c) {
                const std::int16_t want = c == 0 ? countingLeft(start + f - first) : static_cast<std::int16_t>(-countingLeft(start + f - first));
                if (sample(f, c) != want)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "block " << block << " is not one run of the input";
        starts.push_back(wrong == 0 ? start : -1);
    }
    return starts;
}

// Whether next follows on from start after frames (the input loops).
inline bool followsOn(std::int64_t start, std::int64_t frames, std::int64_t next)
{
    return (start + frames) % kCountingFrames == next;
}

inline bool waitFor(const std::function<bool()>& condition, int ms = 10000)
{
    for (int i = 0; i < ms / 2; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

} // namespace quen::test
