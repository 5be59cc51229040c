// The decoder core over bytes in memory: what happens when the bytes run out early, and
// the conversions to the editor's PCM.

#include <sndfile.h>

#include "components/filemgr/src/ByteSource.h"
#include "components/filemgr/src/Decoder.h"
#include "tests/components/filemgr/FileMgrSupport.h"

namespace quen::test {
namespace {

using apm::impl::ByteSource;
using apm::impl::Decoder;
using apm::impl::DecoderSetup;
using apm::impl::Failure;
using apm::impl::MemorySource;

// A file image made with libsndfile in memory.
std::vector<std::uint8_t> makeImage(int format, int channels, int rate, const std::vector<double>& samples)
{
    // A growable in-memory ByteSource that libsndfile writes the image into through virtualIo().
    struct Sink : ByteSource {
        std::vector<std::uint8_t> bytes;
        std::int64_t length() override { return static_cast<std::int64_t>(bytes.size()); }
        std::int64_t readAt(void* buffer, std::int64_t count, std::int64_t offset) override
        {
            // Clamps to the bytes present: a read at or past the end copies nothing and returns 0.
            const std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(count, length() - offset));
            std::memcpy(buffer, bytes.data() + offset, static_cast<std::size_t>(n));
            return n;
        }
        bool writeAt(const void* data, std::int64_t count, std::int64_t offset) override
        {
            // Writes past the end grow the buffer; libsndfile may come back later to fill in
            // header sizes.
            if (static_cast<std::size_t>(offset + count) > bytes.size())
                bytes.resize(static_cast<std::size_t>(offset + count));
            std::memcpy(bytes.data() + offset, data, static_cast<std::size_t>(count));
            return true;
        }
    } sink;
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* file = sf_open_virtual(ByteSource::virtualIo(), SFM_WRITE, &info, &sink);
    // Checked with EXPECT because this helper returns a value; a failed open shows up as a later
    // failure of the test.
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    // sf_writef_double counts frames, so the interleaved sample count is divided by the channel
    // count.
    sf_writef_double(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(file);
    return sink.bytes;
}

// Bytes that stop being readable after a limit set once the decoder is open: a file that
// shrinks or a disk that fails under the decoder.
class FailingSource : public MemorySource {
public:
    using MemorySource::MemorySource;
    // Reads that cross limit are cut at it and reads wholly past it return 0; limit -1 turns the
    // cut off.
    std::int64_t readAt(void* buffer, std::int64_t count, std::int64_t offset) override
    {
        if (limit >= 0 && offset + count > limit)
            count = std::max<std::int64_t>(0, limit - offset);
        return count > 0 ? MemorySource::readAt(buffer, count, offset) : 0;
    }
    std::int64_t limit = -1;
};

// handle gives the test the source after ownership moves into the decoder, so it can set limit
// once the file is open.
std::unique_ptr<Decoder> openImage(const std::vector<std::uint8_t>& image, Failure& failure, FailingSource** handle = nullptr)
{
    auto source = std::make_unique<FailingSource>(image.data(), image.size());
    if (handle)
        *handle = source.get();
    DecoderSetup setup;
    setup.displayPath = "memory";
    // The decoder works in blocks of 256 frames, which sets where the silence begins in the first
    // test.
    setup.blockFrames = 256;
    return Decoder::open(std::move(source), setup, failure);
}

std::vector<double> ramp(std::size_t n)
{
    std::vector<double> samples(n);
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = std::sin(static_cast<double>(i) * 0.01) * 0.5;
    return samples;
}

TEST(Decoder, ABodyThatVanishesReadsAsSilenceOfTheRightLength)
{
    const auto image = makeImage(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, ramp(4000));
    Failure failure;
    FailingSource* source = nullptr;
    auto decoder = openImage(image, failure, &source);
    ASSERT_TRUE(decoder) << failure.text;
    EXPECT_EQ(decoder->bits(), 8u);
    EXPECT_EQ(decoder->frames(), 4000);
    // The 44-byte header plus 1000 one-byte frames.
    source->limit = 44 + 1000; // only the first 1,000 frames can still be read
    std::vector<std::uint8_t> out(4000);
    std::uint32_t total = 0, got = 0;
    // Reads until 4000 bytes are in or a read fails; total must reach 4000, showing the lost part
    // is filled in.
    while (total < 4000 && decoder->read(out.data() + total, 4000 - total, got))
        total += got;
    EXPECT_FALSE(decoder->read(out.data(), 1, got));
    EXPECT_EQ(total, 4000u);
    EXPECT_EQ(got, 0u);
    // Unsigned 8-bit silence is 128.
    EXPECT_TRUE(std::all_of(out.begin() + 1024, out.end(), [](std::uint8_t b) { return b == 128; }));
    // Frame 500 is sin(5) * 0.5, about -0.48, well away from the 128 of silence.
    EXPECT_NE(out[500], 128);
}

TEST(Decoder, FloatAndDoubleBecome32BitPcmWithOversClipped)
{
    for (const int sub : {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE}) {
        const auto image = makeImage(SF_FORMAT_WAV | sub, 1, 44100, {0.5, -0.25, 1.5, -3.0, 0.0});
        Failure failure;
        auto decoder = openImage(image, failure);
        ASSERT_TRUE(decoder) << failure.text;
        EXPECT_EQ(decoder->bits(), 32u);
        std::int32_t values[5] = {};
        std::uint32_t got = 0;
        ASSERT_TRUE(decoder->read(values, sizeof values, got));
        // 0.5 maps to 0.5 * 2^31 = 2^30 and -0.25 to -2^29.
        EXPECT_EQ(values[0], 1 << 30);
        EXPECT_EQ(values[1], -(1 << 29));
        // 1.5 and -3.0 are beyond full scale and clip to the largest and smallest 32-bit values.
        EXPECT_EQ(values[2], 2147483647);
        EXPECT_EQ(values[3], -2147483647 - 1);
        EXPECT_EQ(values[4], 0);
    }
}

TEST(Decoder, DamagedFloatDataReadsAsSilenceNotAsUndefinedValues)
{
    // Found by fuzz_wav_input: NaN in float data.
    const auto image = makeImage(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, {std::nan(""), 0.5, -std::nan("")});
    Failure failure;
    auto decoder = openImage(image, failure);
    ASSERT_TRUE(decoder) << failure.text;
    std::int32_t values[3] = {1, 1, 1};
    std::uint32_t got = 0;
    ASSERT_TRUE(decoder->read(values, sizeof values, got));
    // NaN of either sign decodes as 0 while the valid sample between them still converts.
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 1 << 30);
    EXPECT_EQ(values[2], 0);
}

TEST(Decoder, CompandedAndAdpcmDataIsDeliveredAs16Bit)
{
    for (const int format : {SF_FORMAT_WAV | SF_FORMAT_ULAW, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM,
                             SF_FORMAT_AU | SF_FORMAT_ALAW}) {
        const auto image = makeImage(format, 2, 8000, ramp(2000));
        Failure failure;
        auto decoder = openImage(image, failure);
        ASSERT_TRUE(decoder) << failure.text;
        EXPECT_EQ(decoder->bits(), 16u);
        // Two channels of 16 bits give 4 bytes per frame.
        EXPECT_EQ(decoder->blockAlign(), 4u);
    }
}

TEST(Decoder, TheDescriptionNamesFormatDepthRateAndChannels)
{
    const auto image = makeImage(SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 96000, ramp(200));
    Failure failure;
    auto decoder = openImage(image, failure);
    ASSERT_TRUE(decoder);
    // Order of the parts: container name, depth, rate in Hz, channel layout.
    EXPECT_EQ(decoder->description(), "AIFF (Apple), 24-bit, 96000 Hz, stereo");
}

TEST(Decoder, ContentOfAnotherFormatIsRefusedWithItsName)
{
    // libsndfile can write IRCAM, but the decoder refuses it and names it in the failure text.
    const auto image = makeImage(SF_FORMAT_IRCAM | SF_FORMAT_PCM_16, 1, 8000, ramp(100));
    Failure failure;
    EXPECT_FALSE(openImage(image, failure));
    EXPECT_EQ(failure.code, apm::Error_NoPlugin);
    EXPECT_NE(failure.text.find("IRCAM"), std::string::npos) << failure.text;
}

TEST(Decoder, AHeaderWithoutDataIsDamaged)
{
    auto image = makeImage(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, ramp(100));
    // 30 bytes end inside the format chunk, before any data chunk.
    image.resize(30); // inside the format chunk
    Failure failure;
    EXPECT_FALSE(openImage(image, failure));
    // Either code is accepted, but the text must not be empty.
    EXPECT_TRUE(failure.code == apm::Error_Corrupt || failure.code == apm::Error_UnknownFormat) << failure.text;
    EXPECT_FALSE(failure.text.empty());
}

} // namespace
} // namespace quen::test
