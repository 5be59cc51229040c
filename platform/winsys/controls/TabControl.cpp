// The "SysTabControl32" class: one row of tabs above a display area (TCM_ADJUSTRECT gives
// it). A click on another tab, or Left/Right (Ctrl+Tab / Ctrl+Shift+Tab from the owner) when
// the control has the focus, asks the parent with TCN_SELCHANGING (a nonzero answer keeps the
// current tab), selects it and sends TCN_SELCHANGE. TCM_SETCURSEL selects without notifying.

#include <algorithm>
#include <cstring>

#include "platform/winsys/controls/ControlBase.h"

namespace quen::winsys::controls {

namespace {

// Pixels added on each side of a tab's text width.
constexpr int TabPadding = 10;
// No text-sized tab is narrower than this.
constexpr int MinTabWidth = 42;
constexpr int Lift = 2; // the selected tab stands this much higher and wider

// Tabs live in m_tabs; m_cur is the selected index and m_focus the focused one, each -1 when no
// tab is. Changes the user makes, and TCM_SETCURFOCUS, go through userSelect, which asks and tells
// the parent; TCM_SETCURSEL does not.
class TabControl : public Control {
public:
    using Control::Control;

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        case WM_NCHITTEST: {
            // Outside the tabs the control lies under the pages it holds: the mouse goes
            // through to them.
            const Point p = screenToClient(m_hwnd, {getXLParam(lParam), getYLParam(lParam)});
            // The hit-test point arrives in screen coordinates and is converted to client ones
            // before asking tabAt.
            return tabAt(p) < 0 ? HTTRANSPARENT : HTCLIENT;
        }
        case WM_GETDLGCODE:
            // Arrow keys and characters are wanted so WM_KEYDOWN sees them.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case TCM_GETITEMCOUNT:
            return count();
        case TCM_INSERTITEMA: {
            const auto* item = reinterpret_cast<const TCITEM*>(lParam);
            if (!item)
                return -1;
            // An index past the end appends. A selection at or after the insert point moves up
            // with its tab: selected 2, insert at 1, selected becomes 3. The first tab inserted
            // becomes both selected and focused.
            int index = std::clamp(static_cast<int>(static_cast<std::intptr_t>(wParam)), 0, count());
            Tab tab;
            apply(tab, *item);
            m_tabs.insert(m_tabs.begin() + index, tab);
            if (m_cur >= index)
                ++m_cur;
            if (count() == 1)
                m_cur = m_focus = 0;
            invalidate();
            return index;
        }
        case TCM_SETITEMA: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            const auto* item = reinterpret_cast<const TCITEM*>(lParam);
            if (!valid(index) || !item)
                return 0;
            // Only the fields named in the mask change.
            apply(m_tabs[static_cast<std::size_t>(index)], *item);
            invalidate();
            return 1;
        }
        case TCM_GETITEMA: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            auto* item = reinterpret_cast<TCITEM*>(lParam);
            if (!valid(index) || !item)
                return 0;
            const Tab& tab = m_tabs[static_cast<std::size_t>(index)];
            if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
                // Text is cut to fit cchTextMax including the terminator: with 4, "General" comes
                // back as "Gen".
                const std::size_t n = std::min<std::size_t>(tab.text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
                std::memcpy(item->pszText, tab.text.data(), n);
                item->pszText[n] = '\0';
            }
            if (item->mask & TCIF_PARAM)
                item->lParam = tab.param;
            if (item->mask & TCIF_IMAGE)
                item->iImage = tab.image;
            if (item->mask & TCIF_STATE)
                item->dwState = tab.state & item->dwStateMask;
            return 1;
        }
        case TCM_DELETEITEM: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (!valid(index))
                return 0;
            m_tabs.erase(m_tabs.begin() + index);
            // Deleting the selected tab leaves no selection, while a later selection moves down
            // with its tab. Focus is only clamped, to -1 once the last tab is gone.
            if (m_cur == index)
                m_cur = -1;
            else if (m_cur > index)
                --m_cur;
            m_focus = std::clamp(m_focus, -1, count() - 1);
            invalidate();
            return 1;
        }
        case TCM_DELETEALLITEMS:
            m_tabs.clear();
            m_cur = m_focus = -1;
            invalidate();
            return 1;
        case TCM_GETCURSEL:
            return m_cur;
        case TCM_SETCURSEL: {
            const int old = m_cur;
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            // An invalid index changes nothing and returns -1; a valid one also moves the focus,
            // and no notification is sent.
            if (!valid(index))
                return -1;
            m_cur = m_focus = index;
            invalidate();
            return old;
        }
        case TCM_GETCURFOCUS:
            return m_focus;
        case TCM_SETCURFOCUS: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            // Unlike TCM_SETCURSEL, this goes through userSelect, so the parent can veto and is
            // told of the change.
            if (valid(index))
                userSelect(index);
            return 0;
        }
        case TCM_GETITEMRECT: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            // The rectangle is in client coordinates and includes the selected tab's lift.
            if (!valid(index) || !lParam)
                return 0;
            *reinterpret_cast<Rect*>(lParam) = tabRect(index);
            return 1;
        }
        case TCM_HITTEST: {
            auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
            if (!info)
                return -1;
            const int index = tabAt(info->pt);
            // Only on-item and nowhere are reported.
            info->flags = index >= 0 ? TCHT_ONITEM : TCHT_NOWHERE;
            return index;
        }
        case TCM_ADJUSTRECT: {
            auto* r = reinterpret_cast<Rect*>(lParam);
            if (!r)
                return 0;
            // Nonzero wParam turns a display rectangle into the control rectangle, zero the
            // reverse. The top gives up the tab row plus Lift plus 3, the other sides 4: with
            // tabHeight 21, a control top of 0 gives a display top of 26.
            const int top = tabHeight() + Lift;
            if (wParam)
                *r = {r->left - 4, r->top - top - 3, r->right + 4, r->bottom + 4};
            else
                *r = {r->left + 4, r->top + top + 3, r->right - 4, r->bottom - 4};
            return 0;
        }
        case TCM_SETITEMSIZE: {
            // The old fixed width and current height are returned packed. lParam's low word is the
            // width, used only with TCS_FIXEDWIDTH, and a nonzero high word overrides the
            // font-based height.
            const LResult old = makeLResult(m_fixedWidth, tabHeight());
            m_fixedWidth = loWord(static_cast<std::uint64_t>(lParam));
            m_fixedHeight = hiWord(static_cast<std::uint64_t>(lParam));
            invalidate();
            return old;
        }
        case TCM_GETROWCOUNT:
            return 1;
        case WM_LBUTTONDOWN: {
            const int index = tabAt({getXLParam(lParam), getYLParam(lParam)});
            // Only clicks on a tab count; focus is taken unless TCS_FOCUSNEVER, and alive() is
            // checked after setFocus before selecting.
            if (index >= 0) {
                if (!(style() & TCS_FOCUSNEVER))
                    setFocus(m_hwnd);
                if (alive())
                    userSelect(index);
            }
            return 0;
        }
        case WM_KEYDOWN:
            // Left and Right step from the selected tab without wrapping; Home and End jump to
            // either end.
            switch (static_cast<int>(wParam)) {
            case VK_LEFT:
                if (m_cur > 0)
                    userSelect(m_cur - 1);
                return 0;
            case VK_RIGHT:
                if (m_cur + 1 < count())
                    userSelect(m_cur + 1);
                return 0;
            case VK_HOME:
                if (count() > 0)
                    userSelect(0);
                return 0;
            case VK_END:
                if (count() > 0)
                    userSelect(count() - 1);
                return 0;
            default: {
                // Any other key is passed to the parent as TCN_KEYDOWN.
                NMHDR hdr;
                notify(hdr, TCN_KEYDOWN);
                return 0;
            }
            }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            invalidate();
            return 0;
        case WM_SETFONT: {
            // Tab widths and height follow the font, so the whole control repaints.
            const LResult result = Control::wndProc(message, wParam, lParam);
            invalidate();
            return result;
        }
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        // Sibling windows on top are excluded from painting first, so the pane drawn below does
        // not cover the pages lying over it.
        excludeSiblingsOnTop(m_hwnd, dc);
        const Brush background = ctlColor(dc, WM_CTLCOLORSTATIC, syscolor::BtnFace, syscolor::BtnText);
        dc.fillRect(r, background);
        const ColorRef border = blend(getSysColor(syscolor::BtnShadow), getSysColor(syscolor::BtnFace), 0.15);
        const ColorRef pane = getSysColor(syscolor::BtnFace);
        // The pane starts below the tab row and the lift.
        const int paneTop = tabHeight() + Lift;
        const Rect body{r.left, paneTop, r.right, r.bottom};
        dc.fillSolidRect(body, pane);
        dc.frameRect(body, Brush::solid(border));
        const ColorRef unselected = blend(getSysColor(syscolor::BtnFace), getSysColor(syscolor::BtnShadow), 0.12);
        // Unselected tabs are drawn first; their frame runs one pixel down onto the pane's top
        // border.
        for (int i = 0; i < count(); ++i) {
            if (i == m_cur)
                continue;
            const Rect t = tabRect(i);
            dc.fillSolidRect({t.left + 1, t.top + 1, t.right - 1, t.bottom}, unselected);
            dc.frameRect({t.left, t.top, t.right, t.bottom + 1}, Brush::solid(border));
            drawLabel(dc, i, t);
        }
        // The selected tab is drawn last so its wider, lifted rectangle covers its neighbours'
        // edges; its fill runs one pixel past its bottom, wiping the pane border under it so tab
        // and pane join.
        if (valid(m_cur)) {
            const Rect t = tabRect(m_cur);
            dc.fillSolidRect({t.left + 1, t.top + 1, t.right - 1, t.bottom + 1}, pane);
            dc.fillSolidRect({t.left, t.top, t.right, t.top + 1}, border);
            dc.fillSolidRect({t.left, t.top, t.left + 1, t.bottom + 1}, border);
            dc.fillSolidRect({t.right - 1, t.top, t.right, t.bottom + 1}, border);
            // A 2-pixel accent strip marks the top of the selected tab.
            dc.fillSolidRect({t.left + 1, t.top, t.right - 1, t.top + 2}, accentColor());
            drawLabel(dc, m_cur, t);
            if (focused())
                dc.drawFocusRect(t.inflate(-3, -3));
        }
    }

private:
    // One tab's data as set through TCITEM.
    struct Tab {
        std::string text;
        LParam param = 0;
        int image = -1;
        std::uint32_t state = 0;
    };

    int count() const { return static_cast<int>(m_tabs.size()); }
    bool valid(int index) const { return index >= 0 && index < count(); }
    // A nonzero fixed height wins; otherwise the font's line height plus 8.
    int tabHeight() const { return m_fixedHeight > 0 ? m_fixedHeight : lineHeight(font()) + 8; }

    static void apply(Tab& tab, const TCITEM& item)
    {
        if ((item.mask & TCIF_TEXT) && item.pszText)
            tab.text = item.pszText;
        if (item.mask & TCIF_PARAM)
            tab.param = item.lParam;
        if (item.mask & TCIF_IMAGE)
            tab.image = item.iImage;
        // Only bits in dwStateMask change: state 01 with mask 10 and value 10 becomes 11.
        if (item.mask & TCIF_STATE)
            tab.state = (tab.state & ~item.dwStateMask) | (item.dwState & item.dwStateMask);
    }

    int tabWidth(int index) const
    {
        // The fixed width applies only with TCS_FIXEDWIDTH and after TCM_SETITEMSIZE has set one.
        if ((style() & TCS_FIXEDWIDTH) && m_fixedWidth > 0)
            return m_fixedWidth;
        const std::string& text = m_tabs[static_cast<std::size_t>(index)].text;
        // Otherwise the text width plus padding on both sides, at least MinTabWidth: 30-pixel text
        // gives 50, 10-pixel text gives 42.
        return std::max(MinTabWidth, measureDrawText(font(), text, 1000, dt::SingleLine).cx + 2 * TabPadding);
    }

    // A tab's rectangle; the selected one stands out by Lift pixels.
    Rect tabRect(int index) const
    {
        // Tabs lie left to right from Lift, each after the widths of those before it; the selected
        // one grows Lift to each side and up to the top. Widths 50 and 60 put tab 1 at 52 .. 112
        // from y 2, or 50 .. 114 from y 0 when selected.
        int x = Lift;
        for (int i = 0; i < index; ++i)
            x += tabWidth(i);
        const int w = tabWidth(index);
        const int h = tabHeight();
        Rect t{x, Lift, x + w, Lift + h};
        if (index == m_cur)
            t = {t.left - Lift, 0, t.right + Lift, t.bottom};
        return t;
    }

    int tabAt(Point p) const
    {
        // The selected tab is tested first because its widened rectangle overlaps its neighbours
        // by Lift pixels.
        if (valid(m_cur) && tabRect(m_cur).contains(p))
            return m_cur;
        for (int i = 0; i < count(); ++i)
            if (tabRect(i).contains(p))
                return i;
        return -1;
    }

    void drawLabel(DeviceContext& dc, int index, const Rect& t)
    {
        // Labels are inset 4 pixels, centred on one line and cut with an ellipsis when too long.
        dc.setTextColor(getSysColor(enabled() ? syscolor::BtnText : syscolor::GrayText));
        dc.drawText(m_tabs[static_cast<std::size_t>(index)].text, Rect{t.left + 4, t.top + 1, t.right - 4, t.bottom},
                    dt::SingleLine | dt::Center | dt::VCenter | dt::EndEllipsis);
    }

    void userSelect(int index)
    {
        // Reselecting the current tab, or an invalid index, sends nothing.
        if (index == m_cur || !valid(index))
            return;
        NMHDR hdr;
        // A nonzero answer to TCN_SELCHANGING vetoes the change; alive() is checked because the
        // parent's handler has run before the control goes on.
        if (notify(hdr, TCN_SELCHANGING) != 0 || !alive())
            return;
        // The new tab is selected and repainted before TCN_SELCHANGE, so the parent's handler
        // already reads the new selection.
        m_cur = m_focus = index;
        invalidate();
        NMHDR done;
        notify(done, TCN_SELCHANGE);
    }

    std::vector<Tab> m_tabs;
    int m_cur = -1;
    int m_focus = -1;
    // 0 means unset; TCM_SETITEMSIZE sets both.
    int m_fixedWidth = 0;
    int m_fixedHeight = 0;
};

} // namespace

void registerTabControl()
{
    // Windows created with this class name get the TabControl implementation.
    registerControlClass<TabControl>("SysTabControl32");
}

} // namespace quen::winsys::controls
