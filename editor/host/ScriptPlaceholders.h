#pragma once
// {name}, {dir} and {ext} in the paths of save-as and save-tracks: the name without its
// extension, the folder and the extension (without its dot) of the file a batch run is
// processing, so that one script serves many files.

#include <string>
#include <vector>

#include "editor/host/ScriptParser.h"

namespace quen::host {

// Whether commands may use the clipboard (cut, copy, paste, or any menu command by id). The
// editor's clipboard is one for the whole process: scripts that use it run one at a time,
// or one file's paste would take what another file's copy put there.
bool UsesClipboard(const std::vector<ScriptCommand>& commands);

// Replaces the placeholders in the path arguments of commands for the file at path (empty
// for a new document). What went wrong (a placeholder with no file to take it from), or
// nothing.
std::string ExpandFilePlaceholders(std::vector<ScriptCommand>& commands, const std::string& path);

} // namespace quen::host
