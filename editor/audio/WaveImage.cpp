#include "editor/audio/WaveImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/ChunkWalker.h"

namespace quen::audio {

namespace {

std::uint32_t le32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
        | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void put32(unsigned char* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The formats an image can be built in: PCM the converter writes, or 32-bit float copied
// as it comes; the block align must be what the sample loop writes per frame.
bool Writable(const WaveFormat& format)
{
    if (format.channels == 0)
        return false;
    const bool pcm = format.formatTag == WaveFormat::TagPcm && SampleConverter::SupportsBits(format.bitsPerSample);
    const bool floats = format.formatTag == WaveFormat::TagFloat && format.bitsPerSample == 32;
    return (pcm || floats) && format.blockAlign == format.channels * (format.bitsPerSample / 8);
}

} // namespace

// ---- CWaveChunkReader ----------------------------------------------------------------------

bool CWaveChunkReader::ReadAt(std::int64_t offset, void* buffer, std::uint32_t count)
{
    if (offset < 0 || offset + count > stream.GetSize())
        return false;
    return stream.Seek(static_cast<std::int32_t>(offset)) && stream.Read(buffer, count);
}

bool CWaveChunkReader::ReadU32At(std::int64_t offset, std::uint32_t& value)
{
    unsigned char bytes[4];
    if (!ReadAt(offset, bytes, 4))
        return false;
    value = le32(bytes);
    return true;
}

std::int32_t CWaveChunkReader::FindChunk(std::string_view id)
{
    if (id.size() != 4)
        return -1;
    unsigned char header[12];
    if (!ReadAt(0, header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0
        || std::memcmp(header + 8, "WAVE", 4) != 0)
        return -1;
    // The image ends at the RIFF size + 8 or at the stream's end, whichever comes first.
    const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(le32(header + 4)) + 8, stream.GetSize());
    const platform::ChunkReader read = [this](std::uint64_t offset, void* out, std::size_t count) {
        return ReadAt(static_cast<std::int64_t>(offset), out, static_cast<std::uint32_t>(count));
    };
    platform::ChunkRules rules;
    rules.align = 1; // images put no pad byte after an odd-sized chunk
    rules.maxChunks = kMaxChunks;
    platform::ChunkWalker walker(read, rules, 12, static_cast<std::uint64_t>(std::max<std::int64_t>(end, 0)));
    platform::Chunk chunk;
    while (walker.Next(chunk))
        if (std::memcmp(chunk.id, id.data(), 4) == 0)
            return static_cast<std::int32_t>(chunk.header + 4);
    return -1;
}

bool CWaveChunkReader::ReadFormat(WaveFormat& format)
{
    const std::int32_t sizeField = FindChunk("fmt ");
    std::uint32_t chunkSize = 0;
    if (sizeField < 0 || !ReadU32At(sizeField, chunkSize) || chunkSize < 16)
        return false;
    const auto count = static_cast<std::uint32_t>(std::min<std::uint32_t>(chunkSize, WaveFormat::Size));
    unsigned char bytes[WaveFormat::Size];
    format.ToBytes(bytes); // a 16-byte chunk keeps the caller's extra size
    if (!ReadAt(static_cast<std::int64_t>(sizeField) + 4, bytes, count))
        return false;
    format = WaveFormat::FromBytes(bytes);
    return true;
}

bool CWaveChunkReader::FindData(std::int32_t& dataSize, std::int32_t& dataOffset)
{
    const std::int32_t sizeField = FindChunk("data");
    std::uint32_t declared = 0;
    if (sizeField < 0 || !ReadU32At(sizeField, declared))
        return false;
    dataOffset = sizeField + 4;
    const std::int64_t present = std::max<std::int64_t>(0, static_cast<std::int64_t>(stream.GetSize()) - dataOffset);
    dataSize = static_cast<std::int32_t>(std::min<std::int64_t>(declared, present));
    return true;
}

// ---- CWaveBufferWriter ---------------------------------------------------------------------

int CWaveBufferWriter::Allocate(std::int32_t size)
{
    ownedBuffer.reset();
    buffer = nullptr;
    capacity = 0;
    written = 0;
    if (size < 0)
        return kRefused;
    // Zeroed, so bytes that no block reaches hold nothing from earlier use of the memory.
    ownedBuffer.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(size)]());
    if (!ownedBuffer)
        return kFull;
    buffer = ownedBuffer.get();
    capacity = size;
    return kOk;
}

int CWaveBufferWriter::AttachBuffer(void* external, std::int32_t size)
{
    ownedBuffer.reset();
    buffer = nullptr;
    capacity = 0;
    written = 0;
    if (!external || size < 0)
        return kRefused;
    buffer = static_cast<unsigned char*>(external);
    capacity = size;
    return kOk;
}

int CWaveBufferWriter::Begin(void* external, std::int32_t size, const WaveFormat& target)
{
    if (!Writable(target) || size < kHeaderSize)
        return kRefused;
    targetFormat = target;
    int result = kOk;
    if (external)
        result = AttachBuffer(external, size);
    else if (ownedBuffer && capacity == size)
        std::memset(buffer, 0, static_cast<std::size_t>(size)); // the buffer of Allocate, used again
    else
        result = Allocate(size);
    if (result != kOk)
        return result;
    convert = target.formatTag == WaveFormat::TagPcm;
    WriteHeader();
    written = kHeaderSize;
    return kOk;
}

void CWaveBufferWriter::WriteHeader()
{
    const auto dataSize = static_cast<std::uint32_t>(capacity - kHeaderSize);
    std::memcpy(buffer, "RIFF", 4);
    put32(buffer + 4, dataSize + 38);
    std::memcpy(buffer + 8, "WAVEfmt ", 8);
    put32(buffer + 16, static_cast<std::uint32_t>(WaveFormat::Size));
    targetFormat.ToBytes(buffer + 20);
    std::memcpy(buffer + 38, "data", 4);
    put32(buffer + 42, dataSize);
}

int CWaveBufferWriter::WriteBlock(const float* samples, std::int32_t frames)
{
    if (!buffer || written < kHeaderSize)
        return kRefused;
    if (frames <= 0)
        return kOk;
    if (!samples)
        return kRefused;
    const std::int64_t frameBytes = targetFormat.blockAlign;
    const std::int64_t bytes = frames * frameBytes;
    const std::int64_t room = capacity - written;
    unsigned char* out = buffer + written;

    if (bytes <= room) {
        if (convert)
            converter.ConvertFrames(out, samples, static_cast<std::size_t>(frames), targetFormat.bitsPerSample,
                targetFormat.channels);
        else
            std::memcpy(out, samples, static_cast<std::size_t>(bytes));
        written += static_cast<std::int32_t>(bytes);
        return kOk;
    }

    if (convert) {
        const std::int64_t whole = room / frameBytes;
        converter.ConvertFrames(out, samples, static_cast<std::size_t>(whole), targetFormat.bitsPerSample,
            targetFormat.channels);
        std::memset(out + whole * frameBytes, 0, static_cast<std::size_t>(room - whole * frameBytes));
    } else {
        std::memcpy(out, samples, static_cast<std::size_t>(room));
    }
    written = capacity;
    return kFull;
}

} // namespace quen::audio
