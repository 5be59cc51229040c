#pragma once
// The profile values the options pages edit, with their defaults, and the rules that tie
// a page's controls to them. The pages exchange these with their controls; playback and
// the wave view read the same values.

#include <array>
#include <string>

namespace quen::settings {

struct ViewOptions {
    bool showAxis = true;      // "View" "Show Axis"
    bool showRuler = true;     // "View" "Show Ruler"
    bool tracePlayback = true; // "View" "Trace Playback"

    static ViewOptions load();
    void save() const;
};

struct AudioOutputOptions {
    int resolutionBits = 16;   // "AudioOutput" "Resolution": 8, 16, 24 or 32
    bool noiseShaping = true;  // "AudioOutput" "NoiseShaping"
    bool dithering = false;    // "AudioOutput" "Dithering"
    bool restoreVolume = true; // "AudioOutput" "RestoreVolume"

    static AudioOutputOptions load();
    void save() const;

    // The bit-depth combo box: item i stands for (i + 1) * 8 bits.
    static constexpr int ResolutionItemCount = 4;
    static int itemForResolution(int bits);
    static int resolutionForItem(int item);
    // Dithering and noise shaping only matter when the output is 8 or 16 bits.
    static bool ditherControlsEnabled(int item) { return item >= 0 && item < 2; }
};

// "Directories" "UseMyMusicFolder": open dialogs start in the music folder.
bool useMyMusicFolder();
void setUseMyMusicFolder(bool use);

// The folders the directories page edits, in the order its edits show them.
struct DirectoryPageValues {
    std::string temporary;  // kind 4
    std::string myMusic;    // kind 5
    std::string plugin;     // kind 2
    std::string peakFiles;  // kind 3
    bool useMyMusic = true;

    static DirectoryPageValues load();
    // Adds the missing trailing "/" to every non-empty folder, then writes the folders in
    // the order temporary, peak files, plug-in, music, then the music-folder flag.
    void save() const;
};

} // namespace quen::settings
