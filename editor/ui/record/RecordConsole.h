#pragma once
// The record console (dialog 131): a modal dialog over a recording run. The input is
// metered from the moment the console shows (standby stores nothing); the toolbar (6021)
// and the keys P, R, E and B pause, record, go to the end and go to the start; the time
// recorded (1030) and the two meters (1031, 1032) follow the run every 65 ms; the radio
// pair chooses overwrite (1022) or insert (1023); the check box 6093 plays the input
// through the output device. The run ends with the dialog; OK leaves its recording for the
// caller to insert, Cancel drops it.
//
// When the input cannot be opened or stops delivering (message 221), or the disk cannot take
// more (message 454), the user is told once and the console stays open with what was stored.

#include <cstdint>
#include <memory>
#include <string>

#include "editor/devices/RecordingSession.h"
#include "platform/winsys/core/Types.h"

namespace quen::ui::record {

class CRecordConsole {
public:
    static constexpr std::uintptr_t kTimerId = 100;
    static constexpr std::uint32_t kTimerMs = 65;

    explicit CRecordConsole(devices::CRecordingSession::Options options);
    ~CRecordConsole();
    CRecordConsole(const CRecordConsole&) = delete;
    CRecordConsole& operator=(const CRecordConsole&) = delete;

    // Makes the run's streams (telling the user of message 186 when the temporary folder
    // could not take them), shows the console and runs it. True after OK; the run has ended
    // either way.
    bool DoModal(winsys::WindowHandle owner);

    devices::CRecordingSession& Session() { return *m_session; }
    // The mode chosen when the console closed: true overwrite, false insert (the initial).
    bool Overwrite() const { return m_overwrite; }

    // A meter's value for a peak: 100 − trunc(−1.25 × dB) (0 dB shows 100, −80 dB 0), −144 dB
    // standing for silence; kept within 0…100.
    static int MeterValue(float peak);
    // What the meters were last given (0 left, 1 right) and the time last shown.
    int ShownMeter(int channel) const { return m_shownMeter[channel & 1]; }
    const std::string& ShownTime() const { return m_shownTime; }

    // The console open in dialog, when there is one (tests drive it through its window).
    static CRecordConsole* FromWindow(winsys::WindowHandle dialog);

private:
    class Window;

    std::intptr_t OnMessage(winsys::WindowHandle dialog, std::uint32_t message, winsys::WParam wParam,
        winsys::LParam lParam);
    void OnInit(winsys::WindowHandle dialog);
    void OnTimer();
    void OnCommand(std::uint32_t id);
    // Record and Pause show which of the two states the run is in.
    void ShowState();
    bool PlaceToolBar();
    void SubclassKeys(winsys::WindowHandle control);
    void TellFailure();

    std::unique_ptr<devices::CRecordingSession> m_session;
    std::unique_ptr<Window> m_window;
    winsys::WindowHandle m_dialog{};
    std::int64_t m_shownFrames = -1;
    std::string m_shownTime;
    int m_shownMeter[2] = {0, 0};
    bool m_overwrite = false;
    bool m_failureTold = false;
};

} // namespace quen::ui::record
