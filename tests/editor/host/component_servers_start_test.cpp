#include <gtest/gtest.h>

#include <cstring>

#include "editor/host/ClassTable.h"
#include "editor/processing/ComponentServers.h"
#include "editor/settings/DirectorySettings.h"
#include "include/quen_wave_editor.h"
#include "platform/registry/Registry.h"
#include "tests/editor/host/HostFixture.h"

using namespace quen;
using processing::ComponentHolder;
using processing::CServerSet;

namespace {

// The key the fixture servers (first.wpl: 2 components, second.wpl: 3) make components for.
constexpr CcClassKey TestKey{{0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u}};
const std::string ServerFolder = TEST_SERVER_FOLDER;

// The machine lists first.wpl; the user's plug-in folder holds both servers and two
// libraries that are not servers. Each test runs in a process of its own, but loading the
// same servers twice changes nothing, so the checks hold in one process too.
class ComponentServersStartTest : public test::HostFixture {
protected:
    ComponentServersStartTest()
    {
        auto servers = registry::RegistryKey::open(registry::HiveId::LocalMachine, processing::ServersKey, true);
        servers->writeInt("ServerCount", 1);
        servers->writeString("Server1", ServerFolder + "first.wpl");
        registry::RegistryKey::open(registry::HiveId::CurrentUser, settings::DirectoriesKey, true)
            ->writeString("Plugin", ServerFolder);
    }

    static ComponentHolder serviceComponent()
    {
        const CcClassKey key = host::classKeyFromText(WE_CLASS_SERVICE);
        CcComponentRef ref{};
        EXPECT_EQ(ccCreateInterfaces(key.words[0], key.words[1], key.words[2], key.words[3], 0, &ref), 1);
        return ComponentHolder(ref);
    }

    // The service component's view of the servers must be the process's server set.
    static void expectServiceReportsTheSet(ComponentHolder& service)
    {
        const std::vector<void*> handles = CServerSet::Process().ServerHandles();
        ASSERT_EQ(handles.size(), 2u);
        std::int32_t count = -1;
        service.Invoke(WE_SERVICE_SERVER_COUNT, count);
        EXPECT_EQ(count, 2);

        void* array[3] = {nullptr, nullptr, &count};
        WeServerHandlesData oneSlot{array, 1};
        service.Invoke(WE_SERVICE_SERVER_HANDLES, oneSlot);
        EXPECT_EQ(array[0], handles[0]);
        EXPECT_EQ(array[1], nullptr) << "never more than the array holds";
        WeServerHandlesData room{array, 3};
        service.Invoke(WE_SERVICE_SERVER_HANDLES, room);
        EXPECT_EQ(array[1], handles[1]);
        EXPECT_EQ(array[2], &count) << "only as many as there are servers";
    }
};

} // namespace

TEST_F(ComponentServersStartTest, InitLoadsTheListedServersThenThePluginFolder)
{
    ASSERT_EQ(weInitDLL(), 1);
    EXPECT_EQ(CServerSet::Process().ServerCount(), 2u) << "first.wpl once, second.wpl; half.wpl and none.wpl skipped";
    EXPECT_EQ(CServerSet::Process().TotalMatchCount(TestKey), 5);
    // The listed server comes first in the joint numbering.
    std::int32_t identity = 0;
    CServerSet::Process().CreateComponent(TestKey, 1).Invoke(1, identity);
    EXPECT_EQ(identity, 101);
    CServerSet::Process().CreateComponent(TestKey, 2).Invoke(1, identity);
    EXPECT_EQ(identity, 200);

    ComponentHolder service = serviceComponent();
    expectServiceReportsTheSet(service);
}

TEST_F(ComponentServersStartTest, ServiceMethod101StartsThePluginsForAHostWithoutInit)
{
    m_link->started = false;
    ComponentHolder service = serviceComponent();
    std::int64_t wide = 0;
    EXPECT_EQ(service.Call(WE_SERVICE_START_PLUGINS, &wide, sizeof wide), CC_WRONG_SIZE);

    std::int32_t result = -1;
    service.Invoke(WE_SERVICE_START_PLUGINS, result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(m_link->isStarted());
    EXPECT_EQ(CServerSet::Process().TotalMatchCount(TestKey), 5);
    expectServiceReportsTheSet(service);
}

TEST(LocalComponentRef, CallsReachTheEditorsObjectAndNothingDeletesIt)
{
    struct Echo : host::CComponent {
        int calls = 0;
        std::int32_t CallMethod(std::int32_t method, void*, std::int32_t) override
        {
            ++calls;
            return method;
        }
    } echo;
    const CcClassKey key = host::classKeyFromText(WE_CLASS_FIRST_KIND);
    {
        ComponentHolder local(CServerSet::MakeLocalRef(static_cast<host::CComponent*>(&echo), key));
        EXPECT_EQ(local.ref().destroy, nullptr);
        EXPECT_EQ(local.Call(42, nullptr, 0), 42);
    }
    EXPECT_EQ(echo.calls, 1) << "the holder forgot the reference without deleting the object";
}
