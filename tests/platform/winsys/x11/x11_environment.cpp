// The test program's own X server: started before the first test, stopped after the last.

#include "X11TestSupport.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new quen::test::x11::X11Environment);

} // namespace
