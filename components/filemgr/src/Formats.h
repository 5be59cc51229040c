#pragma once
// The formats the plug-ins handle, over libsndfile, and what the installed libsndfile can do.

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace apm::impl {

enum class Codec { Pcm, Flac, Vorbis, Opus, Mpeg };

struct FormatDef {
    const char* id;                       // "wav", "flac" ...: item ids and settings key names
    const char* displayName;              // the filter texts' names
    int major;                            // SF_FORMAT_WAV ...
    Codec codec;
    std::vector<const char*> readExtensions;
    std::vector<const char*> writeExtensions;
};

// WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3, AU, CAF, W64, in that order.
const std::vector<FormatDef>& formatTable();
const FormatDef* findFormat(const std::string& id);

// The format a file decoded by libsndfile belongs to (by its SF_INFO format), or null when
// none of ours: RF64 and WAVEX count as WAV, Ogg FLAC as FLAC.
const FormatDef* formatOfFile(int sfFormat);

// Whether the installed libsndfile can read / write the format; note says why not.
bool canRead(const FormatDef& format, std::string& note);
bool canWrite(const FormatDef& format, std::string& note);

// libsndfile's name of a major format ("VOC (Creative Labs)"), for messages.
std::string majorFormatName(int sfFormat);
// "16-bit", "24-bit", "32-bit float", "Vorbis" ...: the subtype for descriptions.
std::string subtypeName(int sfFormat);

} // namespace apm::impl
