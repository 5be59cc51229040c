// Put in front of libsndfile with LD_PRELOAD: its open never returns for content that starts
// with "HANG" (an editor thread stuck in a decoder for good) and hands everything else to
// the real library. When it gets stuck it creates the file QUEN_TEST_STUCK_MARKER names, so
// that a test knows the moment.

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode,
    SF_INFO* info, void* user)
{
    char magic[4] = {};
    if (mode == SFM_READ && io->seek(0, SEEK_SET, user) == 0 && io->read(magic, 4, user) == 4
        && std::memcmp(magic, "HANG", 4) == 0) {
        if (const char* marker = std::getenv("QUEN_TEST_STUCK_MARKER"))
            if (FILE* file = std::fopen(marker, "w"))
                std::fclose(file);
        for (;;)
            ::sleep(1);
    }
    io->seek(0, SEEK_SET, user);
    using Open = SNDFILE* (*)(SF_VIRTUAL_IO*, int, SF_INFO*, void*);
    // The plug-in manager loads libsndfile with RTLD_LOCAL: found through its handle.
    static const auto real = [] {
        void* library = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_NOLOAD);
        return reinterpret_cast<Open>(library ? ::dlsym(library, "sf_open_virtual") : ::dlsym(RTLD_NEXT, "sf_open_virtual"));
    }();
    return real ? real(io, mode, info, user) : nullptr;
}
