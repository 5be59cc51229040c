#pragma once
// RIFF WAVE images in memory, the form in which audio travels through the clipboard:
// CWaveChunkReader finds the format and data chunks of an image behind any stream, and
// CWaveBufferWriter builds an image from float sample blocks in a memory buffer.

#include <cstdint>
#include <memory>
#include <string_view>

#include "editor/audio/BaseIO.h"
#include "editor/audio/SampleConverter.h"
#include "editor/audio/WaveFormat.h"

namespace quen::audio {

// Walks the chunks of a RIFF WAVE image. Every size read from the image is checked against
// what the stream really holds: a walk that leaves the image is refused, and a data size
// larger than the bytes present is cut to them, so callers never read outside the stream.
class CWaveChunkReader {
public:
    // Chunks looked at before the walk gives up.
    static constexpr int kMaxChunks = 100;

    explicit CWaveChunkReader(BaseIO& stream) : stream(stream) {}

    // The offset of the size field of the first chunk with this four-character id, or −1
    // when the image is not RIFF WAVE, the chunk is missing within 100 chunks, or the walk
    // reaches past the RIFF size or the stream's end. Chunks follow each other without pad
    // bytes after odd sizes.
    std::int32_t FindChunk(std::string_view id);

    // Reads min(chunk size, 18) bytes of the "fmt " chunk into format. A 16-byte chunk
    // leaves the extra size untouched, so callers clear the record first. False when the
    // chunk is missing, shorter than 16 bytes, or cut off by the end of the stream.
    bool ReadFormat(WaveFormat& format);

    // The size and offset of the "data" chunk's bytes. The size is cut to the bytes the
    // stream holds after the offset. False when there is no data chunk.
    bool FindData(std::int32_t& dataSize, std::int32_t& dataOffset);

private:
    bool ReadAt(std::int64_t offset, void* buffer, std::uint32_t count);
    bool ReadU32At(std::int64_t offset, std::uint32_t& value);

    BaseIO& stream;
};

// Builds a RIFF WAVE image with a 46-byte header (18-byte format chunk) in one memory
// buffer, converting float sample blocks into the target format as they arrive.
class CWaveBufferWriter {
public:
    static constexpr std::int32_t kHeaderSize = 46;

    // Results of Allocate, AttachBuffer, Begin and WriteBlock.
    static constexpr int kOk = 0;
    static constexpr int kRefused = 1; // no buffer, too small for the header, or a format it cannot write
    static constexpr int kFull = 2;    // memory short (Allocate) or the buffer is full (WriteBlock)

    CWaveBufferWriter() = default;
    ~CWaveBufferWriter() = default;
    CWaveBufferWriter(const CWaveBufferWriter&) = delete;
    CWaveBufferWriter& operator=(const CWaveBufferWriter&) = delete;

    // An owned buffer of size bytes; kFull (capacity 0) when memory is short.
    int Allocate(std::int32_t size);
    // Uses the caller's buffer of size bytes, which the caller keeps.
    int AttachBuffer(void* buffer, std::int32_t size);

    // Takes the target format, attaches buffer (when buffer is null: the owned buffer of
    // Allocate if it has this size, else a new one) and writes the header with data size =
    // size − 46. Floats are converted when
    // the target is PCM of 8, 16, 24 or 32 bits and copied as they are when it is 32-bit
    // float; any other format, a block align other than channels × bits / 8, or a size
    // below the header is refused.
    int Begin(void* buffer, std::int32_t size, const WaveFormat& target);

    // Appends frames interleaved float frames of the target's channel count. kOk while
    // there is room; when the block does not fit, as much of it as fits is written (a
    // trailing part of a frame is zero), the buffer counts as full and kFull is returned.
    int WriteBlock(const float* samples, std::int32_t frames);

    std::int32_t GetWrittenSize() const { return written; }
    std::int32_t GetCapacity() const { return capacity; }
    const unsigned char* GetBuffer() const { return buffer; }
    const WaveFormat& GetTargetFormat() const { return targetFormat; }
    // Dither and noise shaping of 8- and 16-bit targets; both are off unless set here.
    SampleConverter& Converter() { return converter; }

private:
    void WriteHeader();

    SampleConverter converter;
    std::unique_ptr<unsigned char[]> ownedBuffer;
    unsigned char* buffer = nullptr;
    std::int32_t capacity = 0;
    bool convert = false;
    WaveFormat targetFormat;
    std::int32_t written = 0;
};

} // namespace quen::audio
