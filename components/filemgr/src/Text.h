#pragma once
// The manager's own texts: printf-like formatting and the reasons for system errors.

#include <string>

#include "components/filemgr/AudioPluginMgr.h"

namespace apm::impl {

std::string textf(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// "permission denied", "there is not enough space on the disk" ... for an errno value.
std::string systemReason(int error);
// The ErrorCode for an errno value of a failed open or write.
ErrorCode errorCodeOf(int error);
// "name.WAV" -> "wav"; "" when there is no extension. A dot in a folder name does not count.
std::string lowerExtension(const std::string& path);
std::string folderOf(const std::string& path);  // "dir/" ("./" for a bare name)
std::string fileNameOf(const std::string& path);

// An error: its code and text.
struct Failure {
    ErrorCode code = Error_None;
    std::string text;
    explicit operator bool() const { return code != Error_None; }
    void set(ErrorCode c, std::string t) { code = c; text = std::move(t); }
};

} // namespace apm::impl
