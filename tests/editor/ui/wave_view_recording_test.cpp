// The record command driven headless over the virtual input playing a file whose frames
// tell where they stand: the console meters before Record and stores nothing in standby,
// its keys and toolbar commands record, pause and record again, a busy user-interface thread
// loses nothing, and OK inserts exactly the frames recorded as one step (a new window asks
// for the sample format first);
// inserting and overwriting at the selection, Cancel and OK with nothing recorded, and an
// input that cannot be opened (message 221).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "editor/audio/PCMAudio.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/settings/DirectorySettings.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/record/RecordConsole.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/editor/devices/RecordingTestSupport.h"
#include "tests/editor/ui/FakeStream.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/TempFolder.h"

namespace quen::ui {
namespace {

using namespace winsys;
using audio::FramePos;
using audio::FrameRange;
namespace res = resources;

constexpr std::uint32_t kBlock = 3072;

float valueAt(std::int64_t frame, int channel)
{
    return static_cast<float>(frame) * 1e-5f + (channel ? 0.5f : 0.0f);
}

class ViewRecordingTest : public test::RegistryFixture {
protected:
    static void SetUpTestSuite() { ::setenv("QUEN_WINSYS", "headless", 1); }
    void SetUp() override
    {
        static const bool registered = registerClass({"QuenRecordingTestHost", 0, {}, std::nullopt, 0, IDC_ARROW});
        (void)registered;
        test::writeCountingWav(input, 44100, 2);
        sound::VirtualOptions options;
        options.speed = 20;
        options.inputFile = input;
        driver = sound::MakeVirtualDriver(options);
        settings::SetDirectory(settings::DirectoryKind::Temporary, folder.path());
        settings::SetDirectory(settings::DirectoryKind::PeakFiles, folder.path());
        m_host = createWindow("QuenRecordingTestHost", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 841, 200);
        ASSERT_TRUE(view.Create(m_host, 59648));
        view.SetSoundDriver(driver.get());
    }
    void TearDown() override
    {
        headless::setModalResponder(std::function<void(const ModalLoop&)>{});
        destroyWindow(m_host);
    }
    void open(FramePos length) { view.AdoptSource(std::make_shared<test::FakeStream>(length, 2, valueAt)); }
    void command(std::uint32_t id) { sendMessage(view.Handle(), WM_COMMAND, id, 0); }
    std::vector<float> samples(FrameRange range)
    {
        std::vector<float> out;
        EXPECT_TRUE(view.Document()->ReadSamples(range, out));
        return out;
    }
    // The stored samples of the recording the document holds.
    std::vector<std::uint8_t> recorded(FramePos frames)
    {
        for (const auto& source : view.EditState()->sources)
            if (auto pcm = std::dynamic_pointer_cast<audio::CPCMAudio>(source)) {
                std::vector<std::uint8_t> out(static_cast<std::size_t>(frames) * 4);
                EXPECT_TRUE(pcm->ReadPcm({0, frames}, out.data()));
                return out;
            }
        ADD_FAILURE() << "no recording in the document";
        return {};
    }
    // A run recorded from the virtual input for at least buffers buffers.
    std::unique_ptr<devices::CRecordingSession> recordRun(int buffers)
    {
        auto options = view.RecordingOptions(audio::WaveFormat::Pcm(44100, 16, 2));
        auto session = std::make_unique<devices::CRecordingSession>(options);
        EXPECT_TRUE(session->CreateStreams());
        session->Record();
        session->Start();
        EXPECT_TRUE(test::waitFor([&] { return session->FramesRecorded() >= std::int64_t(buffers) * kBlock; }));
        session->Stop();
        return session;
    }
    std::size_t rawFiles() const
    {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            count += entry.path().filename().string().rfind("audio", 0) == 0 ? 1 : 0;
        return count;
    }

    test::TempFolder folder;
    std::string input = folder / "counting.wav";
    std::unique_ptr<sound::Driver> driver;
    registry::Profile profile;
    CWaveView view;

private:
    WindowHandle m_host{};
};

TEST_F(ViewRecordingTest, ConsoleInANewWindowRecordsPausesAndInsertsExactlyWhatItStored)
{
    profile.writeString("FormatConversion", "SampleRate", "44100");
    profile.writeString("FormatConversion", "Resolution", "16");
    profile.writeInt("FormatConversion", "Stereo", 1);
    bool formatAsked = false;
    int phase = 0;
    std::int64_t pausedAt = 0;
    std::int64_t capturedAtPause = 0;
    std::int64_t finalFrames = 0;
    std::string shownTime;
    headless::setModalResponder([&](const ModalLoop& loop) {
        record::CRecordConsole* console = record::CRecordConsole::FromWindow(loop.window);
        if (!console) {
            formatAsked = getDlgItem(loop.window, res::IDC_CONVERT_RATE) != WindowHandle{};
            clickDlgButton(loop.window, IDOK);
            return;
        }
        devices::CRecordingSession& s = console->Session();
        const WindowHandle ok = getDlgItem(loop.window, IDOK);
        switch (phase) {
        case 0: // standby: the meters move, nothing is stored
            if (s.BuffersCaptured() < 3 || console->ShownMeter(0) == 0)
                return;
            EXPECT_GT(console->ShownMeter(1), 0);
            EXPECT_EQ(s.FramesRecorded(), 0);
            sendMessage(ok, WM_KEYDOWN, 'R', 0); // the key, taken from whichever control has the focus
            phase = 1;
            return;
        case 1:
            if (s.FramesRecorded() < 4 * kBlock)
                return;
            // A busy user-interface thread (a long paint) for far longer than the input's
            // ring of buffers lasts at this speed: the run goes on without it.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            sendMessage(loop.window, WM_COMMAND, res::ID_CONSOLE_PAUSE, 0);
            capturedAtPause = s.BuffersCaptured();
            phase = 2;
            return;
        case 2:
            if (s.BuffersCaptured() < capturedAtPause + 4)
                return;
            pausedAt = s.FramesRecorded();
            sendMessage(getDlgItem(loop.window, res::IDC_CONSOLE_MONITOR), WM_KEYDOWN, 'R', 0);
            phase = 3;
            return;
        case 3:
            if (s.FramesRecorded() < pausedAt + 3 * kBlock)
                return;
            sendMessage(loop.window, WM_COMMAND, res::ID_CONSOLE_PAUSE, 0);
            phase = 4;
            return;
        case 4:
            // The time shown follows the frames stored.
            finalFrames = s.FramesRecorded();
            EXPECT_EQ(s.DroppedBuffers(), 0u);
            sendMessage(loop.window, WM_TIMER, record::CRecordConsole::kTimerId, 0);
            shownTime = getDlgItemText(loop.window, res::IDC_CONSOLE_TIME);
            EXPECT_EQ(shownTime, audio::FormatDuration(finalFrames, 44100));
            clickDlgButton(loop.window, IDOK);
            phase = 5;
            return;
        default:
            return;
        }
    });
    command(res::ID_SOUND_RECORD);
    ASSERT_EQ(phase, 5);
    EXPECT_TRUE(formatAsked);
    const auto frames = static_cast<FramePos>(finalFrames);
    ASSERT_EQ(view.Geometry().DocumentLength(), frames);
    EXPECT_EQ(view.Selection(), (FrameRange{0, 0}));
    const std::vector<std::uint8_t> pcm = recorded(frames);
    const auto starts = test::countingBlockStarts(pcm.data(), frames, kBlock, 2);
    int breaks = 0;
    for (std::size_t b = 1; b < starts.size(); ++b)
        breaks += test::followsOn(starts[b - 1], kBlock, starts[b]) ? 0 : 1;
    EXPECT_EQ(breaks, 1) << "one break, at the pause";
    // The document plays what was stored.
    const std::vector<float> shown = samples({0, 8});
    for (int f = 0; f < 8; ++f)
        EXPECT_NEAR(shown[2 * f], static_cast<std::int16_t>(pcm[4 * f] | pcm[4 * f + 1] << 8) / 32767.0f, 1e-4);
    // One step: undo leaves the new window empty.
    ASSERT_TRUE(view.StepHistory(-1));
    EXPECT_EQ(view.Geometry().DocumentLength(), 0);
}

TEST_F(ViewRecordingTest, InsertAndOverwriteAtTheSelectionAsOneStep)
{
    struct Case {
        const char* name;
        bool overwrite;
        FramePos at;
        FramePos length;
    };
    const Case cases[] = {
        {"insert", false, 1000, 20000},
        {"overwrite inside", true, 1000, 20000},
        {"overwrite past the end", true, 5000, 8000},
        {"overwrite at the end", true, 8000, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.length);
        view.SetSelection({c.at, c.at + 10});
        const std::vector<float> before = samples({0, c.length});
        auto run = recordRun(2);
        const auto frames = static_cast<FramePos>(run->FramesRecorded());
        ASSERT_TRUE(view.InsertRecording(*run, c.overwrite));
        const FramePos kept = c.overwrite ? std::max<FramePos>(0, c.length - std::min(c.length, c.at + frames)) : c.length - c.at;
        ASSERT_EQ(view.Geometry().DocumentLength(), c.at + frames + kept);
        EXPECT_EQ(view.Selection(), (FrameRange{c.at, c.at}));
        const std::vector<float> after = samples({0, view.Geometry().DocumentLength()});
        // Before the insertion point and behind the recording: the old samples.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + 2 * c.at, after.begin()));
        const FramePos resumeAt = c.overwrite ? std::min(c.length, c.at + frames) : c.at;
        EXPECT_TRUE(std::equal(before.begin() + 2 * resumeAt, before.end(), after.begin() + 2 * (c.at + frames)));
        test::countingBlockStarts(recorded(frames).data(), frames, kBlock, 2);
        ASSERT_TRUE(view.StepHistory(-1));
        EXPECT_EQ(samples({0, view.Geometry().DocumentLength()}), before);
    }
}

TEST_F(ViewRecordingTest, ConsoleInOverwriteModeReplacesWhatFollowsTheCursor)
{
    open(30000);
    view.SetSelection({1000, 1000});
    headless::setModalResponder([&](const ModalLoop& loop) {
        record::CRecordConsole* console = record::CRecordConsole::FromWindow(loop.window);
        ASSERT_TRUE(console);
        devices::CRecordingSession& s = console->Session();
        if (s.IsStandby() && s.FramesRecorded() == 0) {
            clickDlgButton(loop.window, res::IDC_CONSOLE_OVERWRITE);
            sendMessage(loop.window, WM_COMMAND, res::ID_CONSOLE_RECORD, 0);
        } else if (s.FramesRecorded() >= 2 * kBlock) {
            sendMessage(loop.window, WM_COMMAND, res::ID_CONSOLE_PAUSE, 0);
            clickDlgButton(loop.window, IDOK);
        }
    });
    const std::vector<float> before = samples({0, 30000});
    command(res::ID_SOUND_RECORD);
    ASSERT_EQ(view.Geometry().DocumentLength(), 30000);
    const std::vector<float> after = samples({0, 30000});
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 2000, after.begin()));
    EXPECT_NE(after[2000], before[2000]);
    ASSERT_TRUE(view.StepHistory(-1));
    EXPECT_EQ(samples({0, 30000}), before);
}

TEST_F(ViewRecordingTest, CancelOrNothingRecordedChangesNothing)
{
    struct Case {
        const char* name;
        bool record;  // press Record before closing
        int button;   // how the console is closed
        bool toStart; // To start after recording: nothing left to insert
    };
    const Case cases[] = {
        {"cancel after recording", true, IDCANCEL, false},
        {"ok without recording", false, IDOK, false},
        {"ok after to start", true, IDOK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(5000);
        const auto stepsBefore = view.History()->UndoList().size();
        headless::setModalResponder([&](const ModalLoop& loop) {
            record::CRecordConsole* console = record::CRecordConsole::FromWindow(loop.window);
            ASSERT_TRUE(console);
            devices::CRecordingSession& s = console->Session();
            if (c.record && s.IsStandby() && s.FramesRecorded() == 0) {
                sendMessage(loop.window, WM_COMMAND, res::ID_CONSOLE_RECORD, 0);
                return;
            }
            if (c.record && s.FramesRecorded() < 2 * kBlock && !s.IsStandby())
                return;
            if (c.toStart) {
                sendMessage(loop.window, WM_KEYDOWN, 'P', 0);
                sendMessage(loop.window, WM_KEYDOWN, 'B', 0);
            }
            clickDlgButton(loop.window, c.button);
        });
        command(res::ID_SOUND_RECORD);
        EXPECT_EQ(view.Geometry().DocumentLength(), 5000);
        EXPECT_EQ(view.History()->UndoList().size(), stepsBefore);
        EXPECT_EQ(rawFiles(), 0u) << "the recording's file outlived the console";
    }
}

TEST_F(ViewRecordingTest, InputThatCannotBeOpenedIsToldAndTheConsoleStays)
{
    profile.writeInt("Devices", "Input", 7); // the virtual driver has one input
    open(5000);
    std::vector<std::string> boxes;
    headless::setModalResponder([&](const ModalLoop& loop) {
        if (!record::CRecordConsole::FromWindow(loop.window)) {
            boxes.push_back(loop.description);
            loop.cancel();
            return;
        }
        if (boxes.empty())
            return; // the console waits for the run to end and tell
        clickDlgButton(loop.window, IDOK);
    });
    command(res::ID_SOUND_RECORD);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(framework::AfxLoadString(res::IDS_ERROR_OPEN_RECORDING_DEVICE)), std::string::npos) << boxes[0];
    EXPECT_EQ(view.Geometry().DocumentLength(), 5000);
}

} // namespace
} // namespace quen::ui
