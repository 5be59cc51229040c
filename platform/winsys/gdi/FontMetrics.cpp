#include "platform/winsys/gdi/FontMetrics.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace quen::winsys {

namespace {

// A program uses a handful of fonts; should one make many (sizes chosen at run time), the
// oldest entries make room.
constexpr std::size_t MaxFonts = 64;

struct MetricsCache {
    std::mutex mutex; // guards entries
    std::vector<std::pair<Font, TextMetrics>> entries; // oldest first
    std::atomic<std::uint64_t> measurements{0};
};

MetricsCache& metricsCache()
{
    static auto* cache = new MetricsCache; // never destroyed: painting may go on during exit
    return *cache;
}

TextMetrics measure(const Font& font)
{
    thread_local MemoryDC dc(4, 4);
    auto keep = dc.select(font);
    return dc.getTextMetrics();
}

} // namespace

TextMetrics cachedFontMetrics(const Font& font)
{
    MetricsCache& cache = metricsCache();
    {
        std::lock_guard lock(cache.mutex);
        for (const auto& [f, metrics] : cache.entries)
            if (f == font)
                return metrics;
    }
    // Measured without the lock: two threads may measure the same font once each.
    const TextMetrics metrics = measure(font);
    cache.measurements.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(cache.mutex);
    const bool known = std::any_of(cache.entries.begin(), cache.entries.end(),
                                   [&](const auto& entry) { return entry.first == font; });
    if (!known) {
        if (cache.entries.size() >= MaxFonts)
            cache.entries.erase(cache.entries.begin());
        cache.entries.emplace_back(font, metrics);
    }
    return metrics;
}

std::uint64_t fontMetricsMeasurements()
{
    return metricsCache().measurements.load(std::memory_order_relaxed);
}

} // namespace quen::winsys
