#pragma once
// Recordings that an editor which ended without closing them (a crash, SIGKILL) left in
// the temporary-files folder: the raw files "audio<tick>.wav" of recording runs. Each is a
// WAV file whose header may lag the samples by the buffer being written when the process
// died; the header is made to name every whole frame the file holds before the file is
// offered back.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quen::devices {

// The "audio<digits>.wav" files in folder (ending with "/") that no run of this process
// made, in name order.
std::vector<std::string> FindLostRecordings(const std::string& folder);

// Rewrites the header of a lost recording so that it names every whole frame behind it;
// the frames, or nothing when the file is no recording of ours (no readable PCM header).
std::optional<std::int64_t> RepairRecordingHeader(const std::string& path);

struct LostRecordingsOutcome {
    std::vector<std::string> offered;  // recordings with audio, as offered
    std::vector<std::string> opened;   // restored, under their new names
    std::vector<std::string> deleted;  // deleted on request, and leftovers without audio
    bool reopened = false;
};

// The scan and the user's choice (choose: 0 restore, 1 delete, 2 keep, as Crash Guard asks).
// Leftovers without a frame are deleted unasked. A restored recording is renamed
// "recording<digits>.wav" (so later scans pass it by) and opened as a document.
LostRecordingsOutcome RecoverLostRecordings(const std::string& folder,
    const std::function<int(const std::vector<std::string>&)>& choose,
    const std::function<bool(const std::string&)>& openDocument);

} // namespace quen::devices
