// The gauge controls' cost on the user-interface thread, each beside a baseline measured in
// the same run:
//
// - one repaint of an LED meter (the level bar's 289 x 14) and of a knob (the level bar's
//   32 x 32, and a larger 64 x 84 one) at 1x and 2x scale, drawn into an image of that
//   scale; baseline: filling and framing the same rectangle in the same image, the least
//   any control paints. Target: well under 1 ms each.
// - feeding a meter 40 levels a second (the dispatch call and the repaint it causes, as the
//   message loop does it), as a share of one core; baseline: a progress bar of the same size
//   fed the same values. Target: under 1 % of a core.
//
// Times are thread CPU time. Nothing here asserts: it prints.
//
//   bench_controls_paint [ROUNDS]   (default 2000 paints per case, 4000 levels per feed)

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/gauges/Gauges.h"

namespace {

using namespace quen::winsys;
namespace gauges = quen::winsys::gauges;
using gauges::Variant;

const bool g_headless = (::setenv("QUEN_WINSYS", "headless", 1), true);

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The CPU time of one run of fn, the best of three batches of n runs (the least disturbed).
double perRun(int n, const std::function<void()>& fn)
{
    for (int i = 0; i < std::max(1, n / 20); ++i)
        fn(); // warm caches, fonts and glyphs
    double best = 1e9;
    for (int batch = 0; batch < 3; ++batch) {
        const double start = cpuSeconds();
        for (int i = 0; i < n; ++i)
            fn();
        best = std::min(best, (cpuSeconds() - start) / n);
    }
    return best;
}

// Levels as a playing song gives them: a wandering level with beats, now and then silence.
std::vector<int> songLevels(int count)
{
    std::vector<int> out;
    std::uint32_t seed = 20260613; // fixed: every run feeds the same levels
    int level = 60;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        level = std::clamp(level + static_cast<int>(seed >> 28) - 7, 20, 98);
        const bool beat = i % 8 == 0;
        const bool silence = (i / 200) % 10 == 9;
        out.push_back(silence ? -80 : std::min(100, level + (beat ? 6 : 0)));
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    (void)g_headless;
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const WindowHandle host = createWindow("Static", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 300);
    if (!host) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    const WindowHandle meter = createWindow(gauges::ledmeter::ClassName, "", WS_CHILD | WS_VISIBLE, 10, 10, 289, 14, host, 1);
    const WindowHandle smallKnob =
        createWindow(gauges::knob::ClassName, "1=-60;2=0;3=-18;4=dB", WS_CHILD | WS_VISIBLE, 10, 40, 32, 32, host, 2);
    const WindowHandle largeKnob =
        createWindow(gauges::knob::ClassName, "1=-100;2=100;3=25;4=%", WS_CHILD | WS_VISIBLE, 60, 40, 64, 84, host, 3);
    const WindowHandle progress = createWindow("msctls_progress32", "", WS_CHILD | WS_VISIBLE, 10, 140, 289, 14, host, 4);
    if (!meter || !smallKnob || !largeKnob || !progress) {
        std::fprintf(stderr, "the controls could not be made\n");
        return 1;
    }
    gauges::invoke(meter, gauges::ledmeter::SetLevel, {Variant::int16(96)});
    gauges::invoke(meter, gauges::ledmeter::SetLevel, {Variant::int16(80)});

    std::printf("repaint (CPU per paint; baseline: fill and frame the same rectangle)\n");
    std::printf("  %-22s %5s %10s %10s %8s\n", "control", "scale", "paint us", "base us", "ratio");
    struct Case {
        const char* name;
        WindowHandle hwnd;
    };
    for (const Case& c : {Case{"meter 289x14", meter}, Case{"knob 32x32", smallKnob}, Case{"knob 64x84", largeKnob}}) {
        const Rect r = getClientRect(c.hwnd);
        for (const double scale : {1.0, 2.0}) {
            MemoryDC dc(r.width(), r.height(), scale);
            const double paint = perRun(rounds, [&] {
                sendMessage(c.hwnd, gauges::GM_PRINT, reinterpret_cast<WParam>(static_cast<DeviceContext*>(&dc)));
                dc.flush();
            });
            const double base = perRun(rounds, [&] {
                dc.fillSolidRect(r, rgb(24, 24, 24));
                dc.frameRect(r, Brush::solid(rgb(128, 128, 128)));
                dc.flush();
            });
            std::printf("  %-22s %4.0fx %10.1f %10.1f %8.1f%s\n", c.name, scale, paint * 1e6, base * 1e6, paint / base,
                        paint < 1e-3 ? "" : "  (over 1 ms)");
        }
    }

    // Feeding: each level as the view's timer gives it, then the repaint the loop would run.
    const std::vector<int> levels = songLevels(rounds * 2);
    std::size_t next = 0;
    const double feed = perRun(static_cast<int>(levels.size()), [&] {
        gauges::invoke(meter, gauges::ledmeter::SetLevel, {Variant::int16(static_cast<std::int16_t>(levels[next++ % levels.size()]))});
        updateWindow(meter);
    });
    next = 0;
    const double baseFeed = perRun(static_cast<int>(levels.size()), [&] {
        sendMessage(progress, PBM_SETPOS, static_cast<WParam>(std::max(0, levels[next++ % levels.size()])), 0);
        updateWindow(progress);
    });
    std::printf("\nfeeding 40 levels a second (CPU share of one core; baseline: a progress bar)\n");
    std::printf("  meter %.3f %% of a core (%.1f us a level), progress bar %.3f %% (%.1f us), ratio %.1f%s\n",
                feed * 40 * 100, feed * 1e6, baseFeed * 40 * 100, baseFeed * 1e6, feed / baseFeed,
                feed * 40 < 0.01 ? "" : "  (over 1 %)");
    destroyWindow(host);
    return 0;
}
