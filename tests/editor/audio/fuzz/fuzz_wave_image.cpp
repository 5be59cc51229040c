// Fuzzes the chunk walk over a clipboard wave image: whatever the sizes in the image say,
// finding chunks, reading the format and finding the data stay inside the image, and the
// data that is reported can be read in full. When the image's format is one the writer
// builds, the data is written into a new image of that format (as floats, so every value
// including NaN and infinities passes the converter), which must read back as written.
//
// Input: the image itself, held in a buffer of exactly its size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "editor/audio/BaseIO.h"
#include "editor/audio/WaveImage.h"

using namespace quen::audio;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void rewrite(const WaveFormat& format, const std::uint8_t* data, std::size_t size)
{
    const std::size_t frames = std::min<std::size_t>(size / 4 / format.channels, 512);
    std::vector<float> samples(frames * format.channels);
    if (!samples.empty())
        std::memcpy(samples.data(), data, samples.size() * 4);
    // Room for all but a part of the last frame, so the cut-off path runs too.
    const auto capacity = static_cast<std::int32_t>(46 + frames * format.blockAlign - (frames ? 1 : 0));
    std::vector<unsigned char> image(static_cast<std::size_t>(capacity));
    CWaveBufferWriter writer;
    writer.Converter().SetDither(size & 1);
    writer.Converter().SetNoiseShaping(size & 2);
    if (writer.Begin(image.data(), capacity, format) != CWaveBufferWriter::kOk)
        return;
    const int result = writer.WriteBlock(samples.data(), static_cast<std::int32_t>(frames));
    check(result == (frames ? CWaveBufferWriter::kFull : CWaveBufferWriter::kOk));
    check(writer.GetWrittenSize() == capacity);

    MemoryIO stream;
    check(stream.AttachMemory(image.data(), image.size()));
    CWaveChunkReader reader(stream);
    WaveFormat back;
    check(reader.ReadFormat(back) && back == format);
    std::int32_t dataSize = 0, dataOffset = 0;
    check(reader.FindData(dataSize, dataOffset));
    check(dataOffset == 46 && dataSize == capacity - 46);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy, so AddressSanitizer sees any byte read past the image.
    std::vector<std::uint8_t> bytes(data, data + size);
    MemoryIO stream;
    stream.AttachMemory(bytes.data(), bytes.size());
    const auto imageSize = static_cast<std::int64_t>(size);
    CWaveChunkReader reader(stream);

    for (const char* id : {"fmt ", "data", "LIST"}) {
        const std::int32_t at = reader.FindChunk(id);
        check(at == -1 || (at >= 16 && at + 4 <= imageSize && std::memcmp(bytes.data() + at - 4, id, 4) == 0));
    }

    WaveFormat format;
    const bool hasFormat = reader.ReadFormat(format);
    std::int32_t dataSize = -1, dataOffset = -1;
    if (reader.FindData(dataSize, dataOffset)) {
        check(dataOffset >= 20 && dataSize >= 0 && dataOffset + static_cast<std::int64_t>(dataSize) <= imageSize);
        std::vector<std::uint8_t> pcm(static_cast<std::size_t>(dataSize));
        check(stream.Seek(dataOffset));
        check(stream.Read(pcm.data(), static_cast<std::uint32_t>(pcm.size())));
        check(std::equal(pcm.begin(), pcm.end(), bytes.begin() + dataOffset));
        if (hasFormat && format.channels != 0)
            rewrite(format, pcm.data(), pcm.size());
    }
    return 0;
}
