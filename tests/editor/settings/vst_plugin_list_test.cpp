#include <gtest/gtest.h>

#include <filesystem>

#include "editor/settings/VstPluginList.h"
#include "platform/registry/Registry.h"
#include "tests/platform/registry/RegistryFixture.h"

using namespace quen;
using settings::VstPluginList;
namespace fsys = std::filesystem;

namespace {

using VstPluginListTest = test::RegistryFixture;

std::vector<std::string> names(const std::vector<std::string>& paths)
{
    std::vector<std::string> out;
    for (const auto& path : paths)
        out.push_back(fsys::path(path).filename().string());
    return out;
}

} // namespace

TEST_F(VstPluginListTest, AddKeepsOneEntryPerLibraryAndRefusesNonPlugins)
{
    VstPluginList list;
    EXPECT_EQ(list.add(VST_FIXTURE), VstPluginList::AddResult::Added);
    EXPECT_EQ(list.add(VST_FIXTURE), VstPluginList::AddResult::AlreadyListed);
    EXPECT_EQ(list.add(NOT_A_PLUGIN_FIXTURE), VstPluginList::AddResult::NotAPlugin);
    EXPECT_EQ(list.add(dir() / "missing.so"), VstPluginList::AddResult::NotAPlugin);

    // A library whose path begins with an entry's path is a different library.
    const std::string longer = dir() / "vst_with_main.so.v2.so";
    fsys::copy_file(VST_FIXTURE, longer);
    const std::string shorter = dir() / "vst_with_main.so";
    fsys::copy_file(VST_FIXTURE, shorter);
    EXPECT_EQ(list.add(longer), VstPluginList::AddResult::Added);
    EXPECT_EQ(list.add(shorter), VstPluginList::AddResult::Added);
    EXPECT_EQ(list.paths().size(), 3u);
}

TEST_F(VstPluginListTest, ShorterListLeavesOldValuesButTheCountRules)
{
    const std::string plugin = VST_FIXTURE;
    VstPluginList five;
    for (int i = 0; i < 5; ++i) {
        const std::string copy = dir() / ("p" + std::to_string(i) + ".so");
        fsys::copy_file(plugin, copy);
        ASSERT_EQ(five.add(copy), VstPluginList::AddResult::Added);
    }
    ASSERT_TRUE(five.save());

    VstPluginList two = five;
    two.remove({4, 0, 2, 2, 99, -1});
    EXPECT_EQ(names(two.paths()), (std::vector<std::string>{"p1.so", "p3.so"}));
    ASSERT_TRUE(two.save());

    auto key = registry::RegistryKey::open(registry::HiveId::CurrentUser, VstPluginList::RegistryKeyPath);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readInt("NumberOfPlugIns", 0), 2u);
    EXPECT_EQ(key->readString("Path5", ""), dir() / "p4.so");

    VstPluginList loaded;
    loaded.load();
    EXPECT_EQ(names(loaded.paths()), (std::vector<std::string>{"p1.so", "p3.so"}));

    // A count larger than the values there reads only what is there.
    key->writeInt("NumberOfPlugIns", 0xFFFFFFFFu);
    loaded.load();
    EXPECT_EQ(loaded.paths().size(), 5u);
}

TEST_F(VstPluginListTest, ScanWalksSubfoldersOnceAndSurvivesLinkLoops)
{
    fsys::create_directories(dir() / "vst/b/deeper");
    fsys::create_directories(dir() / "vst/a");
    fsys::copy_file(VST_FIXTURE, dir() / "vst/top.so");
    fsys::copy_file(NOT_A_PLUGIN_FIXTURE, dir() / "vst/other.so");
    fsys::copy_file(VST_FIXTURE, dir() / "vst/a/first.so");
    fsys::copy_file(VST_FIXTURE, dir() / "vst/b/deeper/deep.so");
    fsys::copy_file(VST_FIXTURE, dir() / "vst/b/notes.txt");
    fsys::create_directory_symlink(dir() / "vst", dir() / "vst/b/loop");

    VstPluginList list;
    EXPECT_EQ(list.scanFolder(dir() / "vst"), 3);
    EXPECT_EQ(names(list.paths()), (std::vector<std::string>{"top.so", "first.so", "deep.so"}));
    EXPECT_EQ(list.scanFolder(dir() / "vst"), 0) << "a second scan adds nothing new";
    EXPECT_EQ(list.scanFolder(dir() / "nowhere"), 0);
}
