// The LED meter: segments lit up to the level, coloured by the two thresholds, with a peak
// hold driven by the levels (LedMeter.h). It repaints only when what it shows changes, so
// a level fed 40 times a second that moves nothing costs no painting.

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/winsys/gauges/GaugeBase.h"
#include "platform/winsys/gauges/Gauges.h"

namespace quen::winsys::gauges {

namespace {

using namespace ledmeter;

constexpr std::array<Member, 4> Members = {{
    Member::property(YellowFrom, VarType::Int16),
    Member::property(RedFrom, VarType::Int16),
    Member::call(SetLevel, {VarType::Int16}, 1),
    Member::call(Reset, {}, 0),
}};

class LedMeter : public Gauge {
public:
    explicit LedMeter(WindowHandle hwnd)
        : Gauge(hwnd, Background, controls::blend(getSysColor(syscolor::BtnShadow), getSysColor(syscolor::BtnFace), 0.3))
    {
    }

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        if (message == WM_SIZE)
            invalidate();
        return Gauge::wndProc(message, wParam, lParam);
    }

protected:
    std::span<const Member> members() const override { return Members; }

    Variant get(int id) const override
    {
        return Variant::int16(static_cast<std::int16_t>(id == YellowFrom ? m_yellowFrom : m_redFrom));
    }

    void put(int id, const Variant& value) override
    {
        (id == YellowFrom ? m_yellowFrom : m_redFrom) = *value.asInt16();
        invalidate();
    }

    Variant call(int id, std::span<const Variant> args) override
    {
        const Shown before = shown();
        if (id == SetLevel)
            feed(*args[0].asInt16());
        else
            m_level = m_peak = m_hold = 0;
        if (shown() != before)
            invalidate();
        return {};
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        dc.fillSolidRect(r, backColor());
        dc.frameRect(r, Brush::solid(foreColor()));
        const Rect inner = r.inflate(-2, -2);
        if (inner.isEmpty())
            return;
        const bool horizontal = r.width() > r.height();
        const int length = horizontal ? inner.width() : inner.height();
        const int count = segmentCount(length);
        const Shown s = shownFor(count);
        for (int i = 0; i < count; ++i) {
            // Segment i covers levels [i, i + 1) * 100 / count; the last pixel of each is a gap
            // (a segment of one pixel has none).
            const int from = i * length / count;
            int to = (i + 1) * length / count;
            if (to - from > 1)
                --to;
            const Rect seg = horizontal ? Rect{inner.left + from, inner.top, inner.left + to, inner.bottom}
                                        : Rect{inner.left, inner.bottom - to, inner.right, inner.bottom - from};
            const ColorRef lit = colourOf(i * 100.0 / count);
            const bool on = i < s.lit || i == s.peak;
            dc.fillSolidRect(seg, on ? lit : controls::blend(lit, backColor(), UnlitMix));
        }
    }

private:
    // What the meter shows, in segments: how many are lit and which one holds the peak.
    struct Shown {
        int lit = 0;
        int peak = -1;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    static int segmentCount(int length) { return std::max(1, length / 3); }

    Shown shownFor(int count) const
    {
        Shown s;
        s.lit = static_cast<int>(std::lround(m_level * count / 100.0));
        s.peak = m_peak > 0 ? std::max(0, static_cast<int>(std::lround(m_peak * count / 100.0)) - 1) : -1;
        return s;
    }

    Shown shown() const
    {
        const Rect r = client().inflate(-2, -2);
        if (r.isEmpty())
            return {};
        const Rect whole = client();
        return shownFor(segmentCount(whole.width() > whole.height() ? r.width() : r.height()));
    }

    ColorRef colourOf(double level) const
    {
        if (level < m_yellowFrom)
            return Green;
        if (level < m_redFrom)
            return Yellow;
        return Red;
    }

    void feed(int level)
    {
        m_level = std::clamp(level, 0, 100);
        if (m_level >= m_peak) {
            m_peak = m_level;
            m_hold = PeakHoldLevels;
        } else if (m_hold > 0) {
            --m_hold;
        } else {
            m_peak = std::max(m_level, m_peak - PeakFallPerLevel);
        }
    }

    int m_yellowFrom = 70;
    int m_redFrom = 93;
    int m_level = 0;
    int m_peak = 0;
    int m_hold = 0;
};

} // namespace

void registerLedMeter()
{
    controls::registerControlClass<LedMeter>(ClassName);
}

} // namespace quen::winsys::gauges
