#pragma once
// The pause detection settings (dialog 6059): the level threshold on a level slider, the
// minimum pause and song lengths in seconds, each with a spin stepping 0.1 s, and the action
// (insert track dividers, remove the pauses, or both). The values live in the profile
// section "PauseDetection": read when the object is made, written back when it goes,
// however the dialog ended, so lengths changed with the spins stay even after Cancel.

#include <cstdint>

#include "platform/winsys/core/Types.h"

namespace quen::ui::tracks {

class CPauseDetectionDlg {
public:
    static constexpr const char* Section = "PauseDetection";
    static constexpr float LengthStep = 0.1f;
    static constexpr float ShortestLength = 0.1f;
    static constexpr float LongestPause = 30.0f;

    // Reads the four profile values (lengths stored in tenths of a second).
    CPauseDetectionDlg();
    // Writes them back: "Action", "Threshold", then the lengths × 10, truncated.
    ~CPauseDetectionDlg();
    CPauseDetectionDlg(const CPauseDetectionDlg&) = delete;
    CPauseDetectionDlg& operator=(const CPauseDetectionDlg&) = delete;

    // Shows the dialog; true after OK, with the fields holding what the user set.
    bool DoModal(winsys::WindowHandle owner);

    // A spin's step: the length moves by −0.1 × delta and is kept in its bounds.
    void SpinMinPause(int delta);
    void SpinMinSong(int delta);

    int threshold = -50; // dB
    float minPause = 2.0f;  // seconds
    float minSong = 20.0f;  // seconds
    int action = 0;         // 0 insert dividers, 1 remove pauses, 2 both

private:
    std::intptr_t OnMessage(winsys::WindowHandle dialog, std::uint32_t message, winsys::WParam wParam,
        winsys::LParam lParam);
    void ShowValues(winsys::WindowHandle dialog) const;
    void ReadValues(winsys::WindowHandle dialog);
};

} // namespace quen::ui::tracks
