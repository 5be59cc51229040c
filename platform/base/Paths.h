#pragma once
// Well-known folders and the path of a loaded library. Folder values end with "/".

#include <string>

namespace quen::platform {

// $TMPDIR, else /tmp.
std::string tempFolder();
// $XDG_RUNTIME_DIR when it exists, else the temporary folder.
std::string runtimeFolder();
// $XDG_CONFIG_HOME, else ~/.config.
std::string configFolder();
// The XDG user folders (user-dirs.dirs or the environment), else ~/Documents, ~/Music.
std::string documentsFolder();
std::string musicFolder();
// The user's home folder: $HOME, else the password database.
std::string homeFolder();

// The full path of the library (or executable) file that holds the given address.
// Empty when the address belongs to no loaded file.
std::string modulePathOf(const void* address);

// The folder part of a path, ending with "/" ("" for a bare name).
std::string folderOf(const std::string& path);
// Appends "/" to a folder value that lacks it (an empty value stays empty).
std::string withTrailingSlash(std::string folder);

} // namespace quen::platform
