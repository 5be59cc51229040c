#pragma once
// What the exported entry points do, callable from inside the editor (the service
// component, the application object, the frame's close-all command).

#include <cstdint>
#include <string>

#include "include/quen_wave_editor.h"

namespace quen::host {

// Starts an editor thread for the path (empty: a new document) and waits for its start;
// the thread's result (0 or 5).
int OpenNewWindow(const std::string& path, WeCloseSink* sink);
std::int32_t SelectLanguage(const char* language);
// Command 32816: asks every window's save question and, when nobody cancelled, closes all.
void CloseAllWindows();

} // namespace quen::host
