// Discovery and its cache: a scan of a search path made in the test (an installed amplifier
// linked in, a bundle whose library is missing, one that asks for a worker), the cache that
// gives the same plug-ins back while the bundles are unchanged, and a new scan when they
// change or the cache is damaged.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/lv2/src/Discovery.h"
#include "tests/components/lv2/Lv2TestSupport.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/support/TempFolder.h"

namespace quen::test {
namespace {

using lv2::Discovery;
using lv2::DiscoveryOptions;

// Both test bundles point at a library that does not exist, so discovery must leave both out and
// log each one.
constexpr const char* kBrokenUri = "urn:quen:test:broken";
constexpr const char* kWorkerUri = "urn:quen:test:needs-worker";

class Lv2Discovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test expects the amplifier as the one plug-in found, so the test is skipped when
        // it cannot be linked in.
        if (!linkBundles(bundles.path(), {"amp-swh.lv2"}))
            GTEST_SKIP() << "the swh amplifier (swh-lv2) is not installed";
        writeBrokenBundle(bundles / "broken.lv2", kBrokenUri);
        // This bundle also requires the worker feature, so its log line is expected to name that
        // feature.
        writeBrokenBundle(bundles / "worker.lv2", kWorkerUri,
            " lv2:requiredFeature <http://lv2plug.in/ns/ext/worker#schedule> ;\n");
        // bundles.path() must end with a separator, because linkBundles and the change functions
        // below append names to it directly.
        options = DiscoveryOptions{bundles.path(), files / "lv2.cache", files / "lv2.log"};
    }

    static std::vector<std::string> uris(const Discovery& found)
    {
        std::vector<std::string> out;
        for (const auto& plugin : found.plugins)
            out.push_back(plugin.uri);
        return out;
    }
    // The log file is read afresh on each call. A missing log gives no lines.
    std::vector<std::string> logLines() const
    {
        std::ifstream in(options.logFile);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempFolder bundles;
    TempFolder files;
    DiscoveryOptions options;
};

TEST_F(Lv2Discovery, AScanLeavesOutWhatCannotServeAndTheCacheGivesTheSameBack)
{
    // The first call finds no cache file, so it scans.
    const Discovery scanned = lv2::discover(options);
    EXPECT_FALSE(scanned.fromCache);
    // The amplifier is the only plug-in kept. The broken and worker bundles are left out.
    ASSERT_EQ(uris(scanned), (std::vector<std::string>{kAmpUri}));
    const auto& amp = scanned.plugins[0];
    EXPECT_EQ(amp.name, "Simple amplifier");
    EXPECT_EQ(amp.className, "Amplifier");
    ASSERT_EQ(amp.controls.size(), 1u);
    EXPECT_EQ(amp.controls[0].symbol, "gain");
    EXPECT_FLOAT_EQ(amp.controls[0].minimum, -70.0f);
    EXPECT_FLOAT_EQ(amp.controls[0].maximum, 70.0f);
    EXPECT_EQ(amp.audioInputs.size(), 1u);

    // One log line per plug-in left out, with the reason.
    const auto lines = logLines();
    // There is one line for each of the two plug-ins left out.
    ASSERT_EQ(lines.size(), 2u);
    const auto lineOf = [&](const std::string& uri) {
        const auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(uri) != std::string::npos; });
        return it == lines.end() ? std::string() : *it;
    };
    EXPECT_NE(lineOf(kBrokenUri).find("cannot be instantiated"), std::string::npos) << lineOf(kBrokenUri);
    EXPECT_NE(lineOf(kWorkerUri).find("worker#schedule"), std::string::npos) << lineOf(kWorkerUri);

    // With the bundles unchanged, this call is served from the cache written by the scan.
    const Discovery cached = lv2::discover(options);
    EXPECT_TRUE(cached.fromCache);
    EXPECT_EQ(uris(cached), uris(scanned));
    EXPECT_EQ(cached.skipped, scanned.skipped);
    EXPECT_EQ(cached.plugins[0].controls[0].name, amp.controls[0].name);
    EXPECT_EQ(logLines().size(), 2u) << "a start from the cache writes no new lines";
}

TEST_F(Lv2Discovery, ChangedBundlesAreScannedAgain)
{
    const struct {
        const char* what;
        void (*change)(const std::string& folder);
    } cases[] = {
        {"a bundle added", [](const std::string& f) { writeAmpPresets(f + "presets.lv2", {{"Loud", 6.0f}}); }},
        {"a file's time changed", [](const std::string& f) { setWriteTime(f + "broken.lv2/plugin.ttl", 1000); }},
        {"a bundle removed", [](const std::string& f) { std::filesystem::remove_all(f + "worker.lv2"); }},
    };
    // This first call writes the cache that the loop starts from.
    lv2::discover(options);
    // Each case first confirms the cache is valid again, which means the previous case's rescan
    // must have rewritten it. Then it changes the bundles and expects a rescan.
    for (const auto& c : cases) {
        ASSERT_TRUE(lv2::discover(options).fromCache) << c.what;
        c.change(bundles.path());
        EXPECT_FALSE(lv2::discover(options).fromCache) << c.what;
    }
    // After all three changes, the amplifier has the one new preset, and only the broken bundle is
    // still left out.
    const Discovery last = lv2::discover(options);
    ASSERT_EQ(last.plugins.size(), 1u);
    ASSERT_EQ(last.plugins[0].presets.size(), 1u) << "the new preset bundle was read";
    EXPECT_EQ(last.plugins[0].presets[0].label, "Loud");
    EXPECT_EQ(last.skipped.size(), 1u) << "the worker bundle is gone";
}

TEST_F(Lv2Discovery, ADamagedCacheIsScannedAgain)
{
    const std::vector<std::string> expected = uris(lv2::discover(options));
    // The good cache bytes are the source for each damaged version. More than 64 bytes leaves room
    // to cut the file in half and to flip a byte in the middle.
    const Bytes good = readAll(options.cacheFile);
    ASSERT_GT(good.size(), 64u);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"a byte changed", [&] { Bytes b = good; b[good.size() / 2] ^= 0x40; return b; }()},
        {"garbage", Bytes(good.size(), 0xFF)},
    };
    // Each damaged cache must be detected and replaced by a full scan that finds the same
    // plug-ins. That rescan rewrites the cache before the next case overwrites it.
    for (const auto& c : cases) {
        writeAll(options.cacheFile, c.bytes);
        const Discovery found = lv2::discover(options);
        EXPECT_FALSE(found.fromCache) << c.what;
        EXPECT_EQ(uris(found), expected) << c.what;
    }
}

} // namespace
} // namespace quen::test
