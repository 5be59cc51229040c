#pragma once
// {name}, {dir} and {ext} in the paths of save-as and save-tracks: the name without its
// extension, the folder and the extension (without its dot) of the file a batch run is
// processing, so that one script serves many files.

#include <string>
#include <vector>

#include "editor/host/ScriptParser.h"

namespace quen::host {

// Replaces the placeholders in the path arguments of commands for the file at path (empty
// for a new document). What went wrong (a placeholder with no file to take it from), or
// nothing.
std::string ExpandFilePlaceholders(std::vector<ScriptCommand>& commands, const std::string& path);

} // namespace quen::host
