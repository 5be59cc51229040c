#pragma once
// The editor's wrappers of the gauge controls, one per control type, each a CGaugeWnd whose
// members are single dispatch calls by the numbers of the control's header
// (platform/winsys/gauges): CKnob, CLEDMeter, CLevelSlider, CAxisCtrl and the curve
// display's CCurveEdit. Typed event handlers turn the controls' events into calls.

#include <cstdint>
#include <functional>
#include <string>

#include "editor/devices/GaugeWnd.h"
#include "platform/winsys/gdi/Color.h"
#include "platform/winsys/gdi/GdiObjects.h"

namespace quen::devices {

// Knob: value within [min, max] (properties 1, 2, 3), unit label (4), drag rate (5), key and
// wheel step (6); event 1 after each change the user makes.
class CKnob : public CGaugeWnd {
public:
    static constexpr const char* kClassName = "CKnob";
    CKnob();
    const char* GetRuntimeClassName() const override { return kClassName; }

    std::int16_t GetMin() const;
    DispatchStatus SetMin(std::int16_t v);
    std::int16_t GetMax() const;
    DispatchStatus SetMax(std::int16_t v);
    std::int16_t GetValue() const;
    DispatchStatus SetValue(std::int16_t v);
    std::string GetUnit() const;
    DispatchStatus SetUnit(const std::string& unit);
    float GetDragRate() const;
    DispatchStatus SetDragRate(float valuePerPixel);
    std::int32_t GetStep() const;
    DispatchStatus SetStep(std::int32_t step);

    // Called with the new value after the user turned the knob.
    void SetOnValueChanged(std::function<void(std::int16_t)> handler) { m_onValueChanged = std::move(handler); }

protected:
    void OnGaugeEvent(int eventId, std::span<const Variant> args) override;

private:
    std::function<void(std::int16_t)> m_onValueChanged;
};

// LED meter: thresholds (properties 1, 2), a level 0 ... 100 (method 3), reset (method 4).
class CLEDMeter : public CGaugeWnd {
public:
    static constexpr const char* kClassName = "CLEDMeter";
    CLEDMeter();
    const char* GetRuntimeClassName() const override { return kClassName; }

    std::int16_t GetYellowFrom() const;
    DispatchStatus SetYellowFrom(std::int16_t level);
    std::int16_t GetRedFrom() const;
    DispatchStatus SetRedFrom(std::int16_t level);
    DispatchStatus SetLevel(std::int16_t level);
    DispatchStatus Reset();
};

// Level slider: scale ends (properties 1, 2), value in percent (3), label step (4), level in
// scale units (5), unit (6); event 1 after each change the user makes.
class CLevelSlider : public CGaugeWnd {
public:
    static constexpr const char* kClassName = "CLevelSlider";
    CLevelSlider();
    const char* GetRuntimeClassName() const override { return kClassName; }

    std::int16_t GetScaleMin() const;
    DispatchStatus SetScaleMin(std::int16_t v);
    std::int16_t GetScaleMax() const;
    DispatchStatus SetScaleMax(std::int16_t v);
    std::int16_t GetValue() const;
    DispatchStatus SetValue(std::int16_t percent);
    std::int16_t GetLabelStep() const;
    DispatchStatus SetLabelStep(std::int16_t step);
    float GetLevel() const;
    DispatchStatus SetLevel(float level);
    std::string GetUnit() const;
    DispatchStatus SetUnit(const std::string& unit);

    // Called with the new percentage after the user moved the slider.
    void SetOnValueChanged(std::function<void(std::int16_t)> handler) { m_onValueChanged = std::move(handler); }

protected:
    void OnGaugeEvent(int eventId, std::span<const Variant> args) override;

private:
    std::function<void(std::int16_t)> m_onValueChanged;
};

// Axis: range (properties 1, 2; method 11), orientation (3), unit (4), reversed (5), insets
// (6, 7), thousands as "k" (8), flipped (9), colours and font (-501, -513, -512).
class CAxisCtrl : public CGaugeWnd {
public:
    static constexpr const char* kClassName = "CAxisCtrl";
    CAxisCtrl();
    const char* GetRuntimeClassName() const override { return kClassName; }

    DispatchStatus SetRange(std::int32_t min, std::int32_t max);
    std::int32_t GetMin() const;
    std::int32_t GetMax() const;
    bool GetVertical() const;
    DispatchStatus SetVertical(bool vertical);
    std::string GetUnit() const;
    DispatchStatus SetUnit(const std::string& unit);
    bool GetReversed() const;
    DispatchStatus SetReversed(bool reversed);
    std::int32_t GetInsetStart() const;
    DispatchStatus SetInsetStart(std::int32_t pixels);
    std::int32_t GetInsetEnd() const;
    DispatchStatus SetInsetEnd(std::int32_t pixels);
    bool GetThousands() const;
    DispatchStatus SetThousands(bool thousands);
    bool GetFlipped() const;
    DispatchStatus SetFlipped(bool flipped);
    DispatchStatus SetBackColor(winsys::ColorRef color);
    DispatchStatus SetForeColor(winsys::ColorRef color);
    DispatchStatus SetFont(const winsys::Font& font);
};

// Curve display: fill (property 3), add a point (method 4), clear (method 6).
class CCurveEdit : public CGaugeWnd {
public:
    static constexpr const char* kClassName = "CCurveEdit";
    CCurveEdit();
    const char* GetRuntimeClassName() const override { return kClassName; }

    std::int16_t GetFill() const;
    DispatchStatus SetFill(std::int16_t fill);
    DispatchStatus AddPoint(float x, float y, std::int16_t curve = 0);
    DispatchStatus Clear(std::int16_t curve = 0);
};

} // namespace quen::devices
