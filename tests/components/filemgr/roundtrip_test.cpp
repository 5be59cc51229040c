// Every output format written and read back through the manager, compared to the
// original: exactly for lossless formats; for lossy ones the same length within the
// codec's padding and a bounded error.

#include "tests/components/filemgr/FileMgrFixture.h"

namespace quen::test {
namespace {

// The fixture writes a signal through a format's writer, reads it back through the manager, and
// finds the frame offset at which two signals line up best.
class RoundTrip : public FileMgrTest {
protected:
    // The helper writes pcm to roundtrip.<id>, passing chunk on to writeThrough, then reads the
    // file back. Failures are reported with the format id, but the read result is returned either
    // way so each test can check its fields.
    ReadResult roundTrip(const std::string& id, const Pcm& pcm, std::size_t chunk = 65535)
    {
        const std::string file = path("roundtrip." + id);
        const WriteResult written = writeThrough(lib(), output(id), file, pcm, chunk);
        EXPECT_TRUE(written.ok) << id << ": " << written.message;
        ReadResult read = readThrough(lib(), file, 40000);
        EXPECT_TRUE(read.ok) << id << ": " << read.error;
        return read;
    }

    // The lag (in frames, within ±range) at which b matches a best.
    static std::int64_t bestLag(const Pcm& a, const Pcm& b, std::int64_t range)
    {
        // This is a brute-force search over 2·range+1 lags; range 64 gives 129 comparisons. A tie
        // keeps the earlier, more negative lag, because only a strictly higher SNR replaces the
        // best.
        std::int64_t best = 0;
        // The starting value is below any real SNR, so the first lag is always taken.
        double bestSnr = -1e9;
        for (std::int64_t lag = -range; lag <= range; ++lag) {
            const double snr = compare(a, b, lag).snrDb;
            if (snr > bestSnr) {
                bestSnr = snr;
                best = lag;
            }
        }
        return best;
    }
};

// These formats must return the stored samples byte for byte.
const std::vector<std::string> lossless = {"wav", "aiff", "flac", "au", "caf", "w64"};

TEST_F(RoundTrip, LosslessFormatsGiveBackEveryBit16BitStereo)
{
    // The signal is 66150 frames at 44100 Hz, which is 1.5 seconds of 16-bit stereo.
    const Pcm pcm = makeSignal(44100, 16, 2, 66150);
    for (const auto& id : lossless) {
        const ReadResult read = roundTrip(id, pcm);
        EXPECT_EQ(read.pcm.format.samplesPerSec, 44100u) << id;
        EXPECT_EQ(read.pcm.format.bitsPerSample, 16u) << id;
        EXPECT_EQ(read.pcm.format.channels, 2u) << id;
        // The reader chosen for each file must be the input item of the same format it was written
        // with.
        EXPECT_EQ(read.itemIndex, input(id)) << id;
        EXPECT_TRUE(read.pcm.bytes == pcm.bytes) << id;
        // A file written cleanly by the manager must open without any notice.
        EXPECT_TRUE(read.notice.empty()) << read.notice;
    }
}

TEST_F(RoundTrip, LosslessFormatsGiveBackEveryBit24BitMonoAnd8Bit)
{
    // Odd frame counts and the chunk values 4097 and 333 (instead of the default) make the data
    // arrive in uneven pieces.
    const Pcm deep = makeSignal(48000, 24, 1, 30001, 7);
    const Pcm narrow = makeSignal(22050, 8, 1, 12345, 9);
    for (const auto& id : lossless) {
        const ReadResult read24 = roundTrip(id, deep, 4097);
        EXPECT_EQ(read24.pcm.format.bitsPerSample, 24u) << id;
        EXPECT_EQ(read24.pcm.format.samplesPerSec, 48000u) << id;
        EXPECT_TRUE(read24.pcm.bytes == deep.bytes) << id;
        const ReadResult read8 = roundTrip(id, narrow, 333);
        EXPECT_EQ(read8.pcm.format.bitsPerSample, 8u) << id;
        EXPECT_TRUE(read8.pcm.bytes == narrow.bytes) << id;
    }
}

TEST_F(RoundTrip, ThirtyTwoBitIntegerIsKeptWhereTheFormatStoresIt)
{
    // 32-bit integer samples at 96 kHz must come back exactly from every format here except FLAC.
    const Pcm pcm = makeSignal(96000, 32, 2, 9000, 3);
    for (const std::string id : {"wav", "aiff", "au", "caf", "w64"}) {
        const ReadResult read = roundTrip(id, pcm);
        EXPECT_EQ(read.pcm.format.bitsPerSample, 32u) << id;
        EXPECT_TRUE(read.pcm.bytes == pcm.bytes) << id;
    }
    // FLAC stores at most 24 bits: the rest is rounded away, below -140 dB.
    const ReadResult flac = roundTrip("flac", pcm);
    // FLAC comes back at 24 bits.
    EXPECT_EQ(flac.pcm.format.bitsPerSample, 24u);
    const Comparison c = compare(pcm, flac.pcm);
    // One step at 24 bits is 1/8388608 of full scale. The 1% margin allows for rounding in
    // compare's scaling.
    EXPECT_LE(c.maxError, 1.0 / 8388608.0 * 1.01);
}

TEST_F(RoundTrip, FloatFilesAreDeliveredAs32BitPcmWithoutLoss)
{
    auto wav = lib().item(output("wav"));
    auto options = queryAs<apm::IPluginOptions>(wav.get(), apm::IID_IPluginOptions);
    ASSERT_TRUE(options->Set("SampleFormat", 5)); // 32-bit float
    const Pcm pcm16 = makeSignal(44100, 16, 2, 20000);
    const WriteResult written = writeThrough(lib(), output("wav"), path("float.wav"), pcm16);
    ASSERT_TRUE(written.ok) << written.message;
    // Although the source is 16-bit, the written file reports 32 bits because of the float sample
    // format.
    EXPECT_EQ(written.fileFormat.bitsPerSample, 32u);
    const ReadResult read = readThrough(lib(), path("float.wav"));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.pcm.format.bitsPerSample, 32u);
    EXPECT_NE(read.description.find("float"), std::string::npos) << read.description;
    ASSERT_EQ(read.pcm.samples(), pcm16.samples());
    for (std::size_t i = 0; i < pcm16.samples(); ++i) {
        std::int16_t s;
        std::memcpy(&s, pcm16.bytes.data() + 2 * i, 2);
        std::int32_t t;
        std::memcpy(&t, read.pcm.bytes.data() + 4 * i, 4);
        // Each 16-bit sample s must come back as s·65536, that is, moved into the top 16 bits; for
        // example, -3 becomes -196608.
        ASSERT_EQ(t, static_cast<std::int32_t>(s) * 65536) << "sample " << i;
    }
    // 24-bit audio through float comes back exactly too (float keeps 24 bits).
    const Pcm pcm24 = makeSignal(48000, 24, 1, 5000, 4);
    ASSERT_TRUE(writeThrough(lib(), output("wav"), path("float24.wav"), pcm24).ok);
    const ReadResult read24 = readThrough(lib(), path("float24.wav"));
    ASSERT_TRUE(read24.ok);
    // compare works on values and not on bytes, so the 24-bit source and the 32-bit result can
    // match exactly.
    EXPECT_EQ(compare(pcm24, read24.pcm).maxError, 0.0);
}

TEST_F(RoundTrip, TheWritersBitDepthOptionIsHonoured)
{
    auto aiff = lib().item(output("aiff"));
    auto options = queryAs<apm::IPluginOptions>(aiff.get(), apm::IID_IPluginOptions);
    ASSERT_TRUE(options->Set("SampleFormat", 3)); // 24-bit
    const Pcm pcm = makeSignal(44100, 16, 2, 4410);
    const WriteResult written = writeThrough(lib(), output("aiff"), path("deep.aiff"), pcm);
    ASSERT_TRUE(written.ok);
    // The file is written at 24 bits although the source is 16-bit, and the samples read back must
    // equal the source exactly.
    EXPECT_EQ(written.fileFormat.bitsPerSample, 24u);
    const ReadResult read = readThrough(lib(), path("deep.aiff"));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.pcm.format.bitsPerSample, 24u);
    EXPECT_EQ(compare(pcm, read.pcm).maxError, 0.0);
}

TEST_F(RoundTrip, LossyFormatsKeepTheLengthAndStayClose)
{
    // The signal is 88200 frames, or 2 seconds at 44100 Hz.
    const Pcm pcm = makeSignal(44100, 16, 2, 88200, 5);
    struct Expectation {
        std::string id;
        std::int64_t padding; // allowed difference in length, frames
        double minSnrDb;
    };
    // MP3 and Vorbis files made here carry their exact length (LAME's gapless header, the
    // last granule); Opus runs at 48 kHz and comes back through the rate converter.
    for (const Expectation& e : {Expectation{"mp3", 1152, 20.0}, Expectation{"vorbis", 0, 20.0},
                                 Expectation{"opus", 2, 20.0}}) {
        const ReadResult read = roundTrip(e.id, pcm);
        ASSERT_TRUE(read.ok) << e.id;
        EXPECT_EQ(read.pcm.format.samplesPerSec, 44100u) << e.id;
        EXPECT_EQ(read.pcm.format.channels, 2u) << e.id;
        // Each lossy reader delivers 24-bit samples at the source's rate and channel count.
        EXPECT_EQ(read.pcm.format.bitsPerSample, 24u) << e.id;
        // The frame count may differ by at most the format's padding: up to 1152 for mp3, 0 for
        // vorbis and 2 for opus.
        EXPECT_LE(std::llabs(read.pcm.frames() - pcm.frames()), e.padding)
            << e.id << ": " << read.pcm.frames() << " frames for " << pcm.frames();
        // The best alignment within ±64 frames must fall within 2 frames of zero, and the SNR at
        // that lag must reach the format's minimum.
        const std::int64_t lag = bestLag(pcm, read.pcm, 64);
        EXPECT_LE(std::llabs(lag), 2) << e.id;
        const Comparison c = compare(pcm, read.pcm, lag);
        EXPECT_GE(c.snrDb, e.minSnrDb) << e.id << " at lag " << lag;
    }
}

TEST_F(RoundTrip, LossyOptionsChangeTheFile)
{
    const Pcm pcm = makeSignal(44100, 16, 2, 44100, 6);
    // The helper sets one option, writes pcm to a file named from the id and value (for example
    // mp313.mp3), and returns the file's size in bytes.
    const auto sizeWith = [&](const std::string& id, const char* option, std::int32_t value) {
        auto item = lib().item(output(id));
        auto options = queryAs<apm::IPluginOptions>(item.get(), apm::IID_IPluginOptions);
        EXPECT_TRUE(options->Set(option, value));
        const std::string file = path(id + std::to_string(value) + "." + id);
        EXPECT_TRUE(writeThrough(lib(), output(id), file, pcm).ok);
        return readBytes(file).size();
    };
    // The factor 3 leaves room below the bit-rate ratio of 5.
    EXPECT_GT(sizeWith("mp3", "BitRate", 13), sizeWith("mp3", "BitRate", 4) * 3); // 320 vs 64 kbit/s
    EXPECT_GT(sizeWith("vorbis", "Quality", 10), sizeWith("vorbis", "Quality", 0));
    EXPECT_GT(sizeWith("opus", "Quality", 10), sizeWith("opus", "Quality", 0));
    // For FLAC the lowest compression level must give the larger file.
    EXPECT_GT(sizeWith("flac", "CompressionLevel", 0), sizeWith("flac", "CompressionLevel", 8));
}

TEST_F(RoundTrip, OpusAtItsOwnRateNeedsNoConversion)
{
    // At 48 kHz no conversion takes place, so the frame count must be exact.
    const Pcm pcm = makeSignal(48000, 16, 1, 48000, 8);
    const ReadResult read = roundTrip("opus", pcm);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.pcm.format.samplesPerSec, 48000u);
    EXPECT_EQ(read.pcm.frames(), pcm.frames());
    EXPECT_GE(compare(pcm, read.pcm).snrDb, 20.0);
}

TEST_F(RoundTrip, Mp3AtARateItCannotStoreIsConverted)
{
    const Pcm pcm = makeSignal(96000, 16, 2, 96000, 2);
    const WriteResult written = writeThrough(lib(), output("mp3"), path("high.mp3"), pcm);
    ASSERT_TRUE(written.ok) << written.message;
    // The 96 kHz source is stored at 48 kHz and read back at that rate, so one second is about
    // 48000 frames, within 1152.
    EXPECT_EQ(written.fileFormat.samplesPerSec, 48000u);
    const ReadResult read = readThrough(lib(), path("high.mp3"));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.pcm.format.samplesPerSec, 48000u);
    EXPECT_LE(std::llabs(read.pcm.frames() - 48000), 1152);
}

TEST_F(RoundTrip, SeekingAnOutputBackOverwritesAndForwardWritesSilence)
{
    // The signal is 1000 frames of 16-bit stereo: 4 bytes per frame, 4000 bytes in all.
    const Pcm pcm = makeSignal(44100, 16, 2, 1000);
    auto item = lib().item(output("wav"));
    auto caps = queryAs<apm::IOutputCaps>(item.get(), apm::IID_IOutputCaps);
    Com<apm::IUnknown> filter;
    apm::StreamFormat format = pcm.format;
    ASSERT_TRUE(lib().manager()->CreateOutput(caps.get(), filter.out(), &format, 0));
    auto file = queryAs<apm::IOutputFile>(filter.get(), apm::IID_IOutputFile);
    auto writer = queryAs<apm::IDataWriter>(filter.get(), apm::IID_IDataWriter);
    auto seeker = queryAs<apm::IFrameSeek>(filter.get(), apm::IID_IFrameSeek);
    auto control = queryAs<apm::IStreamControl>(filter.get(), apm::IID_IStreamControl);
    ASSERT_TRUE(file->CreateFile(path("seek.wav").c_str()));
    ASSERT_TRUE(control->Start(0));
    ASSERT_TRUE(writer->Write(pcm.bytes.data(), static_cast<std::uint32_t>(pcm.bytes.size())));
    // Seeking back to frame 100 places the next write at byte 400, overwriting frames that were
    // already written.
    ASSERT_TRUE(seeker->SeekFrame(100, apm::Seek_Begin));
    EXPECT_EQ(seeker->FramePosition(), 100);
    const std::vector<std::uint8_t> zeros(400, 0);
    ASSERT_TRUE(writer->Write(zeros.data(), 400)); // frames 100 ... 199
    ASSERT_TRUE(seeker->SeekFrame(1500, apm::Seek_Begin)); // 500 frames of silence
    ASSERT_TRUE(control->Stop(0));
    // After Stop a write is refused; the result is the writer's.
    EXPECT_FALSE(writer->Write(zeros.data(), 4));

    const ReadResult read = readThrough(lib(), path("seek.wav"));
    ASSERT_TRUE(read.ok);
    // The seek to frame 1500 past the end extends the file to 1500 frames. Bytes 0–399 are
    // original, 400–799 are zero, 800–3999 are original frames 200–999, and bytes from 4000 on are
    // silence.
    ASSERT_EQ(read.pcm.frames(), 1500);
    EXPECT_EQ(0, std::memcmp(read.pcm.bytes.data(), pcm.bytes.data(), 400));
    EXPECT_TRUE(std::all_of(read.pcm.bytes.begin() + 400, read.pcm.bytes.begin() + 800, [](auto b) { return b == 0; }));
    EXPECT_EQ(0, std::memcmp(read.pcm.bytes.data() + 800, pcm.bytes.data() + 800, 3200));
    EXPECT_TRUE(std::all_of(read.pcm.bytes.begin() + 4000, read.pcm.bytes.end(), [](auto b) { return b == 0; }));
}

TEST_F(RoundTrip, ACompressedOutputCannotMoveBack)
{
    const Pcm pcm = makeSignal(44100, 16, 2, 1000);
    auto item = lib().item(output("flac"));
    auto caps = queryAs<apm::IOutputCaps>(item.get(), apm::IID_IOutputCaps);
    Com<apm::IUnknown> filter;
    apm::StreamFormat format = pcm.format;
    // The flac writer moves forward only.
    ASSERT_TRUE(lib().manager()->CreateOutput(caps.get(), filter.out(), &format, 0));
    auto file = queryAs<apm::IOutputFile>(filter.get(), apm::IID_IOutputFile);
    auto writer = queryAs<apm::IDataWriter>(filter.get(), apm::IID_IDataWriter);
    auto seeker = queryAs<apm::IFrameSeek>(filter.get(), apm::IID_IFrameSeek);
    ASSERT_TRUE(file->CreateFile(path("back.flac").c_str()));
    ASSERT_TRUE(writer->Write(pcm.bytes.data(), static_cast<std::uint32_t>(pcm.bytes.size())));
    // Frame 1000 is where the written data ends, so the seek is accepted. Moving back to frame 10
    // is refused, and the reason appears in the caps' message.
    EXPECT_TRUE(seeker->SeekFrame(1000, apm::Seek_Begin));
    EXPECT_FALSE(seeker->SeekFrame(10, apm::Seek_Begin));
    auto message = queryAs<apm::IPluginMessage>(static_cast<apm::ICapsState*>(caps.get()), apm::IID_IPluginMessage);
    EXPECT_NE(std::string(message->Text()).find("cannot move back"), std::string::npos);
}

} // namespace
} // namespace quen::test
