#pragma once
// The editor's options sheet (menu command 32827): a modal property sheet with the View,
// Folders, Audio and VST plug-in pages, in the profile's user-interface language.

#include <functional>

#include "platform/winsys/core/Types.h"

namespace quen::settings {

// Runs the sheet owned by owner. Each page reads its values as the sheet is built and writes
// them when OK or Apply is pressed; onViewApplied runs each time the View page has written
// its values, so the frame can repaint at once. True when the sheet ended with OK (the frame
// then repaints); false for Cancel or a sheet that could not be shown.
bool ShowOptionsSheet(winsys::WindowHandle owner, std::function<void()> onViewApplied = {});

} // namespace quen::settings
