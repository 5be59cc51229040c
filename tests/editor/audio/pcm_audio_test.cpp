// CPCMAudio over streams made in the test: the float view of every stored depth, ranges
// outside the source, peaks from the peak file and from samples, the deferred peak build,
// and store sources written into a store's directory and read back.

#include <gtest/gtest.h>

#include <atomic>

#include <memory>

#include "editor/audio/PCMAudio.h"
#include "editor/audio/TempStore.h"
#include "platform/base/File.h"
#include "platform/base/FileSystem.h"
#include "tests/editor/audio/SourceTestSupport.h"

namespace quen::test {
namespace {

using audio::CPCMAudio;
using audio::FileIO;
using audio::FrameRange;
using audio::WaveFormat;
using platform::File;

class PcmAudio : public ::testing::Test {
protected:
    PcmAudio()
    {
        platform::createDirectory(files / "peaks");
        services.peakFolder = files / "peaks/";
        services.tempFolder = files.path();
        services.showMessage = [this](const audio::AudioMessage& message) { messages.push_back(message.id); };
    }

    // A staircase file of the format, as a FileIO source (a temporary file of the editor:
    // no file name, so its peaks are unnamed).
    std::unique_ptr<FileIO> stairStream(std::int64_t frames, const WaveFormat& format, bool deleteOnClose = false)
    {
        const std::string path = files / ("stairs" + std::to_string(++m_made) + ".raw");
        writeAll(path, staircase(frames, format));
        auto io = FileIO::Open(path, File::Read, 0);
        io->format = format;
        io->deleteOnClose = deleteOnClose;
        return io;
    }

    std::shared_ptr<CPCMAudio> stairSource(std::int64_t frames, const WaveFormat& format)
    {
        auto audio = CPCMAudio::Create(services);
        EXPECT_TRUE(audio->Attach(stairStream(frames, format)));
        return audio;
    }

    TempFolder files;
    audio::SourceServices services;
    std::vector<int> messages;

private:
    int m_made = 0;
};

TEST_F(PcmAudio, EightBitMonoOfAThousandBytes)
{
    const auto format = WaveFormat::Pcm(22050, 8, 1);
    auto audio = stairSource(1000, format);
    EXPECT_EQ(audio->GetLength(), 1000);
    EXPECT_EQ(audio->GetFrameBytes(), 4);
    EXPECT_EQ(audio->GetFloatSize(), 4000);
    EXPECT_EQ(audio->GetSourceFormat(), format);
    const WaveFormat view = audio->GetFormat();
    EXPECT_EQ(view.formatTag, WaveFormat::TagFloat);
    EXPECT_EQ(view.bitsPerSample, 32);
    EXPECT_EQ(view.blockAlign, 4);
    EXPECT_EQ(view.avgBytesPerSec, 22050u * 4);
    EXPECT_STREQ(audio->GetRuntimeClassName(), "CPCMAudio");
    // Byte 0 is −128/127 and 255 is 1.0 (unsigned with 128 as silence).
    const auto block = audio->GetSamples({0, 1000});
    EXPECT_EQ(block.frames, 1000);
    EXPECT_EQ(block.ByteSize(), 4000u);
    EXPECT_FLOAT_EQ(block.samples[0], -128.0f / 127.0f);
    EXPECT_FLOAT_EQ(block.samples[128], 0.0f);
    EXPECT_FLOAT_EQ(block.samples[255], 1.0f);
}

// Every stored depth, mono and stereo, read in ranges that begin before the start, cross
// the end, lie wholly outside, and follow each other (no seek) or jump back (a seek).
TEST_F(PcmAudio, EveryDepthReadsItsStaircaseWithZerosOutside)
{
    const WaveFormat floats{WaveFormat::TagFloat, 2, 48000, 48000 * 8, 8, 32, 0};
    const WaveFormat formats[] = {WaveFormat::Pcm(8000, 8, 1), WaveFormat::Pcm(44100, 16, 2),
        WaveFormat::Pcm(48000, 24, 2), WaveFormat::Pcm(96000, 32, 1), floats, WaveFormat::Pcm(44100, 24, 6)};
    const FrameRange ranges[] = {{0, 700}, {700, 1500}, {1500, 3000}, {-300, 20}, {2900, 3200}, {5000, 5100},
        {10, 11}, {-5, -1}, {17000, 90000}, {40, 30}};
    for (const auto& format : formats) {
        SCOPED_TRACE(testing::Message() << "tag " << format.formatTag << ", " << format.bitsPerSample << " bits, "
                                        << format.channels << " channels");
        const std::int64_t length = 3001; // more than one read of 64 KiB for the wide formats
        auto audio = stairSource(length, format);
        ASSERT_EQ(audio->GetLength(), length);
        for (const auto& range : ranges) {
            const auto block = audio->GetSamples(range);
            ASSERT_EQ(block.frames, std::max(0, range.end - range.start));
            ASSERT_EQ(block.samples.size(), static_cast<std::size_t>(block.frames) * format.channels);
            EXPECT_EQ(firstWrongFrame(block.samples.data(), range.start, block.frames, length, format), -1)
                << "range " << range.start << ".." << range.end;
        }
    }
}

TEST_F(PcmAudio, PeaksFromThePeakFileAndFromSamples)
{
    // 16-bit mono staircase: sample f is 7f + 1, so run r of 256 frames spans 1792r + 1 ..
    // 1792r + 1786.
    const auto format = WaveFormat::Pcm(44100, 16, 1);
    auto audio = stairSource(1000, format); // 3 records; frames 768..999 have none
    const auto scale = [](int v) { return audio::SampleToFloat16(static_cast<std::int16_t>(v)); };

    // 255 frames give one entry: the one holding the start (frame 300 is in run 1).
    auto one = audio->GetPeaks({300, 555}, true);
    ASSERT_EQ(one.count, 1);
    EXPECT_EQ(one.framesPerEntry, 256);
    EXPECT_EQ(one.Min(0, 0), scale(1792 + 1));
    EXPECT_EQ(one.Max(0, 0), scale(1792 + 1786));

    auto all = audio->GetPeaks({0, 1000}, true);
    ASSERT_EQ(all.count, 3);
    EXPECT_EQ(all.Min(2, 0), scale(2 * 1792 + 1));
    EXPECT_EQ(all.Max(2, 0), scale(2 * 1792 + 1786));

    // Entries the peak file does not hold (the trailing frames, before the start) are zeros;
    // the part it holds is still given.
    auto tail = audio->GetPeaks({512, 1024}, true);
    ASSERT_EQ(tail.count, 2);
    EXPECT_EQ(tail.Max(0, 0), scale(2 * 1792 + 1786));
    EXPECT_EQ(tail.Min(1, 0), 0.0f);
    EXPECT_EQ(tail.Max(1, 0), 0.0f);
    auto before = audio->GetPeaks({-512, 0}, true);
    ASSERT_EQ(before.count, 2);
    EXPECT_EQ(before.values, std::vector<float>(4, 0.0f));

    auto samples = audio->GetPeaks({998, 1001}, false);
    ASSERT_EQ(samples.count, 3);
    EXPECT_EQ(samples.framesPerEntry, 1);
    EXPECT_EQ(samples.Min(0, 0), stairFloat(998, format));
    EXPECT_EQ(samples.Max(1, 0), stairFloat(999, format));
    EXPECT_EQ(samples.Max(2, 0), 0.0f); // past the end
}

TEST_F(PcmAudio, AFormatThatCannotBeSummarisedIsNotAttached)
{
    auto stream = stairStream(100, WaveFormat::Pcm(44100, 16, 2));
    stream->format.blockAlign = 3; // not channels × bytes per sample
    auto audio = CPCMAudio::Create(services);
    EXPECT_FALSE(audio->Attach(std::move(stream)));
    EXPECT_EQ(audio->GetLength(), 0);
}

TEST_F(PcmAudio, APeakFileThatCannotBeCreatedShowsMessage185AndPeaksStayInMemory)
{
    services.peakFolder = files / "missing/";
    std::atomic<bool> told{false};
    services.peaksInMemoryTold = &told;
    for (int source = 0; source < 2; ++source) {
        auto audio = CPCMAudio::Create(services);
        ASSERT_TRUE(audio->Attach(stairStream(1000, WaveFormat::Pcm(44100, 16, 1))));
        EXPECT_EQ(audio->GetLength(), 1000);
    }
    // Told once, for the first source.
    EXPECT_EQ(messages, std::vector<int>{audio::msg::CannotCreatePeakFile});
    services.peaksInMemoryTold = nullptr;

    // A build the user stops is no such failure: nothing is shown.
    messages.clear();
    services.peakFolder = files / "peaks/";
    RecordingRunner stopping;
    stopping.cancelAtOnce = true;
    services.runner = &stopping;
    auto cancelled = CPCMAudio::Create(services);
    EXPECT_FALSE(cancelled->Attach(stairStream(1000, WaveFormat::Pcm(44100, 16, 1))));
    EXPECT_EQ(stopping.caption, audio::msg::CreatingPeakFileText);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PcmAudio, DeferredPeaksReadAsZerosUntilTheJobHasRun)
{
    const auto format = WaveFormat::Pcm(44100, 16, 2);
    auto audio = CPCMAudio::Create(services);
    std::unique_ptr<platform::ProgressTask> job;
    ASSERT_TRUE(audio->AttachDeferred(stairStream(256 * 40 + 17, format), job));
    ASSERT_TRUE(job);
    EXPECT_TRUE(audio->IsBuildingPeaks());
    EXPECT_EQ(audio->GetPeaks({0, 256 * 40}, true).values, std::vector<float>(40 * 2 * 2, 0.0f));
    // Samples are there at once, and reading them while the job runs does not disturb it.
    EXPECT_EQ(audio->GetSamples({5000, 5100}).At(0, 1), stairFloat(10001, format));

    platform::DirectTaskRunner runner;
    EXPECT_EQ(runner.run(*job, "peaks"), platform::ProgressTask::Outcome::Completed);
    EXPECT_FALSE(audio->IsBuildingPeaks());
    const auto peaks = audio->GetPeaks({256 * 39, 256 * 40}, true);
    const auto perFrame = audio->GetPeaks({256 * 39, 256 * 40}, false);
    float lowest = 1.0f, highest = -1.0f;
    for (int f = 0; f < 256; ++f) {
        lowest = std::min(lowest, perFrame.Min(f, 1));
        highest = std::max(highest, perFrame.Max(f, 1));
    }
    EXPECT_EQ(peaks.Min(0, 1), lowest);
    EXPECT_EQ(peaks.Max(0, 1), highest);
    // The job kept the source alive; letting go of both frees it.
    std::weak_ptr<CPCMAudio> watch = audio;
    audio.reset();
    EXPECT_FALSE(watch.expired());
    job.reset();
    EXPECT_TRUE(watch.expired());
}

// ---- Store sources ---------------------------------------------------------------------------

// The document side of a store directory, holding only sources: each is written with
// WriteToStore and read back with ReadFromStore.
class SourceDirectory : public audio::StoreDirectoryContent {
public:
    explicit SourceDirectory(const audio::SourceServices& services) : services(services) {}

    std::vector<std::shared_ptr<CPCMAudio>> sources;
    audio::CTempStore* writingStore = nullptr;

    void Clear() override { sources.clear(); }
    bool WriteEditState(audio::StoreWriter& out, std::uint32_t) override
    {
        out.WriteU32(static_cast<std::uint32_t>(sources.size()));
        for (const auto& source : sources)
            if (!source->WriteToStore(out, writingStore))
                return false;
        return out.Ok();
    }
    bool ReadEditState(audio::StoreReader& in, std::uint32_t) override
    {
        std::uint32_t count = 0;
        if (!in.ReadCount(count, 1))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            auto source = CPCMAudio::ReadFromStore(in, services);
            if (!source)
                return false;
            sources.push_back(std::move(source));
        }
        return true;
    }
    std::uint32_t HistoryCount(audio::HistoryList) override { return 0; }
    audio::HistoryEntryHeader HistoryEntry(audio::HistoryList, std::uint32_t) override { return {}; }
    bool WriteHistoryPieces(audio::HistoryList, std::uint32_t, audio::StoreWriter&, std::uint32_t) override { return false; }
    bool ReadHistoryEntry(audio::HistoryList, audio::HistoryEntryHeader, audio::StoreReader&, std::uint32_t) override
    {
        return false;
    }

private:
    audio::SourceServices services;
};

TEST_F(PcmAudio, AStoreSourceSavedAndReopenedHasItsFullPeakData)
{
    // A recording: a temporary file deleted on close, with unnamed peaks, moved into the store.
    const auto format = WaveFormat::Pcm(44100, 24, 2);
    const std::int64_t frames = 256 * 300 + 99;
    audio::FixedTempFolder folder(files.path());
    audio::CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    auto recorded = CPCMAudio::Create(services);
    ASSERT_TRUE(recorded->Attach(stairStream(frames, format, true)));
    const auto peaksBefore = recorded->GetPeaks({0, static_cast<std::int32_t>(frames)}, true);

    SourceDirectory directory(services);
    directory.writingStore = &store;
    directory.sources.push_back(recorded);
    // Not yet in the store: its file is deleted on close, so no record may name it.
    EXPECT_FALSE(store.WriteDirectory(directory, {}, {}));
    ASSERT_TRUE(recorded->MoveIntoStore(store));
    EXPECT_EQ(recorded->SourceClassName(), "RaffIO");
    EXPECT_TRUE(fileNames(files.path(), "stairs*.raw").empty()) << "the temporary file went with its stream";
    EXPECT_TRUE(fileNames(files / "peaks", "*.tmp").empty()) << "the unnamed peak file went with its stream";
    EXPECT_EQ(firstWrongFrame(recorded->GetSamples({0, 500}).samples.data(), 0, 500, frames, format), -1);
    ASSERT_TRUE(store.WriteDirectory(directory, {1, 2}, {3, 4}));
    const std::string saved = files / "saved.qcg";
    ASSERT_TRUE(store.SaveCopy(saved));

    audio::CTempStore reopened(folder);
    SourceDirectory loaded(services);
    FrameRange first, second;
    ASSERT_TRUE(reopened.Load(saved, loaded, first, second));
    ASSERT_EQ(loaded.sources.size(), 1u);
    const auto& back = loaded.sources[0];
    EXPECT_EQ(back->GetSourceFormat(), format);
    EXPECT_EQ(back->GetLength(), frames);
    const auto peaksAfter = back->GetPeaks({0, static_cast<std::int32_t>(frames)}, true);
    ASSERT_EQ(peaksAfter.count, 300);
    EXPECT_EQ(peaksAfter.values, peaksBefore.values);
    EXPECT_NE(peaksAfter.Max(299, 1), 0.0f);
    const auto tail = back->GetSamples({static_cast<std::int32_t>(frames) - 50, static_cast<std::int32_t>(frames) + 50});
    EXPECT_EQ(firstWrongFrame(tail.samples.data(), frames - 50, 100, frames, format), -1);

    // A store source is written again into its own store, never into another one.
    audio::StoreWriter elsewhere(*store.GetFile(), store.DataEnd(), &store.FileLock());
    EXPECT_FALSE(back->WriteToStore(elsewhere, &store));
    EXPECT_TRUE(back->WriteToStore(elsewhere, &reopened));
}

// Damaged records fail the reader; nothing is opened outside the store's data.
TEST_F(PcmAudio, DamagedSourceRecordsAreRefused)
{
    audio::FixedTempFolder folder(files.path());
    audio::CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    auto data = store.InsertBlock(4000); // 1,000 frames of 16-bit stereo
    const Bytes pcm = staircase(1000, WaveFormat::Pcm(44100, 16, 2));
    ASSERT_TRUE(data->Write(pcm.data(), 4000));
    auto peakBlock = store.InsertBlock(3 * 16);
    const Bytes noPeaks(48, 0);
    ASSERT_TRUE(peakBlock->Write(noPeaks.data(), 48));

    const auto cd = WaveFormat::Pcm(44100, 16, 2);
    struct Case {
        const char* what;
        std::uint8_t kind;
        WaveFormat format;
        std::uint32_t frames;
        std::uint32_t peakOffset;
        std::uint32_t dataOffset;
        bool opens;
    };
    const std::uint32_t at = 34;
    const Case cases[] = {
        {"a sound record", 0, cd, 1000, at + 4000, at, true},
        {"an unknown kind", 7, cd, 1000, at + 4000, at, false},
        {"data past the store's data", 0, cd, 1013, at + 4000, at, false},
        {"peaks past the store's data", 0, cd, 1000, at + 4001, at, false},
        {"data inside the header", 0, cd, 10, at + 4000, 2, false},
        {"frames that overflow 32 bits", 0, cd, 0x7FFFFFFF, at + 4000, at, false},
        {"a format no peaks are made of", 0, WaveFormat::Pcm(44100, 12, 2), 1000, at + 4000, at, false},
        {"no channels", 0, WaveFormat::Pcm(44100, 16, 0), 1000, at + 4000, at, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t start = store.GetFile()->length();
        {
            audio::StoreWriter out(*store.GetFile(), start, &store.FileLock());
            out.WriteU8(c.kind);
            out.WriteFormat(c.format);
            out.WriteU32(c.frames);
            out.WriteU32(c.peakOffset);
            out.WriteU32(c.dataOffset);
            ASSERT_TRUE(out.Flush());
        }
        audio::StoreReader in(*store.GetFile(), start, store.GetFile()->length(), &store.FileLock(), &store);
        auto source = CPCMAudio::ReadFromStore(in, services);
        EXPECT_EQ(source != nullptr, c.opens);
        EXPECT_EQ(in.Failed(), !c.opens);
        if (source) {
            EXPECT_EQ(firstWrongFrame(source->GetSamples({0, 1000}).samples.data(), 0, 1000, 1000, cd), -1);
        }
    }

    // An external record whose path the file does not hold, or of length 0.
    for (const std::uint32_t pathLength : {0u, 5000u}) {
        const std::int64_t start = store.GetFile()->length();
        {
            audio::StoreWriter out(*store.GetFile(), start, &store.FileLock());
            out.WriteU8(CPCMAudio::kExternalFileRecord);
            out.WriteU32(pathLength);
            out.WriteBytes("/a.wav", 6);
            ASSERT_TRUE(out.Flush());
        }
        audio::StoreReader in(*store.GetFile(), start, store.GetFile()->length(), &store.FileLock(), &store);
        EXPECT_EQ(CPCMAudio::ReadFromStore(in, services), nullptr);
        EXPECT_TRUE(in.Failed());
    }
}

} // namespace
} // namespace quen::test
