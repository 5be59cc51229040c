// The recording run over the virtual input playing a file whose frames tell where they
// stand: what is stored is exactly what the input delivered while recording (checked sample
// by sample), standby meters without storing, pause and record append, To start overwrites
// from frame 0, an input that stops or a stream that fills up keeps what was stored, and
// the stored audio reads back as a source with its peaks.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <thread>

#include "editor/devices/RecordingSession.h"
#include "editor/devices/WaveInRecorder.h"
#include "tests/editor/devices/RecordingTestSupport.h"
#include "tests/support/TempFolder.h"

namespace quen::devices {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kBlock = 3072; // frames per buffer at 44,100 Hz

class RecordingSessionTest : public testing::Test {
protected:
    void SetUp() override { test::writeCountingWav(input, kRate, 2); }

    std::unique_ptr<CRecordingSession> session(std::uint16_t channels = 2, const std::string& file = {})
    {
        sound::VirtualOptions options;
        options.speed = 20;
        options.inputFile = file.empty() ? input : file;
        driver = sound::MakeVirtualDriver(options);
        CRecordingSession::Options o;
        o.driver = driver.get();
        o.format = {kRate, channels, 16};
        o.outputDevice = 5; // no such output: monitoring stays off
        o.tempFolder = folder.path();
        o.peakFolder = folder.path();
        auto made = std::make_unique<CRecordingSession>(o);
        EXPECT_TRUE(made->CreateStreams());
        return made;
    }
    // Waits until count more buffers were captured.
    static void capture(CRecordingSession& s, int count)
    {
        const std::int64_t until = s.BuffersCaptured() + count;
        ASSERT_TRUE(test::waitFor([&] { return s.BuffersCaptured() >= until; }));
    }
    // Waits until the run has stored at least frames.
    static void storeUntil(CRecordingSession& s, std::int64_t frames)
    {
        ASSERT_TRUE(test::waitFor([&] { return s.FramesRecorded() >= frames; }));
    }
    // The stored PCM (behind the WAV header) and what the header says of it.
    static std::vector<std::uint8_t> stored(const CRecordingSession& s, std::uint32_t* headerBytes = nullptr)
    {
        std::vector<std::uint8_t> file = test::readBytes(s.RawPath());
        if (file.size() < CRecordingSession::kWavHeaderBytes) {
            ADD_FAILURE() << "no header";
            return {};
        }
        if (headerBytes)
            *headerBytes = file[40] | file[41] << 8 | file[42] << 16 | std::uint32_t(file[43]) << 24;
        return {file.begin() + CRecordingSession::kWavHeaderBytes, file.end()};
    }

    test::TempFolder folder;
    std::string input = folder / "counting.wav";
    std::unique_ptr<sound::Driver> driver;
};

TEST(RecordingFormat, FramesPerBufferAreAbout65msInWholeRuns)
{
    EXPECT_EQ(RecordingFramesPerBuffer(44100), 3072u);
    EXPECT_EQ(RecordingFramesPerBuffer(8000), 768u);
    EXPECT_EQ(RecordingFramesPerBuffer(48000), 3328u);
}

TEST_F(RecordingSessionTest, StandbyMetersAndRecordPauseRecordAppends)
{
    auto s = session();
    s->Start();
    capture(*s, 3);
    // Metering in standby, nothing stored.
    EXPECT_GT(s->InputPeak(0), 0.5f);
    EXPECT_GT(s->InputPeak(1), 0.5f);
    EXPECT_EQ(s->FramesRecorded(), 0);
    EXPECT_TRUE(stored(*s).empty());

    s->Record();
    storeUntil(*s, 5 * kBlock);
    s->Pause();
    capture(*s, 4); // lets buffers go by unstored
    const std::int64_t first = s->FramesRecorded();
    s->Record();
    storeUntil(*s, first + 5 * kBlock);
    s->Stop();
    ASSERT_TRUE(s->IsFinished());
    EXPECT_EQ(s->GetFailure(), CRecordingSession::Failure::None);
    EXPECT_EQ(s->DroppedBuffers(), 0u);

    const std::int64_t frames = s->FramesRecorded();
    std::uint32_t headerBytes = 0;
    const std::vector<std::uint8_t> pcm = stored(*s, &headerBytes);
    ASSERT_EQ(std::int64_t(pcm.size()), frames * 4);
    EXPECT_EQ(headerBytes, pcm.size());
    ASSERT_GE(first, 5 * kBlock);
    ASSERT_GE(frames - first, 5 * kBlock);
    const auto starts = test::countingBlockStarts(pcm.data(), frames, kBlock, 2);
    // One unbroken run up to the pause, one after it: the second takes up at the stream's
    // end, and the input went on in between.
    int breaks = 0;
    for (std::size_t b = 1; b < starts.size(); ++b) {
        const bool follows = test::followsOn(starts[b - 1], kBlock, starts[b]);
        if (std::int64_t(b) * kBlock == first) {
            EXPECT_FALSE(follows) << "the buffers of the pause were stored";
        }
        breaks += follows ? 0 : 1;
    }
    EXPECT_EQ(breaks, 1);
}

TEST_F(RecordingSessionTest, ToStartOverwritesFromZeroAndToEndReturns)
{
    auto s = session();
    s->Start();
    s->Record();
    storeUntil(*s, 6 * kBlock);
    s->Pause();
    capture(*s, 2);
    const std::int64_t largest = s->LargestFrames();
    ASSERT_GE(largest, 6 * kBlock);
    const auto before = test::countingBlockStarts(stored(*s).data(), largest, kBlock, 2);

    s->ToStart();
    EXPECT_EQ(s->FramesRecorded(), 0);
    s->Record();
    storeUntil(*s, 2 * kBlock);
    s->Pause();
    capture(*s, 1);
    const std::int64_t over = s->FramesRecorded();
    ASSERT_GE(over, 2 * kBlock);
    ASSERT_LT(over, largest);
    const auto after = test::countingBlockStarts(stored(*s).data(), largest, kBlock, 2);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t b = 0; b < after.size(); ++b) {
        if (std::int64_t(b) * kBlock < over)
            EXPECT_NE(after[b], before[b]) << "block " << b << " was not overwritten";
        else
            EXPECT_EQ(after[b], before[b]) << "block " << b << " behind the new end changed";
    }

    s->ToEnd();
    EXPECT_EQ(s->FramesRecorded(), largest);
    s->Stop();
    EXPECT_EQ(s->FramesRecorded(), largest);
    EXPECT_EQ(s->LargestFrames(), largest);
}

TEST_F(RecordingSessionTest, RecordingReadsBackAsSourceWithPeaks)
{
    auto s = session();
    s->Start();
    s->Record();
    capture(*s, 3);
    s->Stop();
    const auto frames = static_cast<audio::FramePos>(s->FramesRecorded());
    const std::vector<std::uint8_t> pcm = stored(*s);
    const std::string raw = s->RawPath();
    auto source = s->TakeRecording(audio::SourceServices{});
    ASSERT_TRUE(source);
    ASSERT_EQ(source->GetLength(), frames);
    std::vector<std::uint8_t> back(pcm.size());
    ASSERT_TRUE(source->ReadPcm({0, frames}, back.data()));
    EXPECT_EQ(back, pcm);
    const audio::PeakBlock peaks = source->GetPeaks({0, frames}, true);
    ASSERT_EQ(peaks.count, frames / 256);
    for (std::int32_t e = 0; e < peaks.count; ++e) {
        int low = 32767, high = -32768;
        for (int f = e * 256; f < e * 256 + 256; ++f) {
            const int left = static_cast<std::int16_t>(pcm[f * 4] | pcm[f * 4 + 1] << 8);
            low = std::min(low, left);
            high = std::max(high, left);
        }
        EXPECT_NEAR(peaks.Min(e, 0), low / 32768.0f, 1e-4) << e;
        EXPECT_NEAR(peaks.Max(e, 0), high / 32768.0f, 1e-4) << e;
        EXPECT_NEAR(peaks.Min(e, 1), -high / 32768.0f, 1e-4) << e;
    }
    source.reset();
    EXPECT_FALSE(std::ifstream(raw).good()) << "the raw file outlived its source";
}

TEST_F(RecordingSessionTest, MonoInputDrivesBothMeters)
{
    const std::string mono = folder / "mono.wav";
    test::writeCountingWav(mono, kRate, 1);
    auto s = session(1, mono);
    s->Start();
    capture(*s, 2);
    EXPECT_GT(s->InputPeak(0), 0.5f);
    EXPECT_EQ(s->InputPeak(1), s->InputPeak(0));
    s->Record();
    capture(*s, 2);
    s->Stop();
    const std::vector<std::uint8_t> pcm = stored(*s);
    ASSERT_EQ(std::int64_t(pcm.size()), s->FramesRecorded() * 2);
    test::countingBlockStarts(pcm.data(), s->FramesRecorded(), kBlock, 1);
}

TEST_F(RecordingSessionTest, TemporaryFolderThatCannotTakeTheFileFallsBackToTheSystemsWithMessage186)
{
    const std::string system = folder / "system/";
    std::filesystem::create_directory(system);
    test::ScopedEnv tmpdir("TMPDIR", system);
    CRecordingSession::Options o;
    o.format = {kRate, 2, 16};
    o.tempFolder = folder / "missing/";
    o.peakFolder = folder.path();
    CRecordingSession s(o);
    std::optional<audio::AudioMessage> message;
    ASSERT_TRUE(s.CreateStreams(&message));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, 186);
    EXPECT_EQ(message->argument.rfind(o.tempFolder, 0), 0u) << message->argument;
    EXPECT_EQ(s.RawPath().rfind(system, 0), 0u) << s.RawPath();
    s.Discard();
    EXPECT_FALSE(std::filesystem::exists(s.RawPath()));
}

TEST_F(RecordingSessionTest, MonitoringPlaysTheInputWhileItIsSwitchedOn)
{
    const std::string played = folder / "played.wav";
    sound::VirtualOptions virtualOptions;
    virtualOptions.speed = 20;
    virtualOptions.inputFile = input;
    virtualOptions.outputFile = played;
    driver = sound::MakeVirtualDriver(virtualOptions);
    CRecordingSession::Options o;
    o.driver = driver.get();
    o.format = {kRate, 2, 16};
    o.tempFolder = folder.path();
    o.peakFolder = folder.path();
    CRecordingSession s(o);
    ASSERT_TRUE(s.CreateStreams());
    s.Start();
    capture(s, 3); // not monitored yet
    s.SetMonitor(true);
    capture(s, 8);
    s.Stop();
    EXPECT_TRUE(s.MonitorOpened());
    // What the output played is the input (to a step of the 16-bit conversion there and
    // back), no more than was captured while monitoring was on; the device closes with the
    // run, so the last blocks may not have been played.
    std::vector<std::uint8_t> file = test::readBytes(played);
    ASSERT_GT(file.size(), 44u);
    const std::int64_t frames = std::int64_t(file.size() - 44) / 4;
    EXPECT_GE(frames, kBlock / 2);
    EXPECT_LE(frames, 9 * kBlock);
    int off = 0;
    for (std::int64_t f = 1; f < frames; ++f) {
        const std::uint8_t* at = file.data() + 44 + f * 4;
        const std::uint8_t* before = at - 4;
        const int step = static_cast<std::int16_t>(at[0] | at[1] << 8) - static_cast<std::int16_t>(before[0] | before[1] << 8);
        // The counting signal rises by one a frame (and wraps once in a while).
        off += std::abs(step - 1) > 1 && f % kBlock != 0 ? 1 : 0;
    }
    EXPECT_LE(off, 2) << "the monitored samples are not the input";
}

// An input of the test's own that fills a number of buffers with a counter and then falls
// silent, as a device that is unplugged.
class StoppingInput final : public sound::WaveIn {
public:
    StoppingInput(sound::BufferCallback filled, int deliver) : filled(std::move(filled)), deliver(deliver) {}
    ~StoppingInput() override { Reset(); }
    sound::Result AddBuffer(sound::WaveBuffer& buffer) override
    {
        std::lock_guard lock(mutex);
        queue.push_back(&buffer);
        return sound::Result::Ok;
    }
    sound::Result Start() override
    {
        worker = std::thread([this] {
            for (int n = 0; n < deliver && !quit; ++n) {
                sound::WaveBuffer* buffer = nullptr;
                while (!buffer && !quit) {
                    std::lock_guard lock(mutex);
                    if (!queue.empty()) {
                        buffer = queue.front();
                        queue.erase(queue.begin());
                    }
                }
                if (!buffer)
                    return;
                for (std::uint32_t i = 0; i + 1 < buffer->length; i += 2, ++counter) {
                    buffer->data[i] = static_cast<std::uint8_t>(counter);
                    buffer->data[i + 1] = static_cast<std::uint8_t>(counter >> 8);
                }
                buffer->recorded = buffer->length;
                buffer->done = true;
                filled(*buffer);
            }
        });
        return sound::Result::Ok;
    }
    sound::Result Reset() override
    {
        quit = true;
        if (worker.joinable())
            worker.join();
        std::vector<sound::WaveBuffer*> left;
        {
            std::lock_guard lock(mutex);
            left.swap(queue);
        }
        for (sound::WaveBuffer* buffer : left) {
            buffer->done = true;
            filled(*buffer);
        }
        return sound::Result::Ok;
    }
    std::int64_t Position() const override { return 0; }
    std::uint32_t Overruns() const override { return 0; }
    std::size_t Queued() const override
    {
        std::lock_guard lock(mutex);
        return queue.size();
    }

private:
    sound::BufferCallback filled;
    int deliver;
    std::uint16_t counter = 0;
    std::atomic<bool> quit{false};
    mutable std::mutex mutex;
    std::vector<sound::WaveBuffer*> queue;
    std::thread worker;
};

class StoppingDriver final : public sound::Driver {
public:
    explicit StoppingDriver(int deliver, bool refuse = false) : deliver(deliver), refuse(refuse) {}
    const char* Name() const override { return "stopping"; }
    std::vector<sound::DeviceInfo> Outputs() override { return {}; }
    std::vector<sound::DeviceInfo> Inputs() override { return {{"Stopping input", 2}}; }
    sound::Result OpenOutput(int, const sound::PcmFormat&, sound::BufferCallback, std::unique_ptr<sound::WaveOut>&) override
    {
        return sound::Result::BadDevice;
    }
    sound::Result OpenInput(int, const sound::PcmFormat&, sound::BufferCallback filled,
        std::unique_ptr<sound::WaveIn>& in) override
    {
        if (refuse)
            return sound::Result::Allocated;
        in = std::make_unique<StoppingInput>(std::move(filled), deliver);
        return sound::Result::Ok;
    }
    std::unique_ptr<sound::Mixer> OpenMixer(int, bool) override { return nullptr; }

private:
    int deliver;
    bool refuse;
};

TEST_F(RecordingSessionTest, InputThatStopsOrCannotOpenEndsTheRunKeepingWhatWasStored)
{
    struct Case {
        int deliver;
        bool refuse;
    };
    for (const Case c : {Case{7, false}, Case{0, true}}) {
        SCOPED_TRACE(c.deliver);
        StoppingDriver stopping(c.deliver, c.refuse);
        CRecordingSession::Options o;
        o.driver = &stopping;
        o.format = {kRate, 2, 16};
        o.tempFolder = folder.path();
        o.peakFolder = folder.path();
        o.readWaitMs = 100;
        CRecordingSession s(o);
        ASSERT_TRUE(s.CreateStreams());
        s.Record();
        s.Start();
        ASSERT_TRUE(test::waitFor([&] { return s.IsFinished(); }));
        EXPECT_EQ(s.GetFailure(), CRecordingSession::Failure::Device);
        // Every buffer delivered was stored, the last one too.
        EXPECT_EQ(s.FramesRecorded(), std::int64_t(c.deliver) * kBlock);
        const std::vector<std::uint8_t> pcm = stored(s);
        ASSERT_EQ(std::int64_t(pcm.size()), s.FramesRecorded() * 4);
        for (std::size_t i = 0; i + 1 < pcm.size(); i += 2)
            ASSERT_EQ(std::uint16_t(pcm[i] | pcm[i + 1] << 8), std::uint16_t(i / 2)) << i;
        s.Stop();
    }
}

TEST_F(RecordingSessionTest, FullDiskStopsTheRunKeepingWholeBuffers)
{
    // The file size limit stands in for a full disk: writes past it fail (EFBIG).
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = 44 + 5 * kBlock * 4 + 1000;
    rlimit small = old;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto s = session();
    s->Record();
    s->Start();
    const bool ended = test::waitFor([&] { return s->IsFinished(); });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);
    EXPECT_EQ(s->GetFailure(), CRecordingSession::Failure::Write);
    EXPECT_FALSE(s->WriteFailureText().empty());
    EXPECT_EQ(s->FramesRecorded(), 5 * kBlock);
    std::uint32_t headerBytes = 0;
    const std::vector<std::uint8_t> pcm = stored(*s, &headerBytes);
    EXPECT_EQ(headerBytes, 5 * kBlock * 4);
    test::countingBlockStarts(pcm.data(), s->FramesRecorded(), kBlock, 2);
}

} // namespace
} // namespace quen::devices
