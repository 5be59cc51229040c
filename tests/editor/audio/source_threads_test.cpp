// Sources shared between threads: many readers of one source (while it is detached from its
// file under them), and many documents opening one path at the same moment.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "editor/audio/PCMAudio.h"
#include "tests/editor/audio/SourceTestSupport.h"

namespace quen::test {
namespace {

using audio::CPCMAudio;
using audio::FrameRange;
using audio::WaveFormat;

// Each test works on a 24-bit stereo file at 48 kHz.
class SourceThreads : public ManagerFixture {
protected:
    const WaveFormat format = WaveFormat::Pcm(48000, 24, 2);
};

TEST_F(SourceThreads, ManyReadersOfOneSourceGetTheirOwnSamples)
{
    const std::uint32_t seed = std::random_device{}();
    // The seed drives the random ranges and is both printed and recorded, so a failure can be
    // rerun.
    std::printf("seed %u\n", seed);
    RecordProperty("seed", std::to_string(seed));

    // 96077 frames make 375 full peak entries of 256 frames plus a partial entry of 77.
    constexpr std::int32_t kLength = 48000 * 2 + 77;
    const std::string path = files / "shared.wav";
    writeWav(path, format, staircase(kLength, format));
    auto audio = CPCMAudio::OpenFile(services, path);
    ASSERT_TRUE(audio);
    // These reference peaks are taken before any reader starts or the detach happens.
    const auto wholePeaks = audio->GetPeaks({0, kLength}, true);

    constexpr int kReaders = 6;
    // The main thread is the extra party, so it detaches only once all readers are running.
    std::latch start(kReaders + 1);
    std::atomic<int> wrongSamples{0};
    std::atomic<int> wrongPeaks{0};
    std::atomic<int> failedReads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t) {
        readers.emplace_back([&, t] {
            std::mt19937 random(seed + static_cast<std::uint32_t>(t));
            std::vector<float> buffer;
            std::int32_t next = 0;
            start.arrive_and_wait();
            for (int i = 0; i < 150; ++i) {
                FrameRange range;
                // Even threads play consecutive 2400-frame blocks, which is 50 ms at 48 kHz. The
                // last block before the wrap runs past the end.
                if (t % 2 == 0) {
                    // A player: consecutive 50 ms blocks, from the start again at the end.
                    range = {next, next + 2400};
                    next = range.end >= kLength ? 0 : range.end;
                } else {
                    // Odd threads read random ranges from 500 frames before the start to 500 past
                    // the end, with lengths from 0 to 5000.
                    const auto s = std::uniform_int_distribution<std::int32_t>(-500, kLength + 500)(random);
                    range = {s, s + std::uniform_int_distribution<std::int32_t>(0, 5000)(random)};
                }
                buffer.resize(static_cast<std::size_t>(range.Length()) * format.channels);
                if (!audio->ReadSamples(range, buffer.data()))
                    ++failedReads;
                if (firstWrongFrame(buffer.data(), range.start, range.Length(), kLength, format) != -1)
                    ++wrongSamples;
                if (t == 1 && i % 10 == 0) {
                    // Only full entries 0 to 374 are picked, so a single-entry peak can match the
                    // whole-file peak at the same index.
                    const auto entry = std::uniform_int_distribution<std::int32_t>(0, kLength / 256 - 1)(random);
                    const auto peaks = audio->GetPeaks({entry * 256, entry * 256 + 256}, true);
                    if (peaks.Min(0, 0) != wholePeaks.Min(entry, 0) || peaks.Max(0, 1) != wholePeaks.Max(entry, 1))
                        ++wrongPeaks;
                }
            }
        });
    }
    start.arrive_and_wait();
    // The document is saved over its own file while the others play.
    const bool detached = audio->DetachFromFile();
    // Overwriting the path with 100 zero bytes plays the part of saving over the file while
    // readers still run.
    writeAll(path, Bytes(100, 0));
    for (auto& reader : readers)
        reader.join();

    EXPECT_TRUE(detached);
    EXPECT_EQ(failedReads.load(), 0);
    EXPECT_EQ(wrongSamples.load(), 0) << "seed " << seed;
    EXPECT_EQ(wrongPeaks.load(), 0) << "seed " << seed;
}

TEST_F(SourceThreads, DocumentsOpeningOnePathAtOnceShareOneSource)
{
    const std::string path = files / "opened-at-once.wav";
    writeWav(path, format, staircase(256 * 400, format));
    constexpr int kDocuments = 6;
    // All six threads are released at once, so their opens of one path race.
    std::latch start(kDocuments);
    std::vector<std::shared_ptr<CPCMAudio>> opened(kDocuments);
    std::vector<std::thread> documents;
    for (int d = 0; d < kDocuments; ++d)
        documents.emplace_back([&, d] {
            start.arrive_and_wait();
            opened[d] = CPCMAudio::OpenFile(services, path);
        });
    for (auto& document : documents)
        document.join();

    ASSERT_TRUE(opened[0]);
    for (const auto& source : opened)
        EXPECT_EQ(source, opened[0]);
    // A single peak file shows the racing opens built the peaks only once.
    EXPECT_EQ(fileNames(services.peakFolder, "pf*.tmp").size(), 1u) << "the peaks were built once";
    EXPECT_EQ(CPCMAudio::OpenFileCount(), 1u);
    // Dropping every holder empties the registry of open files.
    opened.clear();
    EXPECT_EQ(CPCMAudio::OpenFileCount(), 0u);
}

} // namespace
} // namespace quen::test
