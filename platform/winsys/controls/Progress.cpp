// The "msctls_progress32" class: a bar filled in proportion to its position in its range
// (default 0 .. 100, step 10), horizontal or PBS_VERTICAL, in the highlight colour unless
// PBM_SETBARCOLOR chose another. PBM_STEPIT wraps to the start past the end, as the system's.

#include <algorithm>

#include "platform/winsys/controls/ControlBase.h"

namespace quen::winsys::controls {

namespace {

// Either colour field holding this value means paint picks a system colour instead of a chosen
// one.
constexpr ColorRef DefaultColor = 0xFF000000u; // CLR_DEFAULT

// Keeps range, position and step as plain ints; PBM_SETPOS, PBM_DELTAPOS and PBM_STEPIT all go
// through setPos, which clamps into the range and repaints only when the position moved.
class Progress : public Control {
public:
    using Control::Control;

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        case PBM_SETRANGE: {
            // The old range is packed before setRange overwrites it. The 16-bit message takes
            // lParam's low word as min and high word as max, sign-extended through int16_t, so it
            // can only express -32768 .. 32767.
            const LResult old = makeLResult(m_min, m_max);
            setRange(static_cast<std::int16_t>(loWord(static_cast<std::uint64_t>(lParam))),
                     static_cast<std::int16_t>(hiWord(static_cast<std::uint64_t>(lParam))));
            return old;
        }
        case PBM_SETRANGE32: {
            const LResult old = makeLResult(m_min, m_max);
            // The 32-bit form takes min from wParam and max from lParam.
            setRange(static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<int>(lParam));
            return old;
        }
        case PBM_GETRANGE: {
            // lParam may be null; then only the return value reports, the low end when wParam is
            // nonzero and the high end when it is zero.
            if (lParam) {
                auto* range = reinterpret_cast<PBRANGE*>(lParam);
                range->iLow = m_min;
                range->iHigh = m_max;
            }
            return wParam ? m_min : m_max;
        }
        case PBM_SETPOS:
            return setPos(static_cast<int>(static_cast<std::intptr_t>(wParam)));
        case PBM_DELTAPOS:
            // Relative move: a delta of -15 from 10 in 0 .. 100 gives -5, which setPos clamps to
            // 0; the old position is returned.
            return setPos(m_pos + static_cast<int>(static_cast<std::intptr_t>(wParam)));
        case PBM_GETPOS:
            return m_pos;
        case PBM_SETSTEP: {
            const int old = m_step;
            // The step is only stored, neither clamped nor repainted, and may be negative.
            m_step = static_cast<int>(static_cast<std::intptr_t>(wParam));
            return old;
        }
        case PBM_STEPIT: {
            // Wraps instead of clamping: at 95 with step 10 in 0 .. 100, next is 105 and becomes 0
            // + 5 = 5; with step -10 at 5, next is -5 and becomes 100 - 5 = 95.
            int next = m_pos + m_step;
            if (next > m_max)
                next = m_min + (next - m_max);
            else if (next < m_min)
                next = m_max - (m_min - next);
            return setPos(next);
        }
        case PBM_SETBARCOLOR: {
            const ColorRef old = m_barColor;
            m_barColor = static_cast<ColorRef>(lParam);
            invalidate();
            return static_cast<LResult>(old);
        }
        case PBM_SETBKCOLOR: {
            const ColorRef old = m_backColor;
            m_backColor = static_cast<ColorRef>(lParam);
            invalidate();
            return static_cast<LResult>(old);
        }
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        const ColorRef back = m_backColor == DefaultColor
                                  ? blend(getSysColor(syscolor::BtnFace), getSysColor(syscolor::BtnShadow), 0.12)
                                  : m_backColor;
        const ColorRef bar = m_barColor == DefaultColor ? getSysColor(syscolor::Highlight) : m_barColor;
        // The control draws its own one-pixel frame only when no border style already gives it
        // one; the fill area then shrinks by a pixel on each side.
        const bool framed = !(style() & WS_BORDER) && !(exStyle() & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
        Rect inner = r;
        dc.fillSolidRect(r, back);
        if (framed) {
            dc.frameRect(r, Brush::solid(blend(getSysColor(syscolor::BtnShadow), getSysColor(syscolor::BtnFace), 0.2)));
            inner = r.inflate(-1, -1);
        }
        // span is at least 1 so an empty range does not divide by zero. With range 0 .. 100,
        // position 30 and a 200-pixel inner width, fraction is 0.3 and fill.right = left + int(60
        // + 0.5) = left + 60.
        const long long span = std::max(1, m_max - m_min);
        const double fraction = static_cast<double>(std::clamp(m_pos, m_min, m_max) - m_min) / static_cast<double>(span);
        // Nothing is filled at or below the minimum, or when no room is left inside the frame.
        if (fraction <= 0.0 || inner.isEmpty())
            return;
        Rect fill = inner;
        // Vertical bars grow upward from the bottom edge.
        if (style() & PBS_VERTICAL)
            fill.top = inner.bottom - static_cast<int>(inner.height() * fraction + 0.5);
        else
            fill.right = inner.left + static_cast<int>(inner.width() * fraction + 0.5);
        const ColorRef light = blend(bar, getSysColor(syscolor::Window), 0.25);
        if (style() & PBS_VERTICAL) {
            dc.fillSolidRect(fill, bar);
        } else {
            // Horizontal bars get a lighter upper half over the plain bar colour below it.
            const int half = fill.top + fill.height() / 2;
            dc.fillSolidRect({fill.left, fill.top, fill.right, half}, light);
            dc.fillSolidRect({fill.left, half, fill.right, fill.bottom}, bar);
        }
    }

private:
    void setRange(int min, int max)
    {
        m_min = min;
        m_max = max;
        // std::clamp needs its low bound not above its high bound, so the two ends are ordered
        // first and a reversed range still holds the position.
        m_pos = std::clamp(m_pos, std::min(m_min, m_max), std::max(m_min, m_max));
        invalidate();
    }

    int setPos(int pos)
    {
        // Returns the previous position, as the messages do, and repaints only when clamping left
        // a different value.
        const int old = m_pos;
        m_pos = std::clamp(pos, std::min(m_min, m_max), std::max(m_min, m_max));
        if (m_pos != old)
            invalidate();
        return old;
    }

    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    int m_step = 10;
    ColorRef m_barColor = DefaultColor;
    ColorRef m_backColor = DefaultColor;
};

} // namespace

void registerProgress()
{
    // Windows created with this class name get the Progress implementation.
    registerControlClass<Progress>("msctls_progress32");
}

} // namespace quen::winsys::controls
