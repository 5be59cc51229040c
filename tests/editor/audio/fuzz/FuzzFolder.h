#pragma once
// A private folder for one fuzzing process, removed when the process ends.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace quen::fuzz {

inline const std::string& folder()
{
    // The exit handler reads a plain buffer: the string may be gone by then.
    static char removeAtExit[4096];
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quen-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()) || pattern.size() >= sizeof removeAtExit)
            std::abort();
        std::memcpy(removeAtExit, pattern.c_str(), pattern.size() + 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return pattern + "/";
    }();
    return path;
}

// Removes every file of the folder (what one input left behind).
inline void emptyFolder()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

} // namespace quen::fuzz
