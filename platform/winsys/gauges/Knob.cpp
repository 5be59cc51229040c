// The knob: a value in a range, turned by vertical drags, the wheel and the keys, drawn as
// an arc with a marker and the value in the middle (Knob.h).

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/winsys/gauges/GaugeBase.h"
#include "platform/winsys/gauges/Gauges.h"

namespace quen::winsys::gauges {

namespace {

using namespace knob;

// Only properties, so the base's empty call serves. Min, Max and Value are int16 on the outside
// but kept as int inside.
constexpr std::array<Member, 6> Members = {{
    Member::property(Min, VarType::Int16),
    Member::property(Max, VarType::Int16),
    Member::property(Value, VarType::Int16),
    Member::property(Unit, VarType::String),
    Member::property(DragRate, VarType::Float),
    Member::property(Step, VarType::Int32),
}};

// The arc runs clockwise over 270 degrees from lower left to lower right (Cairo angles,
// y downwards).
constexpr double StartAngle = 0.75 * std::numbers::pi;
// Starting at 135 degrees, 270 degrees of sweep end at 405, that is 45: lower right.
constexpr double Sweep = 1.5 * std::numbers::pi;
// Without a DragRate, a drag of this many pixels covers the whole range.
constexpr double DefaultDragPixels = 200.0;

void setColour(cairo_t* cr, ColorRef c)
{
    cairo_set_source_rgb(cr, getRValue(c) / 255.0, getGValue(c) / 255.0, getBValue(c) / 255.0);
}

class Knob : public Gauge {
public:
    explicit Knob(WindowHandle hwnd) : Gauge(hwnd, getSysColor(syscolor::BtnFace), controls::accentColor()) {}

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        // Asking for the arrows keeps a dialog from using them to move the focus, so they arrive
        // as WM_KEYDOWN.
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        // Focus changes add or remove the focus rectangle, and a new size changes the whole
        // layout.
        case WM_SIZE:
            invalidate();
            return 0;
        case WM_LBUTTONDOWN:
            if (!enabled())
                return 0;
            if (!focused())
                setFocus(m_hwnd);
            // Capture keeps the drag going when the pointer leaves the control.
            setCapture(m_hwnd);
            m_dragging = true;
            // The drag is measured from where it started rather than added up move by move, so
            // rounding does not drift.
            m_dragY = getYLParam(lParam);
            m_dragValue = m_value;
            return 0;
        case WM_MOUSEMOVE:
            // Moves are ignored once capture has gone to another window.
            if (m_dragging && getCapture() == m_hwnd) {
                // Moving up lowers y, so the value grows. With 0 ... 100 and the default rate of
                // 0.5, 40 pixels up add 20. The clamp keeps llround's input within range.
                const double moved = (m_dragY - getYLParam(lParam)) * dragRate();
                userSet(std::llround(std::clamp(m_dragValue + moved, -1e9, 1e9)));
            }
            return 0;
        case WM_LBUTTONUP:
            if (m_dragging) {
                m_dragging = false;
                releaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Losing capture to another window ends the drag without a button-up.
            m_dragging = false;
            return 0;
        case WM_MOUSEWHEEL: {
            if (!enabled())
                return 0;
            // Deltas smaller than a notch are collected: three deltas of 40 with WHEEL_DELTA 120
            // make one notch. Division truncates toward zero, so a remainder is kept in either
            // direction.
            m_wheel += getWheelDeltaWParam(wParam);
            const int notches = m_wheel / WHEEL_DELTA;
            m_wheel -= notches * WHEEL_DELTA;
            if (notches)
                userSet(static_cast<long long>(m_value) + static_cast<long long>(notches) * m_step);
            return 0;
        }
        case WM_KEYDOWN:
            if (enabled())
                key(static_cast<int>(wParam));
            return 0;
        default:
            return Gauge::wndProc(message, wParam, lParam);
        }
    }

protected:
    std::span<const Member> members() const override { return Members; }

    Variant get(int id) const override
    {
        switch (id) {
        // Keeping these as int is safe to narrow, since put only accepts int16 values for them.
        case Min: return Variant::int16(static_cast<std::int16_t>(m_min));
        case Max: return Variant::int16(static_cast<std::int16_t>(m_max));
        case Value: return Variant::int16(static_cast<std::int16_t>(m_value));
        case Unit: return Variant::string(m_unit);
        case DragRate: return Variant::real(m_dragRate);
        // The default is Step, the one id left in the table.
        default: return Variant::int32(m_step);
        }
    }

    void put(int id, const Variant& value) override
    {
        switch (id) {
        case Min: m_min = *value.asInt16(); break;
        case Max: m_max = *value.asInt16(); break;
        case Value: m_value = *value.asInt16(); break;
        case Unit: m_unit = *value.asString(); break;
        case DragRate: m_dragRate = *value.asFloat(); break;
        // The step is at least 1, so keys and the wheel always move the value.
        default: m_step = std::max(1, *value.asInt32()); break;
        }
        // Every write re-clamps the value, so lowering Max pulls it in. No event follows, since
        // only the user's changes are reported.
        m_value = clampValue(m_value);
        invalidate();
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        dc.fillSolidRect(r, backColor());
        const int lineHeight = dc.getTextExtent("0").cy;
        // The unit goes under the knob when the control is taller than wide by a line.
        const bool unitBelow = !m_unit.empty() && r.height() - lineHeight >= r.width() * 3 / 4;
        const int knobHeight = unitBelow ? r.height() - lineHeight : r.height();
        const double size = std::min(r.width(), knobHeight);
        const double cx = r.width() / 2.0;
        const double cy = knobHeight / 2.0;
        // Two pixels of margin; a radius under 3 leaves only the background.
        const double radius = size / 2.0 - 2.0;
        if (radius < 3)
            return;
        const ColorRef face = controls::blend(backColor(), getSysColor(syscolor::Window), 0.6);
        const ColorRef edge = getSysColor(syscolor::BtnShadow);
        const ColorRef track = controls::blend(edge, backColor(), 0.45);
        const ColorRef value = enabled() ? foreColor() : getSysColor(syscolor::GrayText);
        const double angle = StartAngle + Sweep * fraction();
        const double ring = std::max(2.0, radius / 6.0);
        controls::withCairo(dc, [&](cairo_t* cr) {
            cairo_set_line_width(cr, ring);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            setColour(cr, track);
            // The whole track is drawn first, then the value's arc over it from the start to the
            // value's angle; the end is kept just past the start when the fraction is 0.
            cairo_arc(cr, cx, cy, radius - ring / 2, StartAngle, StartAngle + Sweep);
            cairo_stroke(cr);
            setColour(cr, value);
            cairo_arc(cr, cx, cy, radius - ring / 2, StartAngle, std::max(StartAngle + 0.0001, angle));
            cairo_stroke(cr);
            const double body = radius - ring - 1.5;
            cairo_arc(cr, cx, cy, body, 0, 2 * std::numbers::pi);
            setColour(cr, face);
            // fill_preserve keeps the circle's path, so the same circle also gets the 1-pixel
            // edge.
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 1.0);
            setColour(cr, edge);
            cairo_stroke(cr);
            // The marker: a dot near the rim at the value's angle.
            const double dot = std::max(1.5, body / 7.0);
            // The dot is set inside the body by its own radius plus 1.5, so it never crosses the
            // edge.
            const double at = body - dot - 1.5;
            cairo_arc(cr, cx + at * std::cos(angle), cy + at * std::sin(angle), dot, 0, 2 * std::numbers::pi);
            setColour(cr, value);
            cairo_fill(cr);
        });
        dc.setTextColor(enabled() ? getSysColor(syscolor::BtnText) : getSysColor(syscolor::GrayText));
        const std::string number = std::to_string(m_value);
        const std::string inside = unitBelow || m_unit.empty() ? number : number + " " + m_unit;
        const double body = radius - ring - 1.5;
        // Number and unit are shown together if they fit within the body's diameter less 4,
        // otherwise the number alone. If even that is wider than the diameter, no text is drawn.
        const std::string& centred = dc.getTextExtent(inside).cx <= 2 * body - 4 ? inside : number;
        if (dc.getTextExtent(centred).cx <= 2 * body)
            dc.drawText(centred, Rect{0, 0, r.width(), knobHeight}, dt::Center | dt::VCenter | dt::SingleLine | dt::NoPrefix);
        if (unitBelow)
            dc.drawText(m_unit, Rect{0, knobHeight, r.width(), r.height()},
                        dt::Center | dt::Top | dt::SingleLine | dt::NoPrefix | dt::EndEllipsis);
        if (focused())
            drawGaugeFocus(dc, r);
    }

private:
    // lo and hi allow Min above Max: 0 and -60 act like -60 ... 0.
    int lo() const { return std::min(m_min, m_max); }
    int hi() const { return std::max(m_min, m_max); }
    int clampValue(int v) const { return std::clamp(v, lo(), hi()); }
    // For -60 ... 0 at -15 the fraction is 0.75, so the marker sits at 135 + 202.5 degrees. An
    // empty range gives 0.
    double fraction() const { return hi() == lo() ? 0.0 : static_cast<double>(m_value - lo()) / (hi() - lo()); }
    // The rate is in value units per pixel; a DragRate of 0 or less falls back to the whole range
    // over 200 pixels.
    double dragRate() const { return m_dragRate > 0 ? m_dragRate : (hi() - lo()) / DefaultDragPixels; }

    void key(int vk)
    {
        switch (vk) {
        case VK_UP:
        case VK_RIGHT: userSet(static_cast<long long>(m_value) + m_step); break;
        case VK_DOWN:
        case VK_LEFT: userSet(static_cast<long long>(m_value) - m_step); break;
        case VK_PRIOR: userSet(static_cast<long long>(m_value) + 10LL * m_step); break;
        case VK_NEXT: userSet(static_cast<long long>(m_value) - 10LL * m_step); break;
        // Home and End jump to the ends whatever the step.
        case VK_HOME: userSet(lo()); break;
        case VK_END: userSet(hi()); break;
        default: break;
        }
    }

    // A change the user makes: the parent hears of it when the value moved.
    void userSet(long long v)
    {
        // The clamp is done on long long before narrowing, so out-of-range sums from keys, wheel
        // or drag land on the nearest end. Only a real change raises ValueChanged.
        const int next = static_cast<int>(std::clamp<long long>(v, lo(), hi()));
        if (next == m_value)
            return;
        m_value = next;
        invalidate();
        raiseEvent(ValueChanged, {Variant::int16(static_cast<std::int16_t>(next))});
    }

    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    std::string m_unit;
    float m_dragRate = 0;
    int m_step = 1;
    bool m_dragging = false;
    int m_dragY = 0;
    int m_dragValue = 0;
    int m_wheel = 0;
};

} // namespace

void registerKnob()
{
    controls::registerControlClass<Knob>(ClassName);
}

} // namespace quen::winsys::gauges
