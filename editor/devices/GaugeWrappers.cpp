#include "editor/devices/GaugeWrappers.h"

#include <optional>

#include "platform/winsys/gauges/Gauges.h"

namespace quen::devices {

namespace gauges = winsys::gauges;
namespace knob = gauges::knob;
namespace ledmeter = gauges::ledmeter;
namespace levelslider = gauges::levelslider;
namespace axis = gauges::axis;
namespace curveedit = gauges::curveedit;

namespace {

// The first argument of an event as an int16, when it is one.
std::optional<std::int16_t> firstInt16(std::span<const Variant> args)
{
    return args.empty() ? std::nullopt : args[0].asInt16();
}

} // namespace

// ---- CKnob ------------------------------------------------------------------------------------

CKnob::CKnob() : CGaugeWnd(knob::ClassId) {}

std::int16_t CKnob::GetMin() const { return GetInt16(knob::Min); }
DispatchStatus CKnob::SetMin(std::int16_t v) { return SetProperty(knob::Min, Variant::int16(v)); }
std::int16_t CKnob::GetMax() const { return GetInt16(knob::Max); }
DispatchStatus CKnob::SetMax(std::int16_t v) { return SetProperty(knob::Max, Variant::int16(v)); }
std::int16_t CKnob::GetValue() const { return GetInt16(knob::Value); }
DispatchStatus CKnob::SetValue(std::int16_t v) { return SetProperty(knob::Value, Variant::int16(v)); }
std::string CKnob::GetUnit() const { return GetString(knob::Unit); }
DispatchStatus CKnob::SetUnit(const std::string& unit) { return SetProperty(knob::Unit, Variant::string(unit)); }
float CKnob::GetDragRate() const { return GetFloat(knob::DragRate); }
DispatchStatus CKnob::SetDragRate(float rate) { return SetProperty(knob::DragRate, Variant::real(rate)); }
std::int32_t CKnob::GetStep() const { return GetInt32(knob::Step); }
DispatchStatus CKnob::SetStep(std::int32_t step) { return SetProperty(knob::Step, Variant::int32(step)); }

void CKnob::OnGaugeEvent(int eventId, std::span<const Variant> args)
{
    if (eventId == knob::ValueChanged && m_onValueChanged)
        if (const auto value = firstInt16(args))
            m_onValueChanged(*value);
    CGaugeWnd::OnGaugeEvent(eventId, args);
}

// ---- CLEDMeter --------------------------------------------------------------------------------

CLEDMeter::CLEDMeter() : CGaugeWnd(ledmeter::ClassId) {}

std::int16_t CLEDMeter::GetYellowFrom() const { return GetInt16(ledmeter::YellowFrom); }
DispatchStatus CLEDMeter::SetYellowFrom(std::int16_t level) { return SetProperty(ledmeter::YellowFrom, Variant::int16(level)); }
std::int16_t CLEDMeter::GetRedFrom() const { return GetInt16(ledmeter::RedFrom); }
DispatchStatus CLEDMeter::SetRedFrom(std::int16_t level) { return SetProperty(ledmeter::RedFrom, Variant::int16(level)); }
DispatchStatus CLEDMeter::SetLevel(std::int16_t level) { return InvokeMethod(ledmeter::SetLevel, {Variant::int16(level)}); }
DispatchStatus CLEDMeter::Reset() { return InvokeMethod(ledmeter::Reset, {}); }

// ---- CLevelSlider -----------------------------------------------------------------------------

CLevelSlider::CLevelSlider() : CGaugeWnd(levelslider::ClassId) {}

std::int16_t CLevelSlider::GetScaleMin() const { return GetInt16(levelslider::ScaleMin); }
DispatchStatus CLevelSlider::SetScaleMin(std::int16_t v) { return SetProperty(levelslider::ScaleMin, Variant::int16(v)); }
std::int16_t CLevelSlider::GetScaleMax() const { return GetInt16(levelslider::ScaleMax); }
DispatchStatus CLevelSlider::SetScaleMax(std::int16_t v) { return SetProperty(levelslider::ScaleMax, Variant::int16(v)); }
std::int16_t CLevelSlider::GetValue() const { return GetInt16(levelslider::Value); }
DispatchStatus CLevelSlider::SetValue(std::int16_t percent) { return SetProperty(levelslider::Value, Variant::int16(percent)); }
std::int16_t CLevelSlider::GetLabelStep() const { return GetInt16(levelslider::LabelStep); }
DispatchStatus CLevelSlider::SetLabelStep(std::int16_t step) { return SetProperty(levelslider::LabelStep, Variant::int16(step)); }
float CLevelSlider::GetLevel() const { return GetFloat(levelslider::Level); }
DispatchStatus CLevelSlider::SetLevel(float level) { return SetProperty(levelslider::Level, Variant::real(level)); }
std::string CLevelSlider::GetUnit() const { return GetString(levelslider::Unit); }
DispatchStatus CLevelSlider::SetUnit(const std::string& unit) { return SetProperty(levelslider::Unit, Variant::string(unit)); }

void CLevelSlider::OnGaugeEvent(int eventId, std::span<const Variant> args)
{
    if (eventId == levelslider::ValueChanged && m_onValueChanged)
        if (const auto value = firstInt16(args))
            m_onValueChanged(*value);
    CGaugeWnd::OnGaugeEvent(eventId, args);
}

// ---- CAxisCtrl --------------------------------------------------------------------------------

CAxisCtrl::CAxisCtrl() : CGaugeWnd(axis::CreateClassId) {}

DispatchStatus CAxisCtrl::SetRange(std::int32_t min, std::int32_t max)
{
    return InvokeMethod(axis::SetRange, {Variant::int32(min), Variant::int32(max)});
}
std::int32_t CAxisCtrl::GetMin() const { return GetInt32(axis::Min); }
std::int32_t CAxisCtrl::GetMax() const { return GetInt32(axis::Max); }
bool CAxisCtrl::GetVertical() const { return GetBool(axis::Vertical); }
DispatchStatus CAxisCtrl::SetVertical(bool vertical) { return SetProperty(axis::Vertical, Variant::boolean(vertical)); }
std::string CAxisCtrl::GetUnit() const { return GetString(axis::Unit); }
DispatchStatus CAxisCtrl::SetUnit(const std::string& unit) { return SetProperty(axis::Unit, Variant::string(unit)); }
bool CAxisCtrl::GetReversed() const { return GetBool(axis::Reversed); }
DispatchStatus CAxisCtrl::SetReversed(bool reversed) { return SetProperty(axis::Reversed, Variant::boolean(reversed)); }
std::int32_t CAxisCtrl::GetInsetStart() const { return GetInt32(axis::InsetStart); }
DispatchStatus CAxisCtrl::SetInsetStart(std::int32_t pixels) { return SetProperty(axis::InsetStart, Variant::int32(pixels)); }
std::int32_t CAxisCtrl::GetInsetEnd() const { return GetInt32(axis::InsetEnd); }
DispatchStatus CAxisCtrl::SetInsetEnd(std::int32_t pixels) { return SetProperty(axis::InsetEnd, Variant::int32(pixels)); }
bool CAxisCtrl::GetThousands() const { return GetBool(axis::Thousands); }
DispatchStatus CAxisCtrl::SetThousands(bool thousands) { return SetProperty(axis::Thousands, Variant::boolean(thousands)); }
bool CAxisCtrl::GetFlipped() const { return GetBool(axis::Flipped); }
DispatchStatus CAxisCtrl::SetFlipped(bool flipped) { return SetProperty(axis::Flipped, Variant::boolean(flipped)); }
DispatchStatus CAxisCtrl::SetBackColor(winsys::ColorRef color) { return SetProperty(gauges::stock::BackColor, Variant::colour(color)); }
DispatchStatus CAxisCtrl::SetForeColor(winsys::ColorRef color) { return SetProperty(gauges::stock::ForeColor, Variant::colour(color)); }
DispatchStatus CAxisCtrl::SetFont(const winsys::Font& font) { return SetProperty(gauges::stock::Font, Variant::font(font)); }

// ---- CCurveEdit -------------------------------------------------------------------------------

CCurveEdit::CCurveEdit() : CGaugeWnd(curveedit::ClassId) {}

std::int16_t CCurveEdit::GetFill() const { return GetInt16(curveedit::Fill); }
DispatchStatus CCurveEdit::SetFill(std::int16_t fill) { return SetProperty(curveedit::Fill, Variant::int16(fill)); }
DispatchStatus CCurveEdit::AddPoint(float x, float y, std::int16_t curve)
{
    return InvokeMethod(curveedit::AddPoint, {Variant::real(x), Variant::real(y), Variant::int16(curve)});
}
DispatchStatus CCurveEdit::Clear(std::int16_t curve) { return InvokeMethod(curveedit::Clear, {Variant::int16(curve)}); }

} // namespace quen::devices
