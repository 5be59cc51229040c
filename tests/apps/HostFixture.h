#pragma once
// What the tests of the host program share: a WAV file of a tone, and a fixture that gives the
// host its own registry (with the audio file manager installed), runtime and temp folders and
// the virtual sound device.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/registry/Registry.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/ChildProcess.h"

namespace quen::test {

inline void put16(std::ofstream& out, std::uint16_t v) { out.put(char(v & 0xFF)).put(char(v >> 8)); }
inline void put32(std::ofstream& out, std::uint32_t v) { put16(out, std::uint16_t(v & 0xFFFF)), put16(out, std::uint16_t(v >> 16)); }

// Frames of 16-bit stereo at 44.1 kHz: a 440 Hz tone at half scale.
inline void writeTone(const std::string& path, std::uint32_t frames)
{
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put32(out, 36 + frames * 4);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, 44100);
    put32(out, 44100 * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, frames * 4);
    for (std::uint32_t f = 0; f < frames; ++f) {
        const auto v = static_cast<std::int16_t>(16000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * f / 44100.0));
        put16(out, std::uint16_t(v));
        put16(out, std::uint16_t(v));
    }
}

// Everything a child said until it closed its output.
inline std::string readAll(ChildProcess& child)
{
    std::string said;
    for (int empty = 0; empty < 3;) {
        const std::string line = child.readLine();
        empty = line.empty() ? empty + 1 : 0;
        if (!line.empty())
            said += line + "\n";
    }
    return said;
}

// A shell command's word for a text.
inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class HostFixture : public RegistryFixture {
protected:
    void SetUp() override
    {
        registry::RegistryKey::open(registry::HiveId::LocalMachine, "Software\\kelvo\\Shared\\", true)
            ->writeString("AudioPluginManager", FILEMGR_FOLDER);
    }

    test::ScopedEnv sound{"QUEN_SOUND", "virtual"};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir().path()};
    test::ScopedEnv temporary{"TMPDIR", dir().path()};
};

} // namespace quen::test
