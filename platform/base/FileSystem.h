#pragma once
// Finding, copying, moving and deleting files, and folders. Errors raise FileError.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quen::platform {

struct FileInfo {
    std::string name;              // the file name alone
    std::string path;              // folder + name
    std::int64_t size = 0;
    std::int64_t lastWriteTimeNs = 0; // nanoseconds since 1970, UTC
    // The last change of the file or its entry (content, times set by a program, a rename
    // onto the name): nothing can set it back.
    std::int64_t changeTimeNs = 0;
    bool isDirectory = false;
};

// The entries of a folder whose names match a wildcard pattern ("*" and "?", compared
// without regard to letter case, as the system's file find does; "*.*" matches all).
// "." and ".." are never listed. A missing or unreadable folder gives an empty list.
std::vector<FileInfo> findFiles(const std::string& folder, const std::string& pattern);
bool matchesWildcard(const std::string& name, const std::string& pattern);

std::optional<FileInfo> fileInfo(const std::string& path);
bool fileExists(const std::string& path);
// The absolute path with every symbolic link, "." and ".." resolved; empty when the path
// does not exist. Two paths name the same file or folder when these are equal.
std::string canonicalPath(const std::string& path);      // a file or anything that is not a folder
bool directoryExists(const std::string& path);

// Creates the folder and any missing parents; an existing folder is fine.
void createDirectory(const std::string& path);
// Copies through a temporary file in the target folder that is renamed into place only
// when complete, so a failed copy never leaves a partial target behind. Without
// overwrite an existing target fails with AlreadyExists.
void copyFile(const std::string& from, const std::string& to, bool overwrite);
// Renames, or copies and deletes across file systems. An existing target fails with
// AlreadyExists.
void moveFile(const std::string& from, const std::string& to);
void deleteFile(const std::string& path);

} // namespace quen::platform
