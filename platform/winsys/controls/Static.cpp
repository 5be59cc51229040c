// The "Static" class: text (SS_LEFT, SS_CENTER, SS_RIGHT, word-wrapped; SS_LEFTNOWORDWRAP,
// SS_SIMPLE on one line), icons (SS_ICON: a stock icon named "#<IDI number>" by the text or
// set with STM_SETICON), bitmaps (SS_BITMAP, STM_SETIMAGE), rectangles and frames
// (SS_*RECT, SS_*FRAME) and etched lines. SS_NOTIFY sends STN_CLICKED / STN_DBLCLK.

#include <cstdlib>

#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/controls/Controls.h"

namespace quen::winsys::controls {

namespace {

// Holds only the icon id and bitmap; the text itself is kept by the default window procedure and
// read back with getWindowText at paint time.
class Static : public Control {
public:
    using Control::Control;

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        case WM_NCCREATE: {
            const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
            // The creation text may name an icon, so it is parsed before the default handling.
            if (cs && cs->name)
                iconFromText(cs->name);
            return Control::wndProc(message, wParam, lParam);
        }
        case WM_SETTEXT: {
            // The default procedure stores the text first; a text starting with "#" also switches
            // the icon, and any text change repaints.
            const LResult result = defWindowProc(m_hwnd, message, wParam, lParam);
            if (lParam)
                iconFromText(reinterpret_cast<const char*>(lParam));
            invalidate();
            return result;
        }
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_NCHITTEST:
            // Only a static that reports clicks takes the mouse; others let it through to
            // the window below (a control it frames, or the dialog).
            return (style() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
        case WM_LBUTTONDOWN:
            if (style() & SS_NOTIFY)
                notifyCommand(STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            if (style() & SS_NOTIFY)
                notifyCommand(STN_DBLCLK);
            return 0;
        case WM_ENABLE:
            // Enable changes are reported only with SS_NOTIFY, but the control always repaints for
            // the grayed or restored text.
            if (style() & SS_NOTIFY)
                notifyCommand(wParam ? STN_ENABLE : STN_DISABLE);
            invalidate();
            return 0;
        case STM_SETICON: {
            const int old = m_icon;
            // The icon is held as a stock icon id, not a handle; the old id is returned.
            m_icon = static_cast<int>(wParam);
            invalidate();
            return old;
        }
        case STM_GETICON:
            return m_icon;
        case STM_SETIMAGE:
            // Icons come as an id in lParam, bitmaps as a pointer to a Bitmap assigned into
            // m_bitmap, a null pointer clearing it; other image types are ignored.
            if (wParam == IMAGE_ICON) {
                const int old = m_icon;
                m_icon = static_cast<int>(lParam);
                invalidate();
                return old;
            }
            if (wParam == IMAGE_BITMAP) {
                const auto* bitmap = reinterpret_cast<const Bitmap*>(lParam);
                m_bitmap = bitmap ? *bitmap : Bitmap();
                invalidate();
            }
            return 0;
        case STM_GETIMAGE:
            // A bitmap is returned as the address of the control's own m_bitmap, or 0 when none is
            // set.
            return wParam == IMAGE_ICON ? m_icon : (m_bitmap.isNull() ? 0 : reinterpret_cast<LResult>(&m_bitmap));
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        const std::uint32_t s = style();
        const std::uint32_t type = s & SS_TYPEMASK;
        // The control-colour brush is fetched before the type switch, although the shape types
        // below paint with system colours alone.
        const Brush background = ctlColor(dc, WM_CTLCOLORSTATIC, syscolor::BtnFace, syscolor::WindowText);
        // Rectangles, frames and etched lines draw with fixed system colours and skip the
        // background and text.
        switch (type) {
        case SS_BLACKRECT: dc.fillSolidRect(r, getSysColor(syscolor::WindowFrame)); return;
        case SS_GRAYRECT: dc.fillSolidRect(r, getSysColor(syscolor::BtnShadow)); return;
        case SS_WHITERECT: dc.fillSolidRect(r, getSysColor(syscolor::Window)); return;
        case SS_BLACKFRAME: dc.frameRect(r, Brush::solid(getSysColor(syscolor::WindowFrame))); return;
        case SS_GRAYFRAME: dc.frameRect(r, Brush::solid(getSysColor(syscolor::BtnShadow))); return;
        case SS_WHITEFRAME: dc.frameRect(r, Brush::solid(getSysColor(syscolor::Window))); return;
        case SS_ETCHEDHORZ:
            // An etched line is a one-pixel shadow line with a highlight line beside it.
            dc.fillSolidRect({r.left, r.top, r.right, r.top + 1}, getSysColor(syscolor::BtnShadow));
            dc.fillSolidRect({r.left, r.top + 1, r.right, r.top + 2}, getSysColor(syscolor::BtnHighlight));
            return;
        case SS_ETCHEDVERT:
            dc.fillSolidRect({r.left, r.top, r.left + 1, r.bottom}, getSysColor(syscolor::BtnShadow));
            dc.fillSolidRect({r.left + 1, r.top, r.left + 2, r.bottom}, getSysColor(syscolor::BtnHighlight));
            return;
        case SS_ETCHEDFRAME: drawEtchedRect(dc, r); return;
        default: break;
        }
        dc.fillRect(r, background);
        Rect inner = r;
        if (s & SS_SUNKEN)
            dc.drawEdge(inner, edge::SunkenOuter, bf::Rect | bf::Adjust);
        if (type == SS_ICON) {
            // The icon sits at the top-left, at most 32 by 32; an id of 0 shows IDI_APPLICATION.
            drawStockIcon(dc, Rect::fromSize(inner.left, inner.top, std::min(32, inner.width()), std::min(32, inner.height())),
                          m_icon ? m_icon : IDI_APPLICATION);
            return;
        }
        if (type == SS_BITMAP) {
            if (!m_bitmap.isNull()) {
                int x = inner.left;
                int y = inner.top;
                if (s & SS_CENTERIMAGE) {
                    // Centring a bitmap larger than the control gives negative offsets, so it
                    // overhangs equally on both sides.
                    x += (inner.width() - m_bitmap.width()) / 2;
                    y += (inner.height() - m_bitmap.height()) / 2;
                }
                dc.drawBitmap(x, y, m_bitmap);
            }
            return;
        }
        const std::string text = getWindowText(m_hwnd);
        if (text.empty())
            return;
        unsigned flags = 0;
        switch (type) {
        case SS_CENTER: flags |= dt::Center | dt::WordBreak; break;
        case SS_RIGHT: flags |= dt::Right | dt::WordBreak; break;
        case SS_LEFTNOWORDWRAP:
        case SS_SIMPLE: flags |= dt::SingleLine; break;
        // SS_LEFT and any other type fall through to word-wrapped, left-aligned text.
        default: flags |= dt::WordBreak; break;
        }
        if (s & SS_NOPREFIX)
            flags |= dt::NoPrefix;
        // SS_CENTERIMAGE always ends in one vertically centred line: the first test adds it to
        // single-line types, the second trades word wrap for it.
        if ((s & SS_CENTERIMAGE) && !(flags & dt::WordBreak))
            flags |= dt::VCenter | dt::SingleLine;
        if ((s & SS_CENTERIMAGE) && (flags & dt::WordBreak))
            flags = (flags & ~dt::WordBreak) | dt::VCenter | dt::SingleLine;
        // The three ellipsis styles share two bits, SS_WORDELLIPSIS having both, so it serves as
        // the mask.
        switch (s & SS_WORDELLIPSIS) {
        case SS_ENDELLIPSIS: flags |= dt::EndEllipsis; break;
        case SS_PATHELLIPSIS: flags |= dt::PathEllipsis; break;
        case SS_WORDELLIPSIS: flags |= dt::WordEllipsis; break;
        default: break;
        }
        // Disabled text is drawn gray.
        if (!enabled())
            dc.setTextColor(getSysColor(syscolor::GrayText));
        // Tabs in the text are always expanded.
        dc.drawText(text, inner, flags | dt::ExpandTabs);
    }

private:
    // "#32513" names a stock icon, as a template's icon name does.
    void iconFromText(const char* text)
    {
        // Callers pass non-null text. Text not starting with '#' leaves the icon as it was; a
        // non-numeric rest makes atoi return 0, which paint shows as IDI_APPLICATION.
        if (text[0] == '#')
            m_icon = std::atoi(text + 1);
    }

    // Stock icon id; 0 means none was given.
    int m_icon = 0;
    Bitmap m_bitmap;
};

} // namespace

void registerStatic()
{
    // Windows created with this class name get the Static implementation.
    registerControlClass<Static>("Static");
}

} // namespace quen::winsys::controls
