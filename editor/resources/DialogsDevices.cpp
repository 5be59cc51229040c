// Dialog templates of the audio devices: 131 record console, 136 level meter bar,
// 148 device settings, 154 spectrum analyser bar.

#include "editor/resources/DialogLayout.h"

namespace quen::resources::layout {

namespace {

// Property values stored with the gauge controls (their window text, "number=value;...").
// The meters' scale: -80 ... 0 dB, starting 10 pixels left of the meters (level 0 of a
// meter is -80 dB, 100 is 0 dB). The spectrum's frequency axes start 5 pixels left of their
// curve and end 10 pixels right of it; the bar sets their range from the sample rate.
constexpr const char* kMeterScale = "1=-80;2=0;4=dB;6=10";
constexpr const char* kFrequencyScale = "1=0;2=22050;4=Hz;6=5;7=10";

// Record console. Placeholder 6087 is hidden and replaced by toolbar 1000; the
// scale 1043 sits under the meters as on the level bar.
DialogResource recordConsole()
{
    constexpr int w = 380;
    constexpr int meterX = 70;
    constexpr int meterW = w - kMargin - meterX;
    constexpr int inner = w - 2 * kMargin;
    constexpr int buttonsY = 199;
    std::vector<DialogItemResource> items = {
        custom(IDC_CONSOLE_TOOLBAR_PLACE, cls::Static, {kMargin, kMargin, 120, 26}, st::Child),
        control(IDC_CONSOLE_TIME, cls::Static, "00:00:00:000", {w - kMargin - 160, kMargin, 160, 26},
                kBase | st::StaticRight),
        label("Левый", kMargin, 50, 55),
        custom(IDC_CONSOLE_METER_LEFT, customclass::LedMeter, {meterX, 47, meterW, 18}),
        label("Правый", kMargin, 72, 55),
        custom(IDC_CONSOLE_METER_RIGHT, customclass::LedMeter, {meterX, 69, meterW, 18}),
        control(IDC_CONSOLE_AXIS, customclass::Axis, kMeterScale, {meterX - 10, 87, meterW + 10, 20}, kBase),
        radio(IDC_CONSOLE_OVERWRITE, "Переписать существующую запись", kMargin, 119, inner, true),
        radio(IDC_CONSOLE_INSERT, "Вставить в запись", kMargin, 119 + kCheckPitch, inner, false),
        checkBox(IDC_CONSOLE_MONITOR, "Цифровой мониторинг", kMargin, 167, inner),
    };
    addOkCancel(items, w, buttonsY);
    return modalDialog(IDD_RECORD_CONSOLE, "Консоль записи", w, heightBelowButtons(buttonsY),
                       std::move(items));
}

// Level meter bar. The meters reach to 7 pixels before the bar's right edge; the
// scale 1043 is placed 10 pixels left of the second meter, just under it, 20 high and as
// wide as the meter + 10 (the layout the bar keeps when resized). Placeholder 6074 is
// replaced by toolbar 6063.
DialogResource levelBar()
{
    constexpr int w = 480;
    constexpr int meterX = 184;
    constexpr int meterW = w - 7 - meterX;
    constexpr int meterH = 14;
    constexpr int meter2Y = 24;
    std::vector<DialogItemResource> items = {
        custom(IDC_LEVEL_TOOLBAR_PLACE, cls::Static, {6, 4, 120, 26}, st::Child),
        control(IDC_LEVEL_VOLUME, customclass::Knob, "1=-60;2=0;4=dB", {20, 32, 32, 32}, kFocusable),
        control(IDC_LEVEL_BALANCE, customclass::Knob, "1=-100;2=100;4=%", {72, 32, 32, 32}, kFocusable),
        label("Левый", 132, 7, 48),
        custom(IDC_LEVEL_METER_LEFT, customclass::LedMeter, {meterX, 6, meterW, meterH}),
        label("Правый", 132, meter2Y + 1, 48),
        custom(IDC_LEVEL_METER_RIGHT, customclass::LedMeter, {meterX, meter2Y, meterW, meterH}),
        control(IDC_LEVEL_AXIS, customclass::Axis, kMeterScale, {meterX - 10, meter2Y + meterH, meterW + 10, 20},
                kBase),
    };
    return dialogBar(IDD_LEVEL_BAR, w, 68, std::move(items));
}

// Device settings: input and output device lists, "(wave mapper)" last.
DialogResource deviceSettings()
{
    constexpr int w = 360;
    constexpr int inner = w - 2 * kMargin;
    constexpr int buttonsY = 109;
    std::vector<DialogItemResource> items = {
        label("Входное устройство:", kMargin, 11, inner),
        dropDownList(IDC_DEVICE_INPUT, kMargin, 28, inner),
        label("Выходное устройство:", kMargin, 60, inner),
        dropDownList(IDC_DEVICE_OUTPUT, kMargin, 77, inner),
    };
    addOkCancel(items, w, buttonsY);
    return modalDialog(IDD_DEVICE_SETTINGS, "Установки устройства", w, heightBelowButtons(buttonsY),
                       std::move(items));
}

// Spectrum analyser bar, laid out by the bar's own rule for its minimum size
// w x h (half = w / 2).
DialogResource spectrumBar()
{
    constexpr int w = 500;
    constexpr int h = 180;
    constexpr int half = w / 2;
    std::vector<DialogItemResource> items = {
        custom(IDC_SPECTRUM_CURVE_LEFT, customclass::CurveEdit, {45, 10, half - 40, h - 50}),
        custom(IDC_SPECTRUM_CURVE_RIGHT, customclass::CurveEdit, {half + 20, 10, half - 40, h - 50}),
        control(IDC_SPECTRUM_AXIS_LEVEL, customclass::Axis, "1=-96;2=0", {10, 10, 35, h - 50}, kBase),
        control(IDC_SPECTRUM_AXIS_LEFT, customclass::Axis, kFrequencyScale, {40, h - 42, half - 25, 33}, kBase),
        control(IDC_SPECTRUM_AXIS_RIGHT, customclass::Axis, kFrequencyScale, {half + 15, h - 42, half - 25, 33},
                kBase),
        control(IDC_SPECTRUM_LABEL_LEFT, cls::Static, "Частота", {40, h - 23, half - 25, 23},
                kBase | st::StaticCenter),
        control(IDC_SPECTRUM_LABEL_RIGHT, cls::Static, "Частота", {half + 15, h - 23, half - 25, 23},
                kBase | st::StaticCenter),
    };
    return dialogBar(IDD_SPECTRUM_BAR, w, h, std::move(items));
}

} // namespace

std::vector<DialogResource> deviceDialogs()
{
    return {recordConsole(), levelBar(), deviceSettings(), spectrumBar()};
}

} // namespace quen::resources::layout
