#include <gtest/gtest.h>

#include <atomic>

#include "platform/base/CriticalSection.h"
#include "platform/base/Event.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"

using namespace quen::platform;

TEST(Thread, ReportsStillActiveWhileRunningThenItsExitCode)
{
    Event release(Event::ManualReset);
    Thread thread([&] {
        release.wait();
        return 42u;
    });
    EXPECT_EQ(thread.exitCode(), Thread::StillActive);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_FALSE(thread.wait(20));

    release.set();
    ASSERT_TRUE(thread.wait(5000));
    EXPECT_EQ(thread.exitCode(), 42u);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_NE(thread.id(), currentThreadId());
}

TEST(Event, TimedWaitTimesOutAndWakesWhenSet)
{
    Event event(Event::AutoReset);
    const std::uint32_t before = tickCount();
    EXPECT_FALSE(event.wait(50));
    EXPECT_GE(tickCount() - before, 45u);

    Thread setter([&] {
        sleepMs(30);
        event.set();
        return 0u;
    });
    EXPECT_TRUE(event.wait(5000));
    // An auto-reset event is consumed by the wait that saw it.
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.wait(0));
}

TEST(Event, ManualResetReleasesEveryWaiterUntilReset)
{
    Event event(Event::ManualReset);
    std::atomic<int> woken{0};
    {
        Thread a([&] { woken += event.wait(5000); return 0u; });
        Thread b([&] { woken += event.wait(5000); return 0u; });
        event.set();
    }
    EXPECT_EQ(woken.load(), 2);
    EXPECT_TRUE(event.wait(0));
    event.reset();
    EXPECT_FALSE(event.wait(0));
}

TEST(CriticalSection, OwnerMayEnterAgainOthersWait)
{
    CriticalSection section;
    section.enter();
    section.enter();
    bool otherGotIn = true;
    {
        Thread other([&] {
            otherGotIn = section.tryEnter();
            return 0u;
        });
    }
    EXPECT_FALSE(otherGotIn);
    section.leave();
    section.leave();
    Thread later([&] {
        CriticalSectionLock lock(section);
        return 7u;
    });
    EXPECT_TRUE(later.wait(5000));
    EXPECT_EQ(later.exitCode(), 7u);
}
