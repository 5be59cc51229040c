// User-interface threads: each with its own windows, queue and loop; thread messages; sends
// across threads (answered inside modal loops and send waits, never deadlocking, 0 for a
// thread that has ended); destroying a thread's main window ends its loop; registered
// window messages agree across threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

#include "WinsysTestSupport.h"
#include "platform/base/Event.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"
#include "platform/winsys/core/Clipboard.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/RegisteredNames.h"

using namespace quen::winsys;
using namespace quen::test;
using quen::platform::Event;
using quen::platform::Thread;

namespace {

// Waits until a window handle has been published by another thread.
WindowHandle awaitWindow(const std::atomic<std::uint64_t>& published)
{
    for (int i = 0; i < 5000 && !published.load(); ++i)
        quen::platform::sleepMs(1);
    return WindowHandle(published.load());
}

} // namespace

TEST(Threads, ThreeUserInterfaceThreadsEachRunTheirOwnLoop)
{
    constexpr int Count = 3;
    Recorder rec;
    std::array<std::atomic<std::uint64_t>, Count> published{};
    std::array<Handler, Count> handlers;
    std::vector<std::unique_ptr<Thread>> threads;
    for (int i = 0; i < Count; ++i) {
        handlers[i] = [i](WindowHandle, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
            if (m == WM_USER)
                return 100 + i;
            return std::nullopt;
        };
        threads.push_back(std::make_unique<Thread>([&, i] {
            const WindowHandle hwnd = makeWindow(&handlers[i], WS_OVERLAPPEDWINDOW | WS_VISIBLE);
            setThreadMainWindow(hwnd);
            published[i].store(hwnd.value);
            // Thread messages reach the loop; 101 closes the thread's window as the editor does.
            return static_cast<std::uint32_t>(runMessageLoop([&, i, hwnd](Message& msg) {
                if (msg.hwnd)
                    return false;
                rec.add("thread " + std::to_string(i) + ": " + std::to_string(msg.message));
                if (msg.message == 101)
                    destroyWindow(hwnd);
                return true;
            }));
        }));
    }
    std::array<WindowHandle, Count> windows;
    for (int i = 0; i < Count; ++i) {
        windows[i] = awaitWindow(published[i]);
        ASSERT_TRUE(isWindow(windows[i]));
        EXPECT_EQ(getWindowThreadId(windows[i]), threads[i]->id());
        EXPECT_EQ(sendMessage(windows[i], WM_USER), 100 + i);
    }
    // Changes from another thread are carried out by the window's own thread.
    EXPECT_TRUE(setWindowText(windows[1], "renamed"));
    EXPECT_EQ(getWindowText(windows[1]), "renamed");
    EXPECT_TRUE(moveWindow(windows[2], 50, 60, 300, 200));
    EXPECT_EQ(getWindowRect(windows[2]), (Rect{50, 60, 350, 260}));

    for (int i = 0; i < Count; ++i)
        EXPECT_TRUE(postThreadMessage(threads[i]->id(), 100, 0, 0));
    for (int i = 0; i < Count; ++i)
        EXPECT_TRUE(postThreadMessage(threads[i]->id(), 101, 0, 0));
    for (int i = 0; i < Count; ++i) {
        ASSERT_TRUE(threads[i]->wait(10000)) << "thread " << i << " did not end";
        EXPECT_EQ(threads[i]->exitCode(), 0u);
        EXPECT_FALSE(isWindow(windows[i]));
        EXPECT_EQ(sendMessage(windows[i], WM_USER), 0);
        // Once the thread is gone altogether (its thread-local clean-up runs just after its
        // body returns), it takes no thread messages.
        bool refused = false;
        for (int k = 0; k < 5000 && !refused; ++k) {
            refused = !postThreadMessage(threads[i]->id(), 100, 0, 0);
            if (!refused)
                quen::platform::sleepMs(1);
        }
        EXPECT_TRUE(refused);
    }
    const std::vector<std::string> lines = rec.take();
    for (int i = 0; i < Count; ++i) {
        const std::string prefix = "thread " + std::to_string(i) + ": ";
        std::vector<std::string> mine;
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                mine.push_back(line.substr(prefix.size()));
        EXPECT_EQ(mine, (std::vector<std::string>{"100", "101"})) << prefix;
    }
}

TEST(Threads, SendIsAnsweredWhileTheTargetRunsAModalLoop)
{
    std::atomic<std::uint64_t> published{0};
    std::atomic<bool> inModal{false};
    bool answered = false; // the target thread's own
    Handler handler = [&](WindowHandle, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m != WM_USER)
            return std::nullopt;
        answered = true;
        return 1000 * modalLoopDepth() + 42;
    };
    Thread target([&] {
        const WindowHandle hwnd = makeWindow(&handler);
        published.store(hwnd.value);
        ModalLoop loop{hwnd, WindowHandle{}, "Waiting for a send", [&] {
                           inModal.store(true);
                           return answered;
                       }};
        const ModalResult result = runModalLoop(loop);
        destroyWindow(hwnd);
        return result == ModalResult::Ended ? 0u : 1u;
    });
    const WindowHandle hwnd = awaitWindow(published);
    while (!inModal.load())
        quen::platform::sleepMs(1);
    EXPECT_EQ(sendMessage(hwnd, WM_USER), 1042); // handled at modal depth 1
    ASSERT_TRUE(target.wait(10000));
    EXPECT_EQ(target.exitCode(), 0u);
}

TEST(Threads, NestedSendsBackAndForthDoNotDeadlock)
{
    std::array<std::atomic<std::uint64_t>, 2> published{};
    std::array<Handler, 2> handlers;
    std::atomic<int> crossAnswers{0};
    for (int i = 0; i < 2; ++i) {
        handlers[i] = [&, i](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
            const WindowHandle other(published[1 - i].load());
            if (m == WM_USER) // depth w: one more round trip to the other thread
                return w == 0 ? 1 : 1 + sendMessage(other, WM_USER, w - 1, 0);
            if (m == WM_USER + 1) { // both threads send to each other at once
                if (sendMessage(other, WM_USER, 0, 0) == 1)
                    ++crossAnswers;
                return 0;
            }
            return std::nullopt;
        };
    }
    std::vector<std::unique_ptr<Thread>> threads;
    for (int i = 0; i < 2; ++i) {
        threads.push_back(std::make_unique<Thread>([&, i] {
            const WindowHandle hwnd = makeWindow(&handlers[i]);
            setThreadMainWindow(hwnd);
            published[i].store(hwnd.value);
            return static_cast<std::uint32_t>(runMessageLoop());
        }));
    }
    const WindowHandle a = awaitWindow(published[0]);
    const WindowHandle b = awaitWindow(published[1]);
    EXPECT_EQ(sendMessage(a, WM_USER, 6, 0), 7);
    EXPECT_EQ(sendMessage(b, WM_USER, 5, 0), 6);
    postMessage(a, WM_USER + 1, 0, 0);
    postMessage(b, WM_USER + 1, 0, 0);
    for (int i = 0; i < 5000 && crossAnswers.load() < 2; ++i)
        quen::platform::sleepMs(1);
    EXPECT_EQ(crossAnswers.load(), 2);
    // Closing a thread's main window ends its loop and so the thread.
    postMessage(a, WM_CLOSE, 0, 0);
    postMessage(b, WM_CLOSE, 0, 0);
    for (auto& thread : threads) {
        ASSERT_TRUE(thread->wait(10000));
        EXPECT_EQ(thread->exitCode(), 0u);
    }
}

TEST(Threads, SendToAWindowWhoseThreadEndedReturnsZero)
{
    std::atomic<std::uint64_t> published{0};
    std::atomic<int> handled{0};
    Handler handler = [&](WindowHandle, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m == WM_USER)
            ++handled;
        return std::nullopt;
    };
    Thread quitter([&] {
        published.store(makeWindow(&handler).value);
        quen::platform::sleepMs(100); // never looks at its queue, ends with its window alive
        return 0u;
    });
    const WindowHandle hwnd = awaitWindow(published);
    // Waits at most until the thread ends, then gets 0.
    EXPECT_EQ(sendMessage(hwnd, WM_USER), 0);
    ASSERT_TRUE(quitter.wait(10000));
    EXPECT_FALSE(isWindow(hwnd));
    const std::uint32_t start = quen::platform::tickCount();
    EXPECT_EQ(sendMessage(hwnd, WM_USER), 0);
    EXPECT_LT(quen::platform::tickCount() - start, 100u);
    EXPECT_FALSE(postMessage(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(handled.load(), 0);
}

TEST(Threads, AWindowOfAnotherThreadCannotBeDestroyedFromHere)
{
    std::atomic<std::uint64_t> published{0};
    Event release(Event::ManualReset);
    Handler none;
    Thread owner([&] {
        const WindowHandle hwnd = makeWindow(&none);
        published.store(hwnd.value);
        release.wait();
        return destroyWindow(hwnd) ? 0u : 1u;
    });
    const WindowHandle hwnd = awaitWindow(published);
    EXPECT_FALSE(destroyWindow(hwnd));
    EXPECT_TRUE(isWindow(hwnd));
    release.set();
    ASSERT_TRUE(owner.wait(10000));
    EXPECT_EQ(owner.exitCode(), 0u);
}

// Registered window messages: threads registering the same names at once, in different cases
// of letters, agree on every number; numbers stay in the range the system gives them.
TEST(RegisteredMessages, EveryThreadGetsTheSameNumberForTheSameName)
{
    const std::vector<std::string> names = {"ZPT.CMainFrm.PostCreate", "Quen.Test.Message", "Сообщение.Тест",
                                            "quen.test.other", "ÀÉÎ.Latin-1"};
    constexpr int Threads = 4;
    constexpr int Rounds = 50; // each round adds one name of its own to every thread's list
    const auto variant = [](std::string name, int thread) {
        // Thread 0 keeps the name; 1 upper-cases its ASCII letters; 2 lower-cases them;
        // 3 also changes the case of the Cyrillic and Latin-1 capitals it knows.
        for (char& c : name) {
            if (thread == 1 && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
            else if (thread >= 2 && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        }
        if (thread == 3) {
            for (const auto& [upper, lower] : {std::pair<std::string, std::string>{"С", "с"}, {"Т", "т"}, {"À", "à"},
                                               {"É", "é"}, {"Î", "î"}})
                for (std::size_t at = name.find(upper); at != std::string::npos; at = name.find(upper, at))
                    name.replace(at, upper.size(), lower);
        }
        return name;
    };
    std::array<std::vector<std::uint32_t>, Threads> numbers;
    std::atomic<int> ready{0};
    std::vector<std::unique_ptr<Thread>> threads;
    for (int t = 0; t < Threads; ++t)
        threads.push_back(std::make_unique<Thread>([&, t] {
            ready.fetch_add(1);
            while (ready.load() < Threads) {
            }
            for (int round = 0; round < Rounds; ++round)
                for (const std::string& name : names)
                    numbers[static_cast<std::size_t>(t)].push_back(
                        registerWindowMessage(variant(name + "#" + std::to_string(round), t)));
            return 0u;
        }));
    for (const auto& thread : threads)
        ASSERT_TRUE(thread->wait(10000));
    for (int t = 1; t < Threads; ++t)
        EXPECT_EQ(numbers[static_cast<std::size_t>(t)], numbers[0]) << "thread " << t;
    std::vector<std::uint32_t> sorted = numbers[0];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()); // different names, different numbers
    EXPECT_GE(sorted.front(), 0xC000u);
    EXPECT_LE(sorted.back(), 0xFFFFu);
    // The name keeps the spelling it was first registered with, whichever thread that was.
    const std::string name = registeredName(numbers[0][0]);
    EXPECT_TRUE(name == names[0] + "#0" || name == variant(names[0] + "#0", 1) || name == variant(names[0] + "#0", 2))
        << name;

    EXPECT_EQ(registerWindowMessage(""), 0u);
    EXPECT_EQ(registerWindowMessage(std::string(256, 'x')), 0u);
    EXPECT_NE(registerWindowMessage(std::string(255, 'x')), 0u);
    EXPECT_EQ(registeredName(0xBFFF), "");
    EXPECT_EQ(registeredName(0xFFFF), "");
    // Clipboard formats come from the same table, as on the system.
    EXPECT_EQ(registerClipboardFormat("quen.test.message#3"), registerWindowMessage("QUEN.TEST.MESSAGE#3"));
}

TEST(RegisteredMessages, TheTableEndsAt0xFFFFAndKeepsWhatItHas)
{
    // The table is the process's: it is filled in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::uint32_t first = registerWindowMessage("fill 0");
            std::uint32_t last = first;
            for (int i = 1;; ++i) {
                const std::uint32_t number = registerWindowMessage("fill " + std::to_string(i));
                if (number == 0)
                    break;
                last = number;
            }
            const bool ok = last == 0xFFFF && registerWindowMessage("FILL 0") == first && registeredName(last) != "";
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
