// Files whose chunk structure is damaged: the manager walks RIFF, RF64, Wave64 and AIFF
// chunks before libsndfile, opens the audio behind damaged metadata (saying what was left
// out), refuses a file whose audio cannot be found with its own message, holds a file that
// ends early to what it holds, and never waits for ever on a decoder.

#include <chrono>
#include <future>
#include <thread>

#include "components/filemgr/src/ByteSource.h"
#include "components/filemgr/src/Decoder.h"
#include "tests/components/filemgr/FileMgrFixture.h"

namespace quen::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
void le(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void be(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A RIFF chunk; size overrides the size field.
Bytes chunk(const std::string& id, const Bytes& body, std::int64_t size = -1)
{
    Bytes out;
    append(out, id);
    le(out, size < 0 ? body.size() : static_cast<std::uint64_t>(size), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
    return out;
}

Bytes fmt16(std::uint32_t channels, std::uint32_t rate = 8000)
{
    Bytes body;
    le(body, 1, 2);
    le(body, channels, 2);
    le(body, rate, 4);
    le(body, rate * channels * 2, 4);
    le(body, channels * 2, 2);
    le(body, 16, 2);
    return body;
}

// Ten mono 16-bit frames 1, 2, ... 10.
Bytes tenFrames()
{
    Bytes data;
    for (int i = 1; i <= 10; ++i)
        le(data, static_cast<std::uint64_t>(i), 2);
    return data;
}

Bytes riff(const std::vector<Bytes>& chunks)
{
    Bytes body;
    append(body, "WAVE");
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes out;
    append(out, "RIFF");
    le(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A LIST/INFO chunk whose one entry claims entrySize bytes (8 are there).
Bytes infoList(std::uint32_t entrySize, const std::string& entry = "XXXX", std::int64_t listSize = -1)
{
    Bytes body;
    append(body, "INFO");
    append(body, entry);
    le(body, entrySize, 4);
    append(body, "abcdefgh");
    return chunk("LIST", body, listSize);
}

// Runs body on a thread of its own and waits up to seconds: a decoder that spins fails the
// test instead of hanging it (the thread is left behind).
template <typename Result>
bool finishes(std::function<Result()> body, double seconds, Result& result)
{
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    std::thread([promise, body] { promise->set_value(body()); }).detach();
    if (future.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready)
        return false;
    result = future.get();
    return true;
}

class Structure : public FileMgrTest {
protected:
    ReadResult open(const std::string& name, const Bytes& bytes)
    {
        const std::string file = path(name);
        writeBytes(file, bytes);
        ReadResult r;
        const ManagerLibrary& library = lib();
        EXPECT_TRUE(finishes<ReadResult>([&library, file] { return readThrough(library, file); }, 1.0, r))
            << name << " was not opened within a second";
        return r;
    }
};

TEST_F(Structure, DamagedMetadataIsLeftOutAndTheAudioOpens)
{
    const Bytes fmt = chunk("fmt ", fmt16(1));
    const Bytes data = chunk("data", tenFrames());
    Bytes labl;
    append(labl, "adtl");
    append(labl, "labl");
    le(labl, 2, 4); // shorter than its cue id
    append(labl, "ab");
    Bytes cue;
    le(cue, 1000, 4); // a thousand cue points in 24 bytes
    cue.resize(28);
    const struct {
        const char* name;
        Bytes file;
        const char* damaged; // in the notice
    } cases[] = {
        // The entry's size brings libsndfile's INFO parser back to the same entry for ever.
        {"info-entry-wraps-after-data", riff({fmt, data, infoList(0xFFFFFFF4)}), "\"LIST\" chunk at byte 64"},
        {"info-entry-wraps-before-data", riff({fmt, infoList(0xFFFFFFF4), data}), "\"LIST\" chunk at byte 36"},
        {"info-entry-beyond-the-file", riff({fmt, data, infoList(0xFFFFFFF0, "INAM")}), "entry \"INAM\""},
        {"list-beyond-the-file", riff({fmt, data, infoList(8, "INAM", 0xFFFFFFF0)}), "claims 4294967280 bytes"},
        {"label-shorter-than-its-id", riff({fmt, chunk("LIST", labl), data}), "\"labl\" entry of 2 bytes"},
        {"cue-count-beyond-the-chunk", riff({fmt, chunk("cue ", cue), data}), "1000 cue points"},
    };
    for (const auto& c : cases) {
        const ReadResult r = open(std::string(c.name) + ".wav", c.file);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        EXPECT_TRUE(r.pcm.bytes == tenFrames()) << c.name;
        EXPECT_NE(r.notice.find("damaged metadata"), std::string::npos) << c.name << ": " << r.notice;
        EXPECT_NE(r.notice.find(c.damaged), std::string::npos) << c.name << ": " << r.notice;
    }
}

TEST_F(Structure, AFileWhoseAudioCannotBeFoundIsRefusedWithTheReason)
{
    const Bytes fmt = chunk("fmt ", fmt16(1));
    const Bytes data = chunk("data", tenFrames());
    Bytes rf64 = riff({fmt, data});
    std::memcpy(rf64.data(), "RF64", 4);
    const struct {
        const char* name;
        Bytes file;
        apm::ErrorCode code;
        const char* reason;
    } cases[] = {
        {"fifty-thousand-channels", riff({chunk("fmt ", fmt16(50000)), data}), apm::Error_Unsupported,
         "has 50000 channels; the plug-ins read at most 64"},
        {"list-beyond-the-file-before-data", riff({fmt, infoList(8, "INAM", 0xFFFFFFF0), data}), apm::Error_Corrupt,
         "the audio is not found before it"},
        {"short-format", riff({chunk("fmt ", Bytes(8)), data}), apm::Error_Corrupt, "has 8 bytes, fewer than 16"},
        {"no-data", riff({fmt, chunk("JUNK", Bytes(4))}), apm::Error_Corrupt, "no \"data\" chunk"},
        {"no-channels", riff({chunk("fmt ", fmt16(0)), data}), apm::Error_Corrupt, "0 channels"},
        {"rf64-without-ds64", rf64, apm::Error_Corrupt, "\"ds64\""},
    };
    for (const auto& c : cases) {
        const ReadResult r = open(std::string(c.name) + ".wav", c.file);
        ASSERT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.name << ": " << r.error;
        EXPECT_NE(r.error.find(c.name), std::string::npos) << c.name << ": the file is named in " << r.error;
    }
}

TEST_F(Structure, AFileThatEndsEarlyOpensWithWhatItHoldsAndSaysSo)
{
    const Bytes fmt = chunk("fmt ", fmt16(1));
    Bytes headerOnly = riff({fmt});
    append(headerOnly, "data");
    le(headerOnly, 2000, 4);
    Bytes cut = riff({fmt, chunk("data", tenFrames(), 2000)});
    const ReadResult empty = open("header-only.wav", headerOnly);
    ASSERT_TRUE(empty.ok) << empty.error;
    EXPECT_EQ(empty.pcm.frames(), 0);
    EXPECT_NE(empty.notice.find("ends after 0 of the 1000 frames its header gives"), std::string::npos) << empty.notice;
    const ReadResult part = open("cut-short.wav", cut);
    ASSERT_TRUE(part.ok) << part.error;
    EXPECT_TRUE(part.pcm.bytes == tenFrames());
    EXPECT_NE(part.notice.find("ends after 10 of the 1000 frames its header gives"), std::string::npos) << part.notice;

    // AIFF: the frame count of COMM promises more than SSND holds.
    Bytes comm;
    be(comm, 1, 2);
    be(comm, 1000, 4);
    be(comm, 16, 2);
    const std::uint8_t rate8000[10] = {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0};
    comm.insert(comm.end(), rate8000, rate8000 + 10);
    Bytes ssnd(8, 0);
    for (int i = 1; i <= 10; ++i)
        be(ssnd, static_cast<std::uint64_t>(i), 2);
    Bytes aiff;
    append(aiff, "AIFF");
    for (const auto& [id, body] : {std::pair<std::string, Bytes>{"COMM", comm}, {"SSND", ssnd}}) {
        append(aiff, id);
        be(aiff, body.size(), 4);
        aiff.insert(aiff.end(), body.begin(), body.end());
    }
    Bytes form;
    append(form, "FORM");
    be(form, aiff.size(), 4);
    form.insert(form.end(), aiff.begin(), aiff.end());
    const ReadResult a = open("cut-short.aiff", form);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(a.pcm.bytes == tenFrames());
    EXPECT_NE(a.notice.find("ends after 10 of the 1000 frames its header gives"), std::string::npos) << a.notice;
}

TEST_F(Structure, DamagedChunksOfAiffAndWave64FilesAreLeftOutToo)
{
    const Pcm pcm = makeSignal(44100, 16, 2, 1000);
    for (const std::string id : {"aiff", "w64"}) {
        const std::string file = path("damaged." + id);
        ASSERT_TRUE(writeThrough(lib(), output(id), file, pcm).ok) << id;
        Bytes bytes = readBytes(file);
        if (id == "aiff") {
            // A MARK chunk that counts 500 markers in 2 bytes of room.
            append(bytes, "MARK");
            be(bytes, 4, 4);
            be(bytes, 500, 2);
            be(bytes, 0, 2);
            const std::uint32_t form = static_cast<std::uint32_t>(bytes.size() - 8);
            for (int i = 0; i < 4; ++i)
                bytes[4 + i] = static_cast<std::uint8_t>(form >> (8 * (3 - i)));
        } else {
            // A chunk after the data that claims far more than the file holds.
            bytes.resize((bytes.size() + 7) / 8 * 8);
            append(bytes, "levl");
            bytes.insert(bytes.end(), 12, 0);
            le(bytes, 0xFFFFFFFFFFull, 8);
            bytes.insert(bytes.end(), 16, 0);
            const std::uint64_t total = bytes.size();
            for (int i = 0; i < 8; ++i)
                bytes[16 + i] = static_cast<std::uint8_t>(total >> (8 * i));
        }
        const ReadResult r = open("damaged2." + id, bytes);
        ASSERT_TRUE(r.ok) << id << ": " << r.error;
        EXPECT_TRUE(r.pcm.bytes == pcm.bytes) << id;
        EXPECT_NE(r.notice.find("damaged metadata"), std::string::npos) << id << ": " << r.notice;
    }
}

TEST_F(Structure, FindingsOfTheFuzzTargetsAreRefusedWithTheManagersMessage)
{
    const struct {
        const char* input; // a fuzz target's input: its format byte, then the file
        const char* name;
        const char* reason;
    } cases[] = {
        // libsndfile leaked the Vorbis codec setup of this file (a damaged comment header).
        {"ogg_input/ogg_vorbis_bad_comment_header_leak", "leak.ogg", "damaged Ogg Vorbis file"},
        // The same leak, the Vorbis stream found after a damaged Opus page.
        {"ogg_input/ogg_vorbis_after_damaged_opus_page_leak", "leak2.ogg", "damaged Ogg Vorbis file"},
        // An AIFF sample rate of about 10^4000.
        {"pcm_input/aiff_huge_rate", "rate.aiff", "samples per second"},
    };
    for (const auto& c : cases) {
        const Bytes input = readBytes(std::string(FUZZ_REGRESSIONS) + c.input);
        ASSERT_FALSE(input.empty()) << c.input;
        const ReadResult r = open(c.name, Bytes(input.begin() + 1, input.end()));
        EXPECT_FALSE(r.ok) << c.input;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.input << ": " << r.error;
    }
}

// Bytes in memory whose reads take their time: a decoder that keeps reading them runs
// longer than the watch allows.
class SlowSource : public apm::impl::MemorySource {
public:
    using MemorySource::MemorySource;
    std::int64_t readAt(void* buffer, std::int64_t count, std::int64_t offset) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return MemorySource::readAt(buffer, count, offset);
    }
};

TEST(DecoderWatch, AnOpenThatRunsFarLongerThanTheFileExplainsIsStopped)
{
    // Large enough that libsndfile reads several times while opening and counting it.
    const Bytes file = riff({chunk("fmt ", fmt16(1)), chunk("data", Bytes(200000))});
    apm::impl::DecoderSetup setup;
    setup.displayPath = "slow.wav";
    setup.extension = "wav";
    setup.timeBase = std::chrono::milliseconds(1);
    setup.perMegabyte = std::chrono::milliseconds(0);
    apm::impl::Failure failure;
    auto decoder = apm::impl::Decoder::open(std::make_unique<SlowSource>(file.data(), file.size()), setup, failure);
    ASSERT_EQ(decoder, nullptr);
    EXPECT_NE(failure.text.find("ran far longer than a file of 200044 bytes needs"), std::string::npos) << failure.text;

    // The budget of bytes: a source whose reads keep coming back fails them once it is spent.
    apm::impl::MemorySource source(file.data(), file.size());
    source.arm(100, std::chrono::steady_clock::now() + std::chrono::hours(1));
    std::uint8_t buffer[64];
    SF_VIRTUAL_IO* io = apm::impl::ByteSource::virtualIo();
    EXPECT_EQ(io->read(buffer, 64, &source), 64);
    EXPECT_EQ(io->read(buffer, 64, &source), 0);
    EXPECT_TRUE(source.tripped());
}

TEST(DecoderWatch, AnOpenStuckInTheLibraryDoesNotHoldUpTheOthers)
{
    // Another open holds the library's lock and never lets go.
    std::promise<void> held;
    std::promise<void> release;
    std::thread stuck([&] {
        std::lock_guard lock(apm::impl::libraryOpenMutex());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    const Bytes file = riff({chunk("fmt ", fmt16(1)), chunk("data", tenFrames())});
    apm::impl::DecoderSetup setup;
    setup.displayPath = "other.wav";
    setup.extension = "wav";
    bool opened = false;
    EXPECT_TRUE(finishes<bool>(
        [file, setup] {
            apm::impl::Failure failure;
            return apm::impl::Decoder::open(std::make_unique<apm::impl::MemorySource>(file.data(), file.size()), setup,
                       failure) != nullptr;
        },
        10.0, opened));
    EXPECT_TRUE(opened);
    release.set_value();
    stuck.join();
}

} // namespace
} // namespace quen::test
