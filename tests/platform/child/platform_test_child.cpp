// "Another program" for the platform tests.
//   hold-lock NAME           takes the instance lock, says "held" or "other", then waits
//   write-profile TAG COUNT  writes COUNT profile values of its own and as many to one shared
//                            value; the exit code counts the writes that failed

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/base/InstanceLock.h"
#include "platform/registry/Profile.h"

using namespace quen;

int main(int argc, char** argv)
{
    if (argc < 2)
        return 100;
    const std::string command = argv[1];
    if (command == "hold-lock" && argc == 3) {
        platform::InstanceLock lock(argv[2]);
        std::printf("%s\n", lock.isHeld() ? "held" : lock.heldByAnother() ? "other" : "error");
        std::fflush(stdout);
        for (int i = 0; i < 600; ++i)
            ::sleep(1); // until killed
        return 0;
    }
    if (command == "write-profile" && argc == 4) {
        const std::string tag = argv[2];
        const int count = std::atoi(argv[3]);
        registry::Profile profile;
        int failed = 0;
        for (int i = 0; i < count; ++i) {
            failed += profile.writeInt("Race", tag + std::to_string(i), i) ? 0 : 1;
            failed += profile.writeString("Race", "Shared", tag + std::to_string(i)) ? 0 : 1;
        }
        return failed > 99 ? 99 : failed;
    }
    return 100;
}
