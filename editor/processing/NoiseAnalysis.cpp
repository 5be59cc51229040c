#include "editor/processing/NoiseAnalysis.h"

#include <cstring>
#include <exception>

#include "editor/processing/PluginPresets.h"
#include "platform/base/FileSystem.h"
#include "platform/dsp/FftSupport.h"
#include "platform/dsp/RealFft.h"

namespace quen::processing {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The bytes after a well-formed profile at the start of state (the reducer's settings);
// empty when state holds no profile.
std::vector<std::uint8_t> settingsAfterProfile(const std::vector<std::uint8_t>& state)
{
    if (state.size() < kNoiseProfileHeader || get16(state.data()) != 0xFF9Cu || get16(state.data() + 2) != 50
        || get16(state.data() + 10) != kNoiseBins)
        return {};
    const std::size_t size = kNoiseProfileHeader + std::size_t{get16(state.data() + 8)} * kNoiseBins * 4;
    if (size > state.size())
        return {};
    return {state.begin() + static_cast<std::ptrdiff_t>(size), state.end()};
}

} // namespace

NoiseAnalysisStatus ComputeNoiseProfile(const NoiseSampleReader& read, audio::FrameRange selection,
    std::uint16_t channels, NoiseProfile& profile)
{
    const std::int64_t width = std::int64_t(selection.end) - selection.start;
    if (width < kNoiseFftLength || channels == 0)
        return NoiseAnalysisStatus::SelectionTooShort;
    const std::int64_t hop = width / kNoiseFftLength >= 100 ? width / 100 : kNoiseFftLength;
    const std::size_t n = channels;
    dsp::RealFft fft(kNoiseFftLength);
    std::vector<float> window(kNoiseFftLength);
    dsp::fillWindow(dsp::Window::NoiseAnalysisHann, window);
    std::vector<float> frames(static_cast<std::size_t>(kNoiseFftLength) * n);
    std::vector<float> magnitude(kNoiseBins);
    std::vector<double> sums(static_cast<std::size_t>(kNoiseBins) * n, 0.0);
    std::int32_t positions = 0;
    for (std::int64_t g = selection.start; g + kNoiseFftLength <= selection.end; g += hop) {
        if (!read(g, kNoiseFftLength, frames.data()))
            return NoiseAnalysisStatus::ReadFailed;
        for (std::size_t c = 0; c < n; ++c) {
            float* time = fft.time();
            for (std::int32_t i = 0; i < kNoiseFftLength; ++i)
                time[i] = frames[static_cast<std::size_t>(i) * n + c] * window[static_cast<std::size_t>(i)];
            fft.forward();
            dsp::magnitudes(fft.spectrum(), magnitude);
            for (std::int32_t k = 0; k < kNoiseBins; ++k)
                sums[static_cast<std::size_t>(k) * n + c] += magnitude[static_cast<std::size_t>(k)];
        }
        ++positions;
    }
    profile.channels = channels;
    profile.positions = positions;
    profile.values.resize(sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i)
        profile.values[i] = static_cast<float>(sums[i] / positions);
    return NoiseAnalysisStatus::Done;
}

std::vector<std::uint8_t> EncodeNoiseProfile(const NoiseProfile& profile)
{
    std::vector<std::uint8_t> out;
    out.reserve(kNoiseProfileHeader + profile.values.size() * 4);
    put16(out, 0xFF9Cu); // -100
    put16(out, 50);
    put32(out, 1);
    put16(out, 2);
    put16(out, profile.channels);
    put16(out, static_cast<std::uint16_t>(kNoiseBins));
    for (const float value : profile.values) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        put32(out, bits);
    }
    return out;
}

NoiseAnalysisStatus StoreNoiseProfile(const NoiseProfile& profile, const std::string& folder, const CcClassKey& key)
{
    const std::string path = folder + PresetFileName(key);
    PresetFileContent content;
    const PresetFileStatus status = ReadPresetFile(path, true, content);
    std::vector<std::uint8_t> last = EncodeNoiseProfile(profile);
    const std::vector<std::uint8_t> settings = settingsAfterProfile(content.last);
    last.insert(last.end(), settings.begin(), settings.end());
    try {
        platform::createDirectory(folder);
    } catch (const std::exception&) {
        return NoiseAnalysisStatus::WriteFailed;
    }
    if (status == PresetFileStatus::Damaged)
        KeepDamagedPresetFile(path);
    return WritePresetFile(path, SerializePresetFile(last, content.presets)) ? NoiseAnalysisStatus::Done
                                                                          : NoiseAnalysisStatus::WriteFailed;
}

} // namespace quen::processing
