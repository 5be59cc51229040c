/*
 * These tests check the server set that loads component libraries and the holder that owns the
 * components those libraries make, using fixture libraries in TEST_SERVER_FOLDER. Two fixture
 * servers, first and second, make components for TestKey: two and three of them. The tests load
 * the servers by path, by folder and through registry values. They then check how a joint index
 * over all loaded servers picks a component and how duplicate or non-server libraries are treated.
 * They also check how ComponentHolder deletes, releases and reports method failures. Method 1 of
 * each component gives an identity number that shows which server and index made it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "editor/processing/ComponentServers.h"
#include "platform/base/DynamicLibrary.h"
#include "platform/registry/Registry.h"
#include "tests/platform/registry/RegistryFixture.h"

using namespace quen;
using processing::CClassComException;
using processing::ComponentHolder;
using processing::CServerSet;

namespace {

// The key the fixture servers make components for.
constexpr CcClassKey TestKey{{0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u}};
// This differs from TestKey only in its last word, and no fixture server makes components for it.
constexpr CcClassKey OtherKey{{0x11111111u, 0x22222222u, 0x33333333u, 0x44444445u}};

// The folder ends in a slash: file names are appended to it directly, and one test strips its last
// character to get the folder without the slash.
const std::string Folder = TEST_SERVER_FOLDER;
const std::string First = Folder + "first.wpl";
const std::string Second = Folder + "second.wpl";

// The code CreateComponent raised, or -1 when it made a component.
int creationError(const CServerSet& set, const CcClassKey& key, int n)
{
    try {
        set.CreateComponent(key, n);
        return -1;
    } catch (const CClassComException& error) {
        return error.Code();
    }
}

// Method 1 fills an int32. Invoke raises on a non-zero result rather than returning it.
int32_t identity(ComponentHolder& component)
{
    int32_t value = 0;
    component.Invoke(1, value);
    return value;
}

// Components of the first server that are still alive (the server counts them).
int32_t liveComponentsOfFirst()
{
    // Opening the same file again reaches the library the set already loaded, so this reads that
    // server's counter. It gives -1 when the counter function is absent.
    platform::DynamicLibrary library(First);
    const auto live = library.function<int32_t (*)()>("fixtureLiveComponents");
    return live ? live() : -1;
}

} // namespace

TEST(CServerSet, ServersNumberTheirComponentsJointlyInLoadOrder)
{
    CServerSet set;
    ASSERT_TRUE(set.LoadServer(First));
    ASSERT_TRUE(set.LoadServer(Second));
    // First makes 2 components for the key and second makes 3, so the total is 5.
    EXPECT_EQ(set.TotalMatchCount(TestKey), 5);
    EXPECT_EQ(set.TotalMatchCount(OtherKey), 0);

    // First was loaded first, so joint indexes 0 and 1 go to it and 2 to 4 go to second. The
    // identities are 100 plus the index within first, or 200 plus the index within second.
    const int32_t expected[] = {100, 101, 200, 201, 202};
    for (int n = 0; n < 5; ++n) {
        ComponentHolder component = set.CreateComponent(TestKey, n);
        ASSERT_TRUE(component) << n;
        EXPECT_EQ(identity(component), expected[n]) << "joint index " << n;
    }
    // An index past the end, a negative one and a very large one all give the same code.
    for (int n : {5, -1, 1 << 30})
        EXPECT_EQ(creationError(set, TestKey, n), CC_ERROR_NO_COMPONENT) << n;
    EXPECT_EQ(creationError(set, OtherKey, 0), CC_ERROR_NO_COMPONENT);
    EXPECT_EQ(creationError(CServerSet(), TestKey, 0), CC_ERROR_NO_COMPONENT) << "no servers at all";
}

TEST(CServerSet, OneLibraryFileLoadsOnceWhateverPathNamesIt)
{
    test::TempFolder dir;
    // The symlink, the path with "..", and First given twice all name the same file.
    std::filesystem::create_symlink(First, dir / "link.wpl");
    CServerSet set;
    for (const std::string& path : {First, dir / "link.wpl", Folder + "../servers/first.wpl", First})
        EXPECT_TRUE(set.LoadServer(path)) << path << " counts as loaded";
    // Only one server is kept, so the matches stay at 2 rather than 8.
    EXPECT_EQ(set.ServerCount(), 1u);
    EXPECT_EQ(set.TotalMatchCount(TestKey), 2);
    ASSERT_EQ(set.ServerHandles().size(), 1u);
    EXPECT_NE(set.ServerHandles()[0], nullptr);
}

TEST(CServerSet, LibrariesThatAreNoServersAreSkippedSilently)
{
    // Stderr is captured to check that none of these failures writes anything.
    testing::internal::CaptureStderr();
    CServerSet set;
    EXPECT_FALSE(set.LoadServer(Folder + "half.wpl")) << "ccCreateInterfaces is missing";
    EXPECT_FALSE(set.LoadServer(Folder + "none.wpl")) << "no entry point at all";
    EXPECT_FALSE(set.LoadServer(Folder + "missing.wpl"));
    EXPECT_FALSE(set.LoadServer(""));
    EXPECT_EQ(set.ServerCount(), 0u);

    // Of the four .wpl files, half and none are not servers, so only first and second load.
    EXPECT_EQ(set.LoadServersFromFolder(Folder, "wpl"), 2) << "first and second of the four";
    EXPECT_EQ(set.TotalMatchCount(TestKey), 5);
    EXPECT_EQ(set.LoadServersFromFolder(Folder.substr(0, Folder.size() - 1), "wpl"), 2)
        << "a folder without its closing slash; loaded ones count again without loading";
    EXPECT_EQ(set.ServerCount(), 2u);
    // A folder that does not exist loads nothing and writes nothing.
    EXPECT_EQ(set.LoadServersFromFolder(Folder + "nowhere/", "wpl"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

class ServerRegistryTest : public test::RegistryFixture {
protected:
    registry::RegistryKey serversKey()
    {
        return *registry::RegistryKey::open(registry::HiveId::LocalMachine, processing::ServersKey, true);
    }
};

TEST_F(ServerRegistryTest, LoadsTheNonEmptyNumberedValuesUpToTheCount)
{
    // count is written as ServerCount only when it is non-zero. values are named ServerN. matches
    // is the expected total for TestKey, with first giving 2 and second giving 3.
    struct Case {
        const char* what;
        std::uint32_t count;
        std::vector<std::pair<std::string, std::string>> values;
        int matches;
    };
    // A count of 1 with two values loads only Server1, which is first, for 2 matches. 0xFFFFFFFF
    // counts as negative and loads nothing. A count of two billion still loads Server1 and
    // Server7, giving 2 + 3 = 5.
    const std::vector<Case> cases = {
        {"an empty first value", 2, {{"Server1", ""}, {"Server2", Second}}, 3},
        {"values past the count", 1, {{"Server1", First}, {"Server2", Second}}, 2},
        {"a count far beyond the values", 2000000000u, {{"Server1", First}, {"Server7", Second}}, 5},
        {"a negative count", 0xFFFFFFFFu, {{"Server1", First}}, 0},
        {"no count", 0, {{"Server1", First}}, 0},
        {"a missing library", 2, {{"Server1", Folder + "missing.wpl"}, {"Server2", Second}}, 3},
    };
    for (const auto& c : cases) {
        // Every value left by the previous case is deleted, so each case starts from an empty key.
        auto key = serversKey();
        for (const auto& value : key.values())
            key.deleteValue(value.name);
        if (c.count)
            key.writeInt("ServerCount", c.count);
        for (const auto& [name, path] : c.values)
            key.writeString(name, path);
        CServerSet set;
        set.LoadServersFromRegistry(processing::ServersKey);
        EXPECT_EQ(set.TotalMatchCount(TestKey), c.matches) << c.what;
    }
    CServerSet set;
    set.LoadServersFromRegistry("Software\\Kelvo\\Quen Wave Editor\\NoSuchKey");
    EXPECT_EQ(set.ServerCount(), 0u);
}

TEST(ComponentHolder, DeletesItsComponentExactlyOnce)
{
    CServerSet set;
    ASSERT_TRUE(set.LoadServer(First));
    // The counter starts at 0, so every count below comes from this test alone.
    ASSERT_EQ(liveComponentsOfFirst(), 0);
    {
        ComponentHolder component = set.CreateComponent(TestKey, 1);
        // Moving leaves the source empty and keeps the one component alive.
        ComponentHolder moved = std::move(component);
        EXPECT_FALSE(component);
        EXPECT_EQ(liveComponentsOfFirst(), 1);
        moved.reset();
        // A second reset on the now empty holder deletes nothing more.
        moved.reset();
        EXPECT_EQ(liveComponentsOfFirst(), 0);
    }
    EXPECT_EQ(liveComponentsOfFirst(), 0);

    ComponentHolder kept = set.CreateComponent(TestKey, 0);
    // release hands back the reference and empties the holder without deleting the component.
    CcComponentRef ref = kept.release();
    EXPECT_FALSE(kept);
    EXPECT_EQ(liveComponentsOfFirst(), 1) << "released, not deleted";
    // owner takes over the released reference. Assigning a new component deletes the old one, so
    // exactly one stays alive.
    ComponentHolder owner(ref);
    owner = set.CreateComponent(TestKey, 0);
    EXPECT_EQ(liveComponentsOfFirst(), 1) << "assigning deletes the one held before";

    // A reference the holder must not delete is only forgotten.
    CcComponentRef borrowed = owner.ref();
    // With destroy cleared, the holder has no way to delete, so its destructor leaves the
    // component alive.
    borrowed.destroy = nullptr;
    { ComponentHolder lent(borrowed); }
    EXPECT_EQ(liveComponentsOfFirst(), 1);
}

TEST(ComponentHolder, NonZeroMethodResultsRaiseTheirCode)
{
    CServerSet set;
    ASSERT_TRUE(set.LoadServer(Second));
    ComponentHolder component = set.CreateComponent(TestKey, 0);

    std::int64_t wide = 0;
    // Call returns the code instead of raising. Method 1 takes an int32, so passing 8 bytes gives
    // CC_WRONG_SIZE.
    EXPECT_EQ(component.Call(1, &wide, sizeof wide), CC_WRONG_SIZE);
    // Method 2 of this component returns the code it is given, so every non-zero code, negative
    // ones included, comes back in the exception.
    for (const std::int32_t code : {CC_UNKNOWN_METHOD, CC_WRONG_SIZE, 7, -4}) {
        std::int32_t given = code;
        try {
            component.Invoke(2, given);
            ADD_FAILURE() << "code " << code << " raised nothing";
        } catch (const CClassComException& error) {
            EXPECT_EQ(error.Code(), code);
        }
    }
    std::int32_t done = CC_OK;
    EXPECT_NO_THROW(component.Invoke(2, done));
    try {
        component.Invoke(1, &wide, sizeof wide);
        ADD_FAILURE() << "a wrong size raised nothing";
    } catch (const CClassComException& error) {
        EXPECT_EQ(error.Code(), CC_WRONG_SIZE);
    }
    // An empty holder returns CC_UNKNOWN_METHOD and does not raise.
    EXPECT_EQ(ComponentHolder().Call(1, &done, 4), CC_UNKNOWN_METHOD) << "an empty holder";
}
