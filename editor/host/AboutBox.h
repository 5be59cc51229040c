#pragma once
// The about box (command 57664, dialog 100): the version of this library (string 246 filled
// with its four parts) and the notice of rights in static 6089.

#include <array>
#include <string>

#include "platform/winsys/core/Types.h"

namespace quen::host {

// The library's own version: major, minor, patch, build.
std::array<int, 4> LibraryVersion();
// The text of static 6089 in a language ("eng", "rus").
std::string AboutText(const std::string& language);
// Runs the modal about box owned by the given window; false when it could not be shown.
bool ShowAboutBox(winsys::WindowHandle owner);

} // namespace quen::host
