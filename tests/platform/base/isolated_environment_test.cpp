// Every test program runs in folders of its own: the settings of whoever runs the tests are
// out of reach of any test and of any program a test starts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include "platform/base/Paths.h"

TEST(TestPrograms, RunInFoldersOfTheirOwn)
{
    const passwd* user = ::getpwuid(::getuid());
    const std::string realHome = user && user->pw_dir ? user->pw_dir : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ASSERT_FALSE(home.empty());
    const std::string base = std::filesystem::path(home).parent_path().string() + "/";
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "QUEN_REGISTRY_DIR"}) {
        SCOPED_TRACE(name);
        const char* value = std::getenv(name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value).rfind(base, 0), 0u) << value << " is not in " << base;
        EXPECT_TRUE(std::filesystem::is_directory(value)) << value;
    }
    EXPECT_NE(home, realHome);
    EXPECT_NE(quen::platform::configFolder(), realHome + "/.config/");
    EXPECT_EQ(quen::platform::configFolder().rfind(base, 0), 0u) << quen::platform::configFolder();
}
