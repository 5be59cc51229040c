#pragma once
// The words of a scripted editing run with their arguments, as --help and the man page list
// them. Header-only so that the host prints them without loading the editor library.

namespace quen::host {

struct ScriptWord {
    const char* name;
    const char* arguments;
    const char* what;
};

inline constexpr ScriptWord kScriptWords[] = {
    {"select", "START END", "select from START to END"},
    {"select-all", "", "select the whole document"},
    {"cut", "", "cut the selection to the clipboard"},
    {"copy", "", "copy the selection to the clipboard"},
    {"paste", "", "paste the clipboard at the selection"},
    {"delete", "", "delete the selection"},
    {"trim", "", "keep only the selection"},
    {"undo", "[N]", "undo the last N steps (1)"},
    {"redo", "[N]", "redo N steps (1)"},
    {"play", "", "play the selection, or everything; returns when it ends"},
    {"wait", "", "wait until playback has ended"},
    {"effect", "NAME [PRESET]", "run a processing plug-in by its menu name on the selection,\n"
                                "with a factory or user preset by name or number"},
    {"convert", "RATE CHANNELS BITS [quick|medium|precise]", "convert the whole document"},
    {"pauses", "THRESHOLD_DB MIN_PAUSE MIN_SONG insert|remove|both",
        "find the pauses: insert track dividers, remove them, or both"},
    {"divider", "[TIME]", "insert a track divider at TIME (or at the cursor)"},
    {"record", "SECONDS [insert|overwrite]", "record from the input chosen in the settings"},
    {"save", "", "save the document to its file"},
    {"save-as", "PATH", "save to PATH; its extension chooses the format"},
    {"save-tracks", "FOLDER EXTENSION [PLAYLIST]", "save each track between dividers as a file"},
    {"noise-profile", "", "take the selection as the noise profile"},
    {"statistics", "", "print the statistics of the selection, or everything"},
    {"display", "wave|spectrogram|wavelet [fine [FFT-SIZE] [log|linear]]", "choose the display"},
    {"command", "ID", "send any menu command by its id"},
};

} // namespace quen::host
