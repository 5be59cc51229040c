// The message box (default answers and their report on standard error, keys, owner, icons,
// a send from another thread answered while it is shown) and the modal progress dialog
// (a task run to its end, one cancelled halfway, one that fails).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "DialogTestSupport.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/MessageBox.h"
#include "platform/winsys/dialogs/ProgressDialog.h"

using namespace quen::winsys;
using namespace quen::test;
using quen::platform::ProgressTask;
using quen::platform::Thread;

namespace {

void press(int vk, bool alt = false)
{
    if (alt)
        injectKey(VK_MENU, true);
    injectKeyPress(vk);
    if (alt)
        injectKey(VK_MENU, false);
}

} // namespace

TEST(MessageBox, DefaultAnswersTakeTheDefaultButtonAndReportTheTextOnStderr)
{
    struct Row {
        std::uint32_t type;
        int answer;
        const char* buttons;
    };
    const std::vector<Row> table = {
        {MB_OK, IDOK, "[OK]"},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL, "[OK] [Cancel]"},
        {MB_YESNO | MB_ICONQUESTION, IDYES, "[Yes] [No]"},
        {MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, IDNO, "[Yes] [No] [Cancel]"},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, "[Yes] [No] [Cancel]"},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON2, IDRETRY, "[Abort] [Retry] [Ignore]"},
        {MB_RETRYCANCEL | MB_ICONINFORMATION, IDRETRY, "[Retry] [Cancel]"},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE, "[Cancel] [Try Again] [Continue]"},
        {MB_YESNO | MB_DEFBUTTON3, IDYES, "[Yes] [No]"}, // no third button: the first is the default
    };
    for (const Row& row : table) {
        testing::internal::CaptureStderr();
        const int answer = messageBox(WindowHandle{}, "Запись была изменена.\nСохранить изменения?", "Quen", row.type);
        const std::string text = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, row.answer) << row.buttons;
        EXPECT_NE(text.find("Quen: Запись была изменена.\nСохранить изменения? " + std::string(row.buttons)), std::string::npos)
            << text;
    }
    // An empty caption reads "Error", as the system's.
    testing::internal::CaptureStderr();
    EXPECT_EQ(messageBox(WindowHandle{}, "Disk full", ""), IDOK);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: Disk full"), std::string::npos);
}

TEST(MessageBox, KeysTextOwnerAndTheResponderView)
{
    Handler none;
    const WindowHandle owner = makeWindow(&none, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    Script script;
    std::string seenText;
    bool ownerDisabled = false;
    bool hasIcon = false;
    std::string picture = picturePath("message_box.png");
    script
        .then([&](const ModalLoop& loop) {
            seenText = getDlgItemText(loop.window, IDC_STATIC);
            hasIcon = static_cast<bool>(getDlgItem(loop.window, MessageBoxIconId));
            ownerDisabled = !isWindowEnabled(owner);
            // Focus on the default button (No).
            EXPECT_EQ(getFocus(), getDlgItem(loop.window, IDNO));
            std::string error;
            EXPECT_TRUE(headless::saveWindowPng(loop.window, picture, &error)) << error;
            press(VK_ESCAPE); // no Cancel button: nothing happens
            return true;
        })
        .then([&](const ModalLoop& loop) {
            EXPECT_TRUE(isWindow(loop.window));
            press('Y', true); // Alt+Y
            return true;
        });
    {
        ScopedResponder responder(script.responder());
        const int answer = messageBox(owner,
                                      "Файл 'take1.wav' не может быть сохранен т.к. файл занят другой программой. "
                                      "Перейдите в другую программу и закройте этот файл.\n\nReplace it anyway?",
                                      "Wave-редактор Quen", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
        EXPECT_EQ(answer, IDYES);
    }
    EXPECT_EQ(script.done(), script.size());
    EXPECT_NE(seenText.find("take1.wav"), std::string::npos);
    EXPECT_TRUE(hasIcon);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(isWindowEnabled(owner));

    // Escape on an OK-only box answers IDOK; on a box with Cancel it answers IDCANCEL; N is No.
    {
        ScopedResponder responder([](const ModalLoop& loop) {
            if (loop.idleCount == 1)
                press(VK_ESCAPE);
        });
        EXPECT_EQ(messageBox(owner, "Done.", "Quen", MB_OK | MB_ICONINFORMATION), IDOK);
        EXPECT_EQ(messageBox(owner, "Stop?", "Quen", MB_OKCANCEL), IDCANCEL);
    }
    {
        ScopedResponder responder([](const ModalLoop& loop) {
            if (loop.idleCount == 1)
                press('N');
        });
        EXPECT_EQ(messageBox(owner, "Save?", "Quen", MB_YESNOCANCEL), IDNO);
    }
    destroyWindow(owner);
}

TEST(MessageBox, ASendFromAnotherThreadIsAnsweredWhileTheBoxIsShown)
{
    std::atomic<std::uint64_t> windowValue{0};
    std::atomic<bool> boxShown{false};
    std::atomic<bool> sendAnswered{false};
    std::atomic<int> answer{0};
    std::atomic<bool> ownerDisabledDuringBox{false};
    Handler handler = [](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
        if (m == WM_USER)
            return static_cast<LResult>(w * 2);
        return std::nullopt;
    };
    ScopedResponder responder([&](const ModalLoop& loop) {
        boxShown.store(true);
        if (sendAnswered.load())
            clickDlgButton(loop.window, IDYES);
    });
    Thread uiThread([&] {
        const WindowHandle window = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        windowValue.store(window.value);
        answer.store(messageBox(window, "Keep recording?", "Quen", MB_YESNO | MB_ICONQUESTION));
        destroyWindow(window);
        return 0u;
    });
    for (int i = 0; i < 5000 && !boxShown.load(); ++i)
        quen::platform::sleepMs(1);
    ASSERT_TRUE(boxShown.load());
    const WindowHandle window(windowValue.load());
    ownerDisabledDuringBox.store(!isWindowEnabled(window));
    // The owner thread sits in the message box's modal loop and still answers sends.
    EXPECT_EQ(sendMessage(window, WM_USER, 21, 0), 42);
    EXPECT_EQ(getWindowText(window), "");
    sendAnswered.store(true);
    ASSERT_TRUE(uiThread.wait(10000));
    EXPECT_EQ(answer.load(), IDYES);
    EXPECT_TRUE(ownerDisabledDuringBox.load());
}

namespace {

// Counts to the end in steps, reporting its progress; stops when asked.
class CountingTask : public ProgressTask {
public:
    CountingTask(int steps, std::uint32_t stepMs) : m_steps(steps), m_stepMs(stepMs) {}
    Outcome run() override
    {
        for (int i = 0; i < m_steps; ++i) {
            if (cancelRequested()) {
                sawCancelAt = progress();
                return Outcome::Cancelled;
            }
            quen::platform::sleepMs(m_stepMs);
            setProgress(static_cast<double>(i + 1) / m_steps);
        }
        return Outcome::Completed;
    }
    double sawCancelAt = -1.0;

private:
    int m_steps;
    std::uint32_t m_stepMs;
};

class ThrowingTask : public ProgressTask {
public:
    Outcome run() override
    {
        setProgress(0.3);
        throw std::runtime_error("disk gone");
    }
};

} // namespace

TEST(ProgressDialog, RunsATaskToTheEndPollingItsProgress)
{
    CountingTask task(30, 20);
    std::vector<int> positions;
    std::string caption;
    ScopedResponder responder([&](const ModalLoop& loop) {
        if (!isDialog(loop.window))
            return;
        caption = getWindowText(loop.window);
        const auto pos = static_cast<int>(sendDlgItemMessage(loop.window, ProgressDialogBarId, PBM_GETPOS));
        if (positions.empty() || positions.back() != pos)
            positions.push_back(pos);
    });
    ProgressDialogRunner runner;
    quen::platform::TaskRunner& asRunner = runner;
    const std::uint32_t start = quen::platform::tickCount();
    EXPECT_EQ(asRunner.run(task, "Создание пик-файла"), ProgressTask::Outcome::Completed);
    EXPECT_LT(quen::platform::tickCount() - start, 5000u);
    EXPECT_EQ(caption, "Создание пик-файла");
    ASSERT_GE(positions.size(), 3u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_LT(positions.front(), 50);
    EXPECT_EQ(task.sawCancelAt, -1.0);
}

TEST(ProgressDialog, RemainingTimeIsToldAtThePaceSoFar)
{
    const struct {
        double elapsed, fraction;
        const char* text;
    } cases[] = {
        {0.5, 0.5, ""},                        // too early to tell
        {10.0, 0.005, ""},                     // too little done
        {10.0, 1.0, ""},                       // done
        {10.0, 0.25, "0:30 remaining"},
        {65.0, 0.5, "1:05 remaining"},
        {3600.0, 0.4, "1:30:00 remaining"},
        {1.0, 0.3, "0:03 remaining"},          // rounded up: never "0:00" while running
    };
    for (const auto& c : cases)
        EXPECT_EQ(quen::winsys::remainingTimeText(c.elapsed, c.fraction, "%s remaining"), c.text)
            << c.elapsed << " s at " << c.fraction;
}

TEST(ProgressDialog, StopCancelsTheTaskHalfway)
{
    CountingTask task(200, 5);
    bool stopDisabled = false;
    std::string text;
    int pressedAt = -1;
    std::string picture = picturePath("progress_dialog.png");
    ScopedResponder responder([&](const ModalLoop& loop) {
        const auto pos = static_cast<int>(sendDlgItemMessage(loop.window, ProgressDialogBarId, PBM_GETPOS));
        if (pressedAt < 0 && pos >= 50) {
            pressedAt = pos;
            std::string error;
            EXPECT_TRUE(headless::saveWindowPng(loop.window, picture, &error)) << error;
            EXPECT_TRUE(clickDlgButton(loop.window, IDCANCEL));
            stopDisabled = !isWindowEnabled(getDlgItem(loop.window, IDCANCEL));
            text = getDlgItemText(loop.window, ProgressDialogTextId);
        }
    });
    EXPECT_EQ(runProgressDialog(WindowHandle{}, task, "Saving tracks"), ProgressTask::Outcome::Cancelled);
    EXPECT_GE(pressedAt, 50);
    EXPECT_GE(task.sawCancelAt, 0.5);
    EXPECT_LT(task.sawCancelAt, 0.9);
    EXPECT_TRUE(stopDisabled);
    EXPECT_EQ(text, "Stopping...");
}

TEST(ProgressDialog, NeedsNoAnswerHeadlessAndReportsAFailedTask)
{
    CountingTask task(5, 10);
    EXPECT_EQ(runProgressDialog(WindowHandle{}, task, "Converting"), ProgressTask::Outcome::Completed);
    ThrowingTask failing;
    EXPECT_EQ(runProgressDialog(WindowHandle{}, failing, "Converting"), ProgressTask::Outcome::Failed);
}

TEST(ProgressDialog, ATaskWithoutProgressIsAskedToStopAfterTheModalTimeout)
{
    class Stuck : public ProgressTask {
    public:
        Outcome run() override
        {
            while (!cancelRequested())
                quen::platform::sleepMs(5);
            return Outcome::Cancelled;
        }
    } task;
    ScopedModalTimeout timeout(300);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runProgressDialog(WindowHandle{}, task, "Stuck"), ProgressTask::Outcome::Cancelled);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("made no progress"), std::string::npos);
}
