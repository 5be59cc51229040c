#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/base/Paths.h"
#include "tests/support/TempFolder.h"

using namespace quen;

TEST(Paths, TemporaryFolderFollowsTmpdirAndEndsWithSlash)
{
    test::TempFolder dir;
    {
        test::ScopedEnv env("TMPDIR", dir.path().substr(0, dir.path().size() - 1));
        EXPECT_EQ(platform::tempFolder(), dir.path());
    }
    {
        test::ScopedEnv env("TMPDIR", dir / "missing");
        EXPECT_EQ(platform::tempFolder(), "/tmp/");
    }
}

TEST(Paths, UserFoldersComeFromUserDirsFileThenDefaults)
{
    test::TempFolder home;
    test::ScopedEnv envHome("HOME", home.path());
    test::ScopedEnv envConfig("XDG_CONFIG_HOME", home / "cfg");
    ::unsetenv("XDG_MUSIC_DIR");
    ::unsetenv("XDG_DOCUMENTS_DIR");

    EXPECT_EQ(platform::configFolder(), home / "cfg/");
    EXPECT_EQ(platform::musicFolder(), home / "Music/");
    EXPECT_EQ(platform::documentsFolder(), home / "Documents/");

    std::filesystem::create_directories(home / "cfg");
    std::ofstream(home / "cfg/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\n"
        << "XDG_MUSIC_DIR=\"$HOME/Музыка\"\n"
        << "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
    EXPECT_EQ(platform::musicFolder(), home / "Музыка/");
    EXPECT_EQ(platform::documentsFolder(), "/srv/docs/");
}

TEST(Paths, ModulePathNamesTheLibraryFile)
{
    char expected[PATH_MAX];
    ASSERT_TRUE(::realpath(PLATFORM_LIBRARY, expected));
    EXPECT_EQ(platform::modulePathOf(reinterpret_cast<const void*>(&platform::tempFolder)), expected);
    EXPECT_EQ(platform::folderOf("/a/b/c.so"), "/a/b/");
    EXPECT_EQ(platform::folderOf("c.so"), "");
    EXPECT_EQ(platform::withTrailingSlash("/a"), "/a/");
    EXPECT_EQ(platform::withTrailingSlash(""), "");
}
