// The level slider: a percentage shown on a scale of its own units, set by dragging, the
// wheel and the keys (LevelSlider.h).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/winsys/gauges/AxisScale.h"
#include "platform/winsys/gauges/GaugeBase.h"
#include "platform/winsys/gauges/Gauges.h"

namespace quen::winsys::gauges {

namespace {

using namespace levelslider;

// Six properties and no methods. In both get and put the last one, Unit, is handled by the default
// branch, so any id that reaches that branch is treated as the string unit.
constexpr std::array<Member, 6> Members = {{
    Member::property(ScaleMin, VarType::Int16),
    Member::property(ScaleMax, VarType::Int16),
    Member::property(Value, VarType::Int16),
    Member::property(LabelStep, VarType::Int16),
    Member::property(Level, VarType::Float),
    Member::property(Unit, VarType::String),
}};

// Sizes are in pixels. Half the thumb width (5) is the inset that keeps the thumb inside the
// client area when it sits at either end of the track.
constexpr int ThumbWidth = 11;
constexpr int ThumbHeight = 17; // at most; less when the scale needs the room (at least 9)
constexpr int MinThumbHeight = 9;
constexpr int TrackHeight = 4;

class LevelSlider : public Gauge {
public:
    explicit LevelSlider(WindowHandle hwnd) : Gauge(hwnd, getSysColor(syscolor::BtnFace), getSysColor(syscolor::BtnText)) {}

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        // Asking for the arrow keys stops a dialog from using them to move the focus, so they
        // reach WM_KEYDOWN and key() below.
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        // Focus changes repaint because paint draws the focus rectangle only while focused. Size
        // changes repaint because every position in layout() comes from the client size.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_SIZE:
            invalidate();
            return 0;
        case WM_LBUTTONDOWN:
            if (!enabled())
                return 0;
            if (!focused())
                setFocus(m_hwnd);
            // Capture keeps mouse moves coming after the pointer leaves the control, so dragging
            // past either end clamps the value to 0 or 100 %.
            setCapture(m_hwnd);
            m_dragging = true;
            // The click itself sets the value, so clicking the track without moving jumps the
            // thumb there.
            userSetLevel(levelAt(getXLParam(lParam)));
            return 0;
        case WM_MOUSEMOVE:
            // Only a drag that this control started, and whose capture it still holds, changes the
            // value. Hovering does nothing.
            if (m_dragging && getCapture() == m_hwnd)
                userSetLevel(levelAt(getXLParam(lParam)));
            return 0;
        case WM_LBUTTONUP:
            if (m_dragging) {
                m_dragging = false;
                releaseCapture();
            }
            return 0;
        // Losing the capture, whether to another window or through releaseCapture above, ends the
        // drag, so later moves don't change the value even without a button-up.
        case WM_CAPTURECHANGED:
            m_dragging = false;
            return 0;
        case WM_MOUSEWHEEL: {
            if (!enabled())
                return 0;
            // Wheel deltas add up until they make whole notches, and the remainder is kept. Three
            // deltas of 40 give 120: one notch, with 0 left. A delta of -200 gives -1 notch
            // (division truncates toward zero), with -80 left.
            m_wheel += getWheelDeltaWParam(wParam);
            const int notches = m_wheel / WHEEL_DELTA;
            m_wheel -= notches * WHEEL_DELTA;
            if (notches)
                userSetLevel(m_level + notches * direction());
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

    // Value is derived on each read as the nearest whole percent. On a -80 ... 0 scale, level -20
    // gives fraction 0.75, which reads as 75.
    Variant get(int id) const override
    {
        switch (id) {
        case ScaleMin: return Variant::int16(static_cast<std::int16_t>(m_min));
        case ScaleMax: return Variant::int16(static_cast<std::int16_t>(m_max));
        case Value: return Variant::int16(static_cast<std::int16_t>(std::lround(fraction() * 100.0)));
        case LabelStep: return Variant::int16(static_cast<std::int16_t>(m_labelStep));
        case Level: return Variant::real(static_cast<float>(m_level));
        default: return Variant::string(m_unit);
        }
    }

    void put(int id, const Variant& value) override
    {
        switch (id) {
        case ScaleMin:
        case ScaleMax: {
            // The slider keeps its place on a new scale.
            const double f = fraction();
            (id == ScaleMin ? m_min : m_max) = *value.asInt16();
            // Example: on 0 ... 100 at level 50 (f = 0.5), writing ScaleMin -80 moves the level to
            // -40. Because fraction() returns 0 when both ends are equal, in that case the level
            // lands on the new ScaleMin.
            m_level = levelOf(f);
            break;
        }
        // The percentage is clamped and mapped, not rounded to a whole unit. Writing 25 on a -80
        // ... 0 scale gives level -60.
        case Value: m_level = levelOf(std::clamp<int>(*value.asInt16(), 0, 100) / 100.0); break;
        case LabelStep: m_labelStep = *value.asInt16(); break;
        // Clamped to whichever end is lower and whichever is higher, but otherwise kept unrounded,
        // so Level reads back the float that was written.
        case Level: m_level = clampLevel(*value.asFloat()); break;
        default: m_unit = *value.asString(); break;
        }
        // Every write repaints, even if nothing changed, and none raises ValueChanged.
        invalidate();
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        dc.fillSolidRect(r, backColor());
        const Layout l = layout(dc);
        const ColorRef text = enabled() ? foreColor() : getSysColor(syscolor::GrayText);
        // Track and the filled part up to the thumb.
        const Rect track{l.trackLeft, l.trackY - TrackHeight / 2, l.trackRight, l.trackY + TrackHeight / 2};
        dc.fillSolidRect(track, controls::blend(getSysColor(syscolor::BtnShadow), backColor(), 0.35));
        // The thumb centre is the track's left end plus the fraction of its length. With a track
        // from 7 to 125 and a fraction of 0.5, 66 is the centre.
        const int thumbX = static_cast<int>(std::lround(l.trackLeft + fraction() * (l.trackRight - l.trackLeft)));
        dc.fillSolidRect({track.left, track.top, thumbX, track.bottom},
                         enabled() ? controls::accentColor() : getSysColor(syscolor::GrayText));
        // The thumb is built from its left and top edges plus its full width and height. This
        // keeps it exactly 11 pixels wide, which halving the odd width on each side would not.
        const Rect thumb{thumbX - ThumbWidth / 2, l.trackY - l.thumbHeight / 2, thumbX - ThumbWidth / 2 + ThumbWidth,
                         l.trackY - l.thumbHeight / 2 + l.thumbHeight};
        controls::drawButtonFace(dc, thumb, (m_dragging ? controls::face::Pressed : 0u) |
                                                (enabled() ? 0u : controls::face::Disabled));
        // The scale under the track.
        dc.setTextColor(text);
        // Ticks and labels are drawn only when layout() found room for them and LabelStep is not
        // negative.
        if (l.scale) {
            const auto keep = dc.select(Pen::solid(text));
            for (const ScaleLabel& label : l.labels.labels) {
                const int x = static_cast<int>(std::lround(label.pos));
                dc.moveTo(x, l.tickY);
                dc.lineTo(x, l.tickY + 3);
                dc.drawText(label.text, Rect{label.start, l.tickY + 3, label.end, r.bottom},
                            dt::Left | dt::Top | dt::SingleLine | dt::NoPrefix);
            }
            for (double pos : l.labels.minorTicks) {
                const int x = static_cast<int>(std::lround(pos));
                dc.moveTo(x, l.tickY);
                dc.lineTo(x, l.tickY + 2);
            }
        }
        // The read-out.
        dc.drawText(readout(), Rect{l.readoutLeft, 0, r.right, l.scale ? l.tickY + 2 : r.bottom},
                    dt::Right | dt::VCenter | dt::SingleLine | dt::NoPrefix);
        if (focused())
            drawGaugeFocus(dc, r);
    }

private:
    // Pixel positions in client coordinates. layout() computes them both for painting and for
    // mouse hits, so the thumb is drawn where a click puts it.
    struct Layout {
        int trackLeft = 0;
        int trackRight = 0;
        int trackY = 0;
        int tickY = 0;
        int readoutLeft = 0;
        int thumbHeight = ThumbHeight;
        bool scale = false;
        Scale labels;
    };

    Layout layout(DeviceContext& dc) const
    {
        const Rect r = client();
        Layout l;
        // Room for the widest read-out: either end of the scale, with a decimal.
        int readoutWidth = 0;
        // The width is measured for both ends, each with and without a half unit (-80 and -80.5
        // dB, for instance), so the track doesn't shift as the read-out changes.
        for (const int end : {m_min, m_max})
            for (const double v : {static_cast<double>(end), end - 0.5})
                readoutWidth = std::max(readoutWidth, dc.getTextExtent(format(v)).cx);
        // The read-out gets at most the right half. At a width of 200 and a read-out of 60,
        // readoutLeft is max(100, 134) = 134.
        l.readoutLeft = std::max(r.width() / 2, r.width() - readoutWidth - 6);
        l.trackLeft = ThumbWidth / 2 + 2;
        // The track stops half a thumb plus 4 pixels before the read-out (134 - 5 - 4 = 125), and
        // it is at least one pixel long.
        l.trackRight = std::max(l.trackLeft + 1, l.readoutLeft - ThumbWidth / 2 - 4);
        const int lineHeight = dc.getTextExtent("0").cy;
        // The thumb shrinks so that a text line fits under it. At a height of 30 and a line of 13
        // it gets 13 and the scale shows. At a height of 20 it would get 3, so the scale is hidden
        // and the thumb goes back to min(17, max(9, 18)) = 17, centred vertically.
        l.thumbHeight = std::min(ThumbHeight, r.height() - lineHeight - 4);
        l.scale = m_labelStep >= 0 && l.thumbHeight >= MinThumbHeight;
        if (!l.scale)
            l.thumbHeight = std::min(ThumbHeight, std::max(MinThumbHeight, r.height() - 2));
        l.trackY = l.scale ? l.thumbHeight / 2 + 1 : r.height() / 2;
        l.tickY = l.thumbHeight + 1;
        if (l.scale) {
            ScaleSpec spec;
            spec.min = m_min;
            spec.max = m_max;
            // The scale is given the track's ends, so its ticks sit at the positions the thumb
            // takes for those values.
            spec.from = l.trackLeft;
            spec.to = l.trackRight;
            spec.length = l.readoutLeft - 2;
            spec.step = m_labelStep;
            l.labels = layoutScale(spec, [&dc](std::string_view t) { return dc.getTextExtent(t); });
        }
        return l;
    }

    // Whole values print without a decimal and others with one, for example "-12 dB" and "-12.5
    // dB". The unit follows after a space only when it is not empty.
    std::string format(double level) const
    {
        char buffer[48];
        if (level == std::floor(level))
            std::snprintf(buffer, sizeof buffer, "%.0f", level);
        else
            std::snprintf(buffer, sizeof buffer, "%.1f", level);
        return m_unit.empty() ? std::string(buffer) : std::string(buffer) + " " + m_unit;
    }
    std::string readout() const { return format(m_level); }

    double fraction() const
    {
        // The result is clamped to 0 ... 1 and is 0 when both ends are equal, which avoids a
        // division by zero. On a reversed scale (0 to -80), level -20 gives (-20 - 0) / -80 =
        // 0.25.
        return m_max == m_min ? 0.0 : std::clamp((m_level - m_min) / static_cast<double>(m_max - m_min), 0.0, 1.0);
    }
    double levelOf(double f) const { return m_min + (m_max - m_min) * f; }
    double clampLevel(double v) const { return std::clamp(v, static_cast<double>(std::min(m_min, m_max)), static_cast<double>(std::max(m_min, m_max))); }
    // One scale unit towards 100 %.
    double direction() const { return m_max >= m_min ? 1.0 : -1.0; }

    // layout() measures text, so it needs a DC with the control's own font for the track to match
    // what paint drew. Without a DC, or with a collapsed track, the current level is returned and
    // the click changes nothing. Example: with a track from 7 to 125, x = 66 gives 59 / 118 = 0.5,
    // which is 50 on a 0 ... 100 scale.
    double levelAt(int x) const
    {
        std::optional<Layout> l;
        if (auto dc = getDC(m_hwnd)) {
            auto keep = dc->select(font());
            l = layout(*dc);
        }
        if (!l || l->trackRight <= l->trackLeft)
            return m_level;
        return levelOf(std::clamp(static_cast<double>(x - l->trackLeft) / (l->trackRight - l->trackLeft), 0.0, 1.0));
    }

    void key(int vk)
    {
        switch (vk) {
        case VK_UP:
        case VK_RIGHT: userSetLevel(m_level + direction()); break;
        case VK_DOWN:
        case VK_LEFT: userSetLevel(m_level - direction()); break;
        case VK_PRIOR: userSetLevel(m_level + 10 * direction()); break;
        case VK_NEXT: userSetLevel(m_level - 10 * direction()); break;
        // Home and End go to ScaleMin and ScaleMax, which are 0 % and 100 % whichever of the two
        // is larger.
        case VK_HOME: userSetLevel(m_min); break;
        case VK_END: userSetLevel(m_max); break;
        default: break;
        }
    }

    // A change the user makes lands on a whole scale unit; the parent hears of it when the
    // value moved.
    void userSetLevel(double level)
    {
        // The level is rounded to a whole unit first and then clamped. From -40.3, Up gives -39.3,
        // which lands on -39. At an end, Up clamps back to the current level, so the equality test
        // returns without an event.
        const double next = clampLevel(std::round(level));
        if (next == m_level)
            return;
        m_level = next;
        invalidate();
        // The event carries the whole percentage, not the level in scale units.
        raiseEvent(ValueChanged, {Variant::int16(static_cast<std::int16_t>(std::lround(fraction() * 100.0)))});
    }

    int m_min = 0;
    int m_max = 100;
    // The level in scale units. It lies between m_min and m_max in either order.
    double m_level = 0;
    int m_labelStep = 0;
    std::string m_unit = "%";
    bool m_dragging = false;
    // Wheel delta left over from incomplete notches.
    int m_wheel = 0;
};

} // namespace

void registerLevelSlider()
{
    controls::registerControlClass<LevelSlider>(ClassName);
}

} // namespace quen::winsys::gauges
