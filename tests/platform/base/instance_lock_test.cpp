#include <gtest/gtest.h>

#include <csignal>

#include "platform/base/InstanceLock.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

using namespace quen;

TEST(InstanceLock, AnotherLiveProcessHoldsItUntilKilled)
{
    test::TempFolder runtime;
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    const std::string name = "Quen Wave Editor Instance";

    {
        test::ChildProcess holder({PLATFORM_TEST_CHILD, "hold-lock", name});
        ASSERT_TRUE(holder.started());
        ASSERT_EQ(holder.readLine(), "held");

        platform::InstanceLock mine(name);
        EXPECT_TRUE(mine.heldByAnother());
        EXPECT_FALSE(mine.isHeld());

        holder.kill(SIGKILL);
        holder.wait();
    }
    platform::InstanceLock after(name);
    EXPECT_TRUE(after.isHeld());
    EXPECT_FALSE(after.heldByAnother());
    EXPECT_EQ(after.lockFilePath().rfind(runtime.path(), 0), 0u);
}
