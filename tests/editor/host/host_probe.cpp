// A host program for the tests: loads the editor library with dlopen, as a host does, and
// runs one scenario, printing what the entry points answered.
//   host_probe LIBRARY version
//   host_probe LIBRARY open-missing PATH      weOpenFile's result, then the run status
//   host_probe LIBRARY lost-files             weCheckForLostTempFiles's result
//   host_probe LIBRARY hold                   says "loaded", then waits to be killed
//   host_probe LIBRARY open-file PATH         weInitDLL, weOpenFile, weQueryFileOpened, then
//                                             weShutdown and the run status once it is 0

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#include "include/quen_wave_editor.h"

template <typename Function>
Function entry(void* library, const char* name)
{
    return reinterpret_cast<Function>(::dlsym(library, name));
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 100;
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::printf("dlopen failed: %s\n", ::dlerror());
        return 101;
    }
    const std::string scenario = argv[2];
    if (scenario == "version") {
        std::printf("%d\n", entry<int32_t (*)()>(library, "weGetVersion")());
    } else if (scenario == "open-missing" && argc == 4) {
        std::printf("%d\n", entry<int32_t (*)(const char*, WeCloseSink*)>(library, "weOpenFile")(argv[3], nullptr));
        const auto status = entry<int32_t (*)()>(library, "weQueryRunStatus");
        int polls = 0;
        while (status() != 0 && polls++ < 500)
            ::usleep(10000);
        std::printf("%d\n", status());
    } else if (scenario == "open-file" && argc == 4) {
        std::printf("%d\n", entry<int32_t (*)()>(library, "weInitDLL")());
        std::printf("%d\n", entry<int32_t (*)(const char*, WeCloseSink*)>(library, "weOpenFile")(argv[3], nullptr));
        std::printf("%d\n", entry<int32_t (*)(const char*)>(library, "weQueryFileOpened")(argv[3]));
        entry<int32_t (*)()>(library, "weShutdown")();
        const auto status = entry<int32_t (*)()>(library, "weQueryRunStatus");
        int polls = 0;
        while (status() != 0 && polls++ < 1000)
            ::usleep(10000);
        std::printf("%d\n", status());
    } else if (scenario == "lost-files") {
        std::printf("%d\n", entry<int32_t (*)()>(library, "weCheckForLostTempFiles")() & 0xFF);
    } else if (scenario == "hold") {
        std::printf("loaded\n");
        std::fflush(stdout);
        for (int i = 0; i < 600; ++i)
            ::sleep(1);
    } else {
        return 100;
    }
    return 0;
}
