// The "ListBox" class: a list of strings with item data, single selection, LBS_MULTIPLESEL
// (a click toggles) and LBS_EXTENDEDSEL (click, Shift+click for ranges, Ctrl+click to
// toggle), LBS_SORT, keyboard (arrows, Home, End, Page keys, Space, type-ahead) and mouse
// selection, a vertical scroll bar when the items do not fit, and LBN_ notifications
// (LBS_NOTIFY); without LBS_NOINTEGRALHEIGHT its height shrinks to whole items. "ComboLBox"
// is the same list as a combo box's drop-down: it follows the mouse, and a click (or a
// release after a drag) chooses an item and closes it.

#include <algorithm>

#include "platform/winsys/controls/ControlBase.h"

namespace quen::winsys::controls {

namespace {

// One class serves both the plain list and the combo drop-down, and m_combo picks between them. In
// single-selection mode m_sel holds the selection. In the multiple modes each Item carries its own
// selected flag. m_caret is the focus row, m_anchor is where Shift ranges start, and m_top is the
// first visible row.
class ListBox : public Control {
public:
    ListBox(WindowHandle hwnd, bool combo) : Control(hwnd), m_combo(combo) {}

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        LResult frameResult = 0;
        // The frame hook gets the first chance at the non-client messages, and when it reports
        // handling one its result is returned unchanged.
        if ((message == WM_NCCALCSIZE || message == WM_NCPAINT) &&
            fieldFrameNonClient(*this, message, wParam, lParam, frameResult))
            return frameResult;
        switch (message) {
        case WM_NCCREATE: {
            // A combo drop-down receives its owner's handle in createParams and keeps it, so
            // notifications and CBM_LISTDONE go to that owner; the message still goes on to the
            // base class.
            const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
            if (m_combo && cs)
                m_comboOwner = WindowHandle(reinterpret_cast<std::uintptr_t>(cs->createParams));
            return Control::wndProc(message, wParam, lParam);
        }
        case WM_GETDLGCODE:
            // Arrow keys and characters must reach onKeyDown and onChar rather than the dialog's
            // navigation.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SIZE:
            // A new size changes how many rows fit, so updateScroll re-clamps m_top and the scroll
            // bar.
            updateScroll();
            return 0;
        case WM_CREATE:
            integralHeight();
            return 0;
        case WM_SETFONT: {
            // The base class stores the font first, because itemHeight derives from it when no
            // explicit height is set; integral height and the scroll range are then recomputed
            // with it.
            const LResult result = Control::wndProc(message, wParam, lParam);
            integralHeight();
            updateScroll();
            return result;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The client is repainted for the focus rectangle and the frame is repainted too;
            // combo lists send no focus notifications.
            invalidate();
            sendMessage(m_hwnd, WM_NCPAINT, 1, 0);
            if (!m_combo)
                notifyParent(message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
            return 0;
        case WM_VSCROLL:
            // scrollRequest turns the scroll code into a wanted top row, and setTop clamps it.
            setTop(scrollRequest(wParam, m_top, count(), fullyVisible(), m_vbar.handle()));
            return 0;
        case WM_MOUSEWHEEL:
            // Each WHEEL_DELTA notch scrolls three rows, and a positive delta moves up. For
            // example, 240 gives 2 notches, so m_top drops by 6; a delta under one notch divides
            // to 0.
            setTop(m_top - getWheelDeltaWParam(wParam) / WHEEL_DELTA * 3);
            return 0;
        case WM_LBUTTONDOWN:
            onButtonDown({getXLParam(lParam), getYLParam(lParam)}, static_cast<std::uint32_t>(wParam));
            return 0;
        case WM_LBUTTONDBLCLK:
            // In a combo list a fast second click counts as an ordinary press, so it still picks
            // an item.
            if (m_combo) {
                onButtonDown({getXLParam(lParam), getYLParam(lParam)}, static_cast<std::uint32_t>(wParam));
                return 0;
            }
            // LBN_DBLCLK is only sent when the point is over an item.
            if (itemAt({getXLParam(lParam), getYLParam(lParam)}) >= 0)
                notifyParent(LBN_DBLCLK);
            return 0;
        case WM_MOUSEMOVE:
            onMouseMove({getXLParam(lParam), getYLParam(lParam)}, (wParam & MK_LBUTTON) != 0);
            return 0;
        case WM_LBUTTONUP:
            onButtonUp({getXLParam(lParam), getYLParam(lParam)});
            return 0;
        case WM_CAPTURECHANGED:
            // Losing capture ends the drag, so later moves no longer extend the selection.
            m_tracking = false;
            return 0;
        case LBM_TRACKMOUSE:
            // The combo owner starts mouse tracking here. A nonzero wParam makes the first release
            // outside the list be ignored.
            m_comboTracking = true;
            m_ignoreFirstUp = wParam != 0;
            return 0;
        case WM_KEYDOWN:
            onKeyDown(static_cast<int>(wParam));
            return 0;
        case WM_CHAR:
            onChar(static_cast<char32_t>(wParam));
            return 0;

        case LB_ADDSTRING:
        case LB_INSERTSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            // LB_INSERTSTRING takes its position from wParam, and -1 or an out-of-range value
            // appends. LB_ADDSTRING appends, or uses sortedPlace under LBS_SORT. Inserting ignores
            // LBS_SORT.
            int index = message == LB_INSERTSTRING ? static_cast<int>(static_cast<std::intptr_t>(wParam)) : -1;
            if (message == LB_ADDSTRING && (style() & LBS_SORT))
                index = sortedPlace(text ? text : "");
            if (index < 0 || index > count())
                index = count();
            // A null text is stored as an empty string.
            m_items.insert(m_items.begin() + index, Item{text ? text : "", 0, false});
            // Indices at or after the insertion point shift by one so they keep naming the same
            // items. For example, m_sel 2 with an insert at 2 becomes 3, while -1 stays -1.
            if (m_sel >= index)
                ++m_sel;
            if (m_caret >= index)
                ++m_caret;
            if (m_anchor >= index)
                ++m_anchor;
            // changed() refreshes the scroll range and repaints.
            changed();
            return index;
        }
        case LB_DELETESTRING: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (index < 0 || index >= count())
                return LB_ERR;
            m_items.erase(m_items.begin() + index);
            // References to the removed item become -1 and later ones move up by one; the count
            // that remains is returned.
            const auto adjust = [&](int& v) {
                if (v == index)
                    v = -1;
                else if (v > index)
                    --v;
            };
            adjust(m_sel);
            adjust(m_caret);
            adjust(m_anchor);
            changed();
            return count();
        }
        case LB_RESETCONTENT:
            m_items.clear();
            // Clearing the list also drops selection, caret, anchor and scroll position.
            m_sel = m_caret = m_anchor = -1;
            m_top = 0;
            changed();
            return 0;
        case LB_GETCOUNT:
            return count();
        case LB_GETTEXT: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            char* buffer = reinterpret_cast<char*>(lParam);
            // The whole text plus a terminator is written, so the buffer must hold LB_GETTEXTLEN
            // plus one bytes. The return value excludes the terminator.
            if (index < 0 || index >= count() || !buffer)
                return LB_ERR;
            const std::string& text = m_items[static_cast<std::size_t>(index)].text;
            std::copy(text.begin(), text.end(), buffer);
            buffer[text.size()] = '\0';
            return static_cast<LResult>(text.size());
        }
        case LB_GETTEXTLEN: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            // The length is the byte size of the stored string.
            return valid(index) ? static_cast<LResult>(m_items[static_cast<std::size_t>(index)].text.size()) : LB_ERR;
        }
        case LB_GETITEMDATA: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            return valid(index) ? m_items[static_cast<std::size_t>(index)].data : LB_ERR;
        }
        case LB_SETITEMDATA: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (!valid(index))
                return LB_ERR;
            m_items[static_cast<std::size_t>(index)].data = lParam;
            return 0;
        }
        case LB_SETCURSEL: {
            // This message only works on single-selection lists. An invalid index, -1 included,
            // clears the selection and returns LB_ERR. setSingle sends no LBN_SELCHANGE.
            if (!single())
                return LB_ERR;
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (!valid(index)) {
                setSingle(-1);
                return LB_ERR;
            }
            setSingle(index);
            ensureVisible(index);
            return index;
        }
        case LB_GETCURSEL:
            // Multiple-selection lists report the caret instead.
            return single() ? m_sel : m_caret;
        case LB_SETSEL: {
            if (single())
                return LB_ERR;
            // The index comes from lParam, and -1 applies to every item. Setting a single item
            // also moves the caret and the anchor; the all-items form leaves them alone.
            const int index = static_cast<int>(static_cast<std::intptr_t>(lParam));
            if (index == -1) {
                for (Item& item : m_items)
                    item.selected = wParam != 0;
            } else if (valid(index)) {
                m_items[static_cast<std::size_t>(index)].selected = wParam != 0;
                m_caret = m_anchor = index;
            } else {
                return LB_ERR;
            }
            invalidate();
            return 0;
        }
        case LB_GETSEL: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (!valid(index))
                return LB_ERR;
            return isSelected(index) ? 1 : 0;
        }
        case LB_GETSELCOUNT:
            if (single())
                return LB_ERR;
            // Counts the per-item flags, which only the multiple modes use.
            return static_cast<LResult>(std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.selected; }));
        case LB_GETSELITEMS: {
            if (single())
                return LB_ERR;
            int* out = reinterpret_cast<int*>(lParam);
            int n = 0;
            // wParam is the capacity of the output array and the copy stops there; with a null
            // array the matches are still counted.
            for (int i = 0; i < count() && n < static_cast<int>(wParam); ++i)
                if (m_items[static_cast<std::size_t>(i)].selected) {
                    if (out)
                        out[n] = i;
                    ++n;
                }
            return n;
        }
        case LB_SELITEMRANGE:
        case LB_SELITEMRANGEEX: {
            if (single())
                return LB_ERR;
            int first = 0;
            int last = 0;
            bool select = true;
            // The classic form packs first and last into the low and high words of lParam, and
            // wParam chooses select or deselect.
            if (message == LB_SELITEMRANGE) {
                first = loWord(static_cast<std::uint64_t>(lParam));
                last = hiWord(static_cast<std::uint64_t>(lParam));
                select = wParam != 0;
            } else {
                first = static_cast<int>(static_cast<std::intptr_t>(wParam));
                last = static_cast<int>(lParam);
                // In the extended form a reversed range deselects. For example, (5, 2) clears
                // items 2 through 5.
                if (first > last) {
                    std::swap(first, last);
                    select = false;
                }
            }
            // The range is clamped to existing items. Caret, anchor and notifications are left
            // untouched.
            for (int i = std::max(0, first); i <= std::min(last, count() - 1); ++i)
                m_items[static_cast<std::size_t>(i)].selected = select;
            invalidate();
            return 0;
        }
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            // The search starts after the wParam index and wraps around the end.
            return find(static_cast<int>(static_cast<std::intptr_t>(wParam)), text ? text : "",
                        message == LB_FINDSTRINGEXACT);
        }
        case LB_SELECTSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            // LB_SELECTSTRING matches by prefix.
            const int index = find(static_cast<int>(static_cast<std::intptr_t>(wParam)), text ? text : "", false);
            if (index < 0)
                return LB_ERR;
            // Single mode replaces the selection, while the multiple modes only add this item to
            // the current selection.
            if (single())
                setSingle(index);
            else
                m_items[static_cast<std::size_t>(index)].selected = true;
            m_caret = index;
            ensureVisible(index);
            invalidate();
            return index;
        }
        case LB_GETTOPINDEX:
            return m_top;
        case LB_SETTOPINDEX:
            // An index that is valid may still be clamped by setTop so the last page stays full.
            // With 10 items and 4 visible, 8 becomes 6.
            if (!valid(static_cast<int>(static_cast<std::intptr_t>(wParam))))
                return LB_ERR;
            setTop(static_cast<int>(static_cast<std::intptr_t>(wParam)));
            return 0;
        case LB_GETITEMRECT: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (!valid(index) || !lParam)
                return LB_ERR;
            *reinterpret_cast<Rect*>(lParam) = itemRect(index);
            return 1;
        }
        case LB_GETITEMHEIGHT:
            return itemHeight();
        case LB_SETITEMHEIGHT:
            // The height is clamped to 0–255, and 0 falls back to the font-derived height.
            m_itemHeight = std::clamp(static_cast<int>(lParam), 0, 255);
            changed();
            return 0;
        case LB_SETCARETINDEX: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (!valid(index))
                return LB_ERR;
            m_caret = index;
            ensureVisible(index);
            invalidate();
            return 0;
        }
        case LB_GETCARETINDEX:
            return m_caret;
        case LB_SETANCHORINDEX:
            // The anchor is stored unchecked; userSelect validates it before using it.
            m_anchor = static_cast<int>(static_cast<std::intptr_t>(wParam));
            return 0;
        case LB_GETANCHORINDEX:
            return m_anchor;
        case LB_ITEMFROMPOINT: {
            const Point p{getXLParam(lParam), getYLParam(lParam)};
            // The row under the point is clamped into the item range even when the point is
            // outside. The high word is 1 outside the client or past the last item. For example, 5
            // items of height 20 at y 150 give index 4 with the flag set.
            const int index = std::clamp(m_top + p.y / itemHeight(), 0, std::max(0, count() - 1));
            const bool outside = !client().contains(p) || itemAt(p) < 0;
            return makeLResult(index, outside ? 1 : 0);
        }
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    // Fills the control with the ctlColor brush, then draws rows from m_top until one starts below
    // the client. Disabled selected rows use BtnFace with the normal text colour. The focus
    // rectangle marks the caret only in a focused plain list.
    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        const Brush background = ctlColor(dc, WM_CTLCOLORLISTBOX, syscolor::Window, syscolor::WindowText);
        const ColorRef text = enabled() ? dc.textColor() : getSysColor(syscolor::GrayText);
        dc.fillRect(r, background);
        for (int i = m_top; i < count(); ++i) {
            const Rect row = itemRect(i);
            if (row.top >= r.bottom)
                break;
            const bool selected = isSelected(i);
            if (selected)
                dc.fillSolidRect(row, enabled() ? getSysColor(syscolor::Highlight) : getSysColor(syscolor::BtnFace));
            dc.setTextColor(selected && enabled() ? getSysColor(syscolor::HighlightText) : text);
            // The text is inset 3 pixels on the left and 2 on the right, drawn on one line, with
            // an ellipsis when it is cut, tabs expanded and no & prefix handling.
            dc.drawText(m_items[static_cast<std::size_t>(i)].text, Rect{row.left + 3, row.top, row.right - 2, row.bottom},
                        dt::SingleLine | dt::VCenter | dt::NoPrefix | dt::EndEllipsis | dt::ExpandTabs);
            if (i == m_caret && focused() && !m_combo)
                dc.drawFocusRect(row);
        }
    }

private:
    // One row: its text, an application value, and a selection flag that only the multiple modes
    // read.
    struct Item {
        std::string text;
        LParam data = 0;
        bool selected = false;
    };

    int count() const { return static_cast<int>(m_items.size()); }
    bool valid(int index) const { return index >= 0 && index < count(); }
    bool single() const { return !(style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)); }
    // In the multiple modes index must be valid, since m_items is indexed directly.
    bool isSelected(int index) const { return single() ? index == m_sel : m_items[static_cast<std::size_t>(index)].selected; }
    // An explicit height wins; otherwise the font's line height plus 4 pixels is used.
    int itemHeight() const { return m_itemHeight > 0 ? m_itemHeight : lineHeight(font()) + 4; }
    // Counts whole rows only, with at least 1 so clamps and paging never use zero. For example, a
    // 95-pixel client with 20-pixel rows gives 4.
    int fullyVisible() const { return std::max(1, client().height() / itemHeight()); }
    // The scroll bar's width is left out while it is shown.
    int contentWidth() const { return client().width() - (m_vbar.visible() ? AttachedScrollBar::Thickness : 0); }

    Rect itemRect(int index) const
    {
        const int y = (index - m_top) * itemHeight();
        return {0, y, contentWidth(), y + itemHeight()};
    }

    int itemAt(Point p) const
    {
        // Points over the scroll bar, outside the client or in the empty space below the last item
        // give -1.
        if (p.x < 0 || p.x >= contentWidth() || p.y < 0 || p.y >= client().height())
            return -1;
        const int index = m_top + p.y / itemHeight();
        return valid(index) ? index : -1;
    }

    void notifyParent(std::uint16_t code)
    {
        // A combo list always sends WM_COMMAND with id 0 to its owner, whatever LBS_NOTIFY says,
        // and drops the message when the owner is gone.
        if (m_combo) {
            if (isWindow(m_comboOwner))
                sendMessage(m_comboOwner, WM_COMMAND, makeWParam(0, code), m_hwnd.lParam());
            return;
        }
        // Focus notifications always go out, and other notifications only under LBS_NOTIFY.
        if ((style() & LBS_NOTIFY) || code == LBN_SETFOCUS || code == LBN_KILLFOCUS)
            notifyCommand(code);
    }

    // Compares case-folded code points one at a time and returns the first item that sorts after
    // text, so a new entry goes after equal ones. For example, with "apple" and "Cherry", "banana"
    // goes to index 1.
    int sortedPlace(const std::string& text) const
    {
        int i = 0;
        while (i < count()) {
            const std::string& other = m_items[static_cast<std::size_t>(i)].text;
            std::size_t a = 0;
            std::size_t b = 0;
            int order = 0;
            while (order == 0 && (a < other.size() || b < text.size())) {
                const char32_t x = foldCase(decodeAt(other, a));
                const char32_t y = foldCase(decodeAt(text, b));
                order = x < y ? -1 : x > y ? 1 : 0;
                a = nextChar(other, a);
                b = nextChar(text, b);
            }
            if (order > 0)
                break;
            ++i;
        }
        return i;
    }

    int find(int start, const std::string& text, bool exact) const
    {
        const int n = count();
        if (n == 0)
            return LB_ERR;
        // An out-of-range start is treated as -1, so the search begins at item 0.
        const int from = (start < -1 || start >= n) ? -1 : start;
        // Visits each item once, beginning after from and wrapping. With n 5 and start 3 the order
        // is 4, 0, 1, 2, 3.
        for (int k = 1; k <= n; ++k) {
            const int i = (from + k) % n;
            const std::string& item = m_items[static_cast<std::size_t>(i)].text;
            if (exact ? equalsNoCase(item, text) : startsWithNoCase(item, text))
                return i;
        }
        return LB_ERR;
    }

    void changed()
    {
        updateScroll();
        invalidate();
    }

    // Without LBS_NOINTEGRALHEIGHT the list shrinks to show whole items only, as the system's.
    void integralHeight()
    {
        // Combo lists and LBS_NOINTEGRALHEIGHT keep their size. A client shorter than one row, or
        // one already exact, is left alone.
        if (m_combo || (style() & LBS_NOINTEGRALHEIGHT))
            return;
        const int height = client().height();
        const int fitted = height / itemHeight() * itemHeight();
        if (fitted <= 0 || fitted == height)
            return;
        const Rect window = getWindowRect(m_hwnd);
        // The window shrinks by the leftover pixels. A 95-pixel client with 20-pixel rows loses
        // 15.
        setWindowPos(m_hwnd, WindowHandle{}, 0, 0, window.width(), window.height() - (height - fitted),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void updateScroll()
    {
        const Rect r = client();
        const int visible = fullyVisible();
        // The top is clamped so the last page stays full. The bar is shown only when the items
        // outnumber the visible rows, and its page is the visible count.
        m_top = std::clamp(m_top, 0, std::max(0, count() - visible));
        m_vbar.update(m_hwnd, true, count() > visible,
                      {r.right - AttachedScrollBar::Thickness, r.top, r.right, r.bottom}, count() - 1, visible, m_top);
    }

    void setTop(int top)
    {
        // Uses the same clamp as updateScroll; an unchanged top causes no repaint.
        top = std::clamp(top, 0, std::max(0, count() - fullyVisible()));
        if (top == m_top)
            return;
        m_top = top;
        m_vbar.setPos(m_top);
        invalidate();
    }

    void ensureVisible(int index)
    {
        if (!valid(index))
            return;
        // Scrolls as little as needed, putting the index on the top or bottom row. With top 0 and
        // 4 visible, index 6 gives top 3.
        if (index < m_top)
            setTop(index);
        else if (index >= m_top + fullyVisible())
            setTop(index - fullyVisible() + 1);
    }

    // Single selection: selects index (-1: none); true when it changed.
    bool setSingle(int index)
    {
        // The caret follows a real selection, but clearing the selection leaves the caret where it
        // was.
        m_caret = index >= 0 ? index : m_caret;
        if (m_sel == index)
            return false;
        m_sel = index;
        m_anchor = index;
        invalidate();
        return true;
    }

    // The user moves to an item: selection by mode; LBN_SELCHANGE when it changed.
    void userSelect(int index, bool shift, bool ctrl, bool toggle)
    {
        // LBS_NOSEL blocks user selection completely, and the caret does not move either.
        if (!valid(index) || (style() & LBS_NOSEL))
            return;
        bool changedSelection = false;
        if (single()) {
            changedSelection = setSingle(index);
        } else if (style() & LBS_MULTIPLESEL) {
            // In LBS_MULTIPLESEL only clicks and Space toggle; drags and arrow keys pass false.
            if (toggle) {
                Item& item = m_items[static_cast<std::size_t>(index)];
                item.selected = !item.selected;
                changedSelection = true;
            }
            m_anchor = index;
        } else { // extended
            // The range from the anchor to index replaces the selection, and with Ctrl the items
            // already selected are kept. The anchor does not move, so repeated Shift clicks extend
            // from the same start. For example, anchor 2 and a Shift click on 5 select 2 through
            // 5.
            if (shift) {
                const int anchor = valid(m_anchor) ? m_anchor : index;
                const int lo = std::min(anchor, index);
                const int hi = std::max(anchor, index);
                for (int i = 0; i < count(); ++i) {
                    const bool want = (i >= lo && i <= hi) || (ctrl && m_items[static_cast<std::size_t>(i)].selected);
                    changedSelection |= m_items[static_cast<std::size_t>(i)].selected != want;
                    m_items[static_cast<std::size_t>(i)].selected = want;
                }
            } else if (ctrl) {
                if (toggle) {
                    Item& item = m_items[static_cast<std::size_t>(index)];
                    item.selected = !item.selected;
                    changedSelection = true;
                }
                m_anchor = index;
            } else {
                // A plain click leaves only index selected.
                for (int i = 0; i < count(); ++i) {
                    const bool want = i == index;
                    changedSelection |= m_items[static_cast<std::size_t>(i)].selected != want;
                    m_items[static_cast<std::size_t>(i)].selected = want;
                }
                m_anchor = index;
            }
        }
        m_caret = index;
        ensureVisible(index);
        invalidate();
        // Notifies only when some flag or m_sel actually changed.
        if (changedSelection)
            notifyParent(LBN_SELCHANGE);
    }

    void onButtonDown(Point p, std::uint32_t keys)
    {
        if (m_combo) {
            // Clicking outside the drop-down cancels it. Inside, the item is highlighted and is
            // chosen on release.
            if (!client().contains(p)) {
                closeCombo(false);
                return;
            }
            // Clears m_ignoreFirstUp so the release that follows is honoured.
            m_ignoreFirstUp = false;
            const int index = itemAt(p);
            if (index >= 0)
                setSingle(index);
            return;
        }
        setFocus(m_hwnd);
        // The focus change sends messages, so nothing more is done when the window no longer
        // exists.
        if (!alive())
            return;
        const int index = itemAt(p);
        if (index < 0)
            return;
        // Capture keeps mouse moves arriving during the drag even outside the control.
        setCapture(m_hwnd);
        m_tracking = true;
        userSelect(index, (keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0, true);
    }

    void onMouseMove(Point p, bool buttonDown)
    {
        if (m_combo) {
            if (!m_comboTracking)
                return;
            // While tracking, hovering selects the item under the mouse without notifying.
            const int index = itemAt(p);
            if (index >= 0 && index != m_sel) {
                setSingle(index);
            } else if (index < 0 && buttonDown) {
                // Dragging above or below the list scrolls it.
                if (p.y < 0 && m_top > 0) {
                    // With the button held outside the list, each move scrolls one row and selects
                    // the row that came into view.
                    setSingle(m_top - 1);
                    setTop(m_top - 1);
                } else if (p.y >= client().height() && m_top + fullyVisible() < count()) {
                    setSingle(m_top + fullyVisible());
                    setTop(m_top + 1);
                }
            }
            return;
        }
        if (!m_tracking || !buttonDown)
            return;
        const Rect r = client();
        // The point is clamped into the content so a sideways drift still maps to a row. Above or
        // below, the row just past the view is picked so userSelect's ensureVisible scrolls.
        int index = itemAt({std::clamp(p.x, 0, contentWidth() - 1), std::clamp(p.y, 0, r.height() - 1)});
        if (p.y < 0)
            index = std::max(0, m_top - 1);
        else if (p.y >= r.height())
            index = std::min(count() - 1, m_top + fullyVisible());
        if (index < 0 || index == m_caret)
            return;
        // In LBS_MULTIPLESEL a drag only moves the caret.
        if (style() & LBS_MULTIPLESEL) {
            m_caret = index;
            invalidate();
            return;
        }
        // Extended lists extend from the anchor as if Shift were held, and single lists just
        // select.
        userSelect(index, !single(), false, false);
    }

    void onButtonUp(Point p)
    {
        if (m_combo) {
            if (!m_comboTracking)
                return;
            const bool inside = client().contains(p);
            // The release of the click that opened the list is skipped once. A release on an item
            // chooses it and closes the list, a release outside cancels, and a release on empty
            // space inside keeps it open.
            if (m_ignoreFirstUp && !inside) {
                m_ignoreFirstUp = false;
                return;
            }
            m_ignoreFirstUp = false;
            if (inside && itemAt(p) >= 0) {
                setSingle(itemAt(p));
                closeCombo(true);
            } else if (!inside) {
                closeCombo(false);
            }
            return;
        }
        // The drag ends only if this list started it.
        if (m_tracking) {
            m_tracking = false;
            releaseCapture();
        }
    }

    void closeCombo(bool ok)
    {
        // Tracking stops first, then the owner is told, with wParam 1 when an item was chosen and
        // 0 when cancelled.
        m_comboTracking = false;
        if (isWindow(m_comboOwner))
            sendMessage(m_comboOwner, CBM_LISTDONE, ok ? 1 : 0, 0);
    }

    void onKeyDown(int vk)
    {
        // An empty list ignores keys.
        if (count() == 0)
            return;
        // getKeyState is negative while the key is held.
        const bool shift = getKeyState(VK_SHIFT) < 0;
        const bool ctrl = getKeyState(VK_CONTROL) < 0;
        // Starts from the caret, or from the selection in single mode, or else from 0.
        const int current = valid(m_caret) ? m_caret : (single() ? m_sel : 0);
        int target = current;
        switch (vk) {
        case VK_UP: target = current - 1; break;
        case VK_DOWN: target = current + 1; break;
        case VK_HOME: target = 0; break;
        case VK_END: target = count() - 1; break;
        // Paging keeps one row of context, with a step of at least 1. With 5 visible rows the step
        // is 4.
        case VK_PRIOR: target = current - std::max(1, fullyVisible() - 1); break;
        case VK_NEXT: target = current + std::max(1, fullyVisible() - 1); break;
        // Space does nothing in single mode. LBS_MULTIPLESEL toggles the caret item, and extended
        // lists act as a Ctrl click, with Shift still giving a range.
        case VK_SPACE:
            if (!single() && valid(current)) {
                if (style() & LBS_MULTIPLESEL) {
                    userSelect(current, false, false, true);
                } else {
                    userSelect(current, shift, true, true);
                }
            }
            return;
        default: return;
        }
        // A single list with nothing selected starts at the first item.
        if (!valid(current) && single())
            target = 0;
        target = std::clamp(target, 0, count() - 1);
        // LBS_MULTIPLESEL, or Ctrl in an extended list, moves only the caret and leaves the
        // selection.
        if (style() & LBS_MULTIPLESEL || (ctrl && !single())) {
            m_caret = target;
            ensureVisible(target);
            invalidate();
            return;
        }
        // Shift extends from the anchor in extended lists; otherwise the target becomes the
        // selection.
        userSelect(target, shift && !single(), false, false);
    }

    void onChar(char32_t ch)
    {
        // Control characters are ignored. Searching after the caret makes repeated presses cycle
        // through matches; with "Ant", "Bee" and "Bat" and the caret on 1, pressing B picks 2.
        if (ch < 0x20 || count() == 0)
            return;
        const int index = find(valid(m_caret) ? m_caret : -1, encodeUtf8(ch), false);
        if (index >= 0)
            userSelect(index, false, false, false);
    }

    std::vector<Item> m_items;
    // Holds the selection in single mode only.
    int m_sel = -1;
    int m_caret = -1;
    int m_anchor = -1;
    int m_top = 0;
    // Zero means the height is derived from the font.
    int m_itemHeight = 0;
    AttachedScrollBar m_vbar;
    // Set while a plain list drags with capture.
    bool m_tracking = false;
    bool m_combo = false;
    // Set between LBM_TRACKMOUSE and the closing of the drop-down.
    bool m_comboTracking = false;
    bool m_ignoreFirstUp = false;
    WindowHandle m_comboOwner;
};

} // namespace

// Registers two classes backed by this one implementation. The combo variant adds CS_DBLCLKS, so
// fast second clicks arrive as WM_LBUTTONDBLCLK, which it treats as presses.
void registerListBox()
{
    registerControlClass("ListBox", [](WindowHandle hwnd) -> Control* { return new ListBox(hwnd, false); });
    registerControlClass("ComboLBox", [](WindowHandle hwnd) -> Control* { return new ListBox(hwnd, true); },
                         CS_DBLCLKS);
}

} // namespace quen::winsys::controls
