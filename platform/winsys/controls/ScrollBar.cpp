// The "ScrollBar" class: horizontal (SBS_HORZ) and vertical (SBS_VERT) scroll bar controls.
// Like the system's, the control does not move itself: it tells its parent what the user
// asks for (WM_HSCROLL / WM_VSCROLL with SB_LINEUP ... SB_ENDSCROLL, lParam the control) and
// the parent sets the new position (SBM_SETPOS, SBM_SETSCROLLINFO). Arrows and the track
// repeat while the button is held; dragging the thumb sends SB_THUMBTRACK and, at the end,
// SB_THUMBPOSITION.

#include <algorithm>

#include "platform/winsys/controls/ControlBase.h"

namespace quen::winsys::controls {

namespace {

// Timer id for auto-repeat: the first repeat comes FirstRepeatMs after the press, then one every
// RepeatMs while the button stays down.
constexpr std::uintptr_t RepeatTimer = 1;
constexpr std::uint32_t FirstRepeatMs = 350;
constexpr std::uint32_t RepeatMs = 50;
// Smallest thumb length in pixels, unless the track itself is shorter.
constexpr int MinThumb = 10;

// Parts in the order they lie along the bar; hitTest returns one, and m_pressed keeps the one the
// button went down on.
enum class Part { None, LineUp, PageUp, Thumb, PageDown, LineDown };

class ScrollBar : public Control {
public:
    using Control::Control;

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        case WM_GETDLGCODE:
            // Asks the dialog to pass arrow keys here so WM_KEYDOWN can turn them into scroll
            // requests.
            return DLGC_WANTARROWS;
        case SBM_SETPOS: {
            const int old = m_pos;
            // lParam is the redraw flag; the position is clamped to m_min .. maxPos() and the old
            // value returned.
            m_pos = clampPos(static_cast<int>(static_cast<std::intptr_t>(wParam)));
            if (lParam && old != m_pos)
                invalidate();
            return old;
        }
        case SBM_GETPOS:
            return m_pos;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW: {
            // Both forms store the new range and re-clamp the position, but only the REDRAW form
            // repaints; each returns the position from before clamping.
            m_min = static_cast<int>(static_cast<std::intptr_t>(wParam));
            m_max = static_cast<int>(lParam);
            const int old = m_pos;
            m_pos = clampPos(m_pos);
            if (message == SBM_SETRANGEREDRAW)
                invalidate();
            return old;
        }
        case SBM_GETRANGE:
            if (wParam)
                *reinterpret_cast<int*>(wParam) = m_min;
            if (lParam)
                *reinterpret_cast<int*>(lParam) = m_max;
            return 0;
        case SBM_ENABLE_ARROWS:
            // Reports success without changing any state.
            return 1;
        case SBM_SETSCROLLINFO: {
            const auto* info = reinterpret_cast<const ScrollInfo*>(lParam);
            if (!info)
                return m_pos;
            // Range and page are applied before the position is clamped, so the position is
            // checked against the new limits whichever fields the mask holds.
            if (info->mask & SIF_RANGE) {
                m_min = info->min;
                m_max = info->max;
            }
            if (info->mask & SIF_PAGE)
                m_page = static_cast<int>(std::min<std::uint32_t>(info->page, 0x7FFFFFFF));
            if (info->mask & SIF_POS)
                m_pos = info->pos;
            m_pos = clampPos(m_pos);
            // wParam is the redraw flag; the clamped position is returned.
            if (wParam)
                invalidate();
            return m_pos;
        }
        case SBM_GETSCROLLINFO: {
            auto* info = reinterpret_cast<ScrollInfo*>(lParam);
            if (!info)
                return 0;
            if (info->mask & SIF_RANGE) {
                info->min = m_min;
                info->max = m_max;
            }
            if (info->mask & SIF_PAGE)
                info->page = static_cast<std::uint32_t>(m_page);
            if (info->mask & SIF_POS)
                info->pos = m_pos;
            if (info->mask & SIF_TRACKPOS)
                info->trackPos = m_dragging ? m_trackPos : m_pos;
            return 1;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // A disabled bar, or one whose page covers its whole range, ignores clicks.
            if (!usable())
                return 0;
            if (style() & WS_TABSTOP)
                setFocus(m_hwnd);
            const Point p{getXLParam(lParam), getYLParam(lParam)};
            m_pressed = hitTest(p);
            if (m_pressed == Part::None)
                return 0;
            // Capture keeps mouse moves and the button-up coming here even when the pointer leaves
            // the bar.
            setCapture(m_hwnd);
            if (m_pressed == Part::Thumb) {
                m_dragging = true;
                m_trackPos = m_pos;
                // The offset from the thumb's leading edge to the click keeps the thumb from
                // jumping under the pointer when the drag starts.
                m_dragOffset = along(p) - (vertical() ? thumbRect().top : thumbRect().left);
            } else {
                m_lastPoint = p;
                // Arrows and track act immediately on the press, then the timer repeats them, its
                // first tick after the longer delay.
                act();
                setTimer(m_hwnd, RepeatTimer, FirstRepeatMs);
            }
            invalidate();
            return 0;
        }
        case WM_MOUSEMOVE:
            if (m_dragging) {
                // The mouse position minus the offset is where the thumb would start; only a
                // changed position is sent, and m_pos is left for the parent to set.
                const int pos = posFromThumb(along({getXLParam(lParam), getYLParam(lParam)}) - m_dragOffset);
                if (pos != m_trackPos) {
                    m_trackPos = pos;
                    send(SB_THUMBTRACK, pos);
                }
            } else if (m_pressed != Part::None) {
                // Remembered so the timer repeats only while the pointer stays over the pressed
                // part.
                m_lastPoint = {getXLParam(lParam), getYLParam(lParam)};
            }
            return 0;
        case WM_LBUTTONUP:
            if (m_pressed != Part::None)
                endTracking();
            return 0;
        case WM_CAPTURECHANGED:
            // Capture went to another window, so tracking ends without releasing a capture this
            // control no longer holds.
            if (m_pressed != Part::None && getCapture() != m_hwnd)
                endTracking(false);
            return 0;
        case WM_TIMER:
            if (wParam == RepeatTimer) {
                // Each tick re-arms the timer at the short interval. A page press stops repeating
                // once the parent has moved the thumb under the pointer, because hitTest then
                // returns Thumb.
                setTimer(m_hwnd, RepeatTimer, RepeatMs);
                if (m_pressed != Part::None && m_pressed != Part::Thumb && hitTest(m_lastPoint) == m_pressed)
                    act();
                return 0;
            }
            return Control::wndProc(message, wParam, lParam);
        case WM_KEYDOWN:
            switch (static_cast<int>(wParam)) {
            case VK_UP:
            case VK_LEFT: send(SB_LINEUP, 0); break;
            case VK_DOWN:
            case VK_RIGHT: send(SB_LINEDOWN, 0); break;
            case VK_PRIOR: send(SB_PAGEUP, 0); break;
            case VK_NEXT: send(SB_PAGEDOWN, 0); break;
            case VK_HOME: send(SB_TOP, 0); break;
            case VK_END: send(SB_BOTTOM, 0); break;
            default: return Control::wndProc(message, wParam, lParam);
            }
            // Each handled key sends its request and then SB_ENDSCROLL; alive() is checked in
            // between, after the parent has handled the first message, so nothing is sent from a
            // control that is no longer alive.
            if (alive())
                send(SB_ENDSCROLL, 0);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Repaints to add or remove the focus rectangle.
            invalidate();
            return 0;
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        const ColorRef face = getSysColor(syscolor::BtnFace);
        const ColorRef track = blend(getSysColor(syscolor::ScrollBar), getSysColor(syscolor::Window), 0.65);
        dc.fillSolidRect(r, track);
        const bool active = usable();
        // Arrow glyphs turn gray when the bar is not usable, and the thumb is then not drawn.
        const ColorRef glyph = active ? blend(getSysColor(syscolor::BtnText), face, 0.35) : getSysColor(syscolor::GrayText);
        const Rect up = arrowRect(true);
        const Rect down = arrowRect(false);
        // Only a pressed arrow gets a darker background; a pressed track area does not.
        if (m_pressed == Part::LineUp)
            dc.fillSolidRect(up, blend(getSysColor(syscolor::ScrollBar), getSysColor(syscolor::BtnShadow), 0.4));
        if (m_pressed == Part::LineDown)
            dc.fillSolidRect(down, blend(getSysColor(syscolor::ScrollBar), getSysColor(syscolor::BtnShadow), 0.4));
        drawArrowGlyph(dc, up, vertical() ? VK_UP : VK_LEFT, glyph);
        drawArrowGlyph(dc, down, vertical() ? VK_DOWN : VK_RIGHT, glyph);
        if (!active)
            return;
        const Rect thumb = thumbRect();
        if (!thumb.isEmpty()) {
            const ColorRef thumbColor = m_pressed == Part::Thumb
                                            ? blend(getSysColor(syscolor::ScrollBar), getSysColor(syscolor::BtnShadow), 0.6)
                                            : getSysColor(syscolor::ScrollBar);
            // The thumb is drawn 2 pixels narrower on each side across the bar.
            const Rect inset = vertical() ? thumb.inflate(-2, 0) : thumb.inflate(0, -2);
            dc.fillSolidRect(inset, thumbColor);
        }
        if (focused())
            dc.drawFocusRect(thumb.isEmpty() ? r : thumb);
    }

private:
    bool vertical() const { return style() & SBS_VERT; }
    int along(Point p) const { return vertical() ? p.y : p.x; }

    // The highest position the thumb can reach (max - page + 1 with a page).
    int maxPos() const { return std::max(m_min, m_page > 0 ? m_max - m_page + 1 : m_max); }
    // Used by each message that sets the range or position. Range 0 .. 99 with page 10 gives
    // maxPos 90, and std::max keeps maxPos from falling below m_min when the page is larger than
    // the range.
    int clampPos(int pos) const { return std::clamp(pos, m_min, maxPos()); }
    // A page larger than max - min makes the bar unusable: no thumb and no clicks.
    bool usable() const { return enabled() && m_max > m_min && (m_page == 0 || m_page <= m_max - m_min); }

    // Arrows are square, as long as the bar is thick, but at most half its length so both fit: a
    // vertical bar 17 wide and 30 tall gets 15-pixel arrows.
    int arrowLength() const
    {
        const Rect r = client();
        const int thickness = vertical() ? r.width() : r.height();
        const int length = vertical() ? r.height() : r.width();
        return std::min(thickness, length / 2);
    }

    Rect arrowRect(bool first) const
    {
        const Rect r = client();
        const int a = arrowLength();
        if (vertical())
            return first ? Rect{r.left, r.top, r.right, r.top + a} : Rect{r.left, r.bottom - a, r.right, r.bottom};
        return first ? Rect{r.left, r.top, r.left + a, r.bottom} : Rect{r.right - a, r.top, r.right, r.bottom};
    }

    // The track between the arrows, as [start, end) along the bar.
    std::pair<int, int> trackSpan() const
    {
        // Because each arrow takes at most half the length, the track length is never negative.
        const Rect r = client();
        const int a = arrowLength();
        return vertical() ? std::pair{r.top + a, r.bottom - a} : std::pair{r.left + a, r.right - a};
    }

    int thumbLength() const
    {
        const auto [start, end] = trackSpan();
        const int track = end - start;
        // range counts positions inclusively, so 0 .. 99 is 100.
        const int range = m_max - m_min + 1;
        // With a page, the thumb's share of the track matches page / range: track 200, page 10,
        // range 100 gives 20. Without one, it is as long as the bar is thick, at least MinThumb
        // and at most the track.
        int length = m_page > 0 ? static_cast<int>(static_cast<long long>(track) * m_page / std::max(1, range))
                                : std::min(track, std::max(MinThumb, vertical() ? client().width() : client().height()));
        // The thumb may fall below MinThumb only when the track itself is shorter.
        length = std::clamp(length, std::min(MinThumb, track), track);
        return length;
    }

    Rect thumbRect() const
    {
        const auto [start, end] = trackSpan();
        const int length = thumbLength();
        const int free = end - start - length;
        if (free < 0)
            return {};
        // While dragging, the thumb follows m_trackPos rather than m_pos.
        const int pos = m_dragging ? m_trackPos : m_pos;
        const int span = maxPos() - m_min;
        // The free space is shared in proportion: free 180 and position 45 in 0 .. maxPos 90 give
        // offset 90.
        const int offset = span > 0 ? static_cast<int>(static_cast<long long>(free) * (pos - m_min) / span) : 0;
        const Rect r = client();
        return vertical() ? Rect{r.left, start + offset, r.right, start + offset + length}
                          : Rect{start + offset, r.top, start + offset + length, r.bottom};
    }

    int posFromThumb(int thumbStart) const
    {
        const auto [start, end] = trackSpan();
        const int free = end - start - thumbLength();
        // With no room to move, every thumb place maps to the minimum.
        if (free <= 0)
            return m_min;
        const int span = maxPos() - m_min;
        // The thumb's start is clamped into the free space, so dragging past either end yields
        // m_min or maxPos().
        const long long offset = std::clamp(thumbStart - start, 0, free);
        // Inverse of thumbRect, rounded to nearest: offset 90, span 90 and free 180 give (8100 +
        // 90) / 180 = 45.
        return m_min + static_cast<int>((offset * span + free / 2) / free);
    }

    Part hitTest(Point p) const
    {
        if (!client().contains(p))
            return Part::None;
        // Arrows are tested before the thumb; any other point in the track is a page part, chosen
        // by which side of the thumb's leading edge it lies on.
        if (arrowRect(true).contains(p))
            return Part::LineUp;
        if (arrowRect(false).contains(p))
            return Part::LineDown;
        const Rect thumb = thumbRect();
        if (thumb.contains(p))
            return Part::Thumb;
        return along(p) < (vertical() ? thumb.top : thumb.left) ? Part::PageUp : Part::PageDown;
    }

    void act()
    {
        // Sends the pressed part's request; Thumb and None send nothing.
        switch (m_pressed) {
        case Part::LineUp: send(SB_LINEUP, 0); break;
        case Part::LineDown: send(SB_LINEDOWN, 0); break;
        case Part::PageUp: send(SB_PAGEUP, 0); break;
        case Part::PageDown: send(SB_PAGEDOWN, 0); break;
        default: break;
        }
        invalidate();
    }

    void endTracking(bool release = true)
    {
        const bool dragged = m_dragging;
        // m_pressed is cleared before releaseCapture, so a WM_CAPTURECHANGED arriving from the
        // release finds no tracking and does not end it a second time.
        m_pressed = Part::None;
        killTimer(m_hwnd, RepeatTimer);
        if (release && getCapture() == m_hwnd)
            releaseCapture();
        invalidate();
        if (dragged)
            send(SB_THUMBPOSITION, m_trackPos); // SIF_TRACKPOS still answers the drag's position
        // m_dragging is cleared only after SB_THUMBPOSITION has gone out; SB_ENDSCROLL closes
        // every press, dragged or not, when the control is still alive.
        m_dragging = false;
        if (alive())
            send(SB_ENDSCROLL, 0);
    }

    void send(std::uint16_t code, int pos)
    {
        // Code and position share wParam through makeWParam, and lParam carries this control's
        // handle so the parent can tell which bar sent it; without a parent nothing is sent.
        const WindowHandle p = parent();
        if (p)
            sendMessage(p, vertical() ? WM_VSCROLL : WM_HSCROLL, makeWParam(code, pos), m_hwnd.lParam());
    }

    int m_min = 0;
    int m_max = 100;
    // 0 means no page: maxPos() is m_max and the thumb has a fixed length.
    int m_page = 0;
    int m_pos = 0;
    // Meaningful only while m_dragging: where the thumb is drawn and what SB_THUMBTRACK reports.
    int m_trackPos = 0;
    int m_dragOffset = 0;
    bool m_dragging = false;
    Part m_pressed = Part::None;
    // Last pointer position during an arrow or track press, checked by each timer tick.
    Point m_lastPoint;
};

} // namespace

void registerScrollBar()
{
    // Windows created with this class name get the ScrollBar implementation.
    registerControlClass<ScrollBar>("ScrollBar");
}

} // namespace quen::winsys::controls
