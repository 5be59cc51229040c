#pragma once
// Saving a document's tracks: the ranges between consecutive track dividers (the audio
// before the first divider is no track), the file name of each track in the chosen folder,
// and the playlist that lists the saved files.

#include <cstdint>
#include <string>
#include <vector>

#include "editor/audio/EditState.h"

namespace quen::ui::tracks {

// Track k runs from divider k to divider k + 1, the last one to the document's end.
std::vector<audio::FrameRange> TrackRanges(const audio::CEditState& state);

// The name a track has until the user gives it another: string 240 with its number
// ("Дорожка1 ", the blank included).
std::string DefaultTrackName(int number);

// folder + "/" (unless it ends with one) + name, and "." + extension when the name holds
// no point. Only the name is looked at: a point in a folder's name adds no extension.
std::string TrackFileName(const std::string& folder, const std::string& name, const std::string& extension);

// The display entries of a save filter ("name|pattern|name|pattern|...") in order, and the
// extension each one's first pattern names ("wav" for "*.wav;*.wave"; empty when none).
struct SaveFormat {
    std::string name;
    std::string extension;
};
std::vector<SaveFormat> SaveFormats(const std::string& saveFilter);

struct PlaylistEntry {
    std::string path;  // the track's file
    std::string title; // the track's name as the user gave it
    std::int64_t seconds = 0;
};
// The playlist in UTF-8: "#EXTM3U", then for each track an "#EXTINF:<seconds>,<title>" line
// and its file's line.
std::string PlaylistText(const std::vector<PlaylistEntry>& entries);

} // namespace quen::ui::tracks
