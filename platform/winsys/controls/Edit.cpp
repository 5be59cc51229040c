// The "Edit" class: single-line (scrolls sideways) and multi-line (hard line breaks "\r\n"
// or "\n", word wrap unless ES_AUTOHSCROLL, vertical scrolling) text fields with a caret,
// selection by keyboard (Shift, Ctrl for words) and mouse (drag, double-click for a word),
// the text clipboard (CF_TEXT as UTF-8: Ctrl+C/X/V, Shift+Del, Ctrl+Ins, Shift+Ins), Ctrl+A,
// one level of undo (Ctrl+Z), ES_NUMBER, ES_READONLY, ES_PASSWORD, ES_UPPERCASE/LOWERCASE,
// a text limit (EN_MAXTEXT) and the EM_ messages. Positions count bytes of the UTF-8 text
// and always fall on character boundaries. Changes by the user, WM_SETTEXT and
// EM_REPLACESEL send EN_UPDATE and EN_CHANGE.

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/core/Clipboard.h"

namespace quen::winsys::controls {

namespace {

// Keeps the whole text as one UTF-8 string with an anchor and a caret given as byte offsets, and
// derives everything else from them on demand. lines() lays the text out lazily into Line ranges.
// A single-line field gets one range, and a multi-line field gets one per hard break or wrapped
// piece. The layout is rebuilt whenever m_layoutValid is cleared by a text, font, size or
// password-character change, and positions, points, painting and scrolling all read that cached
// list. Each text change goes through WM_SETTEXT, replaceSelection or undo, which end in
// textChanged: it stores the text in the window, drops the layout, scrolls to the caret and sends
// EN_UPDATE and then EN_CHANGE. Since the parent may destroy the control while handling a
// notification, several steps after one check alive() first.
constexpr std::size_t DefaultLimit = 32767;
constexpr std::size_t NoLimit = 0x7FFFFFFE;
constexpr int MarginX = 3;
constexpr int MarginY = 1;

bool isWordChar(char32_t c)
{
    // Word characters are the underscore, ASCII digits, lower-case ASCII letters, anything
    // foldCase changes (the upper-case letters it knows) and every code point from U+00DF up. So
    // 'A' counts because it folds to 'a', while space, punctuation and symbols below U+00DF do
    // not.
    return c == '_' || (c >= '0' && c <= '9') || foldCase(c) != c || (c >= 'a' && c <= 'z') || c >= 0x00DF;
}

class Edit : public Control {
public:
    using Control::Control;

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        LResult frameResult = 0;
        // The frame is handled before the switch; for an unframed field fieldFrameNonClient
        // returns false and the message falls through.
        if ((message == WM_NCCALCSIZE || message == WM_NCPAINT) &&
            fieldFrameNonClient(*this, message, wParam, lParam, frameResult))
            return frameResult;
        switch (message) {
        case WM_NCCREATE: {
            const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
            // The initial text is the window name from the create struct. ES_PASSWORD starts the
            // field with '*' as its mask character.
            m_text = cs && cs->name ? cs->name : "";
            if (style() & ES_PASSWORD)
                m_passwordChar = '*';
            m_layoutValid = false;
            return Control::wndProc(message, wParam, lParam);
        }
        case WM_GETDLGCODE: {
            LResult code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            const auto* msg = reinterpret_cast<const Message*>(lParam);
            // Multi-line fields with ES_WANTRETURN claim all keys only for a Return key-down, so
            // Return reaches the field instead of the dialog's default button.
            if (multiLine() && msg && msg->message == WM_KEYDOWN && msg->wParam == static_cast<WParam>(VK_RETURN) &&
                (style() & ES_WANTRETURN))
                code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            // A null text clears the field. Selection, scroll, modified flag and undo are all
            // reset, and the text limit is not applied here.
            m_text = text ? text : "";
            m_anchor = m_caret = 0;
            m_scrollX = 0;
            m_firstLine = 0;
            m_modified = false;
            m_canUndo = false;
            textChanged(true);
            return 1;
        }
        case WM_GETTEXT: {
            char* buffer = reinterpret_cast<char*>(lParam);
            if (!buffer || wParam == 0)
                return 0;
            // wParam is the buffer size including the terminator, so at most wParam - 1 bytes are
            // copied, snapped back so a character is never cut. For "aé" (3 bytes) and wParam 3,
            // the limit 2 falls inside 'é' and snaps to 1, so only "a" is copied and 1 is
            // returned.
            const std::size_t n = snapToChar(m_text, std::min<std::size_t>(m_text.size(), wParam - 1));
            std::memcpy(buffer, m_text.data(), n);
            buffer[n] = '\0';
            return static_cast<LResult>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LResult>(m_text.size());
        case WM_SIZE:
        case WM_SETFONT: {
            // Only WM_SETFONT goes to the base, which stores the font. Both a size and a font
            // change alter the widths, so the layout is dropped and the caret is brought back into
            // view.
            const LResult result = message == WM_SETFONT ? Control::wndProc(message, wParam, lParam) : 0;
            m_layoutValid = false;
            ensureCaretVisible();
            invalidate();
            return result;
        }
        case WM_SETFOCUS:
            invalidate();
            // The frame colour depends on focus, so the non-client border is repainted as well as
            // the client area.
            repaintFrame();
            notifyCommand(EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            invalidate();
            repaintFrame();
            notifyCommand(EN_KILLFOCUS);
            return 0;
        case WM_ENABLE:
            invalidate();
            repaintFrame();
            return 0;
        case WM_KEYDOWN:
            onKeyDown(static_cast<int>(wParam));
            return 0;
        case WM_CHAR:
            onChar(static_cast<char32_t>(wParam));
            return 0;
        case WM_LBUTTONDOWN: {
            setFocus(m_hwnd);
            // Taking the focus sends EN_SETFOCUS to the parent, which may destroy the control, so
            // it is checked before capturing. With Shift held the existing anchor is kept and the
            // click only moves the caret.
            if (!alive())
                return 0;
            setCapture(m_hwnd);
            m_mouseSelecting = true;
            const std::size_t pos = posFromPoint({getXLParam(lParam), getYLParam(lParam)});
            setSelection(getKeyState(VK_SHIFT) < 0 ? m_anchor : pos, pos);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            const std::size_t pos = posFromPoint({getXLParam(lParam), getYLParam(lParam)});
            selectWordAt(pos);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (m_mouseSelecting)
                setSelection(m_anchor, posFromPoint({getXLParam(lParam), getYLParam(lParam)}));
            return 0;
        case WM_LBUTTONUP:
            if (m_mouseSelecting) {
                m_mouseSelecting = false;
                releaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            m_mouseSelecting = false;
            return 0;
        case WM_MOUSEWHEEL:
            if (multiLine()) {
                // Three lines per wheel notch; a negative delta (toward the user) scrolls down.
                // For example -(-120) / 120 * 3 = 3. Integer division makes a partial delta such
                // as 60 scroll nothing.
                scrollLines(-getWheelDeltaWParam(wParam) / WHEEL_DELTA * 3);
                return 0;
            }
            return Control::wndProc(message, wParam, lParam);
        case WM_COPY:
            copy();
            return 0;
        case WM_CUT:
            // The selection is removed only if copy succeeded, so an empty selection, a password
            // field or an unavailable clipboard cut nothing.
            if (copy() && !readOnly())
                replaceSelection("", true);
            return 0;
        case WM_PASTE:
            paste();
            return 0;
        case WM_CLEAR:
            if (!readOnly())
                replaceSelection("", true);
            return 0;
        case WM_UNDO:
        case EM_UNDO:
            return undo() ? 1 : 0;
        case EM_CANUNDO:
            return m_canUndo ? 1 : 0;
        case EM_EMPTYUNDOBUFFER:
            m_canUndo = false;
            return 0;
        case EM_GETSEL: {
            // Either pointer may be null. The return value packs start and end into its low and
            // high words, and is -1 when either one exceeds 0xFFFF and cannot be packed.
            const auto start = static_cast<std::uint32_t>(std::min(m_anchor, m_caret));
            const auto end = static_cast<std::uint32_t>(std::max(m_anchor, m_caret));
            if (wParam)
                *reinterpret_cast<std::uint32_t*>(wParam) = start;
            if (lParam)
                *reinterpret_cast<std::uint32_t*>(lParam) = end;
            return (start > 0xFFFF || end > 0xFFFF) ? -1 : makeLResult(static_cast<int>(start), static_cast<int>(end));
        }
        case EM_SETSEL: {
            const auto start = static_cast<std::intptr_t>(wParam);
            const auto end = static_cast<std::intptr_t>(lParam);
            // A start of -1 removes the selection and keeps the caret where it is. Any other
            // negative value means the end of the text, and other values are snapped to character
            // starts. The caret is placed at end, so it may come before the anchor.
            if (start == -1) {
                setSelection(m_caret, m_caret);
                return 0;
            }
            const auto clampPos = [&](std::intptr_t p) {
                return p < 0 ? m_text.size() : snapToChar(m_text, static_cast<std::size_t>(p));
            };
            setSelection(clampPos(start), clampPos(end));
            return 0;
        }
        case EM_REPLACESEL: {
            const char* text = reinterpret_cast<const char*>(lParam);
            // user is false, so the replacement works on a read-only field too. wParam decides
            // whether an undo snapshot is taken.
            replaceSelection(text ? text : "", false, wParam != 0);
            return 0;
        }
        case EM_LIMITTEXT:
            // Zero means no limit. Text already longer than the new limit is kept; only later
            // insertions are cut.
            m_limit = wParam ? static_cast<std::size_t>(wParam) : NoLimit;
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LResult>(m_limit);
        case EM_SETREADONLY: {
            const std::uint32_t s = style();
            // Only the style bit changes; paint reads it and switches to the greyed background.
            setWindowLongPtr(m_hwnd, GWL_STYLE, wParam ? (s | ES_READONLY) : (s & ~ES_READONLY));
            invalidate();
            return 1;
        }
        case EM_GETMODIFY:
            return m_modified ? 1 : 0;
        case EM_SETMODIFY:
            m_modified = wParam != 0;
            return 0;
        case EM_GETLINECOUNT:
            return static_cast<LResult>(lines().size());
        case EM_LINEINDEX: {
            const auto line = static_cast<std::intptr_t>(wParam);
            // A negative line means the caret's line. A line at or past the line count gives -1.
            const std::size_t index = line < 0 ? lineOf(m_caret) : static_cast<std::size_t>(line);
            return index < lines().size() ? static_cast<LResult>(lines()[index].start) : -1;
        }
        case EM_LINELENGTH: {
            const auto pos = static_cast<std::intptr_t>(wParam);
            // The length in bytes of the display line that holds the position, without its line
            // break.
            const Line& line = lines()[lineOf(pos < 0 ? m_caret : std::min<std::size_t>(pos, m_text.size()))];
            return static_cast<LResult>(line.end - line.start);
        }
        case EM_GETLINE: {
            char* buffer = reinterpret_cast<char*>(lParam);
            if (!buffer || wParam >= lines().size())
                return 0;
            // The first two bytes of the buffer carry its size in bytes. The line is copied
            // without a terminator, and the count copied is returned; a line number past the end
            // copies nothing.
            std::uint16_t size = 0;
            std::memcpy(&size, buffer, sizeof size);
            const Line& line = lines()[wParam];
            const std::size_t n = std::min<std::size_t>(size, line.end - line.start);
            std::memcpy(buffer, m_text.data() + line.start, n);
            return static_cast<LResult>(n);
        }
        case EM_LINEFROMCHAR: {
            const auto pos = static_cast<std::intptr_t>(wParam);
            return static_cast<LResult>(lineOf(pos < 0 ? m_caret : std::min<std::size_t>(pos, m_text.size())));
        }
        case EM_GETFIRSTVISIBLELINE:
            // A single-line field answers with the character position at the text area's top left
            // instead of a line number.
            return multiLine() ? m_firstLine : static_cast<LResult>(posFromPoint({textArea().left, textArea().top}));
        case EM_LINESCROLL:
            if (multiLine())
                scrollLines(static_cast<int>(static_cast<std::intptr_t>(lParam)));
            // Scrolls by lParam lines; a single-line field does nothing but still returns 1.
            return 1;
        case EM_SCROLLCARET:
            ensureCaretVisible();
            invalidate();
            return 1;
        case EM_SETPASSWORDCHAR: {
            // A zero character clears ES_PASSWORD and non-zero sets it. The layout is dropped
            // because masked text has different widths.
            m_passwordChar = static_cast<char32_t>(wParam);
            const std::uint32_t s = style();
            setWindowLongPtr(m_hwnd, GWL_STYLE, m_passwordChar ? (s | ES_PASSWORD) : (s & ~ES_PASSWORD));
            m_layoutValid = false;
            invalidate();
            return 0;
        }
        case EM_GETPASSWORDCHAR:
            return m_passwordChar;
        case EM_POSFROMCHAR: {
            // Client coordinates of the position's top left, packed as x in the low word and y in
            // the high word.
            const Point p = pointFromPos(std::min<std::size_t>(wParam, m_text.size()));
            return makeLResult(p.x, p.y);
        }
        case EM_CHARFROMPOS: {
            const std::size_t pos = posFromPoint({getXLParam(lParam), getYLParam(lParam)});
            return makeLResult(static_cast<int>(pos), static_cast<int>(lineOf(pos)));
        }
        case EM_GETRECT:
            if (lParam)
                *reinterpret_cast<Rect*>(lParam) = textArea();
            return 0;
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        const bool grey = readOnly() || !enabled();
        // The parent chooses the background: WM_CTLCOLORSTATIC with the button face colour for
        // read-only or disabled fields, WM_CTLCOLOREDIT with the window colour otherwise.
        const Brush background = grey ? ctlColor(dc, WM_CTLCOLORSTATIC, syscolor::BtnFace, syscolor::WindowText)
                                      : ctlColor(dc, WM_CTLCOLOREDIT, syscolor::Window, syscolor::WindowText);
        if (!enabled())
            dc.setTextColor(getSysColor(syscolor::GrayText));
        const ColorRef textColor = dc.textColor();
        dc.fillRect(r, background);
        const Rect area = textArea();
        dc.saveDC();
        // Clipping to the text area keeps scrolled or partly shown lines out of the margins.
        dc.intersectClipRect(area);
        const int height = lineHeight(font());
        const std::size_t selStart = std::min(m_anchor, m_caret);
        const std::size_t selEnd = std::max(m_anchor, m_caret);
        const bool showSelection = selStart != selEnd && (focused() || (style() & ES_NOHIDESEL));
        const std::vector<Line>& all = lines();
        // Lines are drawn from the first visible one until a line's top reaches the area's bottom.
        for (std::size_t i = firstVisibleLine(); i < all.size(); ++i) {
            const Line& line = all[i];
            const int y = lineTop(i);
            if (y >= area.bottom)
                break;
            const int x = lineLeft(line);
            const std::string shown = displayText(line.start, line.end);
            dc.setTextColor(textColor);
            dc.textOut(x, y, shown);
            // The line is drawn normally first, then the selected band is filled and the same text
            // drawn again in the highlight colour, clipped to the band, so a glyph cut by the
            // selection edge is split cleanly. Testing line.end + 1 includes a selection that
            // starts just at the line's end, where only the line break is selected.
            if (showSelection && selStart < line.end + 1 && selEnd > line.start) {
                const std::size_t a = std::max(selStart, line.start);
                const std::size_t b = std::min(selEnd, line.end);
                const int x1 = x + widthOf(line.start, a);
                int x2 = x + widthOf(line.start, b);
                if (selEnd > line.end && multiLine() && i + 1 < all.size())
                    x2 += 4; // the selected line break
                if (x2 > x1) {
                    const Rect band{x1, y, x2, y + height};
                    dc.fillSolidRect(band, getSysColor(syscolor::Highlight));
                    dc.saveDC();
                    dc.intersectClipRect(band);
                    dc.setTextColor(getSysColor(syscolor::HighlightText));
                    dc.textOut(x, y, shown);
                    dc.restoreDC(-1);
                }
            }
        }
        if (focused() && enabled()) {
            const Point caret = pointFromPos(m_caret);
            // The caret is a 1-pixel bar one line high, shown only while the field is focused and
            // enabled.
            dc.fillSolidRect({caret.x, caret.y, caret.x + 1, caret.y + height}, getSysColor(syscolor::WindowText));
        }
        dc.restoreDC(-1);
    }

private:
    struct Line {
        std::size_t start = 0; // first byte shown
        std::size_t end = 0;   // one past the last byte shown (a line break is not shown)
    };

    bool multiLine() const { return style() & ES_MULTILINE; }
    bool readOnly() const { return style() & ES_READONLY; }
    // Multi-line text wraps unless ES_AUTOHSCROLL or WS_HSCROLL asks for sideways scrolling.
    bool wraps() const { return multiLine() && !(style() & ES_AUTOHSCROLL) && !(style() & WS_HSCROLL); }

    Rect textArea() const
    {
        const Rect r = client();
        // The max calls keep the area from inverting when the client is narrower or lower than the
        // margins.
        return {r.left + MarginX, r.top + MarginY, std::max(r.left + MarginX, r.right - MarginX),
                std::max(r.top + MarginY, r.bottom - MarginY)};
    }

    // The text shown for a part of the text: itself, or password characters.
    std::string displayText(std::size_t from, std::size_t to) const
    {
        // The mask is one password character per UTF-8 character, so the shown text can have a
        // different byte length than the real text. Widths are measured on the shown text.
        if (!m_passwordChar)
            return m_text.substr(from, to - from);
        std::string out;
        const std::string mask = encodeUtf8(m_passwordChar);
        for (std::size_t p = from; p < to; p = nextChar(m_text, p))
            out += mask;
        return out;
    }

    int widthOf(std::size_t from, std::size_t to) const
    {
        if (to <= from)
            return 0;
        // Every x position is the width of the shown text from the line's start to the position,
        // so masking and multi-byte characters are measured as drawn.
        return textExtent(font(), displayText(from, to)).cx;
    }

    // ---- Layout --------------------------------------------------------------------------------
    const std::vector<Line>& lines()
    {
        // The layout is built on first use after a change, so every reader of lines() sees a list
        // matching the current text and width.
        if (!m_layoutValid)
            layout();
        return m_lines;
    }

    void layout()
    {
        // Every path through layout pushes at least one line, which lineOf and posFromPoint rely
        // on when indexing. A single-line field is one range over the whole text, even if
        // WM_SETTEXT put line breaks in it.
        m_layoutValid = true;
        m_lines.clear();
        if (!multiLine()) {
            m_lines.push_back({0, m_text.size()});
            return;
        }
        const int width = std::max(1, textArea().width());
        std::size_t pos = 0;
        for (;;) {
            const std::size_t eol = m_text.find('\n', pos);
            // Lines end at each '\n', and a '\r' just before it is left out of the range.
            // "ab\r\ncd" gives {0,2} and {4,6}. A trailing break yields an empty last line: "ab\n"
            // gives {0,2} and {3,3}.
            std::size_t contentEnd = eol == std::string::npos ? m_text.size() : eol;
            if (contentEnd > pos && m_text[contentEnd - 1] == '\r')
                --contentEnd;
            if (wraps())
                wrapLine(pos, contentEnd, width);
            else
                m_lines.push_back({pos, contentEnd});
            if (eol == std::string::npos)
                break;
            pos = eol + 1;
        }
    }

    // Splits [from, to) into lines no wider than width, breaking after spaces where it can.
    void wrapLine(std::size_t from, std::size_t to, int width)
    {
        std::size_t start = from;
        // Each pass takes the longest prefix that fits, found by bisection. lo starts one
        // character in, so a character wider than the whole area still gets a line of its own and
        // start always advances, ending the loop.
        while (widthOf(start, to) > width) {
            // The longest prefix that fits (at least one character).
            std::size_t lo = nextChar(m_text, start);
            std::size_t hi = to;
            while (lo < hi) {
                // mid rounds up and snaps to a character start. If snapping falls back to lo, mid
                // steps one character forward so the search always moves. A prefix that does not
                // fit lowers hi to the character before mid.
                std::size_t mid = snapToChar(m_text, lo + (hi - lo + 1) / 2);
                if (mid <= lo)
                    mid = nextChar(m_text, lo);
                if (widthOf(start, mid) <= width)
                    lo = mid;
                else
                    hi = prevChar(m_text, mid) > lo ? prevChar(m_text, mid) : lo;
            }
            std::size_t cut = lo;
            // The cut moves back to just after the last space in the fitting prefix, so the space
            // ends the earlier line. Without a space the word is broken at the fitted width.
            for (std::size_t p = lo; p > start; p = prevChar(m_text, p))
                if (m_text[p - 1] == ' ') {
                    cut = p;
                    break;
                }
            m_lines.push_back({start, cut});
            start = cut;
        }
        m_lines.push_back({start, to});
    }

    std::size_t lineOf(std::size_t pos)
    {
        const std::vector<Line>& all = lines();
        // A position equal to the next line's start belongs to the next line, so the caret at a
        // wrap point shows at the start of the lower line. Positions past the last start fall on
        // the last line.
        for (std::size_t i = 0; i + 1 < all.size(); ++i)
            if (pos < all[i + 1].start)
                return i;
        return all.size() - 1;
    }

    int lineLeft(const Line& line) const
    {
        const Rect area = textArea();
        int x = area.left - m_scrollX;
        const std::uint32_t align = style() & (ES_CENTER | ES_RIGHT);
        if (align) {
            // Centred or right-aligned lines move only when they are narrower than the area; wider
            // lines stay left-aligned and scroll.
            const int free = area.width() - widthOf(line.start, line.end);
            if (free > 0)
                x += align == ES_CENTER ? free / 2 : free;
        }
        return x;
    }

    int lineTop(std::size_t index) const
    {
        const Rect area = textArea();
        const int height = lineHeight(font());
        // A single line is centred vertically in the area. Multi-line rows count from m_firstLine,
        // so lines above the view get negative tops.
        if (!multiLine())
            return area.top + (area.height() - height) / 2;
        return area.top + (static_cast<int>(index) - m_firstLine) * height;
    }

    std::size_t firstVisibleLine() const { return multiLine() ? static_cast<std::size_t>(std::max(0, m_firstLine)) : 0; }

    Point pointFromPos(std::size_t pos)
    {
        const std::size_t index = lineOf(pos);
        const Line& line = lines()[index];
        // A position past the line's shown end, such as inside a "\r\n", is drawn at the line's
        // end.
        return {lineLeft(line) + widthOf(line.start, std::min(pos, line.end)), lineTop(index)};
    }

    std::size_t posFromPoint(Point p)
    {
        const std::vector<Line>& all = lines();
        std::size_t index = 0;
        if (multiLine()) {
            const int height = lineHeight(font());
            // The row is clamped to the existing lines, so a point below the text maps to the last
            // line and one above to the first.
            const int row = (p.y - textArea().top) / height + m_firstLine;
            index = static_cast<std::size_t>(std::clamp(row, 0, static_cast<int>(all.size()) - 1));
        }
        const Line& line = all[index];
        const int x = p.x - lineLeft(line);
        std::size_t best = line.start;
        int previous = 0;
        for (std::size_t q = line.start; q < line.end;) {
            const std::size_t next = nextChar(m_text, q);
            const int w = widthOf(line.start, next);
            // Returns the character boundary nearer to x by comparing against each character's
            // midpoint. With widths 6 and 8 the boundaries are 0, 6 and 14: x = 9 is before the
            // midpoint 10 and gives the second boundary, while x = 10 goes on and gives the line's
            // end.
            if (x < (previous + w) / 2)
                return q;
            previous = w;
            q = next;
            best = q;
        }
        return best;
    }

    // ---- Scrolling -------------------------------------------------------------------------------
    void ensureCaretVisible()
    {
        const Rect area = textArea();
        if (multiLine()) {
            const int height = lineHeight(font());
            const int visible = std::max(1, area.height() / height);
            const int line = static_cast<int>(lineOf(m_caret));
            const int old = m_firstLine;
            // The view moves only as far as needed, putting the caret's line at the top or the
            // bottom of the visible rows. EN_VSCROLL is sent only when the first line actually
            // changes.
            if (line < m_firstLine)
                m_firstLine = line;
            else if (line >= m_firstLine + visible)
                m_firstLine = line - visible + 1;
            if (old != m_firstLine)
                notifyCommand(EN_VSCROLL);
        }
        // Wrapped text never scrolls sideways.
        if (wraps()) {
            m_scrollX = 0;
            return;
        }
        const Line& line = lines()[lineOf(m_caret)];
        const int caretX = widthOf(line.start, std::min(m_caret, line.end));
        const int width = area.width();
        const int oldX = m_scrollX;
        // A caret left of the view jumps the view so the caret sits a third of the width in. A
        // caret past the right edge scrolls it a quarter of the width inside. With width 90 and
        // the caret at 200 from scroll 0, m_scrollX becomes 200 - 90 + 1 + 22 = 133.
        if (caretX - m_scrollX < 0)
            m_scrollX = std::max(0, caretX - width / 3);
        else if (caretX - m_scrollX > width - 1)
            m_scrollX = caretX - width + 1 + width / 4;
        const int total = widthOf(line.start, line.end);
        // Scrolling is pulled back so no more than about a pixel of blank shows after the line's
        // end, and never below zero.
        if (m_scrollX > 0 && total - m_scrollX < width - 1)
            m_scrollX = std::max(0, std::min(m_scrollX, total - width + 2));
        if (oldX != m_scrollX)
            notifyCommand(EN_HSCROLL);
    }

    void scrollLines(int delta)
    {
        const int count = static_cast<int>(lines().size());
        const int visible = std::max(1, textArea().height() / lineHeight(font()));
        // The first line is clamped so the last page stays full and scrolling never goes above the
        // top.
        const int first = std::clamp(m_firstLine + delta, 0, std::max(0, count - visible));
        if (first != m_firstLine) {
            m_firstLine = first;
            notifyCommand(EN_VSCROLL);
            invalidate();
        }
    }

    // ---- Selection and editing -----------------------------------------------------------------
    void setSelection(std::size_t anchor, std::size_t caret)
    {
        // Positions are snapped to character starts. An unchanged selection does not repaint or
        // scroll; otherwise the caret is brought into view.
        anchor = snapToChar(m_text, anchor);
        caret = snapToChar(m_text, caret);
        if (anchor == m_anchor && caret == m_caret)
            return;
        m_anchor = anchor;
        m_caret = caret;
        ensureCaretVisible();
        invalidate();
    }

    void moveCaret(std::size_t pos, bool extend)
    {
        setSelection(extend ? m_anchor : pos, pos);
    }

    void selectWordAt(std::size_t pos)
    {
        std::size_t a = pos;
        std::size_t b = pos;
        const bool word = pos < m_text.size() && isWordChar(decodeAt(m_text, pos));
        // A word ending just before pos is selected too, so a double-click right after a word
        // takes that word. With no word on either side, the selection collapses at pos.
        if (word || (pos > 0 && isWordChar(decodeAt(m_text, prevChar(m_text, pos))))) {
            while (a > 0 && isWordChar(decodeAt(m_text, prevChar(m_text, a))))
                a = prevChar(m_text, a);
            while (b < m_text.size() && isWordChar(decodeAt(m_text, b)))
                b = nextChar(m_text, b);
        }
        setSelection(a, b);
    }

    std::size_t wordLeft(std::size_t pos) const
    {
        // Skips the gap to the left and then the word, landing on the start of the previous word.
        while (pos > 0 && !isWordChar(decodeAt(m_text, prevChar(m_text, pos))))
            pos = prevChar(m_text, pos);
        while (pos > 0 && isWordChar(decodeAt(m_text, prevChar(m_text, pos))))
            pos = prevChar(m_text, pos);
        return pos;
    }

    std::size_t wordRight(std::size_t pos) const
    {
        // Skips the rest of the current word and then the gap, landing on the start of the next
        // word.
        while (pos < m_text.size() && isWordChar(decodeAt(m_text, pos)))
            pos = nextChar(m_text, pos);
        while (pos < m_text.size() && !isWordChar(decodeAt(m_text, pos)))
            pos = nextChar(m_text, pos);
        return pos;
    }

    // The position one character to the left or right, stepping over a line break whole.
    std::size_t stepLeft(std::size_t pos) const
    {
        // A "\r\n" pair is stepped over as one unit so the caret never stops between its two
        // bytes.
        if (pos >= 2 && m_text[pos - 1] == '\n' && m_text[pos - 2] == '\r')
            return pos - 2;
        return prevChar(m_text, pos);
    }

    std::size_t stepRight(std::size_t pos) const
    {
        if (pos + 1 < m_text.size() && m_text[pos] == '\r' && m_text[pos + 1] == '\n')
            return pos + 2;
        return nextChar(m_text, pos);
    }

    void onKeyDown(int vk)
    {
        const bool shift = getKeyState(VK_SHIFT) < 0;
        const bool ctrl = getKeyState(VK_CONTROL) < 0;
        const std::size_t selStart = std::min(m_anchor, m_caret);
        const std::size_t selEnd = std::max(m_anchor, m_caret);
        switch (vk) {
        case VK_LEFT:
            if (ctrl)
                moveCaret(wordLeft(m_caret), shift);
            else if (!shift && selStart != selEnd)
                moveCaret(selStart, false);
            else
                moveCaret(stepLeft(m_caret), shift);
            // Horizontal moves forget the remembered column; vertical moves keep it, so the caret
            // returns to its column after passing a shorter line.
            m_preferredX = -1;
            break;
        case VK_RIGHT:
            if (ctrl)
                moveCaret(wordRight(m_caret), shift);
            else if (!shift && selStart != selEnd)
                moveCaret(selEnd, false);
            else
                moveCaret(stepRight(m_caret), shift);
            m_preferredX = -1;
            break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            if (!multiLine()) {
                // A single-line field treats Up and Down as Left and Right. Page Up and Page Down
                // do nothing there.
                if (vk == VK_UP)
                    moveCaret(stepLeft(m_caret), shift);
                else if (vk == VK_DOWN)
                    moveCaret(stepRight(m_caret), shift);
                break;
            }
            const Point at = pointFromPos(m_caret);
            if (m_preferredX < 0)
                m_preferredX = at.x;
            const int height = lineHeight(font());
            // A page is the number of visible lines less one, at least 1; an area 100 high with
            // 16-pixel lines gives 6 - 1 = 5.
            const int page = std::max(1, textArea().height() / height - 1);
            const int rows = (vk == VK_UP) ? -1 : (vk == VK_DOWN) ? 1 : (vk == VK_PRIOR) ? -page : page;
            const int line = static_cast<int>(lineOf(m_caret));
            const int target = std::clamp(line + rows, 0, static_cast<int>(lines().size()) - 1);
            // The view is scrolled before the caret moves, so the target line's top lies inside
            // the area and posFromPoint maps the point back to that line. Moving up puts the
            // target line at the top of the view; moving down puts it at the bottom of a view page
            // + 1 rows high.
            if (target < m_firstLine || target >= m_firstLine + page + 1)
                m_firstLine = std::max(0, vk == VK_PRIOR || vk == VK_UP ? target : target - page);
            const int keepX = m_preferredX;
            moveCaret(posFromPoint({keepX, lineTop(static_cast<std::size_t>(target)) + height / 2}), shift);
            m_preferredX = keepX;
            break;
        }
        case VK_HOME:
            // Home and End work on the current display line, so in wrapped text they stop at the
            // wrap points. With Ctrl they go to the start or end of the whole text.
            moveCaret(ctrl ? 0 : lines()[lineOf(m_caret)].start, shift);
            m_preferredX = -1;
            break;
        case VK_END:
            moveCaret(ctrl ? m_text.size() : lines()[lineOf(m_caret)].end, shift);
            m_preferredX = -1;
            break;
        case VK_DELETE:
            if (readOnly())
                break;
            // Shift+Delete cuts, removing the selection only if the copy succeeded.
            if (shift) {
                if (copy())
                    replaceSelection("", true);
                break;
            }
            if (selStart == selEnd) {
                if (m_caret >= m_text.size())
                    break;
                // With no selection, the anchor is moved one character right so replaceSelection
                // deletes that character, or a whole "\r\n".
                m_anchor = stepRight(m_caret);
            }
            replaceSelection("", true);
            break;
        case VK_INSERT:
            if (ctrl)
                copy();
            else if (shift)
                paste();
            break;
        default:
            break;
        }
    }

    void onChar(char32_t ch)
    {
        // The Ctrl combinations arrive as control characters and are handled before the read-only
        // check, so copying and selecting work in read-only fields.
        switch (ch) {
        case 1: // Ctrl+A
            setSelection(0, m_text.size());
            return;
        case 3: // Ctrl+C
            copy();
            return;
        case 0x16: // Ctrl+V
            paste();
            return;
        case 0x18: // Ctrl+X
            if (copy() && !readOnly())
                replaceSelection("", true);
            return;
        case 0x1A: // Ctrl+Z
            undo();
            return;
        case 8: // Backspace
            if (readOnly())
                return;
            if (m_anchor == m_caret) {
                if (m_caret == 0)
                    return;
                m_anchor = stepLeft(m_caret);
            }
            replaceSelection("", true);
            return;
        case '\r':
        case '\n':
            // Return inserts "\r\n" in a multi-line field; a single-line field ignores it and Tab.
            if (multiLine() && !readOnly())
                replaceSelection("\r\n", true);
            return;
        case '\t':
            if (multiLine() && !readOnly())
                replaceSelection("\t", true);
            return;
        default:
            break;
        }
        // Other control characters and DEL are ignored.
        if (ch < 0x20 || ch == 0x7F || readOnly())
            return;
        // ES_NUMBER accepts only the ASCII digits.
        if ((style() & ES_NUMBER) && (ch < '0' || ch > '9'))
            return;
        if (style() & ES_UPPERCASE)
            ch = (ch >= 'a' && ch <= 'z') ? ch - 32 : ch;
        if (style() & ES_LOWERCASE)
            ch = foldCase(ch);
        replaceSelection(encodeUtf8(ch), true);
    }

    // Replaces the selection (user: an edit by the user, refused when read-only).
    void replaceSelection(std::string insert, bool user, bool keepUndo = true)
    {
        if (user && readOnly())
            return;
        if (!multiLine()) {
            // A single-line field keeps only the text before the first CR or LF.
            const std::size_t eol = insert.find_first_of("\r\n");
            if (eol != std::string::npos)
                insert.resize(eol);
        }
        const std::size_t selStart = std::min(m_anchor, m_caret);
        const std::size_t selEnd = std::max(m_anchor, m_caret);
        const std::size_t remaining = m_text.size() - (selEnd - selStart);
        bool truncated = false;
        // Text beyond the limit is cut to the remaining room, snapped to a character. With limit
        // 10, 8 bytes of text, no selection and "abcd", room is 2 and "ab" is inserted, followed
        // by EN_MAXTEXT.
        if (remaining + insert.size() > m_limit) {
            const std::size_t room = m_limit > remaining ? m_limit - remaining : 0;
            insert.resize(snapToChar(insert, room));
            truncated = true;
        }
        // When nothing fits and nothing is selected, the field is left unchanged, takes no undo
        // snapshot and only sends EN_MAXTEXT.
        if (truncated && insert.empty() && selStart == selEnd) {
            notifyCommand(EN_MAXTEXT);
            return;
        }
        if (keepUndo) {
            // The snapshot is the whole text and selection before the change; only one level is
            // kept.
            m_undoText = m_text;
            m_undoAnchor = m_anchor;
            m_undoCaret = m_caret;
            m_canUndo = true;
        }
        m_text.replace(selStart, selEnd - selStart, insert);
        // The caret lands just after the inserted text, with no selection.
        m_anchor = m_caret = selStart + insert.size();
        m_modified = true;
        textChanged(false);
        if (truncated && alive())
            notifyCommand(EN_MAXTEXT);
    }

    bool undo()
    {
        if (!m_canUndo || readOnly())
            return false;
        // Swapping rather than copying makes a second undo redo the change. The selections are
        // swapped the same way and clamped to the restored text's length.
        std::swap(m_text, m_undoText);
        const std::size_t anchor = m_anchor;
        const std::size_t caret = m_caret;
        m_anchor = std::min(m_undoAnchor, m_text.size());
        m_caret = std::min(m_undoCaret, m_text.size());
        m_undoAnchor = anchor;
        m_undoCaret = caret;
        m_modified = true;
        textChanged(false);
        return true;
    }

    // The text changed: the window's stored text follows, the layout is redone, the caret
    // shows, the parent hears of it.
    void textChanged(bool fromSetText)
    {
        // The text is stored in the window through defWindowProc, so the window's own text stays
        // in step with m_text.
        defWindowProc(m_hwnd, WM_SETTEXT, 0, reinterpret_cast<LParam>(m_text.c_str()));
        m_layoutValid = false;
        if (!fromSetText)
            ensureCaretVisible();
        else
            m_scrollX = 0;
        invalidate();
        notifyCommand(EN_UPDATE);
        // EN_CHANGE is skipped if the parent destroyed the control while handling EN_UPDATE.
        if (alive())
            notifyCommand(EN_CHANGE);
    }

    bool copy()
    {
        const std::size_t selStart = std::min(m_anchor, m_caret);
        const std::size_t selEnd = std::max(m_anchor, m_caret);
        // A password field never copies, and an empty selection or a clipboard that cannot be
        // opened returns false, which also stops cut.
        if (selStart == selEnd || m_passwordChar)
            return false;
        if (!openClipboard(m_hwnd))
            return false;
        emptyClipboard();
        const std::string text = m_text.substr(selStart, selEnd - selStart);
        // CF_TEXT is stored as the UTF-8 bytes with a terminating zero.
        ClipboardData data(text.begin(), text.end());
        data.push_back(0);
        setClipboardData(CF_TEXT, std::move(data));
        closeClipboard();
        return true;
    }

    void paste()
    {
        if (readOnly() || !openClipboard(m_hwnd))
            return;
        const std::optional<ClipboardData> data = getClipboardData(CF_TEXT);
        closeClipboard();
        if (!data)
            return;
        std::string text(data->begin(), data->end());
        // The clipboard data is cut at its first zero byte.
        const std::size_t zero = text.find('\0');
        if (zero != std::string::npos)
            text.resize(zero);
        // In an ES_NUMBER field, a paste containing any non-digit is refused whole rather than
        // filtered.
        if ((style() & ES_NUMBER) &&
            text.find_first_not_of("0123456789") != std::string::npos)
            return;
        // Going through replaceSelection applies the single-line cut, the text limit and undo.
        replaceSelection(text, true);
    }

    void repaintFrame()
    {
        // WM_NCPAINT is sent only to framed fields, where fieldFrameNonClient redraws the border
        // in its focus colour.
        if ((style() & WS_BORDER) || (exStyle() & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)))
            sendMessage(m_hwnd, WM_NCPAINT, 1, 0);
    }

    std::string m_text;
    // m_anchor is the fixed end of the selection and m_caret the moving end; either may be the
    // smaller.
    std::size_t m_anchor = 0;
    std::size_t m_caret = 0;
    std::size_t m_limit = DefaultLimit;
    bool m_modified = false;
    int m_scrollX = 0;
    // Index of the top visible line in multi-line fields; it stays 0 for single-line fields.
    int m_firstLine = 0;
    // -1 means no remembered column for vertical caret moves.
    int m_preferredX = -1;
    std::string m_undoText;
    std::size_t m_undoAnchor = 0;
    std::size_t m_undoCaret = 0;
    bool m_canUndo = false;
    bool m_mouseSelecting = false;
    char32_t m_passwordChar = 0;
    std::vector<Line> m_lines;
    bool m_layoutValid = false;
};

} // namespace

void registerEdit()
{
    // Edit windows get double-click messages for word selection and show the I-beam cursor.
    registerControlClass<Edit>("Edit", CS_DBLCLKS, IDC_IBEAM);
}

} // namespace quen::winsys::controls
