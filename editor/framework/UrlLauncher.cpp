#include "editor/framework/UrlLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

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
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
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
