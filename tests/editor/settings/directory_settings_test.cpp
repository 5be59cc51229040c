/*
 * Checks how GetDirectory resolves each folder kind: a user value wins over an installed one
 * unless only installed values are asked for, temporary and peak folders fall back to the system
 * temporary folder, and MyMusic falls back to the documents folder. Values are written into the
 * registry directly or through SetDirectory. The lookup helper then calls GetDirectory with a
 * sentinel result, to check that a failed lookup leaves its output alone. Found folders come back
 * with a trailing slash.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/settings/DirectorySettings.h"
#include "platform/registry/Registry.h"
#include "tests/platform/registry/RegistryFixture.h"

using namespace quen;
using registry::HiveId;
using registry::RegistryKey;
using settings::DirectoryKind;

namespace {

class DirectorySettingsTest : public test::RegistryFixture {
protected:
    void setValue(HiveId hive, const char* key, const char* name, const std::string& value)
    {
        // An ASSERT inside a void helper ends only the helper, not the calling test.
        ASSERT_TRUE(RegistryKey::open(hive, key, true)->writeString(name, value));
    }
    std::string folder(const std::string& name)
    {
        // The folder is created on disk because folders that are gone fall back or fail. The
        // returned path has no trailing slash.
        std::filesystem::create_directories(dir() / name);
        return dir() / name;
    }
    std::optional<std::string> lookup(DirectoryKind kind, bool installedOnly = false)
    {
        std::string result = "untouched";
        if (!settings::GetDirectory(kind, result, installedOnly)) {
            EXPECT_EQ(result, "untouched") << "a failed lookup leaves the result alone";
            return std::nullopt;
        }
        return result;
    }
};

} // namespace

TEST_F(DirectorySettingsTest, PluginFolderFallsBackToTheInstalledOne)
{
    // A fresh fixture has no values, so the lookup must fail.
    EXPECT_FALSE(lookup(DirectoryKind::Plugin)) << "no folder known: the lookup fails";

    const std::string machine = folder("machine-plugins");
    const std::string user = folder("user-plugins");
    setValue(HiveId::LocalMachine, settings::DirectoriesKey, "Plugin", machine);
    EXPECT_EQ(lookup(DirectoryKind::Plugin), machine + "/");

    setValue(HiveId::CurrentUser, settings::DirectoriesKey, "Plugin", user);
    EXPECT_EQ(lookup(DirectoryKind::Plugin), user + "/");
    // With installedOnly set, the user value is ignored even though its folder exists.
    EXPECT_EQ(lookup(DirectoryKind::Plugin, true), machine + "/") << "installed only ignores the user's";

    // This path is never created, so the user value fails and the machine value is used.
    setValue(HiveId::CurrentUser, settings::DirectoriesKey, "Plugin", dir() / "gone");
    EXPECT_EQ(lookup(DirectoryKind::Plugin), machine + "/") << "a missing user folder falls back";

    // A value of the other type reads as missing.
    ASSERT_TRUE(RegistryKey::open(HiveId::LocalMachine, settings::DirectoriesKey)->writeInt("Presets", 5));
    EXPECT_FALSE(lookup(DirectoryKind::Presets));
}

TEST_F(DirectorySettingsTest, TemporaryAndPeakFoldersDefaultToTheSystemTemporaryFolder)
{
    // TMPDIR decides the system temporary folder for the fallback cases.
    test::ScopedEnv tmp("TMPDIR", folder("systmp"));
    const std::string systemTemp = dir() / "systmp/";
    const std::string mine = folder("mytemp");
    struct Case {
        const char* what;
        std::optional<std::string> value;
        std::string expected;
    };
    // The cases run in order on one kind, and a value stays written between cases. "no value" must
    // therefore come first, and it relies on the earlier kind's writes not reaching this kind.
    const Case cases[] = {
        {"no value", std::nullopt, systemTemp},
        {"empty value", std::string(), systemTemp},
        {"a folder that is gone", dir() / "gone", systemTemp},
        {"a folder without the slash", mine, mine + "/"},
    };
    for (DirectoryKind kind : {DirectoryKind::Temporary, DirectoryKind::PeakFiles}) {
        for (const auto& c : cases) {
            if (c.value)
                settings::SetDirectory(kind, *c.value);
            EXPECT_EQ(lookup(kind), c.expected) << c.what;
        }
    }
}

TEST_F(DirectorySettingsTest, SharedFoldersAndWhatSetDirectoryWrites)
{
    // With no MyMusic value, the folder comes from XDG_DOCUMENTS_DIR, with a slash added.
    test::ScopedEnv docs("XDG_DOCUMENTS_DIR", dir() / "Docs");
    EXPECT_EQ(lookup(DirectoryKind::MyMusic), dir() / "Docs/");
    settings::SetDirectory(DirectoryKind::MyMusic, "/music");
    EXPECT_EQ(lookup(DirectoryKind::MyMusic), "/music/");

    EXPECT_FALSE(lookup(DirectoryKind::AudioPluginManager));
    // AudioPluginManager is read from the shared key under the local machine hive.
    setValue(HiveId::LocalMachine, settings::SharedKey, "AudioPluginManager", "/opt/q/lib");
    EXPECT_EQ(lookup(DirectoryKind::AudioPluginManager), "/opt/q/lib/");

    // Kinds 6 and 7 and unknown kinds are never written, and unknown kinds never found.
    settings::SetDirectory(DirectoryKind::AudioPlugin, "/x");
    // Kinds are passed as plain integers, so 9 reaches SetDirectory and GetDirectory unchanged.
    settings::SetDirectory(9, "/x");
    EXPECT_FALSE(lookup(DirectoryKind::AudioPlugin));
    std::string result;
    EXPECT_FALSE(settings::GetDirectory(9, result));
    // Kind 0 is unknown as well and is never found.
    EXPECT_FALSE(settings::GetDirectory(0, result));
}
