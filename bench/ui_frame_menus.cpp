// The frame's menus: building the plug-in menus of 100 catalogue entries and rebuilding the
// Windows menu for 20 editor windows (targets: under 5 ms each), against a baseline measured
// in the same run (appending the same number of items to a plain popup menu).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/ui/MainFrame.h"
#include "platform/winsys/menus/Menu.h"

using namespace quen;

namespace {

template <class Fn>
double bestMs(Fn fn, int runs = 20)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main()
{
    ::setenv("QUEN_WINSYS", "headless", 1);
    const char* categories[] = {"VOLUME", "TOOLS", "EFFECTS", "ENHANCEMENT"};
    const double baseline = bestMs([] {
        const winsys::MenuHandle menu = winsys::createPopupMenu();
        for (int i = 0; i < 100; ++i)
            winsys::appendMenu(menu, winsys::MF_STRING, 2000 + i, "Plug-in " + std::to_string(i));
        winsys::destroyMenu(menu);
    });
    double plugins = 1e9;
    for (int run = 0; run < 5; ++run) {
        ui::CMainFrame frame;
        frame.LoadFrame();
        plugins = std::min(plugins, bestMs([&] {
            for (int i = 0; i < 100; ++i)
                frame.InsertMenuPath(std::string(categories[i % 4]) + "\\Group " + std::to_string(i % 7) +
                        "\\Plug-in " + std::to_string(i) + "...",
                    static_cast<std::uint32_t>(2000 + i));
        }, 1));
    }

    ui::CMainFrame::Hooks hooks;
    hooks.editorWindows = [] {
        std::vector<ui::CMainFrame::WindowEntry> windows;
        for (int i = 0; i < 20; ++i)
            windows.push_back({i % 3 == 0 ? std::string() : "/home/user/Music/recording " + std::to_string(i) + ".wav"});
        return windows;
    };
    ui::CMainFrame::SetHooks(hooks);
    ui::CMainFrame frame;
    frame.LoadFrame();
    const double windows = bestMs([&] { frame.UpdateWindowsMenu(); });
    const winsys::MenuHandle bar = frame.GetMenu();
    const int listed = winsys::getMenuItemCount(winsys::getSubMenu(bar, winsys::getMenuItemCount(bar) - 3)) - 2;

    const double pluginMs = plugins;
    std::printf("plug-in menus, 100 entries: %.3f ms (baseline 100 plain items %.3f ms, ratio %.1f)\n", pluginMs, baseline,
        baseline > 0 ? pluginMs / baseline : 0.0);
    std::printf("Windows menu, %d windows:   %.3f ms (ratio to the baseline %.1f)\n", listed, windows,
        baseline > 0 ? windows / baseline : 0.0);
    return 0;
}
