#include "editor/audio/WaveFormat.h"

#include <cstdio>
#include <cstring>

namespace quen::audio {

namespace {

void put16(unsigned char* out, std::uint16_t v)
{
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint16_t get16(const unsigned char* in)
{
    return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}
std::uint32_t get32(const unsigned char* in)
{
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8)
        | (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

} // namespace

WaveFormat WaveFormat::Pcm(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels)
{
    WaveFormat f;
    f.formatTag = TagPcm;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.extraSize = 0;
    return f;
}

WaveFormat WaveFormat::FloatView() const
{
    WaveFormat f;
    f.formatTag = TagFloat;
    f.channels = channels;
    f.samplesPerSec = samplesPerSec;
    f.bitsPerSample = 32;
    f.blockAlign = static_cast<std::uint16_t>(channels * 4);
    f.avgBytesPerSec = samplesPerSec * channels * 4;
    f.extraSize = 0;
    return f;
}

void WaveFormat::ToBytes(unsigned char out[Size]) const
{
    put16(out + 0, formatTag);
    put16(out + 2, channels);
    put32(out + 4, samplesPerSec);
    put32(out + 8, avgBytesPerSec);
    put16(out + 12, blockAlign);
    put16(out + 14, bitsPerSample);
    put16(out + 16, extraSize);
}

WaveFormat WaveFormat::FromBytes(const unsigned char in[Size])
{
    WaveFormat f;
    f.formatTag = get16(in + 0);
    f.channels = get16(in + 2);
    f.samplesPerSec = get32(in + 4);
    f.avgBytesPerSec = get32(in + 8);
    f.blockAlign = get16(in + 12);
    f.bitsPerSample = get16(in + 14);
    f.extraSize = get16(in + 16);
    return f;
}

bool ConvertToFloat(const void* pcm, float* out, std::size_t count, unsigned bitsPerSample)
{
    const auto* in = static_cast<const unsigned char*>(pcm);
    switch (bitsPerSample) {
    case 8:
        for (std::size_t i = 0; i < count; ++i)
            out[i] = SampleToFloat8(in[i]);
        return true;
    case 16:
        for (std::size_t i = 0; i < count; ++i) {
            std::int16_t v;
            std::memcpy(&v, in + 2 * i, 2);
            out[i] = SampleToFloat16(v);
        }
        return true;
    case 24:
        for (std::size_t i = 0; i < count; ++i)
            out[i] = SampleToFloat24(in + 3 * i);
        return true;
    case 32:
        for (std::size_t i = 0; i < count; ++i) {
            std::int32_t v;
            std::memcpy(&v, in + 4 * i, 4);
            out[i] = SampleToFloat32(v);
        }
        return true;
    default:
        return false;
    }
}

std::string FormatDuration(std::int64_t frames, std::uint32_t samplesPerSec)
{
    if (samplesPerSec == 0)
        return std::string(kEmptyDuration);
    const std::int64_t rate = samplesPerSec;
    const std::int64_t hours = frames / (rate * 3600);
    const std::int64_t minutes = (frames / (rate * 60)) % 60;
    const std::int64_t seconds = (frames / rate) % 60;
    const std::int64_t millis = ((frames * 1000) / rate) % 1000;
    char text[96];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld:%.3lld", static_cast<long long>(hours),
        static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(millis));
    return text;
}

int FormatDescriptionMessage(const WaveFormat& format)
{
    return format.channels == 1 ? msg::FormatMono : msg::FormatStereo;
}

std::string FormatDescription(const WaveFormat& format)
{
    return FormatDescription(format, format.channels == 1 ? msg::FormatMonoText : msg::FormatStereoText);
}

std::string FormatDescription(const WaveFormat& format, std::string_view pattern)
{
    // The pattern comes from the string table or a dictionary: use only its literal text
    // around the two conversions, never hand it to printf as a whole.
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", format.samplesPerSec * 0.001);
    const std::string bits = std::to_string(format.bitsPerSample);
    std::string text;
    text.reserve(pattern.size() + 16);
    bool rateDone = false;
    bool bitsDone = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (!rateDone && pattern.compare(i, 4, "%.1f") == 0) {
            text += rate;
            i += 3;
            rateDone = true;
        } else if (!bitsDone && pattern.compare(i, 2, "%d") == 0) {
            text += bits;
            i += 1;
            bitsDone = true;
        } else if (pattern.compare(i, 2, "%%") == 0) {
            text += '%';
            i += 1;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

} // namespace quen::audio
