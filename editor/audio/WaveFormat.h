#pragma once
// The wave format record, frame positions and ranges, the integer-to-float
// conversion of PCM samples, and the texts that show a duration and a format.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quen::audio {

// The system's 18-byte PCM wave format record, packed, little-endian. Stored and passed
// unchanged; ToBytes/FromBytes give its exact file form.
#pragma pack(push, 1)
struct WaveFormat {
    std::uint16_t formatTag = 0;          // 1 = integer PCM, 3 = IEEE 32-bit float
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;         // bytes per frame
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;

    static constexpr std::size_t Size = 18;
    static constexpr std::uint16_t TagPcm = 1;
    static constexpr std::uint16_t TagFloat = 3;

    // A PCM record with block align and byte rate derived from the rest.
    static WaveFormat Pcm(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels);
    // The float view of a PCM record: tag 3, 32 bits, same channels and rate.
    WaveFormat FloatView() const;

    void ToBytes(unsigned char out[Size]) const;
    static WaveFormat FromBytes(const unsigned char in[Size]);

    bool operator==(const WaveFormat&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == WaveFormat::Size, "the wave format record is 18 bytes, packed");

// A frame position: a signed 32-bit count of frames from the start of the audio.
using FramePos = std::int32_t;

// A frame range: start and exclusive end.
struct FrameRange {
    FramePos start = 0;
    FramePos end = 0;
    FramePos Length() const { return end - start; }
    bool operator==(const FrameRange&) const = default;
};

// Byte offset of a frame, and frames in a byte count (truncated).
inline std::int64_t FramesToBytes(std::int64_t frames, const WaveFormat& format)
{
    return frames * format.blockAlign;
}
inline std::int64_t BytesToFrames(std::int64_t bytes, const WaveFormat& format)
{
    return format.blockAlign == 0 ? 0 : bytes / format.blockAlign;
}

// ---- Integer-to-float conversion (single-precision multiply) -----------------

inline constexpr float kScale8 = std::bit_cast<float>(std::uint32_t{0x3C010204});   // ~1/127
inline constexpr float kScale16 = std::bit_cast<float>(std::uint32_t{0x38000100});  // ~1/32767
inline constexpr float kScale24 = std::bit_cast<float>(std::uint32_t{0x34000001});  // ~1/8388607
inline constexpr float kScale32 = std::bit_cast<float>(std::uint32_t{0x30000000});  // 1/2^31

inline float SampleToFloat8(std::uint8_t value)
{
    return static_cast<float>(static_cast<int>(value) - 128) * kScale8;
}
inline float SampleToFloat16(std::int16_t value)
{
    return static_cast<float>(value) * kScale16;
}
// A 24-bit sample from its three little-endian bytes: (signed third byte × 65536) +
// unsigned 16-bit low word.
inline std::int32_t Sample24Value(const unsigned char* bytes)
{
    return static_cast<std::int32_t>(static_cast<std::int8_t>(bytes[2])) * 65536
        + static_cast<std::int32_t>(bytes[0] | (bytes[1] << 8));
}
inline float SampleToFloat24(const unsigned char* bytes)
{
    return static_cast<float>(Sample24Value(bytes)) * kScale24;
}
inline float SampleToFloat32(std::int32_t value)
{
    return static_cast<float>(value) * kScale32;
}

// Converts count samples of the given bit depth (8, 16, 24, 32 PCM) from little-endian
// bytes into floats. Returns false for any other depth (nothing written).
bool ConvertToFloat(const void* pcm, float* out, std::size_t count, unsigned bitsPerSample);

// ---- Texts -------------------------------------------------------------------------------

// Message ids of the string table that this folder formats or reports, with the system's
// texts (the resources module holds the same table; a dictionary may translate them).
namespace msg {
inline constexpr int CreatingPeakFile = 182;     // "Создание пик-файла"
inline constexpr int CannotCreateTempFile = 186; // "Не создать временный файл в %s. ..."
inline constexpr int FormatMono = 214;           // "%.1f кГц, %d бит, моно"
inline constexpr int FormatStereo = 215;         // "%.1f кГц, %d бит, стерео"

inline constexpr std::string_view CreatingPeakFileText = "Создание пик-файла";
inline constexpr std::string_view CannotCreateTempFileText =
    "Не создать временный файл в %s. Будет использован каталог временных файлов Windows.";
inline constexpr std::string_view FormatMonoText = "%.1f кГц, %d бит, моно";
inline constexpr std::string_view FormatStereoText = "%.1f кГц, %d бит, стерео";
} // namespace msg

// "%.2d:%.2d:%.2d:%.3d": hours, minutes, seconds, milliseconds; divisions truncate, hours
// do not wrap. A rate of 0 gives the empty duration.
std::string FormatDuration(std::int64_t frames, std::uint32_t samplesPerSec);

inline constexpr std::string_view kEmptyDuration = "00:00:00:000";
inline constexpr std::string_view kEmptyFormat = "-";

// The message that describes the format: 214 for one channel, 215 otherwise.
int FormatDescriptionMessage(const WaveFormat& format);
// The description with the message's text (or a translated pattern with the same
// conversions "%.1f" then "%d"): rate × 0.001, then bits per sample.
std::string FormatDescription(const WaveFormat& format);
std::string FormatDescription(const WaveFormat& format, std::string_view pattern);

} // namespace quen::audio
