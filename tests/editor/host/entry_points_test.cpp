#include <gtest/gtest.h>

#include "editor/host/WEThread.h"
#include "editor/ui/MainFrame.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "tests/editor/host/HostFixture.h"

using namespace quen;
using host::CWEThread;
using host::EditorThreadList;

namespace {

using EntryPointsTest = test::HostFixture;

std::shared_ptr<CWEThread> onlyThread()
{
    std::shared_ptr<CWEThread> found;
    EditorThreadList::instance().ForEach([&](CWEThread& thread) {
        found = thread.shared_from_this();
        return false;
    });
    return found;
}

// The commands a window's view has received, read on the view's own thread.
std::vector<std::uint32_t> commandsOf(const std::shared_ptr<CWEThread>& thread)
{
    std::vector<std::uint32_t> commands;
    winsys::runOnWindowThread(thread->ViewWindow(), [&] { commands = thread->Frame()->View().ReceivedCommands(); });
    return commands;
}

} // namespace

TEST_F(EntryPointsTest, OpenFindSaveCloseAndShutdown)
{
    EXPECT_EQ(weGetVersion(), 100);
    const std::string path = makeFile("Take One.wav");
    test::RecordingSink sink;
    ASSERT_EQ(weOpenFile(path.c_str(), &sink), 0);
    EXPECT_EQ(weQueryRunStatus(), 1);

    EXPECT_EQ(weQueryFileOpened(path.c_str()), 1);
    std::string otherCase = path;
    otherCase.replace(otherCase.size() - 12, 4, "take");
    EXPECT_EQ(weQueryFileOpened(otherCase.c_str()), 0) << "paths compare byte for byte";
    EXPECT_EQ(weSaveFile(path.c_str()), 1) << "nothing to save answers yes";
    EXPECT_EQ(weSaveFile(otherCase.c_str()), 1) << "no window holds it";
    EXPECT_EQ(weCloseFile(otherCase.c_str()), 0);

    const auto thread = onlyThread();
    ASSERT_TRUE(thread);
    EXPECT_EQ(winsys::getWindowText(thread->MainWindow()), "Take One.wav - Quen Wave Editor");

    EXPECT_EQ(weCloseFile(path.c_str()), 1);
    ASSERT_TRUE(waitUntilNoWindowRuns());
    EXPECT_EQ(weQueryFileOpened(path.c_str()), 0);
    std::lock_guard lock(sink.mutex);
    EXPECT_EQ(sink.paths, std::vector<std::string>{path}) << "the close sink hears once, with the path";
}

TEST_F(EntryPointsTest, MissingFileGivesFiveAndLeavesNoThread)
{
    EXPECT_EQ(weOpenFile((dir() / "missing.wav").c_str(), nullptr), 5);
    EXPECT_TRUE(waitUntilNoWindowRuns());
    EXPECT_EQ(weOpenFile("", nullptr), 5);
    EXPECT_EQ(weOpenFile(nullptr, nullptr), 5);
}

TEST_F(EntryPointsTest, AStartThatFailsBeforeReadyDoesNotHang)
{
    m_link->started = false;
    m_link->startSucceeds = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(weOpenFile(makeFile("a.wav").c_str(), nullptr), 5);
    EXPECT_EQ(weNewFile(nullptr, ""), 5) << "a window that could not start is not reported as opened";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("was not found"), std::string::npos) << "message 230: " << said;
    EXPECT_TRUE(waitUntilNoWindowRuns());
}

TEST_F(EntryPointsTest, RecordOptionIsCaseSensitive)
{
    ASSERT_EQ(weNewFile(nullptr, "/Quiet /Dialog:Record"), 0);
    auto first = onlyThread();
    ASSERT_TRUE(first);
    // Posted before the test looks: let the view's loop take it.
    for (int i = 0; i < 200 && commandsOf(first).empty(); ++i)
        platform::sleepMs(5);
    EXPECT_EQ(commandsOf(first), std::vector<std::uint32_t>{32775});
    weShutdown();
    ASSERT_TRUE(waitUntilNoWindowRuns());

    ASSERT_EQ(weNewFile(nullptr, "/dialog:record"), 0);
    auto second = onlyThread();
    ASSERT_TRUE(second);
    platform::sleepMs(50);
    EXPECT_TRUE(commandsOf(second).empty());
}

TEST_F(EntryPointsTest, CloseAllWithOneCancelledQuestionClosesNothing)
{
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    std::vector<std::shared_ptr<CWEThread>> threads;
    EditorThreadList::instance().ForEach([&](CWEThread& thread) {
        threads.push_back(thread.shared_from_this());
        return true;
    });
    ASSERT_EQ(threads.size(), 3u);

    // The second window's user cancels the save question.
    const winsys::WindowHandle cancelling = threads[1]->ViewWindow();
    winsys::WindowProc original;
    winsys::runOnWindowThread(cancelling, [&] {
        auto old = winsys::getWindowProc(cancelling);
        original = old;
        winsys::setWindowProc(cancelling, [old](winsys::WindowHandle hwnd, std::uint32_t message, winsys::WParam w, winsys::LParam l) -> winsys::LResult {
            if (message == winsys::WM_QUERYENDSESSION)
                return 0;
            return winsys::callWindowProc(old, hwnd, message, w, l);
        });
    });
    winsys::sendMessage(threads[2]->MainWindow(), winsys::WM_COMMAND, 32816, 0);
    platform::sleepMs(50);
    for (const auto& thread : threads)
        EXPECT_TRUE(thread->IsLive()) << "no window closes, also none asked before";

    // Without the cancel, close-all closes every window.
    winsys::runOnWindowThread(cancelling, [&] { winsys::setWindowProc(cancelling, original); });
    winsys::sendMessage(threads[0]->MainWindow(), winsys::WM_COMMAND, 32816, 0);
    EXPECT_TRUE(waitUntilNoWindowRuns());
}

TEST_F(EntryPointsTest, LanguageWithoutWindowsOnlyWritesTheRegistry)
{
    EXPECT_EQ(weSelectLanguage("rus"), 0);
    EXPECT_EQ(registry::Profile().getString("General", "Language", ""), "rus");
    EXPECT_EQ(EditorThreadList::instance().Size(), 0u);

    // Windows opened afterwards use it.
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    EXPECT_EQ(winsys::getWindowText(onlyThread()->MainWindow()), "Wave-редактор Quen");
}

TEST_F(EntryPointsTest, TheLastWindowReleasesTheLinkAndRestoresTheVolume)
{
    host::CWaveEditorApp::instance().SetInitialised();
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    auto first = onlyThread();
    winsys::sendMessage(first->MainWindow(), winsys::WM_CLOSE, 0, 0);
    for (int i = 0; i < 200 && EditorThreadList::instance().Size() != 1; ++i)
        platform::sleepMs(5);
    {
        std::lock_guard lock(m_volume->mutex);
        EXPECT_TRUE(m_volume->setCalls.empty()) << "one window still runs";
    }
    EXPECT_EQ(m_link->releases, 0);
    weShutdown();
    ASSERT_TRUE(waitUntilNoWindowRuns());
    EXPECT_EQ(m_link->releases, 1);
    std::lock_guard lock(m_volume->mutex);
    EXPECT_EQ(m_volume->setCalls, std::vector<std::uint32_t>{0x40004000u});
}

TEST_F(EntryPointsTest, TwentyWindowsStartAndStopInARow)
{
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(weNewFile(nullptr, ""), 0) << i;
        weShutdown();
        ASSERT_TRUE(waitUntilNoWindowRuns()) << i;
    }
}

TEST_F(EntryPointsTest, TheFirstProcessRecordsTheVolumeLaterOnesTakeIt)
{
    struct Case {
        const char* what;
        std::optional<std::uint32_t> stored;
        bool otherInstance;
        std::optional<std::uint32_t> current;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"first process records what it finds", std::nullopt, false, 0x1234u, 0x1234u},
        {"first process with no device", std::nullopt, false, std::nullopt, std::nullopt},
        {"later process takes the recorded one", 0x40004000u, true, 0x1234u, 0x40004000u},
        {"full volume is a volume", 0xFFFFFFFFu, true, 0x1234u, 0xFFFFFFFFu},
        {"full volume recorded, no device answers now", 0xFFFFFFFFu, true, std::nullopt, 0xFFFFFFFFu},
        {"later process without a record", std::nullopt, true, 0x1234u, 0x1234u},
    };
    for (const auto& c : cases) {
        const registry::Profile profile;
        auto key = registry::RegistryKey::open(registry::HiveId::CurrentUser, profile.sectionKey("AudioOutput"), true);
        key->deleteValue("OriginalVolume");
        if (c.stored)
            key->writeInt("OriginalVolume", *c.stored);
        EXPECT_EQ(host::TakeVolumeToRestore(c.otherInstance, c.current), c.expected) << c.what;
        if (!c.otherInstance && c.current) {
            EXPECT_EQ(key->readInt("OriginalVolume", 0), *c.current) << c.what;
        }
    }
}
