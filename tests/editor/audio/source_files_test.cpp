// File sources read through the real plug-in manager: the registry of open sources that
// shares one source per path, detaching a source from its file, and file records in a
// store.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "editor/audio/PCMAudio.h"
#include "editor/audio/TempStore.h"
#include "platform/base/Paths.h"
#include "tests/editor/audio/SourceTestSupport.h"

namespace quen::test {
namespace {

using audio::CPCMAudio;
using audio::WaveFormat;

// The real manager, except that it opens no file whose name holds part: a moved file that
// cannot be opened.
class RefusingManager : public apm::IPluginManager {
public:
    RefusingManager(apm::IPluginManager* real, std::string part) : real(real), part(std::move(part)) {}

    bool OpenInput(const char* path, std::uint32_t flags, apm::IUnknown** stream, std::int32_t item,
        std::uint32_t blockFrames, std::uint32_t reserved, apm::IPluginError** error) override
    {
        if (std::string(path).find(part) != std::string::npos) {
            *stream = nullptr;
            *error = nullptr;
            return false;
        }
        return real->OpenInput(path, flags, stream, item, blockFrames, reserved, error);
    }

    apm::HResult QueryInterface(const apm::Guid& iid, void** result) override { return real->QueryInterface(iid, result); }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    bool SetPluginFolder(const char* folder) override { return real->SetPluginFolder(folder); }
    std::int32_t LoadPlugins() override { return real->LoadPlugins(); }
    const char* PluginFolder() override { return real->PluginFolder(); }
    void Close() override {}
    std::uint32_t Version() override { return real->Version(); }
    bool SaveSettings() override { return real->SaveSettings(); }
    bool LoadSettings() override { return real->LoadSettings(); }
    std::int32_t FindInputItem(const char* path) override { return real->FindInputItem(path); }
    const char* SettingsKey() override { return real->SettingsKey(); }
    void SetWindowHost(apm::IOptionsWindowHost* host) override { real->SetWindowHost(host); }
    bool CreateOutput(apm::IOutputCaps* caps, apm::IUnknown** stream, apm::StreamFormat* format,
        std::uint32_t reserved) override
    {
        return real->CreateOutput(caps, stream, format, reserved);
    }

private:
    apm::IPluginManager* real;
    std::string part;
};

class SourceFiles : public ManagerFixture {
protected:
    const WaveFormat cd = WaveFormat::Pcm(44100, 16, 2);
    static constexpr std::int64_t kFrames = 256 * 50 + 3;

    std::string stairWav(const std::string& name, std::int64_t frames = kFrames)
    {
        const std::string path = files / name;
        writeWav(path, cd, staircase(frames, cd));
        return path;
    }
    std::int64_t check(CPCMAudio& audio, audio::FrameRange range, std::int64_t length = kFrames)
    {
        const auto block = audio.GetSamples(range);
        return firstWrongFrame(block.samples.data(), range.start, block.frames, length, cd);
    }
};

TEST_F(SourceFiles, OnePathOpenedTwiceIsOneSourceUntilItsLastHolderLetsGo)
{
    const std::string path = stairWav("take.wav");
    auto first = CPCMAudio::OpenFile(services, path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->SourceClassName(), "FilteredInput");
    EXPECT_EQ(first->GetFileName(), path);
    EXPECT_EQ(first->GetLength(), kFrames);
    auto second = CPCMAudio::OpenFile(services, path);
    EXPECT_EQ(second, first);
    EXPECT_EQ(CPCMAudio::OpenFileCount(), 1u);
    // Another path is another source.
    auto other = CPCMAudio::OpenFile(services, stairWav("other.wav", 1000));
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    other.reset();

    // The first document closes: the second still reads the source.
    std::weak_ptr<CPCMAudio> watch = first;
    first.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(check(*second, {kFrames - 300, kFrames + 10}), -1);
    EXPECT_EQ(CPCMAudio::OpenFileCount(), 1u);
    second.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(CPCMAudio::OpenFileCount(), 0u);

    // Opened again it is a new source, and the named peak file of the first is reused.
    std::unique_ptr<platform::ProgressTask> job;
    auto again = CPCMAudio::OpenFile(services, path, &job);
    ASSERT_TRUE(again);
    EXPECT_FALSE(job);
    EXPECT_NE(again->GetPeaks({0, 256}, true).Max(0, 0), 0.0f);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(SourceFiles, AFileNoPlugInDecodesOpensNothing)
{
    const std::string path = files / "notes.wav";
    writeAll(path, Bytes{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    EXPECT_EQ(CPCMAudio::OpenFile(services, path), nullptr);
    EXPECT_EQ(shown.size(), 1u); // the manager's own text
    EXPECT_EQ(CPCMAudio::OpenFileCount(), 0u);
    EXPECT_EQ(CPCMAudio::OpenFile(services, ""), nullptr);
    // The failed open left nothing behind: the path opens once it holds audio.
    stairWav("notes.wav");
    EXPECT_TRUE(CPCMAudio::OpenFile(services, path));
}

TEST_F(SourceFiles, ADeferredOpenHandsOutTheBuildOnceAndSharesTheSource)
{
    const std::string path = stairWav("deferred.wav");
    std::unique_ptr<platform::ProgressTask> job;
    auto audio = CPCMAudio::OpenFile(services, path, &job);
    ASSERT_TRUE(audio && job);
    EXPECT_EQ(audio->GetPeaks({0, 256}, true).values, std::vector<float>(4, 0.0f));
    // The file cannot be freed while the build writes its peaks.
    EXPECT_FALSE(audio->DetachFromFile());

    std::unique_ptr<platform::ProgressTask> second;
    EXPECT_EQ(CPCMAudio::OpenFile(services, path, &second), audio);
    EXPECT_FALSE(second);

    platform::DirectTaskRunner runner;
    ASSERT_EQ(runner.run(*job, "peaks"), platform::ProgressTask::Outcome::Completed);
    job.reset();
    const auto peaks = audio->GetPeaks({0, static_cast<std::int32_t>(kFrames)}, true);
    ASSERT_EQ(peaks.count, 50);
    EXPECT_NE(peaks.Max(49, 1), 0.0f);
    EXPECT_EQ(check(*audio, {100, 4000}), -1);
}

TEST_F(SourceFiles, DetachingFreesThePathWhileTheSourceKeepsPlaying)
{
    const std::string path = stairWav("song.wav");
    auto audio = CPCMAudio::OpenFile(services, path);
    ASSERT_TRUE(audio);
    EXPECT_EQ(check(*audio, {0, 1000}), -1); // the reader stands at frame 1,000
    const auto peaksBefore = audio->GetPeaks({0, static_cast<std::int32_t>(kFrames)}, true);

    ASSERT_TRUE(audio->DetachFromFile());
    EXPECT_FALSE(exists(path));
    const std::string moved = audio->GetFileName();
    EXPECT_EQ(platform::folderOf(moved), services.tempFolder);
    EXPECT_EQ(fileNames(services.tempFolder, "~audio*.wav").size(), 1u) << moved;

    // The path is written anew (the document is saved over its own file): the source
    // still reads what it read, sequentially and after a seek, with the same peaks.
    writeWav(path, WaveFormat::Pcm(8000, 8, 1), Bytes(500, 0x80));
    EXPECT_EQ(check(*audio, {1000, 2000}), -1);
    EXPECT_EQ(check(*audio, {12000, kFrames + 5}), -1);
    EXPECT_EQ(audio->GetPeaks({0, static_cast<std::int32_t>(kFrames)}, true).values, peaksBefore.values);
    EXPECT_TRUE(audio->DetachFromFile()) << "a detached source holds no file of the user's";

    // Opening the path now reads the new file.
    auto fresh = CPCMAudio::OpenFile(services, path);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, audio);
    EXPECT_EQ(fresh->GetLength(), 500);

    // The moved file and the peak copy go when the source goes; the named peak files stay.
    const auto peakFilesBefore = fileNames(services.peakFolder, "pf*.tmp").size();
    audio.reset();
    EXPECT_TRUE(fileNames(services.tempFolder, "~audio*").empty());
    EXPECT_EQ(fileNames(services.peakFolder, "pf*.tmp").size(), peakFilesBefore - 1);
}

TEST_F(SourceFiles, AFailedDetachLeavesTheFileWhereItWas)
{
    // A name without an extension in a folder with a dot: the moved file is "....wav".
    platform::createDirectory(files / "album.v2");
    const std::string path = files / "album.v2/take";
    writeWav(path, cd, staircase(kFrames, cd));
    auto audio = CPCMAudio::OpenFile(services, path);
    ASSERT_TRUE(audio);

    std::filesystem::remove(files / "temp"); // the temporary folder is gone
    EXPECT_FALSE(audio->DetachFromFile());
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(audio->GetFileName(), path);
    EXPECT_EQ(check(*audio, {5000, 6000}), -1);

    platform::createDirectory(files / "temp");
    ASSERT_TRUE(audio->DetachFromFile());
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(fileNames(services.tempFolder, "~audio*.wav").size(), 1u);
    EXPECT_EQ(check(*audio, {6000, 7000}), -1);
}

TEST_F(SourceFiles, ADetachWhoseMovedFileCannotBeOpenedPutsTheFileBack)
{
    RefusingManager refusing(manager(), "~audio");
    services.manager = &refusing;
    const std::string path = stairWav("back.wav");
    const Bytes original = readAll(path);
    auto audio = CPCMAudio::OpenFile(services, path);
    ASSERT_TRUE(audio);

    EXPECT_FALSE(audio->DetachFromFile());
    EXPECT_EQ(readAll(path), original);
    EXPECT_TRUE(fileNames(services.tempFolder, "~audio*").empty());
    EXPECT_EQ(audio->GetFileName(), path);
    EXPECT_EQ(check(*audio, {7000, 9000}), -1);
    EXPECT_EQ(CPCMAudio::OpenFile(services, path), audio);
}

TEST_F(SourceFiles, AFileSourceIsRecordedByItsPathUntilItIsDetached)
{
    const std::string path = stairWav("record.wav");
    auto audio = CPCMAudio::OpenFile(services, path);
    ASSERT_TRUE(audio);
    audio::FixedTempFolder folder(services.tempFolder);
    audio::CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    platform::File& file = *store.GetFile();

    const auto writeRecord = [&](std::int64_t& at) {
        at = file.length();
        audio::StoreWriter out(file, at, &store.FileLock());
        const bool written = audio->WriteToStore(out, &store);
        return out.Flush() && written;
    };
    std::int64_t at = 0;
    ASSERT_TRUE(writeRecord(at));
    const Bytes bytes = readAll(store.GetPath());
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(at) + 5 + path.size());
    EXPECT_EQ(bytes[at], CPCMAudio::kExternalFileRecord);
    EXPECT_EQ(le32(bytes, at + 1), path.size());
    EXPECT_EQ(std::string(bytes.begin() + at + 5, bytes.end()), path);
    {
        // Read back while the source is open: the registry hands out the same source.
        audio::StoreReader in(file, at, file.length(), &store.FileLock(), &store);
        EXPECT_EQ(CPCMAudio::ReadFromStore(in, services), audio);
    }

    // Detached, it reads a file deleted on close: no record may name that file, until
    // the source has moved into the store.
    ASSERT_TRUE(audio->DetachFromFile());
    EXPECT_FALSE(writeRecord(at));
    ASSERT_TRUE(audio->MoveIntoStore(store));
    EXPECT_EQ(audio->SourceClassName(), "RaffIO");
    EXPECT_TRUE(fileNames(services.tempFolder, "~audio*").empty());
    EXPECT_EQ(check(*audio, {kFrames - 1000, kFrames}), -1);
    ASSERT_TRUE(writeRecord(at));
    audio::StoreReader in(file, at, file.length(), &store.FileLock(), &store);
    auto back = CPCMAudio::ReadFromStore(in, services);
    ASSERT_TRUE(back);
    EXPECT_NE(back, audio);
    EXPECT_EQ(check(*back, {0, static_cast<std::int32_t>(kFrames)}), -1);
    EXPECT_EQ(back->GetPeaks({0, static_cast<std::int32_t>(kFrames)}, true).values,
        audio->GetPeaks({0, static_cast<std::int32_t>(kFrames)}, true).values);
}

} // namespace
} // namespace quen::test
