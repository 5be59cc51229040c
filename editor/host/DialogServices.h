#pragma once
// The host services that talk to the user through the window system: message boxes for
// the editor's messages and the Crash Guard dialog for lost temporary files.

#include <memory>

#include "editor/host/HostServices.h"

namespace quen::host {

std::unique_ptr<UserMessageService> MakeMessageBoxMessages();
std::unique_ptr<CrashGuardService> MakeCrashGuardDialog();

} // namespace quen::host
