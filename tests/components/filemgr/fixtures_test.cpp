// Files made by another program (sox) read correctly. The fixtures are made at test time;
// where sox cannot make a layout (a LIST chunk and an odd-sized chunk before the data),
// the test inserts the chunk into sox's file. Lossless files are compared with sox's own
// decoding of the same file; the MP3 with the signal it was made from.

#include "tests/components/filemgr/FileMgrFixture.h"

namespace quen::test {
namespace {

// Fixture for tests that make their input with the sox command line and check the library's
// reading against sox's own. Its helpers list and edit RIFF chunks in memory.
class SoxFixtures : public FileMgrTest {
protected:
    void SetUp() override
    {
        FileMgrTest::SetUp();
        // Every test here runs sox, so the check sits in SetUp, after the base fixture's own
        // setup.
        REQUIRE_SOX();
    }

    // sox's decoding of a file as raw PCM in the given coding.
    std::vector<std::uint8_t> soxRaw(const std::string& file, const std::string& encoding, int bits)
    {
        // The raw output goes next to the input with ".raw" appended, so each input file gets its
        // own raw file.
        const std::string raw = file + ".raw";
        // EXPECT_EQ is used rather than ASSERT_EQ because googletest's fatal assertions compile
        // only in functions returning void. A failed sox run is recorded, and the raw path is read
        // anyway.
        EXPECT_EQ(run({"sox", file, "-t", "raw", "-e", encoding, "-b", std::to_string(bits), raw}), 0);
        return readBytes(raw);
    }

    // The RIFF chunks of a WAV file: id and offset of each.
    static std::vector<std::pair<std::string, std::size_t>> chunks(const std::vector<std::uint8_t>& bytes)
    {
        std::vector<std::pair<std::string, std::size_t>> list;
        // Chunks start after the 12-byte RIFF header: the "RIFF" id, its size and the "WAVE" form
        // type.
        std::size_t offset = 12;
        // The walk stops once fewer than 8 bytes, a whole chunk header, remain.
        while (offset + 8 <= bytes.size()) {
            std::uint32_t size;
            std::memcpy(&size, bytes.data() + offset + 4, 4);
            list.emplace_back(std::string(reinterpret_cast<const char*>(bytes.data() + offset), 4), offset);
            // The 8-byte header plus the body plus one pad byte when the body is odd. A 5-byte
            // chunk at offset 12 puts the next one at 12 + 8 + 5 + 1 = 26.
            offset += 8 + size + (size & 1);
        }
        return list;
    }

    // Inserts a chunk (padded when odd) before the data chunk and fixes the RIFF size.
    static std::vector<std::uint8_t> insertBeforeData(std::vector<std::uint8_t> bytes, const std::string& id,
                                                      const std::vector<std::uint8_t>& body)
    {
        std::size_t dataOffset = 0;
        // When several chunks are named "data", the offset of the last one is kept.
        for (const auto& [name, offset] : chunks(bytes))
            if (name == "data")
                dataOffset = offset;
        std::vector<std::uint8_t> chunk(id.begin(), id.end());
        // The size field holds the unpadded body length; the pad byte added below is not counted
        // in it.
        const auto size = static_cast<std::uint32_t>(body.size());
        chunk.insert(chunk.end(), reinterpret_cast<const std::uint8_t*>(&size),
                     reinterpret_cast<const std::uint8_t*>(&size) + 4);
        chunk.insert(chunk.end(), body.begin(), body.end());
        if (size & 1)
            chunk.push_back(0);
        // The chunk goes in where the data chunk's header was, so the data chunk moves back by the
        // new chunk's padded length.
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(dataOffset), chunk.begin(), chunk.end());
        // The RIFF size counts everything after its own 8-byte header.
        const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
        std::memcpy(bytes.data() + 4, &riff, 4);
        return bytes;
    }

    // Builds a LIST body: the form type "INFO", then one INAM entry holding the title and a NUL,
    // with the NUL counted in its size. A 4-character title gives a 5-byte entry padded to 6, and
    // a body of 8 + 4 + 6 = 18 bytes.
    static std::vector<std::uint8_t> listInfo(const std::string& title)
    {
        // LIST "INFO" with one INAM sub-chunk of odd length.
        std::vector<std::uint8_t> body = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M'};
        const std::string text = title + '\0';
        const auto size = static_cast<std::uint32_t>(text.size());
        body.insert(body.end(), reinterpret_cast<const std::uint8_t*>(&size),
                    reinterpret_cast<const std::uint8_t*>(&size) + 4);
        body.insert(body.end(), text.begin(), text.end());
        if (size & 1)
            body.push_back(0);
        return body;
    }
};

TEST_F(SoxFixtures, WavWithAListChunkBeforeTheData)
{
    const std::string made = path("sox.wav");
    ASSERT_EQ(run({"sox", "-r", "44100", "-n", "-c", "2", "-b", "16", made, "synth", "0.5", "sine", "440", "sine",
                   "660"}),
              0);
    const std::string file = path("list.wav");
    writeBytes(file, insertBeforeData(readBytes(made), "LIST", listInfo("A title of odd length")));
    const auto layout = chunks(readBytes(file));
    // Three chunks means fmt, LIST and data. The test relies on sox writing only fmt and data
    // here, and checks that the LIST landed right before the data.
    ASSERT_EQ(layout.size(), 3u);
    EXPECT_EQ(layout[1].first, "LIST");
    EXPECT_EQ(layout[2].first, "data");

    const ReadResult r = readThrough(lib(), file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pcm.format.bitsPerSample, 16u);
    EXPECT_EQ(r.pcm.format.channels, 2u);
    // 0.5 s at 44100 Hz is 22050 frames.
    EXPECT_EQ(r.pcm.frames(), 22050);
    // The reference is sox's decoding of the unedited file, so the inserted chunk must leave the
    // samples unchanged.
    EXPECT_TRUE(r.pcm.bytes == soxRaw(made, "signed", 16));
}

TEST_F(SoxFixtures, WaveFormatExtensible24Bit)
{
    const std::string file = path("ext24.wav");
    ASSERT_EQ(run({"sox", "-r", "48000", "-n", "-c", "2", "-b", "24", file, "synth", "0.5", "sine", "1000", "gain",
                   "-3"}),
              0);
    const std::vector<std::uint8_t> bytes = readBytes(file);
    ASSERT_GE(bytes.size(), 22u);
    // With fmt as the first chunk, its body starts at byte 20, and those two bytes hold the
    // little-endian format tag.
    EXPECT_EQ(bytes[20] | bytes[21] << 8, 0xFFFE) << "sox wrote no WAVE_FORMAT_EXTENSIBLE header";
    const ReadResult r = readThrough(lib(), file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pcm.format.bitsPerSample, 24u);
    EXPECT_EQ(r.pcm.format.samplesPerSec, 48000u);
    // 0.5 s at 48000 Hz is 24000 frames.
    EXPECT_EQ(r.pcm.frames(), 24000);
    EXPECT_TRUE(r.pcm.bytes == soxRaw(file, "signed", 24));
}

TEST_F(SoxFixtures, EightBitUnsignedWithAnOddSizedDataChunk)
{
    const std::string file = path("u8.wav");
    // "1001s" is a length in samples. One channel of 8-bit samples makes a 1001-byte data chunk,
    // which is odd and so carries a pad byte.
    ASSERT_EQ(run({"sox", "-r", "8000", "-n", "-c", "1", "-b", "8", "-e", "unsigned-integer", file, "synth", "1001s",
                   "sine", "300"}),
              0);
    const auto layout = chunks(readBytes(file));
    ASSERT_FALSE(layout.empty());
    const ReadResult r = readThrough(lib(), file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pcm.format.bitsPerSample, 8u);
    EXPECT_EQ(r.pcm.frames(), 1001);
    EXPECT_TRUE(r.pcm.bytes == soxRaw(file, "unsigned-integer", 8));
}

TEST_F(SoxFixtures, OddSizedChunksBeforeTheData)
{
    const std::string made = path("mono.wav");
    ASSERT_EQ(run({"sox", "-r", "22050", "-n", "-c", "1", "-b", "16", made, "synth", "0.2", "sawtooth", "200"}), 0);
    // A private chunk of 5 bytes (padded to 6) and a LIST chunk with an odd string.
    std::vector<std::uint8_t> bytes = insertBeforeData(readBytes(made), "abcd", {1, 2, 3, 4, 5});
    // This second insertion has to step past the padded 5-byte "abcd" chunk to find the data, so
    // the LIST lands between "abcd" and "data".
    bytes = insertBeforeData(bytes, "LIST", listInfo("odd"));
    const std::string file = path("odd.wav");
    writeBytes(file, bytes);
    const ReadResult r = readThrough(lib(), file);
    ASSERT_TRUE(r.ok) << r.error;
    // 0.2 s at 22050 Hz is 4410 frames.
    EXPECT_EQ(r.pcm.frames(), 4410);
    EXPECT_TRUE(r.pcm.bytes == soxRaw(made, "signed", 16));
}

TEST_F(SoxFixtures, FlacWithTags)
{
    const std::string file = path("tagged.flac");
    ASSERT_EQ(run({"sox", "-r", "44100", "-n", "--comment", "ARTIST=Someone", "--add-comment", "TITLE=A Song", "-c",
                   "2", "-b", "16", file, "synth", "0.75", "pluck", "220", "pluck", "330"}),
              0);
    const ReadResult r = readThrough(lib(), file);
    ASSERT_TRUE(r.ok) << r.error;
    // Checks that the read went through the item that input("flac") names.
    EXPECT_EQ(r.itemIndex, input("flac"));
    // 0.75 s at 44100 Hz is 33075 frames.
    EXPECT_EQ(r.pcm.frames(), 33075);
    EXPECT_TRUE(r.pcm.bytes == soxRaw(file, "signed", 16));
}

TEST_F(SoxFixtures, Mp3WithAnId3Tag)
{
    const std::string source = path("source.wav");
    ASSERT_EQ(run({"sox", "-r", "44100", "-n", "-c", "2", "-b", "16", source, "synth", "1", "sine", "440", "sine",
                   "550", "gain", "-6"}),
              0);
    const std::string file = path("tagged.mp3");
    // The extension picks MP3 output and -C 192 sets the compression. The comment gives the file
    // the tag that is checked below.
    ASSERT_EQ(run({"sox", source, "--comment", "Title=Hello", "-C", "192", file}), 0);
    const std::vector<std::uint8_t> bytes = readBytes(file);
    ASSERT_GE(bytes.size(), 3u);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "ID3") << "sox wrote no ID3 tag";

    const ReadResult original = readThrough(lib(), source);
    ASSERT_TRUE(original.ok);
    const ReadResult r = readThrough(lib(), file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.itemIndex, input("mp3"));
    EXPECT_EQ(r.pcm.format.samplesPerSec, 44100u);
    EXPECT_EQ(r.pcm.format.channels, 2u);
    // sox's MP3 has no gapless header: the decoder's delay and the last frame's padding
    // stay in, at most about two MPEG frames.
    EXPECT_GE(r.pcm.frames(), 44100);
    // The upper bound is 44100 + 3 × 1152 = 47556 frames.
    EXPECT_LE(r.pcm.frames(), 44100 + 2 * 1152 + 1152);
    double best = -1e9;
    // The MP3 starts late by an unknown delay, so the signal-to-noise ratio is taken at each lag
    // from 0 to 2400 frames, which is past two MPEG frames (2304). The best ratio must reach 20
    // dB.
    for (std::int64_t lag = 0; lag <= 2400; ++lag)
        best = std::max(best, compare(original.pcm, r.pcm, lag).snrDb);
    EXPECT_GE(best, 20.0);
}

TEST_F(SoxFixtures, AiffAndAuFromSox)
{
    // Four containers, each made and checked in turn; the extension alone picks sox's output
    // format.
    for (const std::string extension : {"aiff", "au", "caf", "w64"}) {
        const std::string file = path("sox." + extension);
        ASSERT_EQ(run({"sox", "-r", "32000", "-n", "-c", "2", "-b", "16", file, "synth", "0.3", "sine", "500"}), 0)
            << extension;
        const ReadResult r = readThrough(lib(), file);
        ASSERT_TRUE(r.ok) << extension << ": " << r.error;
        // 0.3 s at 32000 Hz is 9600 frames.
        EXPECT_EQ(r.pcm.frames(), 9600) << extension;
        EXPECT_TRUE(r.pcm.bytes == soxRaw(file, "signed", 16)) << extension;
    }
}

} // namespace
} // namespace quen::test
