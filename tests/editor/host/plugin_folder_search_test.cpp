#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "editor/settings/DirectorySettings.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"
#include "platform/registry/Registry.h"
#include "tests/editor/host/HostFixture.h"

using namespace quen;
using settings::DirectoryKind;

namespace {

// Counts "*.wpl" files as servers and remembers which folders were asked.
class CountingServers : public host::ComponentServerService {
public:
    std::vector<std::string> asked;
    void loadRegistryServers() override {}
    int loadFolderServers(const std::string& folder) override
    {
        asked.push_back(folder);
        return static_cast<int>(platform::findFiles(folder, "*.wpl").size());
    }
    std::vector<void*> serverHandles() const override { return {}; }
};

class PluginFolderSearchTest : public test::HostFixture {
protected:
    PluginFolderSearchTest()
    {
        auto servers = std::make_unique<CountingServers>();
        m_servers = servers.get();
        m_realServers = std::exchange(host::services().componentServers, std::move(servers));
    }
    // The process's real server set serves the tests that follow.
    ~PluginFolderSearchTest() override { host::services().componentServers = std::move(m_realServers); }
    std::string folderWith(const std::string& name, int servers)
    {
        std::filesystem::create_directories(dir() / name);
        for (int i = 0; i < servers; ++i)
            std::ofstream(dir() / (name + "/s" + std::to_string(i) + ".wpl")) << "x";
        return dir() / (name + "/");
    }
    void setPluginFolder(registry::HiveId hive, const std::string& folder)
    {
        registry::RegistryKey::open(hive, settings::DirectoriesKey, true)->writeString("Plugin", folder);
    }
    std::string storedUserFolder()
    {
        auto key = registry::RegistryKey::open(registry::HiveId::CurrentUser, settings::DirectoriesKey);
        return key ? key->readString("Plugin", "") : "";
    }
    CountingServers* m_servers = nullptr;
    std::unique_ptr<host::ComponentServerService> m_realServers;
};

} // namespace

TEST_F(PluginFolderSearchTest, ConfiguredFolderWithServersIsUsedAsItIs)
{
    const std::string machine = folderWith("machine", 1);
    const std::string user = folderWith("user", 2);
    setPluginFolder(registry::HiveId::LocalMachine, machine);
    setPluginFolder(registry::HiveId::CurrentUser, user);
    ASSERT_EQ(weInitDLL(), 1);
    EXPECT_EQ(m_servers->asked, std::vector<std::string>{user});
    EXPECT_EQ(storedUserFolder(), user);
}

TEST_F(PluginFolderSearchTest, EmptyConfiguredFolderFallsBackToTheInstalledOneAndStoresIt)
{
    const std::string machine = folderWith("machine", 1);
    const std::string user = folderWith("user", 0);
    setPluginFolder(registry::HiveId::LocalMachine, machine);
    setPluginFolder(registry::HiveId::CurrentUser, user);
    ASSERT_EQ(weInitDLL(), 1);
    EXPECT_EQ(m_servers->asked, (std::vector<std::string>{user, machine}));
    EXPECT_EQ(storedUserFolder(), machine);
}

TEST_F(PluginFolderSearchTest, LastTheLibrarysOwnFolderIsStoredWhateverItHolds)
{
    const std::string machine = folderWith("machine", 0);
    setPluginFolder(registry::HiveId::LocalMachine, machine);
    ASSERT_EQ(weInitDLL(), 1);
    const std::string own = platform::folderOf(platform::modulePathOf(reinterpret_cast<const void*>(&weInitDLL)));
    EXPECT_EQ(m_servers->asked, (std::vector<std::string>{machine, own})) << "each folder is scanned once";
    EXPECT_EQ(storedUserFolder(), own);
}

TEST_F(PluginFolderSearchTest, AMissingPluginManagerFailsTheStartWithMessage230)
{
    m_link->started = false;
    m_link->startSucceeds = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(weInitDLL(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("was not found"), std::string::npos);
}
