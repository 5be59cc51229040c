/*
 * Gives each window of a registered control class a Control object: the factory builds it on
 * WM_NCCREATE, it is stored in the window's extra bytes next to a mark, and controlOf finds it
 * again. The object is deleted after WM_NCDESTROY once no wndProc call on it is still running. The
 * base wndProc keeps the font, skips erasing and paints through the virtual paint with that font
 * selected. Around it sit helpers for sibling clipping, attached scroll bars, scroll arithmetic,
 * text measuring on a per-thread memory DC, UTF-8 and case-insensitive matching. The standard
 * classes are registered during static initialisation.
 */
#include "platform/winsys/controls/ControlBase.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/winsys/controls/Controls.h"
#include "platform/winsys/gdi/FontMetrics.h"
#include "platform/winsys/gdi/Utf8.h"

namespace quen::winsys::controls {

namespace {

// The extra bytes of a control window: the state object, then a mark that tells our
// windows from others that have extra bytes of their own.
constexpr int StateOffset = 0;
// The two offsets fill the 16 extra bytes that registerControlClass reserves: the object pointer
// at 0 and the mark at 8.
constexpr int MarkOffset = 8;
constexpr std::intptr_t Mark = 0x51C0'4E7A'01;

const Font& defaultFont()
{
    // The font is built on first use and shared by every control that has no font of its own.
    static const Font font = Font::defaultGui();
    return font;
}

} // namespace

// ---- Control ------------------------------------------------------------------------------------

const Font& Control::font() const
{
    return m_font ? *m_font : defaultFont();
}

LResult Control::wndProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_SETFONT: {
        const auto* f = reinterpret_cast<const Font*>(wParam);
        // The Font is stored in m_font, and a null pointer goes back to the default font. A
        // nonzero lParam asks for a repaint.
        if (f)
            m_font = *f;
        else
            m_font.reset();
        if (lParam)
            invalidate();
        return 0;
    }
    case WM_GETFONT:
        // The pointer refers to this control's stored font and stays valid only until the next
        // WM_SETFONT or destruction.
        return m_font ? reinterpret_cast<LResult>(&*m_font) : 0;
    case WM_ERASEBKGND:
        // Erasing is skipped; painting the background is left to paint.
        return 1;
    case WM_PAINT: {
        PaintStruct ps;
        // The font and transparent text background are set before the subclass paints. endPaint
        // runs even when beginPaint gave no DC.
        if (DeviceContext* dc = beginPaint(m_hwnd, ps)) {
            auto keep = dc->select(font());
            dc->setBkMode(BkMode::Transparent);
            paint(*dc);
        }
        endPaint(m_hwnd, ps);
        return 0;
    }
    case WM_ENABLE:
        invalidate();
        return 0;
    default:
        return defWindowProc(m_hwnd, message, wParam, lParam);
    }
}

void Control::notifyCommand(std::uint16_t code)
{
    const WindowHandle p = parent();
    // wParam packs the control id and code, and lParam carries this handle. Without a parent
    // nothing is sent.
    if (p)
        sendMessage(p, WM_COMMAND, makeWParam(id(), code), m_hwnd.lParam());
}

LResult Control::notify(NMHDR& hdr, std::uint32_t code)
{
    hdr.hwndFrom = m_hwnd;
    hdr.idFrom = static_cast<std::uintptr_t>(getDlgCtrlID(m_hwnd));
    hdr.code = code;
    const WindowHandle p = parent();
    return p ? sendMessage(p, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LParam>(&hdr)) : 0;
}

Brush Control::ctlColor(DeviceContext& dc, std::uint32_t message, int backgroundColor, int textColor)
{
    // Default colours are set first. The parent may then change them in the DC and return a Brush
    // pointer; a zero answer means the system brush for backgroundColor.
    dc.setTextColor(getSysColor(textColor));
    dc.setBkColor(getSysColor(backgroundColor));
    const WindowHandle p = parent();
    if (p) {
        const LResult answer = sendMessage(p, message, reinterpret_cast<WParam>(&dc), m_hwnd.lParam());
        if (answer)
            return *reinterpret_cast<const Brush*>(answer);
    }
    return getSysColorBrush(backgroundColor);
}

// ---- Classes ------------------------------------------------------------------------------------

bool registerControlClass(const char* name, ControlFactory factory, std::uint32_t classStyle, int cursor)
{
    WindowClass c;
    c.name = name;
    c.style = classStyle;
    c.windowExtraBytes = 16;
    c.cursor = cursor;
    c.proc = [factory = std::move(factory)](WindowHandle hwnd, std::uint32_t message, WParam wParam,
                                            LParam lParam) -> LResult {
        Control* control = controlOf(hwnd);
        if (!control) {
            if (message != WM_NCCREATE)
                return defWindowProc(hwnd, message, wParam, lParam);
            control = factory(hwnd);
            setWindowLongPtr(hwnd, StateOffset, reinterpret_cast<std::intptr_t>(control));
            setWindowLongPtr(hwnd, MarkOffset, Mark);
        }
        // depth counts nested wndProc calls on this object. If the window is destroyed during a
        // nested call, deletion waits until the outermost call returns.
        ++control->depth;
        const LResult result = control->wndProc(message, wParam, lParam);
        --control->depth;
        // Clearing both slots on WM_NCDESTROY makes controlOf return null for any later message,
        // so those go to defWindowProc.
        if (message == WM_NCDESTROY && !control->destroyed) {
            control->destroyed = true;
            setWindowLongPtr(hwnd, StateOffset, 0);
            setWindowLongPtr(hwnd, MarkOffset, 0);
        }
        if (control->destroyed && control->depth == 0)
            delete control;
        return result;
    };
    return registerClass(c);
}

Control* controlOf(WindowHandle hwnd)
{
    // A window without the mark in its second slot is not a control here, even if it has extra
    // bytes.
    if (getWindowLongPtr(hwnd, MarkOffset) != Mark)
        return nullptr;
    return reinterpret_cast<Control*>(getWindowLongPtr(hwnd, StateOffset));
}

// ---- Controls under other controls ----------------------------------------------------------------

void excludeSiblingsOnTop(WindowHandle hwnd, DeviceContext& dc)
{
    // Whatever the z-order, a control placed over this one is meant to show: every visible
    // sibling that overlaps it (but does not enclose it, as a frame around it would) is left out.
    const Rect own = getWindowRect(hwnd);
    for (WindowHandle sibling : getChildWindows(getAncestor(hwnd, GA_PARENT))) {
        if (sibling == hwnd || !(getWindowLongPtr(sibling, GWL_STYLE) & WS_VISIBLE))
            continue;
        const Rect other = getWindowRect(sibling);
        // An overlap equal to own means the sibling encloses this control; it is skipped like a
        // sibling that does not touch it.
        if (other.intersect(own).isEmpty() || other.intersect(own) == own)
            continue;
        // The sibling's screen rect is mapped into this window's coordinates before being
        // excluded.
        dc.excludeClipRect(mapWindowRect(WindowHandle{}, hwnd, other));
    }
}

// ---- Attached scroll bars ---------------------------------------------------------------------

void AttachedScrollBar::update(WindowHandle owner, bool vertical, bool show, const Rect& r, int max, int page, int pos)
{
    if (!show) {
        if (m_visible && isWindow(m_bar))
            showWindow(m_bar, SW_HIDE);
        m_visible = false;
        return;
    }
    // The bar is created on first show and later moved only when its size, or its position in
    // owner coordinates, has changed.
    if (!isWindow(m_bar)) {
        m_bar = createWindowEx(0, "ScrollBar", "", WS_CHILD | (vertical ? SBS_VERT : SBS_HORZ), r.left, r.top,
                               r.width(), r.height(), owner, 0);
        if (!m_bar)
            return;
    } else if (getWindowRect(m_bar).size() != r.size() ||
               mapWindowRect(WindowHandle{}, owner, getWindowRect(m_bar)).topLeft() != r.topLeft()) {
        moveWindow(m_bar, r.left, r.top, r.width(), r.height());
    }
    ScrollInfo info;
    info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.min = 0;
    info.max = max;
    // A negative page is sent as 0.
    info.page = static_cast<std::uint32_t>(std::max(0, page));
    info.pos = pos;
    sendMessage(m_bar, SBM_SETSCROLLINFO, 1, reinterpret_cast<LParam>(&info));
    // SW_SHOWNA shows the bar without activating it.
    if (!m_visible)
        showWindow(m_bar, SW_SHOWNA);
    m_visible = true;
}

void AttachedScrollBar::setPos(int pos)
{
    if (isWindow(m_bar))
        sendMessage(m_bar, SBM_SETPOS, static_cast<WParam>(pos), 1);
}

int scrollRequest(WParam wParam, int first, int count, int page, WindowHandle bar)
{
    // The result is the new first visible index, between 0 and count-page. Example: count 50, page
    // 10, first 38, SB_PAGEDOWN gives min(40, 38+9) = 40.
    const int last = std::max(0, count - page);
    switch (loWord(wParam)) {
    case SB_LINEUP: return std::max(0, first - 1);
    case SB_LINEDOWN: return std::min(last, first + 1);
    case SB_PAGEUP: return std::max(0, first - std::max(1, page - 1));
    case SB_PAGEDOWN: return std::min(last, first + std::max(1, page - 1));
    case SB_TOP: return 0;
    case SB_BOTTOM: return last;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        ScrollInfo info;
        info.mask = SIF_TRACKPOS;
        // The bar's track position is used when available; otherwise the 16-bit position in the
        // high word.
        if (bar && sendMessage(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LParam>(&info)))
            return std::clamp(info.trackPos, 0, last);
        return std::clamp(static_cast<int>(hiWord(wParam)), 0, last);
    }
    default: return first;
    }
}

// ---- Text measuring -------------------------------------------------------------------------------

namespace {

DeviceContext& scratchDC()
{
    // Each thread gets one small memory DC, used only for measuring.
    thread_local MemoryDC dc(4, 4);
    return dc;
}

} // namespace

Size textExtent(const Font& font, std::string_view text)
{
    DeviceContext& dc = scratchDC();
    auto keep = dc.select(font);
    return dc.getTextExtent(text);
}

TextMetrics fontMetrics(const Font& font)
{
    return cachedFontMetrics(font);
}

int lineHeight(const Font& font)
{
    // The height is at least 1, so callers can divide by it.
    return std::max(1, fontMetrics(font).height);
}

Size measureDrawText(const Font& font, std::string_view text, int width, unsigned flags)
{
    DeviceContext& dc = scratchDC();
    auto keep = dc.select(font);
    Rect r{0, 0, width, 0};
    // With CalcRect, drawText grows r to the size the text needs at the given wrap width, and
    // nothing visible is drawn.
    dc.drawText(text, r, flags | dt::CalcRect);
    return r.size();
}

// ---- UTF-8 ------------------------------------------------------------------------------------------

std::size_t nextChar(std::string_view s, std::size_t pos)
{
    return utf8::next(s, pos);
}

std::size_t prevChar(std::string_view s, std::size_t pos)
{
    return utf8::previous(s, pos);
}

std::size_t snapToChar(std::string_view s, std::size_t pos)
{
    return utf8::characterStart(s, pos);
}

char32_t decodeAt(std::string_view s, std::size_t pos)
{
    return utf8::decode(s, pos).code;
}

std::string encodeUtf8(char32_t c)
{
    return utf8::encode(c);
}

char32_t foldCase(char32_t c)
{
    return utf8::foldCase(c);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    std::size_t i = 0;
    std::size_t j = 0;
    // Characters are compared one code point at a time after case folding, each string advancing
    // by its own character length. An empty prefix always matches.
    while (j < prefix.size()) {
        if (i >= text.size() || foldCase(decodeAt(text, i)) != foldCase(decodeAt(prefix, j)))
            return false;
        i = nextChar(text, i);
        j = nextChar(prefix, j);
    }
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // Two strings are equal when each starts with the other.
    return startsWithNoCase(a, b) && startsWithNoCase(b, a);
}

char32_t mnemonicOf(std::string_view text)
{
    // "&&" is a literal ampersand and is skipped; the first single "&" names the mnemonic, folded.
    // Example: "Save && &Quit" gives 'q'. A trailing "&" or no "&" gives 0.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return foldCase(decodeAt(text, i + 1));
    }
    return 0;
}

// ---- Public conveniences ----------------------------------------------------------------------------

} // namespace quen::winsys::controls

namespace quen::winsys {

using namespace controls;

namespace {

struct StandardClass {
    const char* name;
    void (*registerFn)();
};

// ComboLBox and ListBox share one register function.
constexpr std::array<StandardClass, 12> StandardClasses = {{
    {"Static", registerStatic},
    {"Button", registerButton},
    {"Edit", registerEdit},
    {"ComboBox", registerComboBox},
    {"ComboLBox", registerListBox},
    {"ListBox", registerListBox},
    {"SysListView32", registerListView},
    {"msctls_updown32", registerUpDown},
    {"msctls_progress32", registerProgress},
    {"ScrollBar", registerScrollBar},
    {"SysTabControl32", registerTabControl},
    {"tooltips_class32", registerTooltip},
}};

// Registration runs during this file's static initialisation.
[[maybe_unused]] const bool g_registered = (registerStandardControls(), true);

} // namespace

void registerStandardControls()
{
    for (const StandardClass& c : StandardClasses)
        if (!getClassInfo(c.name))
            c.registerFn();
}

bool isStandardControlClass(std::string_view className)
{
    // Class names match without regard to case.
    return std::any_of(StandardClasses.begin(), StandardClasses.end(),
                       [&](const StandardClass& c) { return equalsNoCase(c.name, className); });
}

Font windowFont(WindowHandle hwnd)
{
    const LResult f = sendMessage(hwnd, WM_GETFONT, 0, 0);
    // Without a font answer, the default GUI font is returned.
    return f ? *reinterpret_cast<const Font*>(f) : Font::defaultGui();
}

bool setScrollInfo(WindowHandle hwnd, int bar, const ScrollInfo& info, bool redraw)
{
    // Only SB_CTL bars are handled; other bar kinds return false or 0.
    if (bar != SB_CTL || !isWindow(hwnd))
        return false;
    ScrollInfo copy = info;
    sendMessage(hwnd, SBM_SETSCROLLINFO, redraw ? 1 : 0, reinterpret_cast<LParam>(&copy));
    return true;
}

bool getScrollInfo(WindowHandle hwnd, int bar, ScrollInfo& info)
{
    if (bar != SB_CTL || !isWindow(hwnd))
        return false;
    return sendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LParam>(&info)) != 0;
}

int setScrollPos(WindowHandle hwnd, int bar, int pos, bool redraw)
{
    if (bar != SB_CTL)
        return 0;
    return static_cast<int>(sendMessage(hwnd, SBM_SETPOS, static_cast<WParam>(pos), redraw ? 1 : 0));
}

int getScrollPos(WindowHandle hwnd, int bar)
{
    if (bar != SB_CTL)
        return 0;
    return static_cast<int>(sendMessage(hwnd, SBM_GETPOS, 0, 0));
}

bool setScrollRange(WindowHandle hwnd, int bar, int min, int max, bool redraw)
{
    if (bar != SB_CTL || !isWindow(hwnd))
        return false;
    // The redraw flag picks between the redrawing and non-redrawing range message.
    sendMessage(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WParam>(min), max);
    return true;
}

} // namespace quen::winsys
