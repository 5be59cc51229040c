#pragma once
// Fixtures of the source tests: "staircase" PCM whose sample values encode their position,
// WAV files of it, and the real audio file plug-in manager (AudioPluginMgr.so) loaded as
// the editor loads it, over a registry in a temporary folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "components/filemgr/AudioPluginMgr.h"
#include "editor/audio/FilteredIO.h"
#include "editor/audio/PCMAudio.h"
#include "editor/audio/WaveFormat.h"
#include "platform/base/DynamicLibrary.h"
#include "platform/base/FileSystem.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/TempFolder.h"

namespace quen::test {

// Sample i (= frame × channels + channel) of a staircase, as stored. The values step
// through the whole range of the depth so every byte of a sample matters.
inline std::int64_t stairValue(std::int64_t i, const audio::WaveFormat& format)
{
    switch (format.formatTag == audio::WaveFormat::TagFloat ? 0 : format.bitsPerSample) {
    case 8:
        return i % 256;                                          // unsigned byte
    case 16:
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(i * 7 + 1));
    case 24:
        return ((i * 40503 + 3) % 16777216) - 8388608;
    case 32:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(i * 2654435761u + 5));
    default:
        return 0;
    }
}

// The float the editor shows for sample i of a staircase.
inline float stairFloat(std::int64_t i, const audio::WaveFormat& format)
{
    if (format.formatTag == audio::WaveFormat::TagFloat)
        return static_cast<float>(i % 1000) * 0.001f - 0.5f;
    const std::int64_t v = stairValue(i, format);
    switch (format.bitsPerSample) {
    case 8:
        return audio::SampleToFloat8(static_cast<std::uint8_t>(v));
    case 16:
        return audio::SampleToFloat16(static_cast<std::int16_t>(v));
    case 24:
        return static_cast<float>(v) * audio::kScale24;
    default:
        return audio::SampleToFloat32(static_cast<std::int32_t>(v));
    }
}

// frames frames of staircase in the stored form.
inline Bytes staircase(std::int64_t frames, const audio::WaveFormat& format)
{
    Bytes out;
    const std::int64_t samples = frames * format.channels;
    const int bytes = format.blockAlign / format.channels;
    out.reserve(static_cast<std::size_t>(samples * bytes));
    for (std::int64_t i = 0; i < samples; ++i) {
        if (format.formatTag == audio::WaveFormat::TagFloat) {
            const float f = stairFloat(i, format);
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            put32(out, bits);
            continue;
        }
        const auto v = static_cast<std::uint64_t>(stairValue(i, format));
        for (int b = 0; b < bytes; ++b)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
    }
    return out;
}

// A RIFF/WAVE file with a 16-byte format chunk and the data.
inline void writeWav(const std::string& path, const audio::WaveFormat& format, const Bytes& data)
{
    Bytes b;
    for (char c : std::string("RIFF"))
        b.push_back(static_cast<std::uint8_t>(c));
    put32(b, static_cast<std::uint32_t>(36 + data.size()));
    for (char c : std::string("WAVEfmt "))
        b.push_back(static_cast<std::uint8_t>(c));
    put32(b, 16);
    unsigned char record[audio::WaveFormat::Size];
    format.ToBytes(record);
    b.insert(b.end(), record, record + 16);
    for (char c : std::string("data"))
        b.push_back(static_cast<std::uint8_t>(c));
    put32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    writeAll(path, b);
}

// The names of the files in folder that match pattern.
inline std::vector<std::string> fileNames(const std::string& folder, const std::string& pattern)
{
    std::vector<std::string> names;
    for (const auto& f : platform::findFiles(folder, pattern))
        names.push_back(f.name);
    return names;
}

// The real plug-in manager, started as the editor starts it, over a temporary registry.
// Messages the plug-ins show are collected in shown.
class ManagerFixture : public RegistryFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.load(FILEMGR_LIBRARY)) << m_library.errorText();
        auto entry = m_library.function<apm::GetAudioPluginMgrFunction>(apm::EntryPointName);
        ASSERT_TRUE(entry && entry(&m_manager) && m_manager);
        m_manager->LoadPlugins();
        audio::SetPluginMessageSink([this](const std::string& text) { shown.push_back(text); });
        platform::createDirectory(files / "peaks");
        platform::createDirectory(files / "temp");
        services.manager = m_manager;
        services.peakFolder = files / "peaks/";
        services.tempFolder = files / "temp/";
        services.showMessage = [this](const audio::AudioMessage& message) { messages.push_back(message.id); };
    }
    void TearDown() override
    {
        audio::SetPluginMessageSink({});
        if (m_manager) {
            m_manager->Close();
            m_manager->Release();
        }
    }

    apm::IPluginManager* manager() const { return m_manager; }

    TempFolder files;
    audio::SourceServices services;
    std::vector<std::string> shown;
    std::vector<int> messages;

private:
    platform::DynamicLibrary m_library;
    apm::IPluginManager* m_manager = nullptr;
};

// Checks frames [start, start + frames) of a block read from a staircase source of length
// frames; frames outside [0, length) must be zeros. Returns the first wrong frame, or −1.
inline std::int64_t firstWrongFrame(const float* samples, std::int64_t start, std::int64_t frames,
    std::int64_t length, const audio::WaveFormat& format)
{
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < format.channels; ++c) {
            const std::int64_t frame = start + f;
            const float expected =
                frame < 0 || frame >= length ? 0.0f : stairFloat(frame * format.channels + c, format);
            if (samples[f * format.channels + c] != expected)
                return frame;
        }
    return -1;
}

} // namespace quen::test
