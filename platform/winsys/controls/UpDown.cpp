// The "msctls_updown32" class: a spin control of two arrow buttons with a position in a range
// (the system's default range is 100 .. 0, so the up arrow moves towards the maximum, which
// is below the minimum until the range is set). A press asks the parent with UDN_DELTAPOS
// (a nonzero answer refuses), moves the position (UDS_WRAP wraps), writes it into the buddy
// window with UDS_SETBUDDYINT (thousands separated unless UDS_NOTHOUSANDS; base 16 as
// "0x..."), and sends WM_VSCROLL (WM_HSCROLL with UDS_HORZ) SB_THUMBPOSITION to the parent;
// releasing sends SB_ENDSCROLL. Holding a button repeats. UDS_AUTOBUDDY takes the previous
// control as buddy; UDS_ALIGNRIGHT / UDS_ALIGNLEFT attach the control to the buddy's side;
// UDS_ARROWKEYS lets Up and Down in the buddy spin.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/winsys/controls/ControlBase.h"

namespace quen::winsys::controls {

namespace {

// The range is kept in m_min and m_max in either order. clampPos and spin bound positions by the
// smaller and larger of the two, and spin flips the step when the maximum lies below the minimum.
// With UDS_SETBUDDYINT the buddy's text rules: readBuddy parses it back into m_pos before every
// spin and position query, and writeBuddy formats m_pos into it after each change. A press sets
// m_pressed and captures the mouse; RepeatTimer keeps spinning while the cursor stays on the same
// half, and endPress sends SB_ENDSCROLL.
constexpr std::uintptr_t RepeatTimer = 1;

class UpDown : public Control {
public:
    using Control::Control;

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        case WM_CREATE:
            // The buddy is the window just before this one in z order, taken at creation.
            if (style() & UDS_AUTOBUDDY)
                setBuddy(getWindow(m_hwnd, GW_HWNDPREV));
            return 0;
        case WM_GETDLGCODE:
            // Asking for arrows keeps dialog navigation from taking them, so WM_KEYDOWN reaches
            // this control.
            return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (!enabled())
                return 0;
            const Point p{getXLParam(lParam), getYLParam(lParam)};
            // The half under the click sets the direction; one step happens at once, and repeats
            // begin after 400 ms.
            m_pressed = upperHalf(p) ? 1 : -1;
            setCapture(m_hwnd);
            invalidate();
            spin(m_pressed);
            setTimer(m_hwnd, RepeatTimer, 400);
            return 0;
        }
        case WM_MOUSEMOVE:
            // m_last is the only cursor record the repeats use; moves outside the control still
            // arrive while it has capture.
            m_last = {getXLParam(lParam), getYLParam(lParam)};
            return 0;
        case WM_LBUTTONUP:
            if (m_pressed) {
                endPress();
                releaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Losing capture to another window ends the press as if the button were released.
            if (m_pressed && getCapture() != m_hwnd)
                endPress();
            return 0;
        case WM_TIMER:
            if (wParam == RepeatTimer) {
                // The first tick rearms at 60 ms. A repeat steps only while the cursor is inside
                // and over the half first pressed; moving off pauses without ending the press.
                setTimer(m_hwnd, RepeatTimer, 60);
                if (m_pressed && client().contains(m_last) && (upperHalf(m_last) ? 1 : -1) == m_pressed)
                    spin(m_pressed);
                return 0;
            }
            return Control::wndProc(message, wParam, lParam);
        case WM_KEYDOWN:
            if (wParam == static_cast<WParam>(VK_UP) || wParam == static_cast<WParam>(VK_RIGHT)) {
                spin(1);
                return 0;
            }
            if (wParam == static_cast<WParam>(VK_DOWN) || wParam == static_cast<WParam>(VK_LEFT)) {
                spin(-1);
                return 0;
            }
            return Control::wndProc(message, wParam, lParam);
        case UDM_SETRANGE:
            // The 16-bit form takes the maximum from the low word and the minimum from the high
            // word, both sign-extended; the position is then clamped into the new range.
            m_max = static_cast<std::int16_t>(loWord(static_cast<std::uint64_t>(lParam)));
            m_min = static_cast<std::int16_t>(hiWord(static_cast<std::uint64_t>(lParam)));
            m_pos = clampPos(m_pos);
            return 0;
        case UDM_GETRANGE:
            return makeLResult(m_max, m_min);
        case UDM_SETRANGE32:
            // The 32-bit form takes the minimum from wParam and the maximum from lParam.
            m_min = static_cast<int>(static_cast<std::intptr_t>(wParam));
            m_max = static_cast<int>(lParam);
            m_pos = clampPos(m_pos);
            return 0;
        case UDM_GETRANGE32:
            if (wParam)
                *reinterpret_cast<int*>(wParam) = m_min;
            if (lParam)
                *reinterpret_cast<int*>(lParam) = m_max;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            // The old position is read from the buddy, which also refreshes m_pos. UDM_SETPOS
            // sign-extends a 16-bit value and returns only the low 16 bits of the old position.
            const int old = readBuddy(nullptr);
            const int value = message == UDM_SETPOS ? static_cast<std::int16_t>(loWord(static_cast<std::uint64_t>(lParam)))
                                                    : static_cast<int>(lParam);
            m_pos = clampPos(value);
            writeBuddy();
            return message == UDM_SETPOS ? (old & 0xFFFF) : old;
        }
        case UDM_GETPOS: {
            bool error = false;
            const int pos = readBuddy(&error);
            // The low word holds the position and the high word holds 1 when the buddy text did
            // not parse; in that case the position is the last m_pos.
            return makeLResult(pos, error ? 1 : 0);
        }
        case UDM_GETPOS32: {
            bool error = false;
            const int pos = readBuddy(&error);
            // lParam is treated as a pointer to a bool that receives the parse error.
            if (lParam)
                *reinterpret_cast<bool*>(lParam) = error;
            return pos;
        }
        case UDM_SETBUDDY: {
            const WindowHandle old = m_buddy;
            setBuddy(WindowHandle::fromParam(static_cast<std::uint64_t>(wParam)));
            // The new buddy goes through setBuddy, so alignment and the arrow-key hook apply to
            // it; the old handle is returned.
            return old.lParam();
        }
        case UDM_GETBUDDY:
            return m_buddy.lParam();
        case UDM_SETBASE: {
            const int old = m_base;
            // Bases other than 10 and 16 are ignored, but the buddy is still rewritten and the old
            // base is returned.
            if (wParam == 10 || wParam == 16)
                m_base = static_cast<int>(wParam);
            writeBuddy();
            return old;
        }
        case UDM_GETBASE:
            return m_base;
        case UDM_SETACCEL:
            // Acceleration is not stored: setting reports success and getting reports no entries.
            return 1;
        case UDM_GETACCEL:
            return 0;
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        // The background comes from the parent's WM_CTLCOLORSTATIC answer, with button-face
        // colours as the fallback.
        const Brush background = ctlColor(dc, WM_CTLCOLORSTATIC, syscolor::BtnFace, syscolor::BtnText);
        dc.fillRect(r, background);
        const bool horizontal = style() & UDS_HORZ;
        // The halves split at the midpoint; with an odd size the extra pixel goes to the second
        // half.
        const Rect first = horizontal ? Rect{r.left, r.top, r.left + r.width() / 2, r.bottom}
                                      : Rect{r.left, r.top, r.right, r.top + r.height() / 2};
        const Rect second = horizontal ? Rect{first.right, r.top, r.right, r.bottom} : Rect{r.left, first.bottom, r.right, r.bottom};
        const unsigned disabled = enabled() ? 0u : face::Disabled;
        // The first half (up / left) decreases with UDS_HORZ, increases otherwise.
        drawButtonFace(dc, first, disabled | ((horizontal ? m_pressed == -1 : m_pressed == 1) ? face::Pressed : 0u));
        drawButtonFace(dc, second, disabled | ((horizontal ? m_pressed == 1 : m_pressed == -1) ? face::Pressed : 0u));
        const ColorRef glyph = getSysColor(enabled() ? syscolor::BtnText : syscolor::GrayText);
        drawArrowGlyph(dc, first, horizontal ? VK_LEFT : VK_UP, glyph);
        drawArrowGlyph(dc, second, horizontal ? VK_RIGHT : VK_DOWN, glyph);
    }

private:
    // +1: the up (or right) button; -1: the down (or left) one.
    bool upperHalf(Point p) const
    {
        // True for the half that spins +1. With UDS_HORZ the exact midpoint counts as right;
        // vertically it counts as the bottom. For example, with height 20, y 0 to 9 is upper.
        const Rect r = client();
        if (style() & UDS_HORZ)
            return p.x >= r.left + r.width() / 2;
        return p.y < r.top + r.height() / 2;
    }

    // The bounds do not depend on order, so the default range 100..0 clamps to 0..100.
    int clampPos(int pos) const { return std::clamp(pos, std::min(m_min, m_max), std::max(m_min, m_max)); }

    void endPress()
    {
        m_pressed = 0;
        killTimer(m_hwnd, RepeatTimer);
        invalidate();
        // SB_ENDSCROLL is sent even when the press never changed the position.
        sendScroll(SB_ENDSCROLL);
    }

    void spin(int direction)
    {
        bool error = false;
        // Typed edits in the buddy count, because the buddy is read back before each step.
        const int current = readBuddy(&error);
        m_pos = clampPos(current);
        // The up arrow moves towards the maximum.
        const int delta = m_max >= m_min ? direction : -direction;
        int target = m_pos + delta;
        const int lo = std::min(m_min, m_max);
        const int hi = std::max(m_min, m_max);
        // Out of range, UDS_WRAP jumps to the other end; for example, range 0..10 at 10 going up
        // gives 0. Without it the target is clamped, leaving it equal to the position.
        if (target < lo || target > hi) {
            if (!(style() & UDS_WRAP))
                target = std::clamp(target, lo, hi);
            else
                target = target < lo ? hi : lo;
        }
        NMUPDOWN info;
        info.iPos = m_pos;
        info.iDelta = target - m_pos;
        // The parent sees the current position and the delta, even a zero delta at a bound; a
        // nonzero answer refuses. alive() is checked because the handler may destroy the control.
        if (notify(info.hdr, UDN_DELTAPOS) != 0 || !alive())
            return;
        if (target == m_pos)
            return;
        m_pos = target;
        writeBuddy();
        sendScroll(SB_THUMBPOSITION);
    }

    void sendScroll(std::uint16_t code)
    {
        const WindowHandle p = parent();
        if (p)
            sendMessage(p, (style() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, makeWParam(code, m_pos), m_hwnd.lParam());
    }

    std::string formatPos() const
    {
        char buffer[32];
        if (m_base == 16) {
            // Hex shows the low 16 bits, at least four digits; for example, 255 gives "0x00FF" and
            // -1 gives "0xFFFF".
            std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(m_pos) & 0xFFFFu);
            return buffer;
        }
        std::snprintf(buffer, sizeof buffer, "%d", m_pos);
        std::string digits = buffer;
        if (style() & UDS_NOTHOUSANDS)
            return digits;
        // A comma goes before each digit whose remaining count is a multiple of three, after any
        // minus sign; for example, -1234567 gives "-1,234,567".
        const std::size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
        std::string out = digits.substr(0, start);
        for (std::size_t i = start; i < digits.size(); ++i) {
            if (i > start && (digits.size() - i) % 3 == 0)
                out.push_back(',');
            out.push_back(digits[i]);
        }
        return out;
    }

    void writeBuddy()
    {
        if ((style() & UDS_SETBUDDYINT) && isWindow(m_buddy))
            setWindowText(m_buddy, formatPos());
    }

    // The position: read back from the buddy's text with UDS_SETBUDDYINT.
    int readBuddy(bool* error)
    {
        if (error)
            *error = false;
        if (!(style() & UDS_SETBUDDYINT) || !isWindow(m_buddy))
            return m_pos;
        // Commas are stripped so formatted text parses again; base 16 lets strtol accept the "0x"
        // prefix. Empty text or trailing characters set the error and keep m_pos.
        std::string text = getWindowText(m_buddy);
        std::erase(text, ',');
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, m_base == 16 ? 16 : 10);
        if (text.empty() || (end && *end != '\0')) {
            if (error)
                *error = true;
            return m_pos;
        }
        // A parsed value is clamped and also stored, so reading updates the position.
        m_pos = clampPos(static_cast<int>(value));
        return m_pos;
    }

    void setBuddy(WindowHandle buddy)
    {
        m_buddy = buddy;
        if (!isWindow(buddy))
            return;
        // The buddy is narrowed by this control's width and the control is moved into the freed
        // strip at the buddy's height, in the parent's client coordinates.
        if (style() & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
            const WindowHandle p = parent();
            Rect b = mapWindowRect(WindowHandle{}, p, getWindowRect(buddy));
            const int width = getWindowRect(m_hwnd).width();
            if (style() & UDS_ALIGNRIGHT) {
                moveWindow(buddy, b.left, b.top, b.width() - width, b.height());
                moveWindow(m_hwnd, b.right - width, b.top, width, b.height());
            } else {
                moveWindow(buddy, b.left + width, b.top, b.width() - width, b.height());
                moveWindow(m_hwnd, b.left, b.top, width, b.height());
            }
        }
        if (style() & UDS_ARROWKEYS) {
            const WindowProc old = getWindowProc(buddy);
            const WindowHandle self = m_hwnd;
            // The hook looks the control up by handle on each key, so after the control is gone
            // keys pass through. Only Up and Down spin; isWindow is checked again because spin's
            // notification may destroy the control.
            setWindowProc(buddy, [old, self](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) -> LResult {
                if (message == WM_KEYDOWN && (wParam == static_cast<WParam>(VK_UP) || wParam == static_cast<WParam>(VK_DOWN))) {
                    if (auto* spinner = dynamic_cast<UpDown*>(controlOf(self))) {
                        spinner->spin(wParam == static_cast<WParam>(VK_UP) ? 1 : -1);
                        if (isWindow(self))
                            spinner->sendScroll(SB_ENDSCROLL);
                        return 0;
                    }
                }
                return callWindowProc(old, hwnd, message, wParam, lParam);
            });
        }
    }

    // Default range 100..0. m_pressed is 0 when no button is held, otherwise the held button's
    // direction, +1 or -1.
    int m_min = 100;
    int m_max = 0;
    int m_pos = 0;
    int m_base = 10;
    int m_pressed = 0;
    Point m_last;
    WindowHandle m_buddy;
};

} // namespace

void registerUpDown()
{
    registerControlClass<UpDown>("msctls_updown32");
}

} // namespace quen::winsys::controls
