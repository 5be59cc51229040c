// Profile reads on a warm hive: the editor reads profile values while painting, so a read
// must cost far less than a frame. Reports reads per second (items_per_second), beside the
// baseline of a plain map lookup measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"

using namespace quen;

namespace {

void useFreshRegistry()
{
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quen-bench-XXXXXX").string();
        ::mkdtemp(pattern.data());
        ::setenv("QUEN_REGISTRY_DIR", pattern.c_str(), 1);
        registry::Registry::current().reopen();
        registry::Profile profile;
        for (int i = 0; i < 40; ++i)
            profile.writeInt("View", "Value" + std::to_string(i), i);
        profile.writeString("General", "Language", "eng");
        return pattern;
    }();
}

void BM_ProfileGetInt(benchmark::State& state)
{
    useFreshRegistry();
    registry::Profile profile;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(profile.getInt("View", "Value17", 0));
        benchmark::DoNotOptimize(i += 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileGetInt);

void BM_ProfileGetIntMissing(benchmark::State& state)
{
    useFreshRegistry();
    registry::Profile profile;
    for (auto _ : state)
        benchmark::DoNotOptimize(profile.getInt("Spectrum", "NotWritten", 5));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileGetIntMissing);

void BM_ProfileGetString(benchmark::State& state)
{
    useFreshRegistry();
    registry::Profile profile;
    for (auto _ : state)
        benchmark::DoNotOptimize(profile.getString("General", "Language", "eng"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileGetString);

// Baseline: the same lookup in an in-process map of strings, no registry at all.
void BM_BaselineMapLookup(benchmark::State& state)
{
    std::map<std::string, int> values;
    for (int i = 0; i < 40; ++i)
        values["Software\\Kelvo\\Quen Wave Editor\\View\\Value" + std::to_string(i)] = i;
    const std::string root = "Software\\Kelvo\\Quen Wave Editor\\";
    for (auto _ : state) {
        const std::string key = root + "View" + "\\" + "Value17";
        benchmark::DoNotOptimize(values.find(key)->second);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineMapLookup);

} // namespace

BENCHMARK_MAIN();
