// The curve display: points with x and y in 0 ... 1, drawn as lines or filled down to the
// bottom edge (CurveEdit.h).

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/winsys/gauges/GaugeBase.h"
#include "platform/winsys/gauges/Gauges.h"

namespace quen::winsys::gauges {

namespace {

using namespace curveedit;

// The table the base checks before any call arrives. AddPoint needs x and y and may leave out the
// curve; Clear may be called with no argument.
constexpr std::array<Member, 3> Members = {{
    Member::property(Fill, VarType::Int16),
    Member::call(AddPoint, {VarType::Float, VarType::Float, VarType::Int16}, 2),
    Member::call(Clear, {VarType::Int16}, 0),
}};

// Curves after the first, in colours that keep apart on the dark background.
constexpr std::array<ColorRef, Curves - 1> OtherColours = {
    rgb(240, 160, 40), rgb(80, 200, 255), rgb(230, 80, 200), rgb(230, 230, 80),
    rgb(160, 120, 255), rgb(255, 110, 90), rgb(200, 200, 200),
};

struct CurvePoint {
    float x;
    float y;
};

class CurveEdit : public Gauge {
public:
    explicit CurveEdit(WindowHandle hwnd) : Gauge(hwnd, rgb(16, 24, 32), rgb(64, 220, 96)) {}

protected:
    std::span<const Member> members() const override { return Members; }

    // The id is not looked at: the base only reads properties listed in Members, and Fill is the
    // only one.
    Variant get(int) const override { return Variant::int16(static_cast<std::int16_t>(m_fill)); }

    void put(int, const Variant& value) override
    {
        // The value is already int16. paint tests only for 1, so any other number draws lines.
        m_fill = *value.asInt16();
        invalidate();
    }

    // The base passes only method ids from the table, so anything other than AddPoint here is
    // Clear.
    Variant call(int id, std::span<const Variant> args) override
    {
        if (id == AddPoint) {
            // The curve argument may be left out (2 required), and then curve 0 is used.
            const int curve = args.size() > 2 ? *args[2].asInt16() : 0;
            const float x = *args[0].asFloat();
            const float y = *args[1].asFloat();
            // A bad curve number or a NaN or infinite coordinate is dropped without an error; the
            // dispatch still reports Ok.
            if (curve < 0 || curve >= Curves || !std::isfinite(x) || !std::isfinite(y))
                return {};
            std::vector<CurvePoint>& points = m_curves[static_cast<std::size_t>(curve)];
            // From the 65537th point on, a curve takes no more points.
            if (points.size() >= MaxPointsPerCurve)
                return {};
            points.push_back({x, y});
        } else {
            // No argument clears curve 0 and -1 clears every curve; any other number clears
            // nothing, though the control still repaints.
            const int curve = args.empty() ? 0 : *args[0].asInt16();
            if (curve == -1) {
                for (auto& points : m_curves)
                    points.clear();
            } else if (curve >= 0 && curve < Curves) {
                m_curves[static_cast<std::size_t>(curve)].clear();
            }
        }
        invalidate();
        return {};
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        dc.fillSolidRect(r, backColor());
        if (r.isEmpty())
            return;
        // A faint grid of quarters.
        const ColorRef grid = controls::blend(backColor(), getSysColor(syscolor::Window), 0.12);
        {
            const auto keep = dc.select(Pen::solid(grid));
            for (int i = 1; i < 4; ++i) {
                // Integer division: a width of 100 gives lines at 25, 50 and 75.
                const int x = r.width() * i / 4;
                const int y = r.height() * i / 4;
                dc.moveTo(x, 0);
                dc.lineTo(x, r.height());
                dc.moveTo(0, y);
                dc.lineTo(r.width(), y);
            }
        }
        const double w = r.width();
        const double h = r.height();
        // Points far outside are drawn at a bounded distance, so Cairo never sees huge numbers.
        const auto px = [&](float x) { return std::clamp(static_cast<double>(x), -1.0, 2.0) * w; };
        // y is flipped so that 0 is the bottom edge: at h = 100, y = 0.25 gives 75.
        const auto py = [&](float y) { return h - std::clamp(static_cast<double>(y), -1.0, 2.0) * h; };
        controls::withCairo(dc, [&](cairo_t* cr) {
            // Clipping to the client keeps bounded-but-outside points from drawing beyond the
            // control.
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_clip(cr);
            for (int c = 0; c < Curves; ++c) {
                const std::vector<CurvePoint>& points = m_curves[static_cast<std::size_t>(c)];
                if (points.empty())
                    continue;
                // Curve c takes OtherColours[c - 1], since that array holds Curves - 1 entries.
                const ColorRef colour = c == 0 ? foreColor() : OtherColours[static_cast<std::size_t>(c - 1)];
                const double red = getRValue(colour) / 255.0;
                const double green = getGValue(colour) / 255.0;
                const double blue = getBValue(colour) / 255.0;
                cairo_new_path(cr);
                // The first cairo_line_to on an empty path only sets the start point.
                for (const CurvePoint& p : points)
                    cairo_line_to(cr, px(p.x), py(p.y));
                if (m_fill == 1) {
                    // The shape is closed through points 1 pixel below the bottom edge under the
                    // last and the first point, and filled at 45% opacity. cairo_fill consumes the
                    // path, so it is rebuilt for the outline that follows.
                    cairo_line_to(cr, px(points.back().x), h + 1);
                    cairo_line_to(cr, px(points.front().x), h + 1);
                    cairo_close_path(cr);
                    cairo_set_source_rgba(cr, red, green, blue, 0.45);
                    cairo_fill(cr);
                    cairo_new_path(cr);
                    for (const CurvePoint& p : points)
                        cairo_line_to(cr, px(p.x), py(p.y));
                }
                cairo_set_source_rgb(cr, red, green, blue);
                cairo_set_line_width(cr, 1.0);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                cairo_stroke(cr);
            }
        });
    }

private:
    int m_fill = 0;
    std::array<std::vector<CurvePoint>, Curves> m_curves;
};

} // namespace

void registerCurveEdit()
{
    // Each gauge file registers its class under the name from its header.
    controls::registerControlClass<CurveEdit>(ClassName);
}

} // namespace quen::winsys::gauges
