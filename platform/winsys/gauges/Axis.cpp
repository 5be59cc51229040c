// The axis: a numeric range with ticks and readable labels (Axis.h, AxisScale.h).

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/winsys/gauges/GaugeBase.h"
#include "platform/winsys/gauges/Gauges.h"

namespace quen::winsys::gauges {

namespace axis {

// An explicit Vertical setting wins. Otherwise only a strictly taller client is vertical, so a
// square one is horizontal.
bool isVertical(const Settings& settings, Size client)
{
    return settings.vertical ? *settings.vertical : client.cy > client.cx;
}

// Turns the settings into a ScaleSpec. The usable pixels run from insetStart to length - 1 -
// insetEnd, never before the start. Example: a horizontal axis 200 pixels wide with insets 10 and
// 5 maps min to 10 and max to 184.
Scale layout(const Settings& settings, Size client, const std::function<Size(std::string_view)>& measure)
{
    const bool vertical = isVertical(settings, client);
    const int length = vertical ? client.cy : client.cx;
    ScaleSpec spec;
    spec.min = settings.min;
    spec.max = settings.max;
    const double first = settings.insetStart;
    const double last = std::max(first, static_cast<double>(length - 1 - settings.insetEnd));
    // Horizontal: the minimum at the left; vertical: at the bottom. Reversed swaps them.
    const bool minAtFirst = vertical == settings.reversed;
    spec.from = minAtFirst ? first : last;
    spec.to = minAtFirst ? last : first;
    spec.length = length;
    spec.vertical = vertical;
    spec.thousands = settings.thousands;
    spec.unit = settings.unit;
    return layoutScale(spec, measure);
}

} // namespace axis

namespace {

using namespace axis;

// Listed in the order of the ids. SetRange is the only method, and call reads its two int32
// arguments without checking the id.
constexpr std::array<Member, 10> Members = {{
    Member::property(Min, VarType::Int32),
    Member::property(Max, VarType::Int32),
    Member::property(Vertical, VarType::Bool),
    Member::property(Unit, VarType::String),
    Member::property(Reversed, VarType::Bool),
    Member::property(InsetStart, VarType::Int32),
    Member::property(InsetEnd, VarType::Int32),
    Member::property(Thousands, VarType::Bool),
    Member::property(Flipped, VarType::Bool),
    Member::call(SetRange, {VarType::Int32, VarType::Int32}, 2),
}};

class Axis : public Gauge {
public:
    explicit Axis(WindowHandle hwnd) : Gauge(hwnd, getSysColor(syscolor::BtnFace), getSysColor(syscolor::BtnText)) {}

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        // The label layout, and the orientation when Vertical is unset, both depend on the size,
        // so every resize repaints.
        if (message == WM_SIZE)
            invalidate();
        return Gauge::wndProc(message, wParam, lParam);
    }

protected:
    std::span<const Member> members() const override { return Members; }

    Variant get(int id) const override
    {
        switch (id) {
        case Min: return Variant::int32(m_settings.min);
        case Max: return Variant::int32(m_settings.max);
        // Reports the orientation in use, even while the setting itself stays unset.
        case Vertical: return Variant::boolean(isVertical(m_settings, client().size()));
        case Unit: return Variant::string(m_settings.unit);
        case Reversed: return Variant::boolean(m_settings.reversed);
        case InsetStart: return Variant::int32(m_settings.insetStart);
        case InsetEnd: return Variant::int32(m_settings.insetEnd);
        case Thousands: return Variant::boolean(m_settings.thousands);
        // Flipped, and any other unlisted id, lands here.
        default: return Variant::boolean(m_settings.flipped);
        }
    }

    void put(int id, const Variant& value) override
    {
        switch (id) {
        case Min: m_settings.min = *value.asInt32(); break;
        case Max: m_settings.max = *value.asInt32(); break;
        case Vertical: m_settings.vertical = *value.asBool(); break;
        case Unit: m_settings.unit = *value.asString(); break;
        case Reversed: m_settings.reversed = *value.asBool(); break;
        // A negative inset is stored as 0.
        case InsetStart: m_settings.insetStart = std::max(0, *value.asInt32()); break;
        case InsetEnd: m_settings.insetEnd = std::max(0, *value.asInt32()); break;
        case Thousands: m_settings.thousands = *value.asBool(); break;
        default: m_settings.flipped = *value.asBool(); break;
        }
        // Each write only repaints, because paint rebuilds the whole scale each time.
        invalidate();
    }

    Variant call(int, std::span<const Variant> args) override
    {
        // Min may exceed max, and the axis then runs backwards, with min still at its own end.
        m_settings.min = *args[0].asInt32();
        m_settings.max = *args[1].asInt32();
        invalidate();
        return {};
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        // The background is filled before the empty check.
        dc.fillSolidRect(r, backColor());
        if (r.isEmpty())
            return;
        // A disabled axis draws its line, ticks and text in the gray-text colour.
        const ColorRef ink = enabled() ? foreColor() : getSysColor(syscolor::GrayText);
        dc.setTextColor(ink);
        const bool vertical = isVertical(m_settings, r.size());
        // The labels are measured with the device context's currently selected font.
        const Scale scale = layout(m_settings, r.size(), [&dc](std::string_view t) { return dc.getTextExtent(t); });
        const auto keep = dc.select(Pen::solid(ink));
        const bool flipped = m_settings.flipped;
        const int length = vertical ? r.height() : r.width();
        // Clamped so the line starts inside the control even when insetStart exceeds its length.
        // last never falls before first.
        const int first = std::min(m_settings.insetStart, length - 1);
        const int last = std::max(first, length - 1 - m_settings.insetEnd);
        // The line and a tick from it at a position along the axis.
        const int lineAt = vertical ? (flipped ? 0 : r.width() - 1) : (flipped ? r.height() - 1 : 0);
        // Ticks point away from the line into the control: down or up, left or right.
        const int inward = vertical ? (flipped ? 1 : -1) : (flipped ? -1 : 1);
        // Rounds a scale position to a pixel and draws size pixels inward from the line.
        const auto tick = [&](double pos, int size) {
            const int p = static_cast<int>(std::lround(pos));
            if (vertical) {
                dc.moveTo(lineAt, p);
                dc.lineTo(lineAt + inward * size, p);
            } else {
                dc.moveTo(p, lineAt);
                dc.lineTo(p, lineAt + inward * size);
            }
        };
        if (vertical) {
            dc.moveTo(lineAt, first);
            dc.lineTo(lineAt, last + 1);
        } else {
            dc.moveTo(first, lineAt);
            dc.lineTo(last + 1, lineAt);
        }
        for (double pos : scale.minorTicks)
            tick(pos, MinorTick);
        // Each label gets a major tick at its value, drawn after all the minor ticks.
        for (const ScaleLabel& label : scale.labels) {
            tick(label.pos, MajorTick);
            Rect box;
            unsigned flags = dt::SingleLine | dt::NoPrefix;
            if (vertical) {
                // Vertical labels sit MajorTick + 2 pixels clear of the line and are centred on
                // the label's span along y.
                box = flipped ? Rect{MajorTick + 2, label.start, r.right, label.end}
                              : Rect{0, label.start, r.width() - MajorTick - 2, label.end};
                flags |= (flipped ? dt::Left : dt::Right) | dt::VCenter;
            } else {
                // Horizontal labels start MajorTick + 1 pixels below the line, or end that far
                // above it when flipped. Example: an unflipped axis 30 pixels high gets boxes from
                // y 6 to 30.
                box = flipped ? Rect{label.start, 0, label.end, r.height() - MajorTick - 1}
                              : Rect{label.start, MajorTick + 1, label.end, r.bottom};
                flags |= dt::Left | (flipped ? dt::Bottom : dt::Top);
            }
            dc.drawText(label.text, box, flags);
        }
    }

private:
    Settings m_settings;
};

} // namespace

void registerAxis()
{
    controls::registerControlClass<Axis>(ClassName);
}

} // namespace quen::winsys::gauges
