// The bars' window classes, registered when the library loads (and again on demand, after a
// test unregistered them).

#include "platform/winsys/bars/BarsInternal.h"

namespace quen::winsys::bars {

void registerBarClasses()
{
    registerToolbar();
    registerStatusBar();
    registerControlBar();
    registerMiniFrame();
    registerDockOutline();
}

namespace {

[[maybe_unused]] const bool g_registered = (registerBarClasses(), true);

} // namespace

} // namespace quen::winsys::bars
