#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "editor/audio/PeakFiles.h"
#include "platform/base/File.h"
#include "platform/base/FileSystem.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace quen;
using namespace quen::audio;
using platform::File;
using test::Bytes;

namespace {

// A 16-bit stereo source file of frames frames; left = f − 500, right = −(f % 700).
Bytes stereo16(int frames)
{
    Bytes b;
    for (int f = 0; f < frames; ++f) {
        test::put16(b, static_cast<std::int16_t>(f - 500));
        test::put16(b, static_cast<std::int16_t>(-(f % 700)));
    }
    return b;
}

std::unique_ptr<FileIO> sourceOver(const std::string& path, const WaveFormat& format)
{
    auto io = FileIO::Open(path, File::Read, 0);
    if (io)
        io->format = format;
    return io;
}

Bytes peakData(FileIO& peaks)
{
    Bytes data(static_cast<std::size_t>(peaks.GetSize()));
    peaks.Seek(0);
    if (!data.empty())
        peaks.Read(data.data(), static_cast<std::uint32_t>(data.size()));
    return data;
}

// The system's loop, one converted sample at a time, as the reference.
std::vector<float> reference(const Bytes& pcm, const WaveFormat& format)
{
    std::vector<float> out;
    const int c = format.channels;
    const std::size_t frames = pcm.size() / format.blockAlign;
    for (std::size_t start = 0; start + 256 <= frames; start += 256) {
        std::vector<float> lo(c, 1.0f), hi(c, -1.0f);
        for (std::size_t f = start; f < start + 256; ++f)
            for (int ch = 0; ch < c; ++ch) {
                const unsigned char* p = pcm.data() + f * format.blockAlign + ch * (format.blockAlign / c);
                float v;
                if (format.formatTag == 3)
                    std::memcpy(&v, p, 4);
                else
                    ConvertToFloat(p, &v, 1, format.bitsPerSample);
                lo[ch] = std::min(lo[ch], v);
                hi[ch] = std::max(hi[ch], v);
            }
        for (int ch = 0; ch < c; ++ch) {
            out.push_back(lo[ch]);
            out.push_back(hi[ch]);
        }
    }
    return out;
}

const std::string kMagic = "QuenAudio - Peak files 2";

} // namespace

TEST(PeakFiles, HashIsSignedCharTimes197)
{
    EXPECT_EQ(CPeakFileManager::HashPath(""), 0u);
    EXPECT_EQ(CPeakFileManager::HashPath("a"), 97u);
    EXPECT_EQ(CPeakFileManager::HashPath("ab"), 97u * 197u + 98u);
    EXPECT_EQ(CPeakFileManager::HashPath("\xff"), 0xFFFFFFFFu); // signed: −1
    std::uint32_t h = 0;
    for (char c : std::string("/home/user/Музыка/песня.wav"))
        h = static_cast<std::uint32_t>(static_cast<signed char>(c)) + h * 197u;
    EXPECT_EQ(CPeakFileManager::HashPath("/home/user/Музыка/песня.wav"), h);
}

TEST(PeakFiles, NamesArePfNumberTmpInThePeakFolder)
{
    CPeakFileManager withSlash("/x/peaks/");
    CPeakFileManager without("/x/peaks");
    EXPECT_EQ(withSlash.PeakFileName(4294967295u), "/x/peaks/pf4294967295.tmp");
    EXPECT_EQ(without.PeakFileName(12), "/x/peaks/pf12.tmp");
}

TEST(PeakFiles, HeaderIsMagicSizeTimeAndPath)
{
    test::TempFolder dir;
    const Bytes source = stereo16(300);
    test::writeAll(dir / "s.wav", source);
    test::setWriteTime(dir / "s.wav", 1600000000);
    CPeakFileManager peaks(dir / "peaks");
    platform::createDirectory(dir / "peaks");
    std::uint32_t number = 0;
    auto created = peaks.CreatePeakFile(dir / "s.wav", &number);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(number, CPeakFileManager::HashPath(dir / "s.wav"));
    created.reset();
    const Bytes f = test::readAll(peaks.PeakFileName(number));
    const std::string path = dir / "s.wav";
    ASSERT_EQ(f.size(), 32 + path.size());
    EXPECT_EQ(kMagic.size(), 24u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 24), kMagic);
    EXPECT_EQ(test::le32(f, 24), 1200u);
    EXPECT_EQ(test::le32(f, 28), 1600000000u);
    EXPECT_EQ(std::string(f.begin() + 32, f.end()), path);
    EXPECT_EQ(peaks.ProbePeakFile(number, path, false), CPeakFileManager::Belongs);
}

TEST(PeakFiles, ThousandFramesGiveThreeRecordsAndTheRestIsNotSummarised)
{
    test::TempFolder dir;
    platform::createDirectory(dir / "peaks");
    Bytes pcm = stereo16(1000);
    // Extreme values in frame 800 must not reach any record.
    pcm[800 * 4] = 0xFF;
    pcm[800 * 4 + 1] = 0x7F;
    test::writeAll(dir / "s.wav", pcm);
    const WaveFormat format = WaveFormat::Pcm(44100, 16, 2);
    auto source = sourceOver(dir / "s.wav", format);
    CPeakFileManager manager(dir / "peaks");
    test::RecordingRunner runner;
    auto peaks = manager.OpenOrBuildPeaks(dir / "s.wav", *source, runner);
    ASSERT_NE(peaks, nullptr);
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(runner.caption, "Создание пик-файла");
    EXPECT_DOUBLE_EQ(runner.lastProgress, 768.0 / 1000.0); // start / frames of the last run
    EXPECT_EQ(peaks->GetSize(), 3 * 16);
    EXPECT_EQ(peaks->GetBaseOffset(), 32 + static_cast<std::int64_t>((dir / "s.wav").size()));
    const Bytes data = peakData(*peaks);
    const auto expected = reference(Bytes(pcm.begin(), pcm.begin() + 768 * 4), format);
    ASSERT_EQ(expected.size(), 12u);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(test::leFloat(data, 4 * i), expected[i]) << i;
    // Record 0, left: min = −500 / 32767-ish, max = (255 − 500) → both below zero.
    EXPECT_EQ(test::leFloat(data, 0), SampleToFloat16(-500));
    EXPECT_EQ(test::leFloat(data, 4), SampleToFloat16(-245));
    // Record 2, right channel: values −(512..767 % 700).
    EXPECT_EQ(test::leFloat(data, 2 * 16 + 8), SampleToFloat16(-699));
    EXPECT_EQ(test::leFloat(data, 2 * 16 + 12), SampleToFloat16(0));
}

TEST(PeakFiles, FewerThan256FramesGiveAHeaderWithoutRecords)
{
    test::TempFolder dir;
    platform::createDirectory(dir / "peaks");
    test::writeAll(dir / "s.wav", stereo16(255));
    auto source = sourceOver(dir / "s.wav", WaveFormat::Pcm(44100, 16, 2));
    CPeakFileManager manager(dir / "peaks");
    test::RecordingRunner runner;
    auto peaks = manager.OpenOrBuildPeaks(dir / "s.wav", *source, runner);
    ASSERT_NE(peaks, nullptr);
    EXPECT_EQ(peaks->GetSize(), 0);
    const std::string file = manager.PeakFileName(CPeakFileManager::HashPath(dir / "s.wav"));
    EXPECT_EQ(test::readAll(file).size(), 32 + (dir / "s.wav").size());
}

TEST(PeakFiles, SummariesMatchTheReferenceLoopForEveryFormat)
{
    std::mt19937 random(7);
    struct Case {
        WaveFormat format;
    };
    const std::vector<WaveFormat> formats = {
        WaveFormat::Pcm(8000, 8, 1), WaveFormat::Pcm(8000, 8, 2), WaveFormat::Pcm(8000, 16, 1),
        WaveFormat::Pcm(8000, 16, 2), WaveFormat::Pcm(8000, 16, 3), WaveFormat::Pcm(8000, 24, 2),
        WaveFormat::Pcm(8000, 32, 1), WaveFormat::Pcm(8000, 32, 2), WaveFormat::Pcm(8000, 16, 2).FloatView(),
        WaveFormat::Pcm(8000, 16, 1).FloatView(), WaveFormat::Pcm(8000, 16, 5).FloatView()};
    for (const auto& format : formats) {
        ASSERT_TRUE(CPeakFileManager::CanSummarise(format));
        Bytes pcm(static_cast<std::size_t>(format.blockAlign) * 256 * 5);
        if (format.formatTag == 3) {
            std::uniform_real_distribution<float> level(-1.5f, 1.5f);
            for (std::size_t i = 0; i < pcm.size(); i += 4) {
                float v = level(random);
                if (i % 4000 == 0)
                    v = std::numeric_limits<float>::quiet_NaN(); // passed over
                std::memcpy(pcm.data() + i, &v, 4);
            }
        } else {
            for (auto& byte : pcm)
                byte = static_cast<std::uint8_t>(random());
        }
        // One quiet run: min stays at most 1.0 and max at least −1.0.
        std::fill(pcm.begin(), pcm.begin() + format.blockAlign * 256, format.bitsPerSample == 8 ? 128 : 0);
        const auto expected = reference(pcm, format);
        std::vector<float> got(expected.size());
        PeakBuildJob::Summarise(pcm.data(), 5, format, got.data());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
                << "tag " << format.formatTag << " bits " << format.bitsPerSample << " channels " << format.channels
                << " value " << i;
    }
    EXPECT_FALSE(CPeakFileManager::CanSummarise(WaveFormat::Pcm(8000, 12, 2)));
    WaveFormat odd = WaveFormat::Pcm(8000, 16, 2);
    odd.blockAlign = 6;
    EXPECT_FALSE(CPeakFileManager::CanSummarise(odd));
    EXPECT_FALSE(CPeakFileManager::CanSummarise(WaveFormat::Pcm(8000, 16, 0)));
}

TEST(PeakFiles, AnEightBitRunReachesBelowMinusOne)
{
    Bytes pcm(256, 255);
    pcm[3] = 0;
    float out[2];
    PeakBuildJob::Summarise(pcm.data(), 1, WaveFormat::Pcm(8000, 8, 1), out);
    EXPECT_NEAR(out[0], -1.0079f, 1e-4);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
}

TEST(PeakFiles, AValidFileIsReusedWithoutBuilding)
{
    test::TempFolder dir;
    platform::createDirectory(dir / "peaks");
    test::writeAll(dir / "s.wav", stereo16(2000));
    const WaveFormat format = WaveFormat::Pcm(44100, 16, 2);
    CPeakFileManager manager(dir / "peaks");
    test::RecordingRunner runner;
    Bytes first;
    {
        auto source = sourceOver(dir / "s.wav", format);
        auto peaks = manager.OpenOrBuildPeaks(dir / "s.wav", *source, runner);
        ASSERT_NE(peaks, nullptr);
        first = peakData(*peaks);
    }
    auto source = sourceOver(dir / "s.wav", format);
    auto again = manager.OpenOrBuildPeaks(dir / "s.wav", *source, runner);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(peakData(*again), first);
    EXPECT_EQ(platform::findFiles(dir / "peaks", "*").size(), 1u);
}

TEST(PeakFiles, PathsWithTheSameHashTakeConsecutiveNumbers)
{
    test::TempFolder dir;
    platform::createDirectory(dir / "peaks");
    // 'A','d' and 'B',0x9F: 65 × 197 + 100 = 66 × 197 − 97.
    const std::string a = dir / "Ad";
    const std::string b = dir / "B\x9F";
    ASSERT_EQ(CPeakFileManager::HashPath(a), CPeakFileManager::HashPath(b));
    test::writeAll(a, stereo16(512));
    test::writeAll(b, stereo16(768));
    const WaveFormat format = WaveFormat::Pcm(44100, 16, 2);
    CPeakFileManager manager(dir / "peaks");
    test::RecordingRunner runner;
    const std::uint32_t h = CPeakFileManager::HashPath(a);
    {
        auto sa = sourceOver(a, format);
        auto sb = sourceOver(b, format);
        auto pa = manager.OpenOrBuildPeaks(a, *sa, runner);
        auto pb = manager.OpenOrBuildPeaks(b, *sb, runner);
        ASSERT_NE(pa, nullptr);
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(pa->GetSize(), 2 * 16);
        EXPECT_EQ(pb->GetSize(), 3 * 16);
    }
    EXPECT_EQ(manager.ProbePeakFile(h, a, false), CPeakFileManager::Belongs);
    EXPECT_EQ(manager.ProbePeakFile(h + 1, b, false), CPeakFileManager::Belongs);
    EXPECT_EQ(manager.ProbePeakFile(h, b, false), CPeakFileManager::OtherFile);
    EXPECT_EQ(manager.ProbePeakFile(h + 2, b, false), CPeakFileManager::NoFile);
    std::uint32_t found = 0;
    auto pb = manager.FindPeakFile(b, &found);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(found, h + 1);
    EXPECT_EQ(pb->GetSize(), 3 * 16);
    EXPECT_EQ(runner.runs, 2);
}

// A source replaced by other content of the same size, its times set back to the old ones
// (a copy that keeps them): its old peaks are not shown for it.
TEST(PeakFiles, ASourceReplacedUnderTheSameStampsIsBuiltAgain)
{
    test::TempFolder dir;
    platform::createDirectory(dir / "peaks");
    const std::string path = dir / "s.wav";
    const WaveFormat format = WaveFormat::Pcm(44100, 16, 2);
    test::writeAll(path, stereo16(600));
    test::setWriteTime(path, 1500000000);
    CPeakFileManager manager(dir / "peaks");
    test::RecordingRunner runner;
    {
        auto source = sourceOver(path, format);
        ASSERT_NE(manager.OpenOrBuildPeaks(path, *source, runner), nullptr);
    }
    ASSERT_NE(manager.FindPeakFile(path), nullptr);
    Bytes other = stereo16(600);
    for (auto& byte : other)
        byte = static_cast<unsigned char>(~byte);
    test::writeAll(dir / "other.wav", other);
    test::setWriteTime(dir / "other.wav", 1500000000);
    ASSERT_EQ(std::rename((dir / "other.wav").c_str(), path.c_str()), 0);
    EXPECT_EQ(manager.FindPeakFile(path), nullptr);
    auto source = sourceOver(path, format);
    auto peaks = manager.OpenOrBuildPeaks(path, *source, runner);
    ASSERT_NE(peaks, nullptr);
    EXPECT_EQ(runner.runs, 2);
    const std::vector<float> expected = reference(other, format);
    const Bytes got = peakData(*peaks);
    ASSERT_EQ(got.size(), expected.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size()), 0);
}

TEST(PeakFiles, ATouchedSourceMakesTheOldFileStaleAndBuildsUnderTheNextNumber)
{
    test::TempFolder dir;
    platform::createDirectory(dir / "peaks");
    const std::string path = dir / "s.wav";
    test::writeAll(path, stereo16(600));
    test::setWriteTime(path, 1500000000);
    const WaveFormat format = WaveFormat::Pcm(44100, 16, 2);
    CPeakFileManager manager(dir / "peaks");
    test::RecordingRunner runner;
    const std::uint32_t h = CPeakFileManager::HashPath(path);
    {
        auto source = sourceOver(path, format);
        ASSERT_NE(manager.OpenOrBuildPeaks(path, *source, runner), nullptr);
    }
    test::setWriteTime(path, 1500000001);
    EXPECT_EQ(manager.ProbePeakFile(h, path, false), CPeakFileManager::OtherFile);
    EXPECT_EQ(manager.FindPeakFile(path), nullptr);
    const Bytes old = test::readAll(manager.PeakFileName(h));
    {
        auto source = sourceOver(path, format);
        auto peaks = manager.OpenOrBuildPeaks(path, *source, runner);
        ASSERT_NE(peaks, nullptr);
    }
    EXPECT_EQ(runner.runs, 2);
    EXPECT_EQ(manager.ProbePeakFile(h + 1, path, false), CPeakFileManager::Belongs);
    EXPECT_EQ(test::readAll(manager.PeakFileName(h)), old); // skipped, never overwritten

    // A changed size with the same time is stale for finding as well.
    test::writeAll(path, stereo16(601));
    test::setWriteTime(path, 1500000001);
    EXPECT_EQ(manager.FindPeakFile(path), nullptr);
    // Creating compares path and time only, and takes over that slot.
    std::uint32_t number = 0;
    ASSERT_NE(manager.CreatePeakFile(path, &number), nullptr);
    EXPECT_EQ(number, h + 1);
}

TEST(PeakFiles, ForeignAndCutShortHeadersAreSkipped)
{
    test::TempFolder dir;
    platform::createDirectory(dir / "peaks");
    const std::string path = dir / "s.wav";
    test::writeAll(path, stereo16(512));
    CPeakFileManager manager(dir / "peaks");
    const std::uint32_t h = CPeakFileManager::HashPath(path);
    test::writeAll(manager.PeakFileName(h), Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0});
    Bytes shortHeader(kMagic.begin(), kMagic.end());
    shortHeader.resize(26);
    test::writeAll(manager.PeakFileName(h + 1), shortHeader);
    // The right magic and stamps but the path cut short.
    Bytes cutPath(kMagic.begin(), kMagic.end());
    const auto stamps = CPeakFileManager::StampsOf(path);
    test::put32(cutPath, stamps.size);
    test::put32(cutPath, stamps.time);
    cutPath.insert(cutPath.end(), path.begin(), path.end() - 1);
    test::writeAll(manager.PeakFileName(h + 2), cutPath);
    test::writeAll(manager.PeakFileName(h + 3), {});
    EXPECT_EQ(manager.ProbePeakFile(h, path, false), CPeakFileManager::OtherFile);
    EXPECT_EQ(manager.ProbePeakFile(h + 1, path, false), CPeakFileManager::OtherFile);
    EXPECT_EQ(manager.ProbePeakFile(h + 2, path, false), CPeakFileManager::OtherFile);
    EXPECT_EQ(manager.ProbePeakFile(h + 3, path, false), CPeakFileManager::OtherFile);
    EXPECT_EQ(manager.FindPeakFile(path), nullptr);
    auto source = sourceOver(path, WaveFormat::Pcm(44100, 16, 2));
    test::RecordingRunner runner;
    auto peaks = manager.OpenOrBuildPeaks(path, *source, runner);
    ASSERT_NE(peaks, nullptr);
    EXPECT_EQ(manager.ProbePeakFile(h + 4, path, false), CPeakFileManager::Belongs);
    EXPECT_EQ(test::readAll(manager.PeakFileName(h)).size(), 8u); // foreign files untouched
}

TEST(PeakFiles, AFileWithItsRecordsCutShortIsRebuiltInItsSlot)
{
    test::TempFolder dir;
    platform::createDirectory(dir / "peaks");
    const std::string path = dir / "s.wav";
    test::writeAll(path, stereo16(1024));
    const WaveFormat format = WaveFormat::Pcm(44100, 16, 2);
    CPeakFileManager manager(dir / "peaks");
    test::RecordingRunner runner;
    const std::uint32_t h = CPeakFileManager::HashPath(path);
    Bytes full;
    {
        auto source = sourceOver(path, format);
        auto peaks = manager.OpenOrBuildPeaks(path, *source, runner);
        full = test::readAll(manager.PeakFileName(h));
    }
    Bytes cut = full;
    cut.resize(cut.size() - 20);
    test::writeAll(manager.PeakFileName(h), cut);
    test::setWriteTime(manager.PeakFileName(h), 1000); // the peak file's own time plays no part
    auto source = sourceOver(path, format);
    auto peaks = manager.OpenOrBuildPeaks(path, *source, runner);
    ASSERT_NE(peaks, nullptr);
    EXPECT_EQ(runner.runs, 2);
    EXPECT_EQ(peaks->GetSize(), 4 * 16);
    EXPECT_EQ(test::readAll(manager.PeakFileName(h)), full);
    EXPECT_EQ(manager.ProbePeakFile(h + 1, path, false), CPeakFileManager::NoFile);
}

TEST(PeakFiles, CancelDeletesThePartialFileAndGivesNone)
{
    test::TempFolder dir;
    platform::createDirectory(dir / "peaks");
    test::writeAll(dir / "s.wav", stereo16(256 * 2000));
    CPeakFileManager manager(dir / "peaks");
    test::RecordingRunner runner;
    runner.cancelAtOnce = true;
    auto source = sourceOver(dir / "s.wav", WaveFormat::Pcm(44100, 16, 2));
    EXPECT_EQ(manager.OpenOrBuildPeaks(dir / "s.wav", *source, runner), nullptr);
    EXPECT_TRUE(platform::findFiles(dir / "peaks", "*").empty());
    // Unnamed audio likewise.
    EXPECT_EQ(manager.OpenOrBuildPeaks("", *source, runner), nullptr);
    EXPECT_TRUE(platform::findFiles(dir / "peaks", "*").empty());
}

TEST(PeakFiles, UnreadableSourcesGiveNoneAndUnusableFoldersMemoryPeaks)
{
    test::TempFolder dir;
    test::writeAll(dir / "s.wav", stereo16(1024));
    test::RecordingRunner runner;
    // A peak folder that cannot take the file: the same peaks, kept in memory, and why.
    CPeakFileManager missingFolder(dir / "no-such-folder/");
    auto source = sourceOver(dir / "s.wav", WaveFormat::Pcm(44100, 16, 2));
    std::string failure;
    auto inMemory = missingFolder.OpenOrBuildPeaks(dir / "s.wav", *source, runner, &failure);
    ASSERT_NE(inMemory, nullptr);
    const std::vector<float> expected = reference(stereo16(1024), WaveFormat::Pcm(44100, 16, 2));
    const Bytes got = peakData(*inMemory);
    ASSERT_EQ(got.size(), expected.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size()), 0);
    EXPECT_EQ(failure.rfind("\"" + std::string(dir / "no-such-folder/pf"), 0), 0u) << failure;
    EXPECT_NE(failure.find("(No such file or directory)"), std::string::npos) << failure;
    EXPECT_EQ(missingFolder.CreatePeakFile(""), nullptr);

    platform::createDirectory(dir / "peaks");
    CPeakFileManager manager(dir / "peaks");
    source->format = WaveFormat::Pcm(44100, 12, 2);
    EXPECT_EQ(manager.OpenOrBuildPeaks(dir / "s.wav", *source, runner), nullptr);
    // A source that fails to read: the partial file goes.
    source->format = WaveFormat::Pcm(44100, 16, 2);
    source->Close();
    EXPECT_EQ(manager.OpenOrBuildPeaks(dir / "s.wav", *source, runner), nullptr);
    EXPECT_TRUE(platform::findFiles(dir / "peaks", "*").empty());
}

TEST(PeakFiles, UnnamedPeakFilesAreDistinctAndGoWhenClosed)
{
    test::TempFolder dir;
    CPeakFileManager manager(dir.path());
    std::uint32_t n1 = 0, n2 = 0;
    auto a = manager.CreatePeakFile("", &n1);
    auto b = manager.CreatePeakFile("", &n2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(n1, n2);
    EXPECT_TRUE(a->deleteOnClose);
    EXPECT_EQ(a->GetBaseOffset(), 32);
    const Bytes f = test::readAll(manager.PeakFileName(n1));
    EXPECT_EQ(f.size(), 32u);
    EXPECT_EQ(test::le32(f, 24), 0u);
    EXPECT_EQ(test::le32(f, 28), 0u);
    a.reset();
    EXPECT_FALSE(test::exists(manager.PeakFileName(n1)));
    EXPECT_TRUE(test::exists(manager.PeakFileName(n2)));
    EXPECT_EQ(manager.FindPeakFile(""), nullptr);
}

TEST(PeakFiles, CopyToNewPeakFileCopiesTheData)
{
    test::TempFolder dir;
    platform::createDirectory(dir / "peaks");
    test::writeAll(dir / "s.wav", stereo16(256 * 5000));
    CPeakFileManager manager(dir / "peaks");
    test::RecordingRunner runner;
    auto source = sourceOver(dir / "s.wav", WaveFormat::Pcm(44100, 16, 2));
    auto peaks = manager.OpenOrBuildPeaks(dir / "s.wav", *source, runner);
    ASSERT_NE(peaks, nullptr);
    ASSERT_GT(peaks->GetSize(), 65535);
    auto copy = manager.CopyToNewPeakFile(*peaks);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->deleteOnClose);
    EXPECT_EQ(copy->GetBaseOffset(), 32);
    EXPECT_EQ(peakData(*copy), peakData(*peaks));
    const std::string name = copy->GetFile()->path();
    copy.reset();
    EXPECT_FALSE(test::exists(name));
}

TEST(PeakFiles, RewriteHeaderKeepsOrMovesTheRecords)
{
    test::TempFolder dir;
    platform::createDirectory(dir / "peaks");
    const std::string path = dir / "s.wav";
    test::writeAll(path, stereo16(256 * 300));
    CPeakFileManager manager(dir / "peaks");
    test::RecordingRunner runner;
    auto source = sourceOver(path, WaveFormat::Pcm(44100, 16, 2));
    auto peaks = manager.OpenOrBuildPeaks(path, *source, runner);
    ASSERT_NE(peaks, nullptr);
    const Bytes records = peakData(*peaks);
    const std::uint32_t h = CPeakFileManager::HashPath(path);
    const std::string file = manager.PeakFileName(h);

    const auto check = [&](const std::string& newPath) {
        ASSERT_TRUE(manager.RewriteHeader(*peaks, newPath)) << newPath;
        EXPECT_EQ(peaks->GetBaseOffset(), 32 + static_cast<std::int64_t>(newPath.size()));
        EXPECT_EQ(peakData(*peaks), records);
        const Bytes f = test::readAll(file);
        ASSERT_EQ(f.size(), 32 + newPath.size() + records.size());
        EXPECT_EQ(std::string(f.begin() + 32, f.begin() + 32 + static_cast<std::ptrdiff_t>(newPath.size())), newPath);
        EXPECT_TRUE(std::equal(records.begin(), records.end(), f.begin() + 32 + static_cast<std::ptrdiff_t>(newPath.size())));
        EXPECT_EQ(manager.ProbePeakFile(h, newPath, false), CPeakFileManager::Belongs);
    };
    // Same length: in place.
    std::string same = path;
    same.back() = 'x';
    test::writeAll(same, Bytes(10, 0));
    check(same);
    // Longer and shorter paths: the records move.
    const std::string longer = dir / "a much longer name of the saved document.wav";
    test::writeAll(longer, Bytes(3, 0));
    check(longer);
    check(dir / "b.wav");
    check("");
    // The stream keeps working after the moves.
    ASSERT_TRUE(peaks->Seek(16));
    std::uint8_t record[16];
    ASSERT_TRUE(peaks->Read(record, 16));
    EXPECT_TRUE(std::equal(record, record + 16, records.begin() + 16));
}
