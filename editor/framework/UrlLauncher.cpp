#include "editor/framework/UrlLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

extern char** environ;

namespace quen::framework {

bool CXdgOpenLauncher::Open(const std::string& target)
{
    if (target.empty())
        return false;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "framework: cannot start xdg-open for %s\n", target.c_str());
        return false;
    }
    // xdg-open that finds no program for the target says so and ends at once; one that found
    // it may stay until that program ends. It is given a moment to fail; after that it is
    // taken as working and reaped in the background.
    int status = 0;
    for (int waited = 0; waited < kFailWindowMs; waited += 10) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return true;
            std::fprintf(stderr, "framework: xdg-open could not open %s\n", target.c_str());
            return false;
        }
        if (done < 0)
            return true; // reaped elsewhere: nothing more to learn
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::thread([pid] {
        int ended = 0;
        ::waitpid(pid, &ended, 0);
    }).detach();
    return true;
}

namespace {

struct LauncherSlot {
    std::mutex mutex; // guards launcher
    std::shared_ptr<CUrlLauncher> launcher;
};

LauncherSlot& launcherSlot()
{
    static auto* slot = new LauncherSlot; // never destroyed
    return *slot;
}

} // namespace

std::shared_ptr<CUrlLauncher> AfxGetLauncher()
{
    LauncherSlot& slot = launcherSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.launcher)
        slot.launcher = std::make_shared<CXdgOpenLauncher>();
    return slot.launcher;
}

void AfxSetLauncher(std::shared_ptr<CUrlLauncher> launcher)
{
    LauncherSlot& slot = launcherSlot();
    std::lock_guard lock(slot.mutex);
    slot.launcher = std::move(launcher);
}

} // namespace quen::framework
