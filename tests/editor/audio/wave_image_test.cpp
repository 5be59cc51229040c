/*
 * Runs CWaveChunkReader and CWaveBufferWriter against RIFF WAVE images built byte by byte in
 * memory. makeImage lays out chunks without pad bytes and can misstate any size. readImage wraps
 * an image in a MemoryIO and asks one reader for the format record and then the data chunk. The
 * reader tests pin how far the chunk walk goes and how declared sizes are cut to the bytes
 * actually present. The writer tests pin header layout, sample conversion and the capacity rule,
 * and they read their output back through readImage.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/audio/BaseIO.h"
#include "editor/audio/WaveImage.h"
#include "tests/editor/audio/AudioTestSupport.h"

using namespace quen::audio;
using quen::test::Bytes;
using quen::test::le32;
using quen::test::put32;

namespace {

struct Chunk {
    std::string id;
    Bytes payload;
    std::optional<std::uint32_t> declaredSize; // the payload's size unless given
};

// A RIFF WAVE image of the chunks, without pad bytes; the RIFF size is the real one unless
// given.
Bytes makeImage(const std::vector<Chunk>& chunks, std::optional<std::uint32_t> riffSize = {},
    const std::string& form = "WAVE")
{
    // The RIFF size covers the form id and every chunk, so the body is built first and its length
    // is measured before the outer header is written.
    Bytes body(form.begin(), form.end());
    for (const Chunk& chunk : chunks) {
        body.insert(body.end(), chunk.id.begin(), chunk.id.end());
        put32(body, chunk.declaredSize.value_or(static_cast<std::uint32_t>(chunk.payload.size())));
        body.insert(body.end(), chunk.payload.begin(), chunk.payload.end());
    }
    Bytes image = {'R', 'I', 'F', 'F'};
    put32(image, riffSize.value_or(static_cast<std::uint32_t>(body.size())));
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

// Writes the whole 18-byte record and then resizes it, so a case can emit a shortened format chunk
// of 16 or 14 bytes.
Bytes formatBytes(const WaveFormat& format, std::size_t size = WaveFormat::Size)
{
    Bytes bytes(WaveFormat::Size);
    format.ToBytes(bytes.data());
    bytes.resize(size);
    return bytes;
}

const WaveFormat kStereo16 = WaveFormat::Pcm(44100, 16, 2);
const Bytes kFourFrames(16, 0x5A);

// The image behind a MemoryIO exactly its size, as the paste command reads it.
struct ImageStream {
    // The stream is attached after bytes has been moved in, so it reads this object's own storage,
    // and the ImageStream has to outlive any reader that uses it.
    explicit ImageStream(Bytes bytes) : bytes(std::move(bytes))
    {
        stream.AttachMemory(this->bytes.data(), this->bytes.size());
    }
    Bytes bytes;
    MemoryIO stream;
};

struct Found {
    bool format = false;
    WaveFormat record;
    bool data = false;
    std::int32_t dataSize = -1;
    std::int32_t dataOffset = -1;
};

Found readImage(Bytes bytes)
{
    ImageStream image(std::move(bytes));
    CWaveChunkReader reader(image.stream);
    Found found;
    found.format = reader.ReadFormat(found.record);
    found.data = reader.FindData(found.dataSize, found.dataOffset);
    return found;
}

} // namespace

TEST(WaveChunkReader, FindsChunksBehindOthersAndOddSizes)
{
    // "LIST" first, then a 3-byte chunk whose successor follows without a pad byte.
    const Bytes image = makeImage({{"LIST", Bytes(26, 'i')}, {"odd ", {1, 2, 3}}, {"fmt ", formatBytes(kStereo16)},
        {"data", kFourFrames}});
    const Found found = readImage(image);
    ASSERT_TRUE(found.format);
    EXPECT_EQ(found.record, kStereo16);
    ASSERT_TRUE(found.data);
    // The payload starts after the 12-byte RIFF header, three chunks of 8 header bytes plus 26, 3
    // and 18 payload bytes, and data's own 8-byte header: 12 + 34 + 11 + 26 + 8 = 91.
    EXPECT_EQ(found.dataOffset, 12 + 34 + 11 + 26 + 8);
    EXPECT_EQ(found.dataSize, 16);

    ImageStream stream(image);
    CWaveChunkReader reader(stream.stream);
    // FindChunk returns the offset just past a chunk's id. LIST's id starts at 12, so the result
    // is 16. An id has to match all four characters, so "fmt" without its space is not found.
    EXPECT_EQ(reader.FindChunk("LIST"), 16);
    EXPECT_EQ(reader.FindChunk("odd "), 12 + 34 + 4);
    EXPECT_EQ(reader.FindChunk("cue "), -1);
    EXPECT_EQ(reader.FindChunk("fmt"), -1);

    // A 16-byte format chunk leaves the caller's extra size as it was.
    ImageStream short16(makeImage({{"fmt ", formatBytes(kStereo16, 16)}, {"data", kFourFrames}}));
    WaveFormat record;
    record.extraSize = 77;
    ASSERT_TRUE(CWaveChunkReader(short16.stream).ReadFormat(record));
    WaveFormat expected = kStereo16;
    expected.extraSize = 77;
    EXPECT_EQ(record, expected);
}

TEST(WaveChunkReader, GivesUpAfterOneHundredChunks)
{
    // Each junk chunk is 9 bytes. Data is found only while fewer than kMaxChunks junk chunks come
    // before it.
    for (int junk : {99, 100, 101}) {
        SCOPED_TRACE(testing::Message() << junk << " chunks before data");
        std::vector<Chunk> chunks(static_cast<std::size_t>(junk), Chunk{"junk", {7}});
        chunks.push_back({"data", kFourFrames});
        ImageStream image(makeImage(chunks));
        CWaveChunkReader reader(image.stream);
        EXPECT_EQ(reader.FindChunk("data") >= 0, junk < CWaveChunkReader::kMaxChunks);
    }
}

// Sizes in the image are checked against the bytes that are there.
TEST(WaveChunkReader, RefusesOrCutsSizesBeyondTheImage)
{
    const Bytes fmt = formatBytes(kStereo16);
    struct Case {
        const char* what;
        Bytes image;
        bool format;
        bool data;
        std::int32_t dataSize;
    };
    // Dropping the last 6 bytes leaves 10 of data's 16 payload bytes, so the reported size is cut
    // to 10.
    Bytes cutShort = makeImage({{"fmt ", fmt}, {"data", kFourFrames}});
    cutShort.resize(cutShort.size() - 6);
    Bytes formatCut = makeImage({{"fmt ", fmt}});
    formatCut.resize(formatCut.size() - 2);
    // A data size past the image is trimmed to the bytes present. A non-data size that jumps past
    // the end, or that would wrap the 32-bit offset, ends the walk, so later chunks are not found.
    // A RIFF size of 4 + 26 covers only the form id and the format chunk. A format chunk under 16
    // bytes is refused, but data is still found.
    const Case cases[] = {
        {"data size beyond the block", makeImage({{"fmt ", fmt}, {"data", kFourFrames, 1000}}), true, true, 16},
        {"data size 0xFFFFFFFF", makeImage({{"fmt ", fmt}, {"data", kFourFrames, 0xFFFFFFFFu}}), true, true, 16},
        {"image cut inside the data", cutShort, true, true, 10},
        {"chunk size leaps past the end", makeImage({{"junk", {1, 2}, 0x7FFFFFF0u}, {"fmt ", fmt}, {"data", kFourFrames}}),
            false, false, 0},
        {"chunk size wraps 32 bits", makeImage({{"fmt ", fmt}, {"junk", {}, 0xFFFFFFF8u}, {"data", kFourFrames}}),
            true, false, 0},
        {"walk passes the RIFF size", makeImage({{"fmt ", fmt}, {"data", kFourFrames}}, 4 + 26), true, false, 0},
        {"format chunk cut off", formatCut, false, false, 0},
        {"format chunk under 16 bytes", makeImage({{"fmt ", formatBytes(kStereo16, 14)}, {"data", kFourFrames}}), false,
            true, 16},
        {"not RIFF", [&] { Bytes b = makeImage({{"fmt ", fmt}}); b[0] = 'X'; return b; }(), false, false, 0},
        {"not WAVE", makeImage({{"fmt ", fmt}, {"data", kFourFrames}}, {}, "AVI "), false, false, 0},
        {"shorter than a RIFF header", Bytes{'R', 'I', 'F', 'F', 4, 0}, false, false, 0},
        {"empty", Bytes{}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Found found = readImage(c.image);
        EXPECT_EQ(found.format, c.format);
        EXPECT_EQ(found.data, c.data);
        // Whenever data is reported, offset plus size has to stay inside the image, so the payload
        // can be read without running past the buffer.
        if (c.data && found.data) {
            EXPECT_EQ(found.dataSize, c.dataSize);
            EXPECT_LE(static_cast<std::size_t>(found.dataOffset + found.dataSize), c.image.size());
        }
    }
}

TEST(WaveBufferWriter, WritesTheHeaderAndConvertedFramesByteExact)
{
    // The buffer holds exactly the 46-byte header (12 + 8 + 18 + 8) and two 16-bit stereo frames.
    // The 0xEE filler exposes any byte the writer skips.
    Bytes buffer(46 + 8, 0xEE);
    CWaveBufferWriter writer;
    ASSERT_EQ(writer.Begin(buffer.data(), static_cast<std::int32_t>(buffer.size()), kStereo16), CWaveBufferWriter::kOk);
    EXPECT_EQ(writer.GetWrittenSize(), 46);
    const float frames[] = {1.0f, -1.0f, 0.5f, 0.0f};
    EXPECT_EQ(writer.WriteBlock(frames, 2), CWaveBufferWriter::kOk);
    EXPECT_EQ(writer.GetWrittenSize(), 54);

    // The RIFF size is the total minus its own 8-byte header, 54 - 8 = 46, and the format chunk
    // carries the full 18-byte record.
    Bytes expected = {'R', 'I', 'F', 'F', 46, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0};
    const Bytes fmt = formatBytes(kStereo16);
    expected.insert(expected.end(), fmt.begin(), fmt.end());
    expected.insert(expected.end(), {'d', 'a', 't', 'a', 8, 0, 0, 0});
    // The expected values fit a scale of 32767: 1.0 gives 32767, -1.0 gives -32767 rather than
    // -32768, and 0.5 gives 16384.
    expected.insert(expected.end(), {0xFF, 0x7F, 0x01, 0x80, 0x00, 0x40, 0x00, 0x00});
    EXPECT_EQ(buffer, expected);

    // The image reads back: format, data at 46, all of it.
    const Found found = readImage(buffer);
    EXPECT_TRUE(found.format);
    EXPECT_EQ(found.record, kStereo16);
    EXPECT_EQ(found.dataOffset, 46);
    EXPECT_EQ(found.dataSize, 8);
}

TEST(WaveBufferWriter, StopsAtCapacity)
{
    const float block[] = {0.25f, -0.25f, 0.5f, -0.5f};
    // Capacity 46 + 4 holds one 16-bit stereo frame; the next block finds it full.
    CWaveBufferWriter oneFrame;
    // Allocate gives the writer its own buffer. Begin with a null pointer then writes into that
    // buffer and does not replace it.
    ASSERT_EQ(oneFrame.Allocate(46 + 4), CWaveBufferWriter::kOk);
    const unsigned char* allocated = oneFrame.GetBuffer();
    ASSERT_EQ(oneFrame.Begin(nullptr, 46 + 4, kStereo16), CWaveBufferWriter::kOk);
    EXPECT_EQ(oneFrame.GetBuffer(), allocated);
    EXPECT_EQ(oneFrame.WriteBlock(block, 1), CWaveBufferWriter::kOk);
    EXPECT_EQ(oneFrame.GetWrittenSize(), 50);
    // kFull leaves the written size as it was, and the data size field at offset 42 still counts a
    // single 4-byte frame.
    EXPECT_EQ(oneFrame.WriteBlock(block, 1), CWaveBufferWriter::kFull);
    EXPECT_EQ(oneFrame.GetWrittenSize(), 50);
    EXPECT_EQ(le32(Bytes(oneFrame.GetBuffer(), oneFrame.GetBuffer() + 50), 42), 4u);

    // A block that does not fit is written as far as it goes; a part of a frame is zero.
    Bytes buffer(46 + 7, 0xEE);
    CWaveBufferWriter partial;
    ASSERT_EQ(partial.Begin(buffer.data(), 46 + 7, kStereo16), CWaveBufferWriter::kOk);
    // Seven data bytes take the first frame and three zero bytes of the second, and the call still
    // reports kFull.
    EXPECT_EQ(partial.WriteBlock(block, 2), CWaveBufferWriter::kFull);
    EXPECT_EQ(partial.GetWrittenSize(), 53);
    EXPECT_EQ(Bytes(buffer.begin() + 46, buffer.end()), (Bytes{0x00, 0x20, 0x00, 0xE0, 0, 0, 0}));

    // Float targets take the bytes as they are, with the same fit rule.
    const WaveFormat floats = kStereo16.FloatView();
    // Twelve data bytes hold one 8-byte float frame and 4 bytes of the next. Unlike the PCM case,
    // those 4 bytes keep that frame's first sample, 0.5, instead of zeros.
    Bytes floatBuffer(46 + 12);
    CWaveBufferWriter copier;
    ASSERT_EQ(copier.Begin(floatBuffer.data(), 46 + 12, floats), CWaveBufferWriter::kOk);
    EXPECT_EQ(copier.WriteBlock(block, 2), CWaveBufferWriter::kFull);
    EXPECT_EQ(quen::test::leFloat(floatBuffer, 46), 0.25f);
    EXPECT_EQ(quen::test::leFloat(floatBuffer, 54), 0.5f);
}

TEST(WaveBufferWriter, RefusesFormatsItCannotWrite)
{
    // Each case breaks one requirement: a 12-bit width, zero channels, a block align that
    // disagrees with 2 × 16/8 = 4, and the float tag with 16-bit samples.
    WaveFormat badAlign = kStereo16;
    badAlign.blockAlign = 2;
    WaveFormat floats16 = kStereo16;
    floats16.formatTag = WaveFormat::TagFloat;
    const WaveFormat cases[] = {
        WaveFormat::Pcm(44100, 12, 2),
        WaveFormat::Pcm(44100, 16, 0),
        badAlign,
        floats16,
    };
    Bytes buffer(64);
    for (const WaveFormat& format : cases) {
        CWaveBufferWriter writer;
        EXPECT_EQ(writer.Begin(buffer.data(), 64, format), CWaveBufferWriter::kRefused);
        const float x = 0.0f;
        // After a refused Begin, later blocks are refused as well and nothing is written.
        EXPECT_EQ(writer.WriteBlock(&x, 1), CWaveBufferWriter::kRefused);
    }
    CWaveBufferWriter tooSmall;
    // 45 bytes cannot hold the 46-byte header, so even a valid format is refused.
    EXPECT_EQ(tooSmall.Begin(buffer.data(), 45, kStereo16), CWaveBufferWriter::kRefused);
}
