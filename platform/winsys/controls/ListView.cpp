// The "SysListView32" class in report view: a header row of columns (LVN_COLUMNCLICK on a
// click), rows of items with sub-item texts, item states (LVIS_SELECTED, LVIS_FOCUSED) changed
// with LVN_ITEMCHANGING / LVN_ITEMCHANGED, single (LVS_SINGLESEL) or multiple selection by
// mouse (Ctrl, Shift) and keyboard, full-row select and grid lines (LVS_EX_FULLROWSELECT,
// LVS_EX_GRIDLINES), scroll bars when the rows or columns do not fit, and in-place label
// editing (LVS_EDITLABELS: a click on the focused, selected item's label, F2 or
// LVM_EDITLABEL): LVN_BEGINLABELEDIT may refuse to start; Enter or the edit losing the focus
// ends with LVN_ENDLABELEDIT carrying the new text, whose nonzero answer takes it; Escape
// ends with a null text. Other views (icon, list) are drawn as the report view.

#include <algorithm>
#include <cstring>

#include "platform/winsys/controls/ControlBase.h"

namespace quen::winsys::controls {

namespace {

// Implements a report-style list window that keeps a vector of columns and a vector of items,
// where each item holds per-sub-item texts, a param, state bits and an image index. wndProc turns
// mouse, keyboard, scroll and LVM_ messages into calls on private helpers. Every state change goes
// through setItemState, which sends LVN_ITEMCHANGING and LVN_ITEMCHANGED and keeps focus, and in
// single-selection lists the selection, on one item. All geometry is recomputed from viewRect,
// headerHeight, rowHeight, m_top and m_scrollX, so structural edits call changed() to re-clamp
// those offsets and refresh the scroll bars. Label editing creates a child Edit window, subclassed
// by a lambda that routes Enter, Escape and focus loss to endEdit. Many paths re-check alive() and
// valid() after each notification, because the parent's handler may destroy the window or remove
// items.
constexpr ColorRef DefaultColor = 0xFF000000u; // CLR_DEFAULT
constexpr ColorRef NoColor = 0xFFFFFFFFu;      // CLR_NONE
// Horizontal inset applied on each side of cell and header text; it is also counted twice in
// autosized column widths and in the text-width selection rectangle.
constexpr int CellPadding = 6;
// Child identifier given to the label-edit window when it is created.
constexpr int EditId = 1;
using CompareFn = int (*)(LParam, LParam, LParam);

// Each instance is one list window; the class has no public members besides wndProc, paint and
// endEdit, and is reached only through messages once registered.
class ListView : public Control {
public:
    using Control::Control;

    // Non-client size and paint messages first go to fieldFrameNonClient; when that reports them
    // handled, its result is returned and the switch is skipped.
    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        LResult frameResult = 0;
        if ((message == WM_NCCALCSIZE || message == WM_NCPAINT) &&
            fieldFrameNonClient(*this, message, wParam, lParam, frameResult))
            return frameResult;
        switch (message) {
        case WM_GETDLGCODE:
            // Arrow keys and characters must reach WM_KEYDOWN and WM_CHAR below, or a dialog would
            // take them for its own navigation.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SIZE:
            // The visible area changed, so the scroll bars are recomputed, and m_top and m_scrollX
            // are clamped to the new page sizes.
            updateScrollBars();
            return 0;
        case WM_SETFONT: {
            // The base handler runs before the font is forwarded and before updateScrollBars,
            // whose row and header heights come from font().
            const LResult result = Control::wndProc(message, wParam, lParam);
            if (isWindow(m_edit))
                sendMessage(m_edit, WM_SETFONT, wParam, 0);
            updateScrollBars();
            return result;
        }
        case WM_SETFOCUS: {
            // Focus changes the selection colour and the focus rectangle, so the client is
            // repainted; the frame drawn by fieldFrameNonClient is repainted through WM_NCPAINT as
            // well.
            invalidate();
            sendMessage(m_hwnd, WM_NCPAINT, 1, 0);
            // When no item has the focus yet, item 0 receives it, so keyboard navigation has a
            // starting row.
            if (focusIndex() < 0 && count() > 0)
                setItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
            NMHDR hdr;
            notify(hdr, NM_SETFOCUS);
            return 0;
        }
        case WM_KILLFOCUS: {
            invalidate();
            sendMessage(m_hwnd, WM_NCPAINT, 1, 0);
            NMHDR hdr;
            notify(hdr, NM_KILLFOCUS);
            return 0;
        }
        case WM_VSCROLL:
            // Vertical scrolling counts whole rows: the current top row, the item count and the
            // rows per page go to scrollRequest, and setTop clamps the answer.
            setTop(scrollRequest(wParam, m_top, count(), rowsPerPage(), m_vbar.handle()));
            return 0;
        case WM_HSCROLL: {
            // Horizontal scrolling runs in 16-pixel steps, the same unit that updateScrollBars and
            // setScrollX use. For example, a total width of 250 gives (250+15)/16 = 16 steps, and
            // the step chosen is multiplied back into pixels.
            const int view = viewRect().width();
            const int step = 16;
            int first = scrollRequest(wParam, m_scrollX / step, (totalWidth() + step - 1) / step, view / step, m_hbar.handle());
            setScrollX(first * step);
            return 0;
        }
        case WM_MOUSEWHEEL:
            // Each WHEEL_DELTA notch moves three rows, and a positive delta scrolls toward the
            // top. A delta of 240 gives 240/120*3 = 6 rows up; integer division drops partial
            // notches, so a delta of 60 scrolls nothing.
            setTop(m_top - getWheelDeltaWParam(wParam) / WHEEL_DELTA * 3);
            return 0;
        case WM_LBUTTONDOWN:
            onButtonDown({getXLParam(lParam), getYLParam(lParam)}, static_cast<std::uint32_t>(wParam));
            return 0;
        case WM_LBUTTONUP:
            onButtonUp({getXLParam(lParam), getYLParam(lParam)});
            return 0;
        case WM_LBUTTONDBLCLK: {
            // Clearing this flag keeps the button-up that follows the double click from opening a
            // label edit.
            m_editPending = false;
            const Point p{getXLParam(lParam), getYLParam(lParam)};
            const int index = itemAt(p);
            NMITEMACTIVATE info;
            info.iItem = index;
            info.ptAction = p;
            notify(info.hdr, NM_DBLCLK);
            // NM_DBLCLK is sent for any point, but LVN_ITEMACTIVATE only when the point is on an
            // item and the window survived the first notification.
            if (index >= 0 && alive()) {
                NMITEMACTIVATE activate;
                activate.iItem = index;
                activate.ptAction = p;
                notify(activate.hdr, LVN_ITEMACTIVATE);
            }
            return 0;
        }
        case WM_RBUTTONDOWN: {
            // A right click on an unselected item makes that item the only selection. A right
            // click on an already selected item keeps a multiple selection intact for the context
            // menu.
            setFocus(m_hwnd);
            if (!alive())
                return 0;
            const int index = itemAt({getXLParam(lParam), getYLParam(lParam)});
            if (index >= 0 && !(m_items[static_cast<std::size_t>(index)].state & LVIS_SELECTED))
                selectOnly(index);
            return 0;
        }
        case WM_RBUTTONUP: {
            const Point p{getXLParam(lParam), getYLParam(lParam)};
            NMITEMACTIVATE info;
            info.iItem = itemAt(p);
            info.ptAction = p;
            // A zero answer to NM_RCLICK lets the parent receive WM_CONTEXTMENU, with the point
            // converted to screen coordinates and the list's handle in wParam.
            if (notify(info.hdr, NM_RCLICK) == 0 && alive() && parent()) {
                const Point screen = clientToScreen(m_hwnd, p);
                sendMessage(parent(), WM_CONTEXTMENU, m_hwnd.wParam(), makeLParam(screen.x, screen.y));
            }
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Losing the capture ends tracking, so onButtonUp will not call releaseCapture a
            // second time.
            m_tracking = false;
            return 0;
        case WM_KEYDOWN:
            onKeyDown(static_cast<int>(wParam));
            return 0;
        case WM_CHAR:
            // Type-ahead uses one character at a time, printable characters only, and searches the
            // first-column texts case-insensitively from the item after the focused one, wrapping.
            // With 5 items and item 3 focused, the order is 4, 0, 1, 2, 3; with none focused
            // (start -1), it is 0 to 4.
            if (wParam > 0x20 && count() > 0) {
                // The character is encoded as UTF-8 so it can be compared against the stored texts
                // with startsWithNoCase.
                const std::string prefix = encodeUtf8(static_cast<char32_t>(wParam));
                const int start = focusIndex();
                for (int k = 1; k <= count(); ++k) {
                    const int i = (start + k + count()) % count();
                    if (startsWithNoCase(textOf(i, 0), prefix)) {
                        selectOnly(i);
                        ensureVisible(i);
                        break;
                    }
                }
            }
            return 0;

        case LVM_GETITEMCOUNT:
            return count();
        case LVM_SETITEMCOUNT:
            // Only a hint of how many items will come; a count from the caller is no size
            // to allocate by.
            return 1;
        case LVM_INSERTCOLUMNA: {
            // A null column pointer fails with -1.
            const auto* column = reinterpret_cast<const LVCOLUMN*>(lParam);
            if (!column)
                return -1;
            // The position is clamped to the existing range: with 3 columns, wParam 99 appends at
            // 3 and a negative value inserts at 0. The new column's subItem defaults to that
            // position unless LVCF_SUBITEM overrides it. Columns already in the list keep their
            // subItem numbers.
            const int index = std::clamp(static_cast<int>(static_cast<std::intptr_t>(wParam)), 0, columnCount());
            Column c;
            c.subItem = index;
            applyColumn(c, *column);
            m_columns.insert(m_columns.begin() + index, c);
            changed();
            return index;
        }
        case LVM_SETCOLUMNA: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            const auto* column = reinterpret_cast<const LVCOLUMN*>(lParam);
            if (index < 0 || index >= columnCount() || !column)
                return 0;
            // Only the fields named in the caller's mask change; the others keep their values.
            applyColumn(m_columns[static_cast<std::size_t>(index)], *column);
            changed();
            return 1;
        }
        case LVM_GETCOLUMNA: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            auto* column = reinterpret_cast<LVCOLUMN*>(lParam);
            if (index < 0 || index >= columnCount() || !column)
                return 0;
            const Column& c = m_columns[static_cast<std::size_t>(index)];
            // Only the fields the caller asks for in mask are filled. The text is truncated to the
            // caller's buffer and always terminated.
            if (column->mask & LVCF_FMT)
                column->fmt = c.fmt;
            if (column->mask & LVCF_WIDTH)
                column->cx = c.width;
            if (column->mask & LVCF_SUBITEM)
                column->iSubItem = c.subItem;
            if ((column->mask & LVCF_TEXT) && column->pszText && column->cchTextMax > 0)
                copyOut(c.text, column->pszText, column->cchTextMax);
            return 1;
        }
        case LVM_DELETECOLUMN: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (index < 0 || index >= columnCount())
                return 0;
            // Items keep any text stored for that column's sub-item; only the column and its width
            // leave the layout.
            m_columns.erase(m_columns.begin() + index);
            changed();
            return 1;
        }
        case LVM_GETCOLUMNWIDTH: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            return index >= 0 && index < columnCount() ? m_columns[static_cast<std::size_t>(index)].width : 0;
        }
        case LVM_SETCOLUMNWIDTH: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (index < 0 || index >= columnCount())
                return 0;
            // lParam may also be LVSCW_AUTOSIZE or LVSCW_AUTOSIZE_USEHEADER, which setColumnWidth
            // resolves to a measured width.
            setColumnWidth(index, static_cast<int>(lParam));
            return 1;
        }
        case LVM_INSERTITEMA: {
            const auto* item = reinterpret_cast<const LVITEM*>(lParam);
            return item ? insertItem(*item) : -1;
        }
        case LVM_SETITEMA: {
            const auto* item = reinterpret_cast<const LVITEM*>(lParam);
            return item ? (setItem(*item) ? 1 : 0) : 0;
        }
        case LVM_GETITEMA: {
            auto* item = reinterpret_cast<LVITEM*>(lParam);
            // The item index is checked, but the sub-item is not; textOf returns an empty string
            // for sub-items that hold no text.
            if (!item || !valid(item->iItem))
                return 0;
            const Item& it = m_items[static_cast<std::size_t>(item->iItem)];
            if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0)
                copyOut(textOf(item->iItem, item->iSubItem), item->pszText, item->cchTextMax);
            if (item->mask & LVIF_STATE)
                item->state = it.state & item->stateMask;
            if (item->mask & LVIF_PARAM)
                item->lParam = it.param;
            if (item->mask & LVIF_IMAGE)
                item->iImage = it.image;
            return 1;
        }
        case LVM_SETITEMTEXTA: {
            const auto* item = reinterpret_cast<const LVITEM*>(lParam);
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (!item || !valid(index))
                return 0;
            // LPSTR_TEXTCALLBACK is refused with 0 and nothing changes. A null text pointer stores
            // an empty string.
            if (item->pszText == LPSTR_TEXTCALLBACK)
                return 0;
            setText(index, item->iSubItem, item->pszText ? item->pszText : "");
            return 1;
        }
        case LVM_GETITEMTEXTA: {
            auto* item = reinterpret_cast<LVITEM*>(lParam);
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (!item || !valid(index) || !item->pszText || item->cchTextMax <= 0)
                return 0;
            // The result is the number of bytes copied, not counting the terminator.
            return static_cast<LResult>(copyOut(textOf(index, item->iSubItem), item->pszText, item->cchTextMax));
        }
        case LVM_DELETEITEM:
            return deleteItem(static_cast<int>(static_cast<std::intptr_t>(wParam))) ? 1 : 0;
        case LVM_DELETEALLITEMS: {
            // An open label edit is cancelled first, so that m_editItem does not point at a row
            // about to disappear.
            endEdit(false);
            NMLISTVIEW info;
            info.iItem = -1;
            // A nonzero answer to LVN_DELETEALLITEMS suppresses the per-item LVN_DELETEITEM
            // notifications.
            const bool quiet = notify(info.hdr, LVN_DELETEALLITEMS) != 0;
            if (!quiet)
                for (int i = 0; i < count(); ++i) {
                    NMLISTVIEW each;
                    each.iItem = i;
                    each.lParam = m_items[static_cast<std::size_t>(i)].param;
                    notify(each.hdr, LVN_DELETEITEM);
                }
            // After clearing, the selection mark and the top row are reset, and changed() hides
            // any scroll bar that is no longer needed.
            m_items.clear();
            m_mark = -1;
            m_top = 0;
            changed();
            return 1;
        }
        case LVM_GETNEXTITEM:
            return nextItem(static_cast<int>(static_cast<std::intptr_t>(wParam)), lParam);
        case LVM_SETITEMSTATE: {
            const auto* item = reinterpret_cast<const LVITEM*>(lParam);
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (!item)
                return 0;
            // Index -1 applies the state to every item, each through setItemState with its own
            // notifications. The call returns 1 even if some items vetoed the change.
            if (index == -1) {
                for (int i = 0; i < count(); ++i)
                    setItemState(i, item->state, item->stateMask);
                return 1;
            }
            if (!valid(index))
                return 0;
            setItemState(index, item->state, item->stateMask);
            return 1;
        }
        case LVM_GETITEMSTATE: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            // Only the state bits named in lParam are returned; an invalid index gives 0.
            return valid(index) ? static_cast<LResult>(m_items[static_cast<std::size_t>(index)].state & static_cast<std::uint32_t>(lParam)) : 0;
        }
        case LVM_GETSELECTEDCOUNT:
            return static_cast<LResult>(std::count_if(m_items.begin(), m_items.end(),
                                                      [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; }));
        case LVM_ENSUREVISIBLE:
            // Returns 1 whatever the index; ensureVisible ignores indices outside the list.
            ensureVisible(static_cast<int>(static_cast<std::intptr_t>(wParam)));
            return 1;
        case LVM_GETTOPINDEX:
            return m_top;
        case LVM_GETCOUNTPERPAGE:
            return rowsPerPage();
        case LVM_GETITEMRECT: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            auto* r = reinterpret_cast<Rect*>(lParam);
            if (!valid(index) || !r)
                return 0;
            *r = itemRect(index, r->left);
            return 1;
        }
        case LVM_GETSUBITEMRECT: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            auto* r = reinterpret_cast<Rect*>(lParam);
            if (!valid(index) || !r)
                return 0;
            // On input, r->top carries a sub-item number, which is looked up as a column. Sub-item
            // 0 without a matching column yields the whole row's bounds; any other unmatched
            // sub-item fails.
            const int column = columnOfSubItem(r->top);
            if (column < 0 && r->top != 0)
                return 0;
            *r = column < 0 ? itemRect(index, LVIR_BOUNDS) : cellRect(index, column);
            return 1;
        }
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST: {
            // Both hit-test messages share this code. Any point on a row reports LVHT_ONITEMLABEL,
            // and iSubItem becomes the subItem field of the column whose cell contains the point,
            // or 0.
            auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
            if (!info)
                return -1;
            info->iItem = itemAt(info->pt);
            info->iSubItem = 0;
            info->flags = info->iItem >= 0 ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
            if (info->iItem >= 0)
                for (int c = 0; c < columnCount(); ++c)
                    if (cellRect(info->iItem, c).contains(info->pt))
                        info->iSubItem = m_columns[static_cast<std::size_t>(c)].subItem;
            return info->iItem;
        }
        case LVM_FINDITEMA: {
            const auto* find = reinterpret_cast<const LVFINDINFO*>(lParam);
            return find ? findItem(static_cast<int>(static_cast<std::intptr_t>(wParam)), *find) : -1;
        }
        case LVM_SORTITEMS: {
            // The callback receives the two items' params and wParam. stable_sort keeps items that
            // compare equal in their old order. Only the order changes and the item count stays
            // the same, so repainting is enough and scroll bars need no update. Any edit is
            // cancelled because its row index moves.
            const auto compare = reinterpret_cast<CompareFn>(lParam);
            if (!compare)
                return 0;
            endEdit(false);
            std::stable_sort(m_items.begin(), m_items.end(), [&](const Item& a, const Item& b) {
                return compare(a.param, b.param, static_cast<LParam>(wParam)) < 0;
            });
            invalidate();
            return 1;
        }
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            const std::uint32_t old = m_ex;
            // A zero wParam means every bit may change; otherwise only bits in wParam change. For
            // example, m_ex 0x21 with wParam 0x1 and lParam 0 becomes 0x20. The previous value is
            // returned.
            const auto mask = static_cast<std::uint32_t>(wParam ? wParam : 0xFFFFFFFFu);
            m_ex = (m_ex & ~mask) | (static_cast<std::uint32_t>(lParam) & mask);
            invalidate();
            return old;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return m_ex;
        case LVM_SETBKCOLOR:
            m_bk = static_cast<ColorRef>(lParam);
            invalidate();
            return 1;
        case LVM_GETBKCOLOR:
            // CLR_DEFAULT is stored as given and resolved to the system colour only when read or
            // painted.
            return m_bk == DefaultColor ? getSysColor(syscolor::Window) : m_bk;
        case LVM_SETTEXTCOLOR:
            m_textColor = static_cast<ColorRef>(lParam);
            invalidate();
            return 1;
        case LVM_GETTEXTCOLOR:
            return m_textColor == DefaultColor ? getSysColor(syscolor::WindowText) : m_textColor;
        case LVM_SETTEXTBKCOLOR:
            m_textBk = static_cast<ColorRef>(lParam);
            invalidate();
            return 1;
        case LVM_GETTEXTBKCOLOR:
            // Returned exactly as stored, so CLR_NONE is returned until a colour is set.
            return m_textBk;
        case LVM_REDRAWITEMS:
            invalidate();
            return 1;
        case LVM_GETSELECTIONMARK:
            return m_mark;
        case LVM_SETSELECTIONMARK: {
            const int old = m_mark;
            // The previous mark is returned. The new mark later anchors Shift ranges if it names a
            // valid item.
            m_mark = static_cast<int>(lParam);
            return old;
        }
        case LVM_EDITLABELA: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            // A negative index cancels any edit. Otherwise the result is the edit window's handle,
            // or zero when beginEdit declines.
            if (index < 0) {
                endEdit(false);
                return 0;
            }
            return beginEdit(index).lParam();
        }
        case LVM_GETEDITCONTROL:
            return isWindow(m_edit) ? m_edit.lParam() : 0;
        case LVM_CANCELEDITLABEL:
            endEdit(false);
            return 0;
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    // Paints the background, then the rows clipped to the area below the header, then the header
    // on top, so rows scrolled past the header never draw over it.
    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        const Rect view = viewRect();
        const ColorRef background = m_bk == DefaultColor ? getSysColor(syscolor::Window) : m_bk;
        dc.fillSolidRect(r, background);
        // When both scroll bars are visible, the square between their ends is filled with the
        // button face colour.
        if (m_vbar.visible() && m_hbar.visible())
            dc.fillSolidRect({view.right, view.bottom, r.right, r.bottom}, getSysColor(syscolor::BtnFace));
        const bool active = enabled();
        const ColorRef textColor = !active ? getSysColor(syscolor::GrayText)
                                           : (m_textColor == DefaultColor ? getSysColor(syscolor::WindowText) : m_textColor);
        const int header = headerHeight();
        const ColorRef gridColor = blend(getSysColor(syscolor::BtnFace), getSysColor(syscolor::BtnShadow), 0.35);
        // Rows.
        dc.saveDC();
        dc.intersectClipRect({view.left, view.top + header, view.right, view.bottom});
        const bool fullRow = m_ex & LVS_EX_FULLROWSELECT;
        const int height = rowHeight();
        // Rows are drawn from m_top until one starts below the view.
        for (int i = m_top; i < count(); ++i) {
            const Rect row = itemRect(i, LVIR_BOUNDS);
            if (row.top >= view.bottom)
                break;
            const Item& item = m_items[static_cast<std::size_t>(i)];
            const bool selected = item.state & LVIS_SELECTED;
            // Selection stays visible while the list has focus, with LVS_SHOWSELALWAYS, or while a
            // label edit holds the focus. Without focus it uses a muted blend and keeps the normal
            // text colour.
            const bool showSelection = selected && (focused() || (style() & LVS_SHOWSELALWAYS) || isWindow(m_edit));
            const Rect selection = itemRect(i, LVIR_SELECTBOUNDS);
            const bool strong = focused() && active;
            if (showSelection)
                dc.fillSolidRect(selection, strong ? getSysColor(syscolor::Highlight)
                                                   : blend(getSysColor(syscolor::BtnFace), getSysColor(syscolor::BtnShadow), 0.2));
            for (int c = 0; c < columnCount(); ++c) {
                const Rect cell = cellRect(i, c);
                if (cell.left >= view.right)
                    break;
                // With full-row select every cell uses the highlight text colour; otherwise only
                // the first column does.
                const bool onSelection = showSelection && strong && (fullRow || c == 0);
                dc.setTextColor(onSelection ? getSysColor(syscolor::HighlightText) : textColor);
                const Column& column = m_columns[static_cast<std::size_t>(c)];
                unsigned align = dt::Left;
                // The first column is always drawn left-aligned. Other columns take their
                // alignment from the low two bits of fmt.
                if (c > 0 && (column.fmt & 0x3) == LVCFMT_RIGHT)
                    align = dt::Right;
                else if (c > 0 && (column.fmt & 0x3) == LVCFMT_CENTER)
                    align = dt::Center;
                // The label under an open edit is skipped so its old text does not show beside the
                // edit window.
                if (!(isWindow(m_edit) && i == m_editItem && c == 0))
                    dc.drawText(textOf(i, column.subItem), cell.inflate(-CellPadding, 0),
                                align | dt::SingleLine | dt::VCenter | dt::NoPrefix | dt::EndEllipsis);
            }
            if (m_ex & LVS_EX_GRIDLINES)
                dc.fillSolidRect({row.left, row.bottom - 1, row.right, row.bottom}, gridColor);
            // The focus rectangle surrounds the same area as the selection, and is drawn only
            // while the list has focus.
            if (focused() && (item.state & LVIS_FOCUSED))
                dc.drawFocusRect(selection);
        }
        // Vertical grid lines sit on each column's right edge and run down to the last item's row.
        // With 10 items and m_top 4, they span 6 rows, cut off by the clip.
        if (m_ex & LVS_EX_GRIDLINES) {
            int x = view.left - m_scrollX;
            for (const Column& column : m_columns) {
                x += column.width;
                dc.fillSolidRect({x - 1, view.top + header, x, view.top + header + (count() - m_top) * height}, gridColor);
            }
        }
        // Restores the drawing state, removing the row-area clip before the header is drawn.
        dc.restoreDC(-1);
        // The header.
        if (header > 0) {
            dc.saveDC();
            dc.intersectClipRect({view.left, view.top, view.right, view.top + header});
            const ColorRef top = blend(getSysColor(syscolor::Window), getSysColor(syscolor::BtnFace), 0.3);
            const ColorRef line = blend(getSysColor(syscolor::BtnFace), getSysColor(syscolor::BtnShadow), 0.45);
            dc.fillSolidRect({view.left, view.top, view.right, view.top + header}, top);
            dc.fillSolidRect({view.left, view.top + header - 1, view.right, view.top + header}, line);
            // The header scrolls sideways with the columns but stays fixed vertically.
            int x = view.left - m_scrollX;
            dc.setTextColor(getSysColor(active ? syscolor::BtnText : syscolor::GrayText));
            for (const Column& column : m_columns) {
                const Rect cell{x, view.top, x + column.width, view.top + header - 1};
                // Each column's right edge gets a separator inset 3 pixels from the header's top
                // and bottom.
                dc.fillSolidRect({cell.right - 1, cell.top + 3, cell.right, cell.bottom - 3}, line);
                unsigned align = dt::Left;
                if ((column.fmt & 0x3) == LVCFMT_RIGHT)
                    align = dt::Right;
                else if ((column.fmt & 0x3) == LVCFMT_CENTER)
                    align = dt::Center;
                dc.drawText(column.text, cell.inflate(-CellPadding, 0), align | dt::SingleLine | dt::VCenter | dt::EndEllipsis);
                x += column.width;
            }
            dc.restoreDC(-1);
        }
    }

    // The label edit ends: accept sends the text, otherwise a null text.
    void endEdit(bool accept)
    {
        // m_ending blocks re-entry, because notifying the parent or destroying the edit can make
        // the edit lose focus, and its subclass then calls endEdit(true) again.
        if (m_editItem < 0 || m_ending)
            return;
        m_ending = true;
        const WindowHandle edit = m_edit;
        const int index = m_editItem;
        // The text is read before m_edit and m_editItem are cleared. Clearing them before the
        // notification makes any nested call see no open edit.
        std::string text = getWindowText(edit);
        m_edit = WindowHandle{};
        m_editItem = -1;
        if (valid(index)) {
            NMLVDISPINFO info;
            info.item.mask = LVIF_TEXT | LVIF_PARAM;
            info.item.iItem = index;
            info.item.pszText = accept ? text.data() : nullptr;
            // The length includes the terminator. With a null text on cancel, the length still
            // reflects the edit's contents.
            info.item.cchTextMax = static_cast<int>(text.size() + 1);
            info.item.lParam = m_items[static_cast<std::size_t>(index)].param;
            const LResult take = notify(info.hdr, LVN_ENDLABELEDITA);
            // Accepted text is stored only when the parent answered nonzero and the window and the
            // row still exist after the notification.
            if (accept && take && alive() && valid(index))
                setText(index, 0, text);
        }
        // Focus returns to the list only if the edit still held it, as on Enter or Escape. When
        // the edit lost focus to another window, the focus stays where it went.
        const bool hadFocus = getFocus() == edit;
        if (isWindow(edit))
            destroyWindow(edit);
        if (hadFocus && alive())
            setFocus(m_hwnd);
        m_ending = false;
        if (alive())
            invalidate();
    }

private:
    // One header column; subItem selects which entry of Item::texts the column shows, and width is
    // in pixels, defaulting to 60.
    struct Column {
        std::string text;
        int width = 60;
        int fmt = LVCFMT_LEFT;
        int subItem = 0;
    };
    // One row. texts[0] is the label and texts[n] holds sub-item n; the vector may be shorter than
    // the column count, and missing entries read as empty.
    struct Item {
        std::vector<std::string> texts;
        LParam param = 0;
        std::uint32_t state = 0;
        int image = 0;
    };

    int count() const { return static_cast<int>(m_items.size()); }
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    bool valid(int index) const { return index >= 0 && index < count(); }
    // The row height is the font's line height plus 6; the header adds 9 instead, or is 0 with
    // LVS_NOCOLUMNHEADER.
    int rowHeight() const { return lineHeight(font()) + 6; }
    int headerHeight() const { return (style() & LVS_NOCOLUMNHEADER) ? 0 : lineHeight(font()) + 9; }

    // The sum of all column widths in pixels, which is the scrollable content width.
    int totalWidth() const
    {
        int w = 0;
        for (const Column& c : m_columns)
            w += c.width;
        return w;
    }

    // The client area minus the thickness of each visible scroll bar. The header lies inside this
    // rectangle.
    Rect viewRect() const
    {
        const Rect r = client();
        return {r.left, r.top, r.right - (m_vbar.visible() ? AttachedScrollBar::Thickness : 0),
                r.bottom - (m_hbar.visible() ? AttachedScrollBar::Thickness : 0)};
    }

    // Counts whole rows below the header, and at least 1. For example, a view 200 high with header
    // 24 and row 22 gives 176/22 = 8.
    int rowsPerPage() const { return std::max(1, (viewRect().height() - headerHeight()) / rowHeight()); }

    // The buffer size must be at least 1. At most size-1 bytes are copied after snapToChar adjusts
    // the length, and the result is always NUL-terminated. For example, size 4 with "hello" copies
    // at most 3 bytes. Returns the number of bytes copied.
    static std::size_t copyOut(const std::string& text, char* buffer, int size)
    {
        const std::size_t n = snapToChar(text, std::min(text.size(), static_cast<std::size_t>(size - 1)));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return n;
    }

    // The index must be valid. A function-static empty string lets sub-items without text still be
    // returned by reference.
    const std::string& textOf(int index, int subItem) const
    {
        static const std::string empty;
        const Item& item = m_items[static_cast<std::size_t>(index)];
        return subItem >= 0 && subItem < static_cast<int>(item.texts.size()) ? item.texts[static_cast<std::size_t>(subItem)] : empty;
    }

    // Returns the first column whose subItem matches, or -1 if none does.
    int columnOfSubItem(int subItem) const
    {
        for (int c = 0; c < columnCount(); ++c)
            if (m_columns[static_cast<std::size_t>(c)].subItem == subItem)
                return c;
        return -1;
    }

    // A linear scan that returns the first item carrying LVIS_FOCUSED, or -1.
    int focusIndex() const
    {
        for (int i = 0; i < count(); ++i)
            if (m_items[static_cast<std::size_t>(i)].state & LVIS_FOCUSED)
                return i;
        return -1;
    }

    // The column index must be valid. x adds up the widths of the earlier columns, shifted by
    // m_scrollX, and y counts rows from m_top below the header. Rows above m_top get a y above the
    // header and are clipped when painted.
    Rect cellRect(int index, int column) const
    {
        const Rect view = viewRect();
        int x = view.left - m_scrollX;
        for (int c = 0; c < column; ++c)
            x += m_columns[static_cast<std::size_t>(c)].width;
        const int y = view.top + headerHeight() + (index - m_top) * rowHeight();
        return {x, y, x + m_columns[static_cast<std::size_t>(column)].width, y + rowHeight()};
    }

    // LVIR_BOUNDS spans every column and is at least 1 pixel wide. LVIR_ICON has zero width and
    // LVIR_LABEL is the first cell. Other codes get the full row with full-row select, or else the
    // first cell narrowed to its text: a 100-pixel cell with 40-pixel text gives 52.
    Rect itemRect(int index, int code) const
    {
        const Rect view = viewRect();
        const int y = view.top + headerHeight() + (index - m_top) * rowHeight();
        const int left = view.left - m_scrollX;
        const Rect bounds{left, y, left + std::max(totalWidth(), 1), y + rowHeight()};
        if (code == LVIR_BOUNDS || columnCount() == 0)
            return bounds;
        if (code == LVIR_ICON)
            return {left, y, left, y + rowHeight()};
        const Rect label = cellRect(index, 0);
        if (code == LVIR_LABEL)
            return label;
        if (m_ex & LVS_EX_FULLROWSELECT)
            return bounds;
        const int textWidth = textExtent(font(), textOf(index, 0)).cx + 2 * CellPadding;
        return {label.left, label.top, label.left + std::min(label.width(), textWidth), label.bottom};
    }

    // Points outside the view or in the header miss. Without full-row select, so do points right
    // of the last column. The row is found as m_top plus the row offset: with header 24, row 22
    // and m_top 5, y 70 gives 5 + 46/22 = 7.
    int itemAt(Point p) const
    {
        const Rect view = viewRect();
        if (!view.contains(p) || p.y < view.top + headerHeight())
            return -1;
        const int index = m_top + (p.y - view.top - headerHeight()) / rowHeight();
        if (!valid(index))
            return -1;
        if (!(m_ex & LVS_EX_FULLROWSELECT) && p.x >= view.left - m_scrollX + totalWidth())
            return -1;
        return index;
    }

    // Only masked fields are copied, and a negative width becomes 0.
    void applyColumn(Column& c, const LVCOLUMN& column)
    {
        if (column.mask & LVCF_FMT)
            c.fmt = column.fmt;
        if (column.mask & LVCF_WIDTH)
            c.width = std::max(0, column.cx);
        if ((column.mask & LVCF_TEXT) && column.pszText)
            c.text = column.pszText;
        if (column.mask & LVCF_SUBITEM)
            c.subItem = column.iSubItem;
    }

    // Autosize measures the widest text of the column's sub-item, plus the header text for
    // USEHEADER, and adds padding: widest 80 gives 80+12+2 = 94. For the last column, USEHEADER
    // also fills the rest of the view: in a 400 view with 250 used by the others, the width
    // becomes 150.
    void setColumnWidth(int index, int width)
    {
        Column& column = m_columns[static_cast<std::size_t>(index)];
        if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
            int widest = width == LVSCW_AUTOSIZE_USEHEADER ? textExtent(font(), column.text).cx : 0;
            for (int i = 0; i < count(); ++i)
                widest = std::max(widest, textExtent(font(), textOf(i, column.subItem)).cx);
            const bool useHeader = width == LVSCW_AUTOSIZE_USEHEADER;
            width = widest + 2 * CellPadding + 2;
            // Only "use header" stretches the last column to fill the view.
            if (useHeader && index == columnCount() - 1) {
                const int rest = viewRect().width() - (totalWidth() - column.width);
                width = std::max(width, rest);
            }
        }
        column.width = std::max(0, width);
        changed();
    }

    // The position is clamped to the list. Sorted styles replace it with the first item the new
    // text sorts before, so equal texts land after the existing ones. Only the label text is
    // stored. Focus, and selection in single-selection lists, are stripped from the other items
    // directly, without notifications.
    int insertItem(const LVITEM& source)
    {
        int index = std::clamp(source.iItem, 0, count());
        const std::string text = (source.mask & LVIF_TEXT) && source.pszText && source.pszText != LPSTR_TEXTCALLBACK
                                     ? std::string(source.pszText)
                                     : std::string();
        if (style() & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
            const bool ascending = style() & LVS_SORTASCENDING;
            index = 0;
            while (index < count()) {
                const std::string& other = textOf(index, 0);
                if (ascending ? lessNoCase(text, other) : lessNoCase(other, text))
                    break;
                ++index;
            }
        }
        Item item;
        item.texts.push_back(text);
        if (source.mask & LVIF_PARAM)
            item.param = source.lParam;
        if (source.mask & LVIF_IMAGE)
            item.image = source.iImage;
        if (source.mask & LVIF_STATE)
            item.state = source.state & source.stateMask;
        if ((item.state & LVIS_FOCUSED))
            for (Item& other : m_items)
                other.state &= ~LVIS_FOCUSED;
        if ((item.state & LVIS_SELECTED) && (style() & LVS_SINGLESEL))
            for (Item& other : m_items)
                other.state &= ~LVIS_SELECTED;
        m_items.insert(m_items.begin() + index, item);
        // Rows at or after the insertion point move down one, so the mark and the edited row move
        // with them.
        if (m_mark >= index)
            ++m_mark;
        if (m_editItem >= index)
            ++m_editItem;
        changed();
        NMLISTVIEW info;
        info.iItem = index;
        info.lParam = item.param;
        notify(info.hdr, LVN_INSERTITEM);
        return index;
    }

    // Compares character by character after foldCase. When one text is a prefix of the other, the
    // shorter one is less: "ab" < "abc". Equal texts return false.
    static bool lessNoCase(const std::string& a, const std::string& b)
    {
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < a.size() && j < b.size()) {
            const char32_t x = foldCase(decodeAt(a, i));
            const char32_t y = foldCase(decodeAt(b, j));
            if (x != y)
                return x < y;
            i = nextChar(a, i);
            j = nextChar(b, j);
        }
        return i >= a.size() && j < b.size();
    }

    // State is applied only when iSubItem is 0. The call returns true for any valid item, even if
    // LVN_ITEMCHANGING vetoed the state change.
    bool setItem(const LVITEM& source)
    {
        if (!valid(source.iItem))
            return false;
        Item& item = m_items[static_cast<std::size_t>(source.iItem)];
        if (source.mask & LVIF_PARAM)
            item.param = source.lParam;
        if (source.mask & LVIF_IMAGE)
            item.image = source.iImage;
        if ((source.mask & LVIF_TEXT) && source.pszText && source.pszText != LPSTR_TEXTCALLBACK)
            setText(source.iItem, source.iSubItem, source.pszText);
        if ((source.mask & LVIF_STATE) && source.iSubItem == 0)
            setItemState(source.iItem, source.state, source.stateMask);
        invalidate();
        return true;
    }

    void setText(int index, int subItem, const std::string& text)
    {
        // Texts are kept for the item itself and the sub-items that have a column; any other
        // number is the caller's mistake, not a size to grow to.
        if (subItem < 0 || (subItem != 0 && columnOfSubItem(subItem) < 0))
            return;
        Item& item = m_items[static_cast<std::size_t>(index)];
        if (static_cast<int>(item.texts.size()) <= subItem)
            item.texts.resize(static_cast<std::size_t>(subItem) + 1);
        item.texts[static_cast<std::size_t>(subItem)] = text;
        invalidate();
        NMLISTVIEW info;
        info.iItem = index;
        info.iSubItem = subItem;
        info.uChanged = LVIF_TEXT;
        // LVN_ITEMCHANGED reports LVIF_TEXT, with old and new state equal because the state did
        // not change.
        info.uNewState = info.uOldState = item.state;
        info.lParam = item.param;
        notify(info.hdr, LVN_ITEMCHANGED);
    }

    bool deleteItem(int index)
    {
        if (!valid(index))
            return false;
        if (index == m_editItem)
            endEdit(false);
        NMLISTVIEW info;
        info.iItem = index;
        info.lParam = m_items[static_cast<std::size_t>(index)].param;
        // The notification goes out while the item still exists. The index is checked again
        // because the parent's handler may have removed items.
        notify(info.hdr, LVN_DELETEITEM);
        if (!valid(index))
            return false;
        m_items.erase(m_items.begin() + index);
        // The mark is cleared if it pointed at the removed row and shifted down if it was after
        // it; the edited row shifts the same way.
        if (m_mark == index)
            m_mark = -1;
        else if (m_mark > index)
            --m_mark;
        if (m_editItem > index)
            --m_editItem;
        changed();
        return true;
    }

    // Changes an item's state with LVN_ITEMCHANGING (which may refuse) and LVN_ITEMCHANGED.
    // A newly focused item takes the focus from the others; in a single-selection list a
    // newly selected item takes the selection.
    bool setItemState(int index, std::uint32_t state, std::uint32_t mask)
    {
        if (!valid(index))
            return false;
        const std::uint32_t old = m_items[static_cast<std::size_t>(index)].state;
        // For example, an old state of SELECTED|FOCUSED with state 0 and mask SELECTED gives
        // FOCUSED alone.
        const std::uint32_t wanted = (old & ~mask) | (state & mask);
        if (wanted == old)
            return true;
        const std::uint32_t gained = wanted & ~old;
        // Other items give up their selection or focus first, each through its own notifications.
        // This happens before this item's own change is asked for, so it stays done even if this
        // item's change is then vetoed.
        if (gained & LVIS_SELECTED && (style() & LVS_SINGLESEL))
            for (int i = 0; i < count(); ++i)
                if (i != index && (m_items[static_cast<std::size_t>(i)].state & LVIS_SELECTED))
                    setItemState(i, 0, LVIS_SELECTED);
        if (gained & LVIS_FOCUSED)
            for (int i = 0; i < count(); ++i)
                if (i != index && (m_items[static_cast<std::size_t>(i)].state & LVIS_FOCUSED))
                    setItemState(i, 0, LVIS_FOCUSED);
        if (!valid(index))
            return false;
        NMLISTVIEW info;
        info.iItem = index;
        info.uNewState = wanted;
        info.uOldState = old;
        info.uChanged = LVIF_STATE;
        info.lParam = m_items[static_cast<std::size_t>(index)].param;
        // A nonzero answer to LVN_ITEMCHANGING vetoes the change, and the item keeps its old
        // state.
        if (notify(info.hdr, LVN_ITEMCHANGING) != 0 || !alive() || !valid(index))
            return false;
        m_items[static_cast<std::size_t>(index)].state = wanted;
        invalidate();
        NMLISTVIEW done = info;
        notify(done.hdr, LVN_ITEMCHANGED);
        return true;
    }

    // Selects one item (the others lose the selection), focuses it and marks it.
    void selectOnly(int index)
    {
        for (int i = 0; i < count(); ++i)
            if (i != index && (m_items[static_cast<std::size_t>(i)].state & LVIS_SELECTED))
                setItemState(i, 0, LVIS_SELECTED);
        if (valid(index))
            setItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // The mark is set even when index is invalid; later Shift ranges then fall back to the
        // clicked or target item.
        m_mark = index;
    }

    // Selects the inclusive range in either direction and deselects everything else, then focuses
    // `to`. The mark is not moved, so repeated Shift moves extend from the same anchor: mark 2 and
    // to 5 select 2 to 5.
    void selectRange(int from, int to)
    {
        const int lo = std::min(from, to);
        const int hi = std::max(from, to);
        for (int i = 0; i < count(); ++i)
            setItemState(i, (i >= lo && i <= hi) ? LVIS_SELECTED : 0, LVIS_SELECTED);
        setItemState(to, LVIS_FOCUSED, LVIS_FOCUSED);
    }

    // Flags are turned into required state bits; no flags match any item. A downward search from
    // -1 starts at 0; otherwise it starts one step past start. With LVNI_ABOVE from 3, items 2, 1,
    // 0 are tested; from -1, nothing is.
    int nextItem(int start, LParam flags) const
    {
        std::uint32_t required = 0;
        if (flags & LVNI_SELECTED)
            required |= LVIS_SELECTED;
        if (flags & LVNI_FOCUSED)
            required |= LVIS_FOCUSED;
        const bool up = flags & LVNI_ABOVE;
        const int step = up ? -1 : 1;
        for (int i = (start < 0 && !up) ? 0 : start + step; i >= 0 && i < count(); i += step)
            if ((m_items[static_cast<std::size_t>(i)].state & required) == required)
                return i;
        return -1;
    }

    // The search starts after start. Without LVFI_WRAP it stops at the end; with it, every item is
    // visited once, start last: n=5, start=3 visits 4, 0, 1, 2, 3. LVFI_PARAM takes precedence
    // over text. An empty list skips the loop, so there is no modulo by zero.
    int findItem(int start, const LVFINDINFO& find) const
    {
        const int n = count();
        const bool wrap = find.flags & LVFI_WRAP;
        for (int k = 1; k <= n; ++k) {
            const int i = start + k;
            if (i >= n && !wrap)
                break;
            const int index = ((i % n) + n) % n;
            if (find.flags & LVFI_PARAM) {
                if (m_items[static_cast<std::size_t>(index)].param == find.lParam)
                    return index;
                continue;
            }
            if (!find.psz)
                continue;
            const std::string& text = textOf(index, 0);
            if ((find.flags & LVFI_PARTIAL) ? startsWithNoCase(text, find.psz) : equalsNoCase(text, find.psz))
                return index;
        }
        return -1;
    }

    // Called after any change to the number of rows or columns or to their sizes.
    void changed()
    {
        updateScrollBars();
        invalidate();
    }

    // Two passes are needed because showing one bar shrinks the space for the other dimension,
    // which may then need its bar too. m_top and m_scrollX are clamped to the final pages. The
    // vertical bar counts rows, and the horizontal bar counts 16-pixel steps.
    void updateScrollBars()
    {
        const Rect r = client();
        const int header = headerHeight();
        const int height = rowHeight();
        bool needV = false;
        bool needH = false;
        for (int pass = 0; pass < 2; ++pass) {
            const int viewW = r.width() - (needV ? AttachedScrollBar::Thickness : 0);
            const int viewH = r.height() - (needH ? AttachedScrollBar::Thickness : 0);
            needV = count() * height > viewH - header;
            needH = totalWidth() > viewW;
        }
        const int viewW = r.width() - (needV ? AttachedScrollBar::Thickness : 0);
        const int viewH = r.height() - (needH ? AttachedScrollBar::Thickness : 0);
        const int page = std::max(1, (viewH - header) / height);
        m_top = std::clamp(m_top, 0, std::max(0, count() - page));
        m_scrollX = std::clamp(m_scrollX, 0, std::max(0, totalWidth() - viewW));
        m_vbar.update(m_hwnd, true, needV, {r.right - AttachedScrollBar::Thickness, r.top, r.right, r.top + viewH},
                      count() - 1, page, m_top);
        m_hbar.update(m_hwnd, false, needH, {r.left, r.bottom - AttachedScrollBar::Thickness, r.left + viewW, r.bottom},
                      (totalWidth() + 15) / 16 - 1, viewW / 16, m_scrollX / 16);
    }

    // A visible edit is accepted before scrolling, since the edit window would not move with its
    // row.
    void setTop(int top)
    {
        top = std::clamp(top, 0, std::max(0, count() - rowsPerPage()));
        if (top == m_top)
            return;
        endEdit(true);
        m_top = top;
        m_vbar.setPos(m_top);
        invalidate();
    }

    // Clamps to the scrollable width and accepts any open edit, as in setTop.
    void setScrollX(int x)
    {
        x = std::clamp(x, 0, std::max(0, totalWidth() - viewRect().width()));
        if (x == m_scrollX)
            return;
        endEdit(true);
        m_scrollX = x;
        m_hbar.setPos(m_scrollX / 16);
        invalidate();
    }

    // Scrolls as little as possible: with top 0 and 8 rows per page, index 10 gives top 10-8+1 =
    // 3.
    void ensureVisible(int index)
    {
        if (!valid(index))
            return;
        if (index < m_top)
            setTop(index);
        else if (index >= m_top + rowsPerPage())
            setTop(index - rowsPerPage() + 1);
    }

    void onButtonDown(Point p, std::uint32_t keys)
    {
        // hadFocus is read before setFocus, so a click that only brings focus to the list never
        // starts a label edit.
        const bool hadFocus = focused();
        setFocus(m_hwnd);
        if (!alive())
            return;
        m_editPending = false;
        const Rect view = viewRect();
        if (headerHeight() > 0 && p.y >= view.top && p.y < view.top + headerHeight()) {
            int x = view.left - m_scrollX;
            for (int c = 0; c < columnCount(); ++c) {
                const int w = m_columns[static_cast<std::size_t>(c)].width;
                if (p.x >= x && p.x < x + w) {
                    NMLISTVIEW info;
                    info.iItem = -1;
                    // iSubItem is the column's position, not its subItem field.
                    info.iSubItem = c;
                    info.ptAction = p;
                    notify(info.hdr, LVN_COLUMNCLICK);
                    return;
                }
                x += w;
            }
            return;
        }
        const int index = itemAt(p);
        const bool ctrl = keys & MK_CONTROL;
        const bool shift = keys & MK_SHIFT;
        const bool single = style() & LVS_SINGLESEL;
        if (index < 0) {
            // A plain click on empty space deselects everything, but the focus stays where it was.
            if (!ctrl && !shift)
                for (int i = 0; i < count(); ++i)
                    setItemState(i, 0, LVIS_SELECTED);
            return;
        }
        const Item& item = m_items[static_cast<std::size_t>(index)];
        // wasCurrent is read before the selection changes and decides whether the button-up may
        // open the editor.
        const bool wasCurrent = hadFocus && (item.state & LVIS_SELECTED) && (item.state & LVIS_FOCUSED);
        if (ctrl && !single) {
            // Ctrl-click toggles: a selected item loses the selection but gets the focus, and an
            // unselected one gets both.
            setItemState(index, (item.state & LVIS_SELECTED) ? LVIS_FOCUSED : (LVIS_SELECTED | LVIS_FOCUSED),
                         LVIS_SELECTED | LVIS_FOCUSED);
            m_mark = index;
        } else if (shift && !single) {
            selectRange(valid(m_mark) ? m_mark : index, index);
        } else {
            selectOnly(index);
        }
        if (!alive())
            return;
        m_editPending = wasCurrent && !ctrl && !shift && (style() & LVS_EDITLABELS) &&
                        itemRect(index, LVIR_LABEL).contains(p);
        m_pressedItem = index;
        // The capture makes the button-up arrive even when released outside the window.
        setCapture(m_hwnd);
        m_tracking = true;
    }

    void onButtonUp(Point p)
    {
        if (m_tracking) {
            m_tracking = false;
            releaseCapture();
        }
        const int index = itemAt(p);
        NMITEMACTIVATE info;
        info.iItem = index;
        info.ptAction = p;
        // NM_CLICK is sent on every release. Editing starts only if the release lands on the same
        // item that was pressed.
        notify(info.hdr, NM_CLICK);
        if (m_editPending && alive() && index == m_pressedItem && index >= 0) {
            m_editPending = false;
            beginEdit(index);
        }
        m_editPending = false;
    }

    void onKeyDown(int vk)
    {
        NMLVKEYDOWN key;
        key.wVKey = static_cast<std::uint16_t>(vk);
        // LVN_KEYDOWN is sent for every key before navigation, even in an empty list.
        notify(key.hdr, LVN_KEYDOWN);
        if (!alive() || count() == 0)
            return;
        // A negative getKeyState value means the key is held down.
        const bool shift = getKeyState(VK_SHIFT) < 0;
        const bool ctrl = getKeyState(VK_CONTROL) < 0;
        const bool single = style() & LVS_SINGLESEL;
        const int current = focusIndex();
        int target = current;
        switch (vk) {
        case VK_UP: target = current - 1; break;
        case VK_DOWN: target = current + 1; break;
        case VK_HOME: target = 0; break;
        case VK_END: target = count() - 1; break;
        // Page keys move one row less than a page, but always at least one row.
        case VK_PRIOR: target = current - std::max(1, rowsPerPage() - 1); break;
        case VK_NEXT: target = current + std::max(1, rowsPerPage() - 1); break;
        case VK_SPACE:
            if (valid(current)) {
                if (ctrl && !single)
                    setItemState(current, (m_items[static_cast<std::size_t>(current)].state & LVIS_SELECTED) ? 0 : LVIS_SELECTED,
                                 LVIS_SELECTED);
                else
                    setItemState(current, LVIS_SELECTED, LVIS_SELECTED);
            }
            return;
        case VK_F2:
            if (valid(current) && (style() & LVS_EDITLABELS))
                beginEdit(current);
            return;
        case VK_RETURN:
            if (valid(current)) {
                NMITEMACTIVATE activate;
                activate.iItem = current;
                notify(activate.hdr, LVN_ITEMACTIVATE);
            }
            return;
        default:
            return;
        }
        // With nothing focused, any navigation key lands on item 0; otherwise the target is
        // clamped into the list.
        if (current < 0)
            target = 0;
        target = std::clamp(target, 0, count() - 1);
        if (shift && !single)
            selectRange(valid(m_mark) ? m_mark : target, target);
        else if (ctrl && !single)
            setItemState(target, LVIS_FOCUSED, LVIS_FOCUSED);
        else
            selectOnly(target);
        ensureVisible(target);
    }

    // Starts editing an item's label; null when the parent refuses or the item is not there.
    WindowHandle beginEdit(int index)
    {
        if (!valid(index))
            return {};
        // Any other open edit is accepted first, which can send notifications, so the window and
        // index are checked again.
        endEdit(true);
        if (!alive() || !valid(index))
            return {};
        ensureVisible(index);
        std::string text = textOf(index, 0);
        NMLVDISPINFO info;
        info.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
        info.item.iItem = index;
        info.item.pszText = text.data();
        info.item.cchTextMax = static_cast<int>(text.size() + 1);
        info.item.state = m_items[static_cast<std::size_t>(index)].state;
        info.item.lParam = m_items[static_cast<std::size_t>(index)].param;
        if (notify(info.hdr, LVN_BEGINLABELEDITA) != 0 || !alive() || !valid(index))
            return {};
        const Rect view = viewRect();
        const Rect label = cellRect(index, 0);
        // The edit is at least as wide as the label cell and wide enough for the text plus 24
        // pixels, then clipped to the view.
        const int width = std::max(label.width(), textExtent(font(), text).cx + 24);
        const Rect place = Rect{label.left + 2, label.top, label.left + 2 + width, label.bottom}.intersect(view);
        m_edit = createWindowEx(0, "Edit", text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, place.left, place.top,
                                place.width(), place.height(), m_hwnd, EditId);
        if (!m_edit)
            return {};
        m_editItem = index;
        const Font f = font();
        sendMessage(m_edit, WM_SETFONT, reinterpret_cast<WParam>(&f), 0);
        const WindowProc old = getWindowProc(m_edit);
        const WindowHandle self = m_hwnd;
        // The list is looked up through self on each message, so the special handling stops once
        // the list's control is gone.
        setWindowProc(m_edit, [old, self](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) -> LResult {
            auto* list = dynamic_cast<ListView*>(controlOf(self));
            if (list) {
                switch (message) {
                case WM_GETDLGCODE:
                    // WANTALLKEYS keeps a dialog from taking Enter and Escape away from the edit.
                    return callWindowProc(old, hwnd, message, wParam, lParam) | DLGC_WANTALLKEYS;
                case WM_KEYDOWN:
                    if (wParam == static_cast<WParam>(VK_RETURN) || wParam == static_cast<WParam>(VK_ESCAPE)) {
                        list->endEdit(wParam == static_cast<WParam>(VK_RETURN));
                        return 0;
                    }
                    break;
                case WM_CHAR:
                    // The characters produced by Enter and Escape are swallowed, so they never
                    // reach the edit after its keydown ended the edit.
                    if (wParam == '\r' || wParam == 27)
                        return 0;
                    break;
                case WM_KILLFOCUS: {
                    // The edit's own handler runs first; the edit is then accepted as if Enter had
                    // been pressed.
                    const LResult result = callWindowProc(old, hwnd, message, wParam, lParam);
                    list->endEdit(true);
                    return result;
                }
                default:
                    break;
                }
            }
            return callWindowProc(old, hwnd, message, wParam, lParam);
        });
        // All text is selected and the edit takes focus, ready for typing over.
        sendMessage(m_edit, EM_SETSEL, 0, -1);
        setFocus(m_edit);
        invalidate();
        return m_edit;
    }

    std::vector<Column> m_columns;
    std::vector<Item> m_items;
    // Index of the first visible row.
    int m_top = 0;
    // Horizontal scroll offset in pixels.
    int m_scrollX = 0;
    // Anchor for Shift ranges, or -1 when none.
    int m_mark = -1;
    // Extended style bits, such as full-row select and grid lines.
    std::uint32_t m_ex = 0;
    ColorRef m_bk = DefaultColor;
    ColorRef m_textColor = DefaultColor;
    ColorRef m_textBk = NoColor;
    AttachedScrollBar m_vbar;
    AttachedScrollBar m_hbar;
    WindowHandle m_edit;
    // Row being edited, or -1 when no edit is open; insertItem and deleteItem keep it in step with
    // its row.
    int m_editItem = -1;
    bool m_ending = false;
    // Set at button-down when the focused, selected item's label is clicked again; consumed at
    // button-up.
    bool m_editPending = false;
    bool m_tracking = false;
    int m_pressedItem = -1;
};

} // namespace

void registerListView()
{
    // Registers the list under its window class name, so windows of that class are served by
    // ListView.
    registerControlClass<ListView>("SysListView32");
}

} // namespace quen::winsys::controls
