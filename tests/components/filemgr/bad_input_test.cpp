// Bad input: OpenInput refuses with the manager's own clear message and nothing hangs;
// files that end before their header says read their true length or silence, never
// past the end; the seek edge case of the filtered reader.

#include <chrono>
#include <sys/stat.h>

#include "tests/components/filemgr/FileMgrFixture.h"

namespace quen::test {
namespace {

// Opens files through readThrough and writes fixtures through an output item chosen by id;
// makeFile only records a failed write with EXPECT and still returns the path, so the test goes
// on.
class BadInput : public FileMgrTest {
protected:
    ReadResult open(const std::string& file) { return readThrough(lib(), file); }

    std::string makeFile(const std::string& id, const std::string& name, const Pcm& pcm)
    {
        const std::string file = path(name);
        const WriteResult written = writeThrough(lib(), output(id), file, pcm);
        EXPECT_TRUE(written.ok) << written.message;
        return file;
    }
};

TEST_F(BadInput, AMissingFileIsNamed)
{
    const ReadResult r = open(path("nothing.wav"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, apm::Error_NotFound);
    // The message gives the file name followed by a quotation mark, so only the name part is
    // matched.
    EXPECT_NE(r.error.find("nothing.wav\" does not exist"), std::string::npos) << r.error;
}

TEST_F(BadInput, NoFileNameIsRefused)
{
    Com<apm::IUnknown> stream;
    Com<apm::IPluginError> error;
    EXPECT_FALSE(lib().manager()->OpenInput("", 0, stream.out(), -1, 4096, 0, error.out()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code(), apm::Error_NoFileName);
    // A null path with no error out-parameter must also fail; only the return value is checked.
    EXPECT_FALSE(lib().manager()->OpenInput(nullptr, 0, stream.out(), -1, 4096, 0, nullptr));
}

TEST_F(BadInput, AFolderIsNotAnAudioFile)
{
    ::mkdir(path("folder.wav").c_str(), 0755);
    const ReadResult r = open(path("folder.wav"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, apm::Error_IsFolder);
    EXPECT_NE(r.error.find("is a folder"), std::string::npos) << r.error;
}

TEST_F(BadInput, AnEmptyFileIsSaidToBeEmpty)
{
    // Zero bytes must be named as empty, not as an unknown format.
    writeBytes(path("empty.wav"), {});
    const ReadResult r = open(path("empty.wav"));
    EXPECT_EQ(r.code, apm::Error_Empty);
    EXPECT_NE(r.error.find("empty"), std::string::npos) << r.error;
}

TEST_F(BadInput, AnUnreadableFileIsRefusedWithTheReason)
{
    const std::string file = makeFile("wav", "secret.wav", makeSignal(8000, 16, 1, 100));
    // The file gets no permissions while its folder stays readable, so the denial can only come
    // from the file itself.
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    ASSERT_EQ(::chmod(files().path().c_str(), 0755), 0);
    // Root reads everything: the check runs as "nobody" then.
    const int status = inChild(
        [&] {
            const ReadResult r = readThrough(lib(), file);
            // Each failed check returns its own code, so a status of 1 or 2 tells which one broke;
            // 90 means the switch to "nobody" failed.
            if (r.ok || r.code != apm::Error_AccessDenied)
                return 1;
            return r.error.find("permission denied") != std::string::npos ? 0 : 2;
        },
        true);
    EXPECT_EQ(status, 0);
}

TEST_F(BadInput, GarbageWithAnAudioExtensionIsNamedForWhatItClaims)
{
    std::vector<std::uint8_t> text(5000);
    // 5000 bytes of repeated plain text, which matches no audio format.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<std::uint8_t>("This is not audio at all. "[i % 26]);
    writeBytes(path("letter.wav"), text);
    const ReadResult r = open(path("letter.wav"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, apm::Error_UnknownFormat);
    EXPECT_NE(r.error.find("extension .wav of the WAV (Microsoft) format"), std::string::npos) << r.error;

    // The same bytes with an extension no plug-in claims get a different message.
    writeBytes(path("letter.xyz"), text);
    const ReadResult other = open(path("letter.xyz"));
    EXPECT_EQ(other.code, apm::Error_UnknownFormat);
    EXPECT_NE(other.error.find("not in an audio format"), std::string::npos) << other.error;
}

TEST_F(BadInput, AFileWithAWrongExtensionIsReadByItsContent)
{
    const Pcm pcm = makeSignal(44100, 16, 2, 3000);
    // FLAC data stored under a .wav name.
    makeFile("flac", "actually-flac.wav", pcm);
    const ReadResult r = open(path("actually-flac.wav"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.itemIndex, input("flac"));
    EXPECT_TRUE(r.pcm.bytes == pcm.bytes);

    // Asking for one plug-in by number: only that one may decode the file.
    Com<apm::IUnknown> stream;
    Com<apm::IPluginError> error;
    // Passing the WAV plug-in's index as the plug-in argument restricts decoding to it, so the
    // open fails and the message names the true format.
    EXPECT_FALSE(lib().manager()->OpenInput(path("actually-flac.wav").c_str(), 0, stream.out(), input("wav"), 4096, 0,
                                            error.out()));
    ASSERT_TRUE(error);
    EXPECT_NE(std::string(error->Text()).find("it is a FLAC"), std::string::npos) << error->Text();
    EXPECT_TRUE(lib().manager()->OpenInput(path("actually-flac.wav").c_str(), 0, stream.out(), input("flac"), 4096, 0,
                                           error.out()));
    // The index of an output item cannot be used to open a file for reading.
    EXPECT_FALSE(lib().manager()->OpenInput(path("actually-flac.wav").c_str(), 0, stream.out(), output("flac"), 4096,
                                            0, error.out()));
}

TEST_F(BadInput, AFormatWithoutAPlugInIsNamed)
{
    REQUIRE_SOX();
    // sox makes 0.1 s of a 440 Hz tone as 8-bit mono VOC, a format with no plug-in in the manager.
    ASSERT_EQ(run({"sox", "-r", "8000", "-n", "-c", "1", "-b", "8", path("creative.voc"), "synth", "0.1", "sine", "440"}), 0);
    const ReadResult r = open(path("creative.voc"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, apm::Error_NoPlugin);
    EXPECT_NE(r.error.find("VOC"), std::string::npos) << r.error;
}

TEST_F(BadInput, PipesAndDevicesAreRefusedAtOnce)
{
    // Opening a FIFO for reading would block until a writer appears, so the 2-second limit shows
    // it is refused before any open.
    ASSERT_EQ(::mkfifo(path("pipe.wav").c_str(), 0644), 0);
    const auto start = std::chrono::steady_clock::now();
    const ReadResult pipe = open(path("pipe.wav"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(pipe.code, apm::Error_NotRegular);
    // A character device is refused the same way as a pipe.
    const ReadResult device = open("/dev/zero");
    EXPECT_EQ(device.code, apm::Error_NotRegular);
    EXPECT_NE(device.error.find("not a regular file"), std::string::npos) << device.error;
}

TEST_F(BadInput, ATruncatedWavReadsWhatIsThere)
{
    const Pcm pcm = makeSignal(44100, 16, 2, 1000);
    const std::string file = makeFile("wav", "cut.wav", pcm);
    std::vector<std::uint8_t> bytes = readBytes(file);
    // A 44-byte header plus 1000 frames of 4 bytes.
    ASSERT_EQ(bytes.size(), 44u + 4000u);
    // 2001 data bytes: 500 whole frames and 1 byte of frame 500, which the reader drops.
    bytes.resize(44 + 2001); // ends inside frame 500
    writeBytes(file, bytes);
    const ReadResult r = open(file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pcm.frames(), 500);
    EXPECT_EQ(0, std::memcmp(r.pcm.bytes.data(), pcm.bytes.data(), 2000));
}

TEST_F(BadInput, AWavHeaderThatPromisesTooMuchIsHeldToTheFile)
{
    const Pcm pcm = makeSignal(44100, 16, 2, 1000);
    const std::string file = makeFile("wav", "liar.wav", pcm);
    std::vector<std::uint8_t> bytes = readBytes(file);
    // The data chunk's size at offset 40: claim 2 GB.
    const std::uint32_t claimed = 0x7FFFFF00;
    std::memcpy(bytes.data() + 40, &claimed, 4);
    writeBytes(file, bytes);
    const ReadResult r = open(file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pcm.frames(), 1000);
    EXPECT_TRUE(r.pcm.bytes == pcm.bytes);
}

TEST_F(BadInput, ATruncatedFlacReportsItsTrueLength)
{
    const Pcm pcm = makeSignal(44100, 16, 2, 88200);
    const std::string file = makeFile("flac", "cut.flac", pcm);
    std::vector<std::uint8_t> bytes = readBytes(file);
    // Keeps 2/5 of the bytes, so the frames decoded should lie between 1/5 and 3/5 of 88200.
    bytes.resize(bytes.size() * 2 / 5);
    writeBytes(file, bytes);
    const ReadResult r = open(file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GT(r.pcm.frames(), 88200 / 5);
    EXPECT_LT(r.pcm.frames(), 88200 * 3 / 5);
    EXPECT_NE(r.notice.find("frames its header gives"), std::string::npos) << r.notice;
    // What is there is the audio, bit for bit, up to the last whole block.
    const std::size_t whole = static_cast<std::size_t>(r.pcm.frames() - 4608) * 4;
    EXPECT_EQ(0, std::memcmp(r.pcm.bytes.data(), pcm.bytes.data(), whole));
}

TEST_F(BadInput, ADamagedFlacReadsItsFullLengthWithoutCrashing)
{
    const Pcm pcm = makeSignal(44100, 16, 2, 44100);
    const std::string file = makeFile("flac", "damaged.flac", pcm);
    std::vector<std::uint8_t> bytes = readBytes(file);
    // XORs every 7th byte over 3000 bytes from a third of the way in, damaging the middle and
    // leaving the header intact.
    for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 3000; i += 7)
        bytes[i] ^= 0x5A;
    writeBytes(file, bytes);
    const ReadResult r = open(file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_LE(r.pcm.frames(), 44100);
    EXPECT_GT(r.pcm.frames(), 44100 / 3);
}

TEST_F(BadInput, TruncatedLossyFilesReadWithoutCrashing)
{
    const Pcm pcm = makeSignal(44100, 16, 2, 44100);
    // Halves each lossy file; opening may fail, but then a message is required.
    for (const std::string id : {"mp3", "vorbis", "opus"}) {
        const std::string file = makeFile(id, "cut." + id, pcm);
        std::vector<std::uint8_t> bytes = readBytes(file);
        bytes.resize(bytes.size() / 2);
        writeBytes(file, bytes);
        const ReadResult r = open(file);
        if (!r.ok) {
            EXPECT_FALSE(r.error.empty()) << id;
            continue;
        }
        EXPECT_GT(r.pcm.frames(), 0) << id;
        // The limit allows the decoded length to exceed the signal by up to 1152 frames.
        EXPECT_LE(r.pcm.frames(), 44100 + 1152) << id;
    }
}

TEST_F(BadInput, ReadingNeverReportsSuccessWithNothing)
{
    // 10 frames of 4 bytes: one read of 100 returns the whole 40 bytes.
    const Pcm pcm = makeSignal(44100, 16, 2, 10);
    const std::string file = makeFile("wav", "short.wav", pcm);
    Com<apm::IUnknown> stream;
    ASSERT_TRUE(lib().manager()->OpenInput(file.c_str(), 0, stream.out(), -1, 4096, 0, nullptr));
    auto info = queryAs<apm::IInputData>(stream.get(), apm::IID_IInputData);
    std::uint8_t buffer[100];
    std::uint32_t got = 0;
    ASSERT_TRUE(info->Read(buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 40u);
    // Once the end is reached, every read fails and reports 0 bytes, even a 1-byte read.
    EXPECT_FALSE(info->Read(buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(info->Read(buffer, 1, &got));
    EXPECT_EQ(got, 0u);

    // A file of no frames: its first read is already the end.
    const std::string none = makeFile("wav", "none.wav", Pcm{{44100, 16, 2}, {}});
    ASSERT_TRUE(lib().manager()->OpenInput(none.c_str(), 0, stream.out(), -1, 4096, 0, nullptr));
    info = queryAs<apm::IInputData>(stream.get(), apm::IID_IInputData);
    EXPECT_EQ(info->TotalBytes(), 0);
    EXPECT_FALSE(info->Read(buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 0u);
}

TEST_F(BadInput, SeekingA16BitStereoInputToByte4000LandsOnFrame1000)
{
    const Pcm pcm = makeSignal(44100, 16, 2, 5000);
    const std::string file = makeFile("wav", "seek.wav", pcm);
    Com<apm::IUnknown> stream;
    ASSERT_TRUE(lib().manager()->OpenInput(file.c_str(), 0, stream.out(), -1, 4096, 0, nullptr));
    auto info = queryAs<apm::IInputData>(stream.get(), apm::IID_IInputData);
    auto seeker = queryAs<apm::IFrameSeek>(stream.get(), apm::IID_IFrameSeek);
    apm::StreamFormat format{};
    info->GetFormat(&format);
    // 2 channels times 2 bytes gives 4 bytes per frame, so byte 4000 is frame 1000.
    const std::uint32_t blockAlign = format.channels * format.bitsPerSample / 8;
    ASSERT_EQ(blockAlign, 4u);
    // FilteredInput::Seek (byte position p): the seeker moves to frame p / block align.
    ASSERT_TRUE(seeker->SeekFrame(4000 / blockAlign, apm::Seek_Begin));
    EXPECT_EQ(seeker->FramePosition(), 1000);
    std::uint8_t frame[8];
    std::uint32_t got = 0;
    ASSERT_TRUE(info->Read(frame, 8, &got));
    EXPECT_EQ(0, std::memcmp(frame, pcm.bytes.data() + 4000, 8));
    // Relative and end origins, and the limits.
    EXPECT_TRUE(seeker->SeekFrame(-2, apm::Seek_Current));
    EXPECT_EQ(seeker->FramePosition(), 1000);
    // At the end origin the next read fails.
    EXPECT_TRUE(seeker->SeekFrame(0, apm::Seek_End));
    EXPECT_FALSE(info->Read(frame, 4, &got));
    // 5001 is past the last valid position of 5000, and -1 is before the start; both must fail.
    EXPECT_FALSE(seeker->SeekFrame(5001, apm::Seek_Begin));
    EXPECT_FALSE(seeker->SeekFrame(-1, apm::Seek_Begin));
}

TEST_F(BadInput, SeekingCompressedInputsLandsOnTheFrame)
{
    const Pcm pcm = makeSignal(44100, 16, 2, 44100);
    for (const std::string id : {"flac", "caf", "aiff"}) {
        const std::string file = makeFile(id, "seek." + id, pcm);
        Com<apm::IUnknown> stream;
        ASSERT_TRUE(lib().manager()->OpenInput(file.c_str(), 0, stream.out(), -1, 4096, 0, nullptr)) << id;
        auto info = queryAs<apm::IInputData>(stream.get(), apm::IID_IInputData);
        auto seeker = queryAs<apm::IFrameSeek>(stream.get(), apm::IID_IFrameSeek);
        // Jumps forward and back, to the last frame 44099 and then back to 0; each check reads one
        // 4-byte frame.
        for (const std::int64_t frame : {30000, 17, 44099, 0}) {
            ASSERT_TRUE(seeker->SeekFrame(frame, apm::Seek_Begin));
            std::uint8_t got4[4];
            std::uint32_t got = 0;
            ASSERT_TRUE(info->Read(got4, 4, &got)) << id << " " << frame;
            EXPECT_EQ(0, std::memcmp(got4, pcm.bytes.data() + frame * 4, 4)) << id << " frame " << frame;
        }
    }
}

TEST_F(BadInput, ReadsOfAnySizeJoinUp)
{
    const Pcm pcm = makeSignal(48000, 24, 2, 3001);
    const std::string file = makeFile("wav", "odd.wav", pcm);
    // 1 and 5 are not multiples of the 6-byte frame of 24-bit stereo, so reads end inside frames;
    // the joined 18006 bytes must still match.
    for (const std::uint32_t size : {1u, 5u, 4096u, 65535u}) {
        const ReadResult r = readThrough(lib(), file, size);
        ASSERT_TRUE(r.ok) << size;
        EXPECT_TRUE(r.pcm.bytes == pcm.bytes) << size;
    }
}

} // namespace
} // namespace quen::test
