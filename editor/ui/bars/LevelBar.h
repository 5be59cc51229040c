#pragma once
// CLevelBar: the level bar of the editor window (dialog template 136). Two LED meters show
// the playing levels (left 1057, right 1058) over a dB scale (1043); the volume knob (1059,
// dB) and the balance knob (1060, percent, negative = left) set the output device's volume
// through its mixer at every change; a small toolbar (6063) stands where placeholder 6074
// is, with play, stop, the device dialog and the output's mute switch.
//
// The volume knob starts at the output device's current volume. Floating, the bar takes the
// width it is given (at least its template's) at its template's height, and the meters and
// their scale stretch with it.

#include <cstdint>
#include <memory>

#include "editor/devices/GaugeWrappers.h"
#include "editor/ui/bars/DialogBar.h"
#include "editor/ui/bars/HighColorToolBar.h"
#include "platform/sound/Sound.h"

namespace quen::ui {

// The level bar's toolbar: it lies inside the bar's dialog, and its buttons follow the
// frame's update handlers (and its fly-by prompts reach the frame's message pane).
class CLevelToolBar : public CHighColorToolBar {
public:
    void SetOwnerWnd(framework::CWnd* owner) { m_pOwner = owner; }
};

class CLevelBar : public CDialogBar {
public:
    CLevelBar();
    ~CLevelBar() override;

    // After Create: binds the gauges (meters yellow from 70, red from 93), starts the volume
    // knob at the device's volume and the balance knob at 0, and puts the toolbar in place.
    // False when a gauge control cannot be bound: the editor cannot show its levels.
    bool BindControls();

    devices::CLEDMeter& MeterLeft() { return m_meterLeft; }
    devices::CLEDMeter& MeterRight() { return m_meterRight; }
    devices::CKnob& VolumeKnob() { return m_volumeKnob; }
    devices::CKnob& BalanceKnob() { return m_balanceKnob; }
    CLevelToolBar& ToolBar() { return m_toolBar; }

    // The knobs' values the bar keeps (dB, percent).
    int Volume() const { return m_volume; }
    int Balance() const { return m_balance; }

    // The playing levels (0…100 of −80…0 dB) and the meters' reset when playback stops.
    void ShowLevels(int left, int right);
    void ResetMeters();

    // The volume knob follows the output device's volume (at start and after another device
    // was chosen).
    void ReadDeviceVolume();
    // Sets the output device's volume from the knobs (silence while muted).
    void ApplyVolume();
    // The mute switch: silences the output device, or gives it the knobs' volume back.
    void ToggleMute();
    bool IsMuted() const { return m_muted; }

    // The driver whose devices the bar sets (tests give their own; default: the process's).
    void SetDriver(sound::Driver* driver) { m_driver = driver; }

private:
    class Content;
    friend class Content;

    sound::Driver& Driver() const;
    void OnKnob(bool volumeKnob, std::int16_t value);
    // The meters and the scale for a content width (the template's layout stretched).
    void Arrange(int width);
    bool PlaceToolBar();

    std::unique_ptr<Content> m_content; // the dialog's messages (size, floating size, events)
    devices::CLEDMeter m_meterLeft;
    devices::CLEDMeter m_meterRight;
    devices::CKnob m_volumeKnob;
    devices::CKnob m_balanceKnob;
    devices::CAxisCtrl m_axis;
    CLevelToolBar m_toolBar;
    sound::Driver* m_driver = nullptr;
    int m_volume = 0;
    int m_balance = 0;
    bool m_muted = false;
    winsys::Size m_natural; // the dialog's size as its template makes it
};

} // namespace quen::ui
