// The processing plug-in catalogue over real server libraries: a fixture with odd plug-ins
// and the effects pack.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "editor/processing/PluginCatalogue.h"
#include "include/quen_processing.h"

using namespace quen::processing;

namespace {

// One ParseEntry case: the raw entry and the menu text and preset number expected from it.
struct Parsed {
    const char* entry;
    const char* menuText;
    int preset;
};

// Class keys are equal when every word matches.
bool sameKey(const CcClassKey& a, const CcClassKey& b)
{
    return std::equal(std::begin(a.words), std::end(a.words), std::begin(b.words));
}

} // namespace

TEST(PluginCatalogue, EntriesSplitIntoMenuTextAndPreset)
{
    // A trailing [n] is cut from the menu text but gives a preset only when n parses as a number.
    // "[x]", "[]" and an out-of-range number are dropped with preset −1, and text that does not
    // end in a closing bracket is left whole.
    const Parsed cases[] = {
        {"VOLUME\\Amplify\\+6 dB[0]", "VOLUME\\Amplify\\+6 dB", 0},
        {"name[3]", "name", 3},
        {"EFFECTS\\", "EFFECTS\\", -1},
        {"odd]name[", "odd]name[", -1},
        {"name[x]", "name", -1},   // no number: no preset rather than preset 0
        {"name[]", "name", -1},
        {"name[99999999999]", "name", -1},
    };
    for (const auto& c : cases) {
        std::string menuText;
        // Seeded with 7 so that every case shows ParseEntry writing the preset, including the −1
        // results.
        std::int32_t preset = 7;
        CPluginCatalogue::ParseEntry(c.entry, menuText, preset);
        EXPECT_EQ(menuText, c.menuText) << c.entry;
        EXPECT_EQ(preset, c.preset) << c.entry;
    }
}

TEST(PluginCatalogue, ABrokenPluginLosesOnlyItsOwnEntries)
{
    CServerSet servers;
    ASSERT_TRUE(servers.LoadServer(CATALOGUE_SERVER));
    CPluginCatalogue catalogue;
    // Build reports skipped plug-ins on stderr; capturing it lets the test read the report.
    testing::internal::CaptureStderr();
    catalogue.Build(servers, "/opt/quen/", "eng");
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("processing plug-in 1 skipped"), std::string::npos) << report;

    const auto entries = catalogue.Entries();
    // Entries get consecutive command ids starting at 2000.
    ASSERT_EQ(entries.size(), 3u) << "two of the first plug-in, none of the broken one, one of the last";
    EXPECT_EQ(entries[0].commandId, 2000);
    EXPECT_EQ(entries[1].commandId, 2001);
    EXPECT_EQ(entries[2].commandId, 2002) << "the skipped plug-in leaves no gap";
    // The first two entries come from one plug-in: one selects preset 3 and one has no preset.
    EXPECT_TRUE(sameKey(entries[0].classKey, entries[1].classKey));
    EXPECT_EQ(entries[0].presetNumber, 3);
    EXPECT_EQ(entries[1].presetNumber, -1);
    // componentIndex keeps the plug-in's place in the server: 2, after the skipped 1.
    EXPECT_EQ(entries[2].componentIndex, 2);

    const auto items = catalogue.MenuItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].path, "TOOLS\\Twin\\Soft");
    EXPECT_EQ(items[1].path, "TOOLS\\Twin...") << "a menu text ending in \\ takes the label, with ... for settings";
    EXPECT_EQ(items[2].path, "EFFECTS\\Tail") << "the line break after the last entry adds no entry";

    // A second build changes nothing.
    catalogue.Build(servers, "/opt/quen/", "eng");
    EXPECT_EQ(catalogue.Entries().size(), 3u);
}

TEST(PluginCatalogue, InvokingAnEntrySelectsItsPreset)
{
    CServerSet servers;
    ASSERT_TRUE(servers.LoadServer(CATALOGUE_SERVER));
    CPluginCatalogue catalogue;
    testing::internal::CaptureStderr();
    catalogue.Build(servers, "/opt/quen/", "eng");
    testing::internal::GetCapturedStderr();

    // RTLD_NOLOAD returns the library the server set already loaded, without loading it again, and
    // fails if it is not loaded. dlclose at the end balances this handle.
    void* library = dlopen(CATALOGUE_SERVER, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(library);
    // catalogueLastPreset, exported by the library, reports the preset the last invocation
    // selected.
    auto lastPreset = reinterpret_cast<std::int32_t (*)()>(dlsym(library, "catalogueLastPreset"));
    ASSERT_TRUE(lastPreset);

    EXPECT_TRUE(catalogue.Invoke(servers, 2000));
    EXPECT_EQ(lastPreset(), 3);
    const CcClassKey tail{{0xA0000003u, 0, 0, 3}};
    // The last plug-in invoked by its class key rather than by command id.
    EXPECT_TRUE(catalogue.Invoke(servers, tail));
    // 1999 lies below the first command id, and the key {1, 2, 3, 4} belongs to no entry.
    EXPECT_FALSE(catalogue.Invoke(servers, 1999));
    EXPECT_FALSE(catalogue.Invoke(servers, CcClassKey{{1, 2, 3, 4}}));
    dlclose(library);
}

TEST(PluginCatalogue, TheEffectsPackFillsTheVolumeToolsAndEffectsMenus)
{
    CServerSet servers;
    ASSERT_TRUE(servers.LoadServer(EFFECTS_SERVER));
    CPluginCatalogue catalogue;
    catalogue.Build(servers, "/opt/quen/", "eng");
    const auto items = catalogue.MenuItems();
    ASSERT_FALSE(items.empty());
    for (const auto& item : items) {
        // rfind(prefix, 0) == 0 tests whether the path starts with prefix.
        const bool known = item.path.rfind("VOLUME\\", 0) == 0 || item.path.rfind("TOOLS\\", 0) == 0
            || item.path.rfind("EFFECTS\\", 0) == 0 || item.path.rfind("ENHANCEMENT\\", 0) == 0;
        EXPECT_TRUE(known) << item.path;
        // A menu text ending in a backslash becomes a label, so no item path ends with one.
        EXPECT_NE(item.path.back(), '\\') << item.path;
    }
    // Each entry makes its plug-in again, by command and by class key.
    for (const auto& entry : catalogue.Entries()) {
        // Invoke returns the component it creates; its class key, read back through QP_CLASS_KEY,
        // must match the entry's.
        ComponentHolder plugin = catalogue.Invoke(servers, entry.commandId);
        ASSERT_TRUE(plugin) << entry.menuText;
        CcClassKey key{};
        plugin.Invoke(QP_CLASS_KEY, key);
        EXPECT_TRUE(sameKey(key, entry.classKey)) << entry.menuText;
    }
}
