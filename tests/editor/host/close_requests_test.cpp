// Requests that reach an editor window from outside (weShutdown, weCloseFile) while the window
// sits in a modal state: menu mode, a dialog, a message box. The box ends as a cancel and the
// window closes; nobody has to answer the box first. And keys of the frame's accelerator
// table typed into an editor window run their commands on the editor thread.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "editor/framework/UrlLauncher.h"
#include "editor/host/WEThread.h"
#include "editor/ui/MainFrame.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/MessageBox.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/editor/host/HostFixture.h"

using namespace quen;
using host::CWEThread;
using host::EditorThreadList;

namespace {

constexpr std::uint32_t ShowMessageBox = winsys::WM_APP + 7; // wParam: the box's type

class CloseRequestsTest : public test::HostFixture {
protected:
    CloseRequestsTest()
    {
        // Boxes stay open: nobody answers them.
        winsys::headless::setModalResponder([this](const winsys::ModalLoop& loop) {
            std::lock_guard lock(m_mutex);
            m_shown = loop.description;
        });
    }
    ~CloseRequestsTest() override
    {
        winsys::headless::setModalResponder(std::function<void(const winsys::ModalLoop&)>{});
    }

    static std::shared_ptr<CWEThread> onlyThread()
    {
        std::shared_ptr<CWEThread> found;
        EditorThreadList::instance().ForEach([&](CWEThread& thread) {
            found = thread.shared_from_this();
            return false;
        });
        return found;
    }
    // The frame answers ShowMessageBox with a box over it and keeps the answer.
    void letFrameShowMessageBoxes(winsys::WindowHandle frame)
    {
        winsys::runOnWindowThread(frame, [&] {
            auto old = winsys::getWindowProc(frame);
            winsys::setWindowProc(frame, [old, this](winsys::WindowHandle hwnd, std::uint32_t message, winsys::WParam w,
                                                     winsys::LParam l) -> winsys::LResult {
                if (message != ShowMessageBox)
                    return winsys::callWindowProc(old, hwnd, message, w, l);
                m_answer = winsys::messageBox(hwnd, "Keep going?", "Question", static_cast<std::uint32_t>(w));
                return 0;
            });
        });
    }
    std::string shown()
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

    std::atomic<int> m_answer{-1};

private:
    std::mutex m_mutex;
    std::string m_shown; // guarded by m_mutex
};

struct ModalCase {
    const char* name;
    std::uint32_t message; // posted to the frame
    winsys::WParam wParam;
    winsys::LParam lParam;
    const char* shownStart; // what the box's description begins with
    int answer;             // the message box's answer, -1 for none
};

const ModalCase ModalCases[] = {
    {"menu mode", winsys::WM_SYSCOMMAND, winsys::SC_KEYMENU, 0, "menu:", -1},
    {"about box", winsys::WM_COMMAND, 57664, 0, "About", -1},
    {"options sheet", winsys::WM_COMMAND, 32827, 0, "Editor Options", -1},
    {"yes/no box", ShowMessageBox, winsys::MB_YESNO, 0, "Question", winsys::IDNO},
    {"yes/no/cancel box", ShowMessageBox, winsys::MB_YESNOCANCEL, 0, "Question", winsys::IDCANCEL},
    {"OK box", ShowMessageBox, winsys::MB_OK, 0, "Question", winsys::IDOK},
};

} // namespace

TEST_F(CloseRequestsTest, ShutdownEndsMenuModeAndBoxesAsCancelAndClosesTheWindow)
{
    for (const ModalCase& c : ModalCases) {
        SCOPED_TRACE(c.name);
        m_answer = -1;
        ASSERT_EQ(weNewFile(nullptr, ""), 0);
        const auto thread = onlyThread();
        ASSERT_TRUE(thread);
        letFrameShowMessageBoxes(thread->MainWindow());
        winsys::postMessage(thread->MainWindow(), c.message, c.wParam, c.lParam);
        ASSERT_TRUE(waitUntil([&] { return shown().rfind(c.shownStart, 0) == 0; }, 5000)) << shown();

        weShutdown();
        EXPECT_TRUE(waitUntilNoWindowRuns(5000));
        EXPECT_EQ(m_answer.load(), c.answer);
    }
}

TEST_F(CloseRequestsTest, CloseFileEndsTheBoxAndAsksTheWindowsQuestion)
{
    const std::string path = makeFile("song.wav");
    ASSERT_EQ(weOpenFile(path.c_str(), nullptr), 0);
    const auto thread = onlyThread();
    letFrameShowMessageBoxes(thread->MainWindow());
    // The view's save question is asked once the box has gone.
    std::atomic<int> questions{0};
    const winsys::WindowHandle view = thread->ViewWindow();
    winsys::runOnWindowThread(view, [&] {
        auto old = winsys::getWindowProc(view);
        winsys::setWindowProc(view, [old, &questions](winsys::WindowHandle hwnd, std::uint32_t message,
                                                      winsys::WParam w, winsys::LParam l) -> winsys::LResult {
            if (message == winsys::WM_QUERYENDSESSION) {
                EXPECT_EQ(winsys::modalLoopDepth(), 0);
                ++questions;
            }
            return winsys::callWindowProc(old, hwnd, message, w, l);
        });
    });
    winsys::postMessage(thread->MainWindow(), ShowMessageBox, winsys::MB_YESNOCANCEL, 0);
    ASSERT_TRUE(waitUntil([&] { return shown().rfind("Question", 0) == 0; }, 5000));

    EXPECT_EQ(weCloseFile(path.c_str()), 1);
    EXPECT_TRUE(waitUntilNoWindowRuns(5000));
    EXPECT_EQ(m_answer.load(), winsys::IDCANCEL);
    EXPECT_EQ(questions.load(), 1);
}

TEST_F(CloseRequestsTest, AKeyOfTheAcceleratorTableRunsItsCommandOnTheEditorThread)
{
    struct RecordingLauncher : framework::CUrlLauncher {
        std::atomic<int> opened{0};
        bool Open(const std::string&) override
        {
            ++opened;
            return true;
        }
    };
    auto launcher = std::make_shared<RecordingLauncher>();
    auto& app = host::CWaveEditorApp::instance();
    app.SetLauncher(launcher);
    const std::string help = dir() / "help";
    std::filesystem::create_directories(help);
    std::ofstream(help + "/index.html") << "<html></html>";
    app.SetHelpFolder(help);

    ASSERT_EQ(weNewFile(nullptr, ""), 0);
    ASSERT_TRUE(winsys::injectKeyPress(winsys::VK_F1)); // to the active window: the editor's frame
    EXPECT_TRUE(waitUntil([&] { return launcher->opened.load() == 1; }, 5000));

    app.SetLauncher(std::make_shared<framework::CXdgOpenLauncher>());
    app.SetHelpFolder({});
}
