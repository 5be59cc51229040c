// The commands the application object answers from any editor window: the about box, help
// and the recent files, and the frame's own close question.

#include <gtest/gtest.h>

#include <fstream>

#include "editor/framework/UrlLauncher.h"
#include "editor/host/AboutBox.h"
#include "editor/host/WEThread.h"
#include "editor/ui/MainFrame.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/core/DropFiles.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/headless/Headless.h"
#include "platform/winsys/menus/Menu.h"
#include "tests/editor/host/HostFixture.h"

using namespace quen;
using host::CWaveEditorApp;
using host::CWEThread;
using host::EditorThreadList;

namespace {

// Drives the application's commands through the C entry points and through WM_COMMAND messages
// sent to editor frames, each of which runs on its own editor thread. threads() takes a snapshot
// of the editor thread list, and documentOf reads a view's path on that window's thread. Each test
// sets a modal responder that answers any dialog a command shows, so sendMessage returns. The
// destructor clears the responder so no later test inherits it. RecordingLauncher records each
// target instead of opening it, so help commands can be checked.
constexpr std::uint32_t ID_APP_ABOUT = 57664;
constexpr std::uint32_t ID_HELP = 57670;
// Recent-file commands count from this ID, and entry 0 of the list is the most recently added
// file.
constexpr std::uint32_t ID_FILE_MRU_FILE1 = 57616;

class ApplicationCommandsTest : public test::HostFixture {
protected:
    ~ApplicationCommandsTest() override
    {
        winsys::headless::setModalResponder(std::function<void(const winsys::ModalLoop&)>{});
    }

    static std::vector<std::shared_ptr<CWEThread>> threads()
    {
        std::vector<std::shared_ptr<CWEThread>> all;
        // Returning true keeps ForEach going, so every listed thread is taken.
        EditorThreadList::instance().ForEach([&](CWEThread& thread) {
            // shared_from_this keeps each thread object alive after ForEach returns.
            all.push_back(thread.shared_from_this());
            return true;
        });
        return all;
    }
    // The path of a window's document, read on the window's own thread.
    static std::string documentOf(const std::shared_ptr<CWEThread>& thread)
    {
        std::string path;
        // runOnWindowThread runs the lambda on the view's own thread, and the path comes back
        // through the captured reference.
        winsys::runOnWindowThread(thread->MainWindow(), [&] { path = thread->Frame()->View().DocumentPath(); });
        return path;
    }
};

struct RecordingLauncher : framework::CUrlLauncher {
    std::mutex mutex;
    std::vector<std::string> opened;
    bool Open(const std::string& target) override
    {
        std::lock_guard lock(mutex);
        opened.push_back(target);
        return true;
    }
};

} // namespace

TEST_F(ApplicationCommandsTest, AboutBoxShowsTheLibrarysVersionInTheUsersLanguage)
{
    const auto v = host::LibraryVersion();
    const std::string number = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
                               std::to_string(v[3]);
    // rfind at position 0 tests that the text starts with the version line followed by a blank
    // line.
    EXPECT_EQ(host::AboutText("eng").rfind("Version " + number + "\n\n", 0), 0u) << host::AboutText("eng");
    EXPECT_EQ(host::AboutText("rus").rfind("Версия " + number + "\n\n", 0), 0u) << host::AboutText("rus");

    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    const auto window = threads().at(0);
    std::string shown;
    std::string caption;
    // The responder runs while the box is modal. It reads the caption and the text item, then
    // presses OK so the send can return.
    winsys::headless::setModalResponder([&](const winsys::ModalLoop& loop) {
        caption = winsys::getWindowText(loop.window);
        shown = winsys::getDlgItemText(loop.window, 6089);
        winsys::clickDlgButton(loop.window, winsys::IDOK);
    });
    winsys::sendMessage(window->MainWindow(), winsys::WM_COMMAND, ID_APP_ABOUT, 0);
    EXPECT_EQ(caption, "About Quen Wave Editor");
    EXPECT_EQ(shown, host::AboutText("eng"));
    // Closing the about box must leave the editor window running.
    EXPECT_TRUE(window->IsLive());
}

TEST_F(ApplicationCommandsTest, HelpOpensTheHelpContents)
{
    auto launcher = std::make_shared<RecordingLauncher>();
    auto& app = CWaveEditorApp::instance();
    // The app's launcher and help folder are global. They are put back at the end of the test so
    // later tests get the default launcher and no help folder.
    app.SetLauncher(launcher);
    const std::string help = dir() / "help";
    std::filesystem::create_directories(help);
    std::ofstream(help + "/index.html") << "<html></html>";
    app.SetHelpFolder(help);

    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    winsys::sendMessage(threads().at(0)->MainWindow(), winsys::WM_COMMAND, ID_HELP, 0);
    {
        std::lock_guard lock(launcher->mutex);
        ASSERT_EQ(launcher->opened.size(), 1u);
        // Only the file name is checked, not the whole path the launcher received.
        EXPECT_NE(launcher->opened[0].find("index.html"), std::string::npos);
    }
    app.SetLauncher(std::make_shared<framework::CXdgOpenLauncher>());
    app.SetHelpFolder({});
}

TEST_F(ApplicationCommandsTest, ARecentFileOpensInTheEmptyWindowElseInANewOne)
{
    auto& app = CWaveEditorApp::instance();
    const std::string first = makeFile("first.wav");
    const std::string second = makeFile("second.wav");
    const std::string gone = dir() / "gone.wav";

    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    const auto window = threads().at(0);
    app.AddToRecentFileList(first);
    // The window has no document yet, so the recent file goes into it and no new window opens.
    winsys::sendMessage(window->MainWindow(), winsys::WM_COMMAND, ID_FILE_MRU_FILE1, 0);
    EXPECT_EQ(threads().size(), 1u);
    EXPECT_EQ(documentOf(window), first) << "the empty window takes the file";

    app.AddToRecentFileList(second);
    // second is now the most recent entry. This window already holds first, so a new window opens
    // for it.
    winsys::sendMessage(window->MainWindow(), winsys::WM_COMMAND, ID_FILE_MRU_FILE1, 0);
    const auto all = threads();
    ASSERT_EQ(all.size(), 2u) << "a window with a document opens a new one";
    EXPECT_EQ(documentOf(window), first);
    EXPECT_EQ(documentOf(all[1]), second);
    EXPECT_EQ(app.GetRecentFile(0), second);
    EXPECT_EQ(app.GetRecentFile(1), first);

    // A file that is gone leaves the list and opens nothing.
    app.AddToRecentFileList(gone);
    // The missing file writes to stderr, and capturing it keeps the test output quiet.
    testing::internal::CaptureStderr();
    winsys::sendMessage(window->MainWindow(), winsys::WM_COMMAND, ID_FILE_MRU_FILE1, 0);
    testing::internal::GetCapturedStderr();
    // gone has left the list, so second is the most recent entry again.
    EXPECT_EQ(app.GetRecentFile(0), second);
    // No third window appears for the missing file.
    EXPECT_TRUE(waitUntil([&] { return threads().size() == 2; }));
}

TEST_F(ApplicationCommandsTest, TheFrameHasItsMenuAndEveryWindowAsksBeforeItCloses)
{
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    const auto all = threads();
    ASSERT_EQ(all.size(), 2u);
    const winsys::MenuHandle menu = winsys::getMenu(all[0]->MainWindow());
    ASSERT_TRUE(winsys::isMenu(menu));
    EXPECT_EQ(winsys::getMenuString(menu, 0, winsys::MF_BYPOSITION), "&File");

    // The first window's user keeps the document; it is not the main window any more (the
    // second was made after it), yet closing it asks and keeps it.
    const winsys::WindowHandle keeping = all[0]->ViewWindow();
    // The procedure is swapped on the view's own thread.
    winsys::runOnWindowThread(keeping, [&] {
        auto old = winsys::getWindowProc(keeping);
        // The replacement answers WM_QUERYENDSESSION with 0, which makes the close keep the
        // document. Every other message goes to the old procedure.
        winsys::setWindowProc(keeping, [old](winsys::WindowHandle hwnd, std::uint32_t message, winsys::WParam w,
                                             winsys::LParam l) -> winsys::LResult {
            return message == winsys::WM_QUERYENDSESSION ? 0 : winsys::callWindowProc(old, hwnd, message, w, l);
        });
    });
    // The app's main window is the later one, so the close question reaches a window that is not
    // the main window.
    ASSERT_NE(CWaveEditorApp::instance().MainWindow(), all[0]->MainWindow());
    winsys::sendMessage(all[0]->MainWindow(), winsys::WM_CLOSE, 0, 0);
    // The refused close leaves the first window running.
    EXPECT_TRUE(all[0]->IsLive());
    winsys::sendMessage(all[1]->MainWindow(), winsys::WM_CLOSE, 0, 0);
    // The second window has no refusal and goes away, which leaves one thread.
    EXPECT_TRUE(waitUntil([&] { return threads().size() == 1; }));
}

TEST_F(ApplicationCommandsTest, TheOptionsCommandShowsTheSheetOverTheWindow)
{
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    const auto window = threads().at(0);
    std::string caption;
    winsys::WindowHandle owner;
    winsys::headless::setModalResponder([&](const winsys::ModalLoop& loop) {
        caption = winsys::getWindowText(loop.window);
        // owner records over which window the sheet is modal.
        owner = loop.owner;
        winsys::clickDlgButton(loop.window, winsys::IDCANCEL);
    });
    winsys::sendMessage(window->MainWindow(), winsys::WM_COMMAND, 32827, 0);
    EXPECT_EQ(caption, "Editor Options");
    EXPECT_EQ(owner, window->MainWindow());
}

TEST_F(ApplicationCommandsTest, SoundFormatSettingsAskTheLinkOverTheWindow)
{
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    const auto window = threads().at(0);
    winsys::sendMessage(window->MainWindow(), winsys::WM_COMMAND, 32815, 0);
    // The editor thread writes setupOwners, so the list is read under the link's lock.
    std::lock_guard lock(m_link->mutex);
    EXPECT_EQ(m_link->setupOwners, std::vector<winsys::WindowHandle>{window->MainWindow()});
}

namespace quen::host {
namespace {

TEST_F(ApplicationCommandsTest, TheWindowsMenuListsEveryWindowAndActivatesOne)
{
    const std::string first = makeFile("first.wav");
    // One window with a file and two empty ones give three window entries, plus the separator and
    // close-all: five items.
    ASSERT_EQ(weOpenFile(first.c_str(), nullptr), 0);
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    const auto all = threads();
    ASSERT_EQ(all.size(), 3u);
    const winsys::WindowHandle frame = all[2]->MainWindow();
    // WM_INITMENU makes the frame rebuild the window list before the test reads it.
    winsys::sendMessage(frame, winsys::WM_INITMENU, winsys::getMenu(frame).value, 0);
    const winsys::MenuHandle bar = winsys::getMenu(frame);
    // The window menu is taken as the third item from the end of the menu bar.
    const winsys::MenuHandle windows = winsys::getSubMenu(bar, winsys::getMenuItemCount(bar) - 3);
    std::vector<std::string> texts;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < winsys::getMenuItemCount(windows); ++i) {
        texts.push_back(winsys::getMenuString(windows, static_cast<std::uint32_t>(i), winsys::MF_BYPOSITION));
        ids.push_back(winsys::getMenuItemID(windows, i));
    }
    ASSERT_EQ(texts.size(), 5u);
    const std::string untitled = resources::translate(resources::findString(resources::IDS_UNTITLED_RECORDING)->text, "eng");
    EXPECT_EQ(texts[0], first);
    EXPECT_EQ(texts[1], untitled);
    EXPECT_EQ(texts[2], untitled);
    // Window entries are numbered from 4000 by position, so the third one is 4002.
    EXPECT_EQ(ids[0], 4000u);
    EXPECT_EQ(ids[2], 4002u);
    EXPECT_EQ(ids[3], 0u) << "the separator stays";
    // The close-all text is looked up by its source string and translated to English, like the
    // menu.
    EXPECT_EQ(texts[4], resources::translate("&Закрыть все окна", "eng")) << "close all stays last";

    // Asked again with a window fewer, the list follows.
    winsys::sendMessage(all[1]->MainWindow(), winsys::WM_CLOSE, 0, 0);
    // The menu is rebuilt only after the closed window has fully gone.
    ASSERT_TRUE(waitUntil([&] { return !all[1]->IsLive(); }));
    winsys::sendMessage(frame, winsys::WM_INITMENU, winsys::getMenu(frame).value, 0);
    // Two windows, the separator and close-all make 4 items.
    EXPECT_EQ(winsys::getMenuItemCount(windows), 4);

    // 4001: the second live window comes to the front.
    auto& app = CWaveEditorApp::instance();
    // 4000 names the first live window, all[0], and activating it makes it the app's main window.
    winsys::sendMessage(frame, winsys::WM_COMMAND, 4000, 0);
    EXPECT_TRUE(waitUntil([&] { return app.MainWindow() == all[0]->MainWindow(); }));
    // all[1] is gone, so 4001 now names frame, the second live window.
    winsys::sendMessage(all[0]->MainWindow(), winsys::WM_COMMAND, 4001, 0);
    EXPECT_TRUE(waitUntil([&] { return app.MainWindow() == frame; }));
}

TEST_F(ApplicationCommandsTest, DroppedFilesOpenInTheEmptyWindowThenInNewOnes)
{
    const std::string first = makeFile("first.wav");
    const std::string second = makeFile("second.wav");
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    const auto window = threads().at(0);
    // Two files dropped at once: the first fills the empty window and the second needs a new one.
    ASSERT_TRUE(winsys::injectDropFiles(window->MainWindow(), {10, 10}, {first, second}));
    ASSERT_TRUE(waitUntil([&] { return threads().size() == 2; }));
    EXPECT_EQ(documentOf(window), first) << "the empty window takes the first file";
    EXPECT_EQ(documentOf(threads().at(1)), second);
}

TEST_F(ApplicationCommandsTest, ARecoveredDocumentIsNotReplacedByARecentFile)
{
    // A window with audio but no path (a document brought back from a lost store).
    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    const auto window = threads().at(0);
    winsys::runOnWindowThread(window->MainWindow(), [&] {
        // Adopting a source gives the view audio but no document path.
        window->Frame()->View().AdoptSource(
            std::make_shared<test::FakeStream>(1000, 1, [](std::int64_t, int) { return 0.5f; }));
    });
    const std::string file = makeFile("recent.wav");
    CWaveEditorApp::instance().AddToRecentFileList(file);
    // The path is empty but the window holds audio, so the recent file opens in a new window.
    winsys::sendMessage(window->MainWindow(), winsys::WM_COMMAND, ID_FILE_MRU_FILE1, 0);
    ASSERT_TRUE(waitUntil([&] { return threads().size() == 2; }));
    std::int64_t length = 0;
    winsys::runOnWindowThread(window->MainWindow(), [&] { length = window->Frame()->View().Geometry().DocumentLength(); });
    // 1000 is the length given to the adopted stream, so the recovered audio was not replaced.
    EXPECT_EQ(length, 1000) << "the recovered document stays";
    EXPECT_EQ(documentOf(threads().at(1)), file);
}

} // namespace
} // namespace quen::host
