#pragma once
// The script's record word: record SECONDS [insert|overwrite].

#include <string>

#include "editor/host/ScriptParser.h"

namespace quen::ui {
class CWaveView;
}

namespace quen::host {

// Records SECONDS (seconds, h:m:s.ms or frames) from the input device chosen in the
// settings and inserts them at the cursor, or overwrites from there; what went wrong, or
// nothing.
std::string RunRecordCommand(ui::CWaveView& view, const ScriptCommand& command);

} // namespace quen::host
