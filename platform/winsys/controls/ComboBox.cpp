// The "ComboBox" class: a drop-down list (CBS_DROPDOWNLIST: a closed field showing the
// selection) or an editable drop-down (CBS_DROPDOWN, CBS_SIMPLE: an Edit child with id 1001
// and an arrow button). The items live in the drop-down list, a "ComboLBox" popup window
// owned by the combo's top-level window and shown below the field (above when the screen
// ends) without taking the activation; while it is open it has the mouse capture. F4,
// Alt+Up/Down and a click open and close it; Up/Down, Page keys, Home/End and type-ahead
// change the selection (CBN_SELCHANGE); Enter takes, Escape drops the choice made while it
// was open (CBN_SELENDOK / CBN_SELENDCANCEL, then CBN_CLOSEUP).

#include <algorithm>

#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/core/Driver.h"

namespace quen::winsys::controls {

namespace {

constexpr int ButtonWidth = 17;
constexpr int EditId = 1001;
constexpr int MaxVisibleItems = 12;

class ComboBox : public Control {
public:
    using Control::Control;

    bool editable() const { return (style() & CBS_TYPEMASK) != CBS_DROPDOWNLIST; }
    bool dropped() const { return m_dropped; }

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        case WM_CREATE:
            return create() ? 0 : -1;
        case WM_DESTROY:
            if (isWindow(m_list))
                destroyWindow(m_list);
            return 0;
        case WM_SIZE:
            placeEdit();
            return 0;
        case WM_SETFONT: {
            const LResult result = Control::wndProc(message, wParam, lParam);
            if (m_list)
                sendMessage(m_list, WM_SETFONT, wParam, 0);
            if (m_edit)
                sendMessage(m_edit, WM_SETFONT, wParam, lParam);
            return result;
        }
        case WM_GETDLGCODE:
            // While the list is open, the control asks for all keys so that Enter and Escape reach
            // handleKey, which closes the list with them.
            return DLGC_WANTARROWS | DLGC_WANTCHARS | (m_dropped ? DLGC_WANTALLKEYS : 0);
        case WM_SETFOCUS:
            // Focus passes to the edit, and the edit's subclass sends CBN_SETFOCUS, so nothing is
            // sent here in that case.
            if (m_edit) {
                setFocus(m_edit);
                return 0;
            }
            invalidate();
            notifyCommand(CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            // With an edit, its subclass handles losing focus (closing the list, repainting,
            // CBN_KILLFOCUS), so only a drop-down list does it here.
            if (!m_edit) {
                if (m_dropped)
                    closeList(false);
                invalidate();
                notifyCommand(CBN_KILLFOCUS);
            }
            return 0;
        case WM_ENABLE:
            if (m_edit)
                enableWindow(m_edit, wParam != 0);
            invalidate();
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            const Point p{getXLParam(lParam), getYLParam(lParam)};
            // A click that reaches the combo while the list is open takes the current choice, the
            // same as Enter.
            if (m_dropped) {
                closeList(true);
                return 0;
            }
            // In an editable combo, a click outside the arrow button only focuses the edit and
            // leaves the list closed.
            if (m_edit && !buttonRect().contains(p)) {
                setFocus(m_edit);
                return 0;
            }
            setFocus(m_edit ? m_edit : m_hwnd);
            // setFocus sends focus notifications to the parent, whose handler may destroy this
            // window, so the list opens only if the combo is still alive.
            if (alive())
                openList(true);
            return 0;
        }
        case WM_KEYDOWN:
            if (handleKey(static_cast<int>(wParam)))
                return 0;
            return Control::wndProc(message, wParam, lParam);
        case WM_SYSKEYDOWN:
            // Alt+Up/Down arrive as WM_SYSKEYDOWN and toggle the list; handleKey covers the same
            // keys when they come as WM_KEYDOWN with Alt held.
            if (wParam == static_cast<WParam>(VK_UP) || wParam == static_cast<WParam>(VK_DOWN)) {
                toggleList();
                return 0;
            }
            return Control::wndProc(message, wParam, lParam);
        case WM_CHAR:
            // Type-ahead applies to drop-down lists only. Each printable character (control
            // characters below 0x20 are ignored) is encoded as a one-character UTF-8 prefix and
            // searched with LB_FINDSTRING from the current selection. Characters are not gathered
            // into a longer prefix.
            if (!m_edit && wParam >= 0x20) {
                const std::string prefix = encodeUtf8(static_cast<char32_t>(wParam));
                const LResult index = sendMessage(m_list, LB_FINDSTRING, static_cast<WParam>(curSel()),
                                                  reinterpret_cast<LParam>(prefix.c_str()));
                if (index >= 0)
                    selectByUser(static_cast<int>(index));
            }
            return 0;
        case WM_COMMAND:
            // Edit notifications are turned into CBN_EDITCHANGE and CBN_EDITUPDATE, except while
            // setEditText is writing the text, so changes made by the program do not look like
            // user edits.
            if (WindowHandle::fromParam(lParam) == m_edit && !m_settingEdit) {
                if (hiWord(wParam) == EN_CHANGE)
                    notifyCommand(CBN_EDITCHANGE);
                else if (hiWord(wParam) == EN_UPDATE)
                    notifyCommand(CBN_EDITUPDATE);
            }
            return 0;
        case CBM_LISTDONE:
            // A nonzero wParam takes the choice; zero drops it and restores the selection from
            // when the list opened.
            closeList(wParam != 0);
            return 0;
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            if (m_edit) {
                // An editable combo puts the text into the edit and also, through defWindowProc,
                // into its own window text. A drop-down list needs an exact item match; otherwise
                // it returns CB_ERR and the selection stays as it was.
                setEditText(text ? text : "");
                defWindowProc(m_hwnd, message, wParam, lParam);
                return 1;
            }
            const LResult index =
                sendMessage(m_list, LB_FINDSTRINGEXACT, static_cast<WParam>(-1), reinterpret_cast<LParam>(text ? text : ""));
            if (index < 0)
                return CB_ERR;
            setSel(static_cast<int>(index));
            return 1;
        }
        case WM_GETTEXT: {
            char* buffer = reinterpret_cast<char*>(lParam);
            if (!buffer || wParam == 0)
                return 0;
            const std::string text = fieldText();
            // At most wParam-1 bytes are copied, cut back to the start of a UTF-8 character.
            // Example: "aé" is 3 bytes; with wParam 3 the limit is 2, which falls inside "é" and
            // snaps back to 1, so the buffer holds "a". The result counts bytes without the
            // terminator.
            const std::size_t n = snapToChar(text, std::min<std::size_t>(text.size(), wParam - 1));
            std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
            buffer[n] = '\0';
            return static_cast<LResult>(n);
        }
        case WM_GETTEXTLENGTH:
            // The length is in bytes, not characters, and counts the edit text or the selected
            // item.
            return static_cast<LResult>(fieldText().size());

        case CB_ADDSTRING:
            return sendMessage(m_list, LB_ADDSTRING, 0, lParam);
        case CB_INSERTSTRING:
            return sendMessage(m_list, LB_INSERTSTRING, wParam, lParam);
        case CB_DELETESTRING: {
            const LResult result = sendMessage(m_list, LB_DELETESTRING, wParam, 0);
            // The removed item may be the one shown in the field, so the field repaints; the edit
            // text is not cleared.
            invalidate();
            return result;
        }
        case CB_RESETCONTENT:
            sendMessage(m_list, LB_RESETCONTENT, 0, 0);
            if (m_edit)
                setEditText("");
            invalidate();
            return CB_OKAY;
        case CB_GETCOUNT:
            return sendMessage(m_list, LB_GETCOUNT, 0, 0);
        case CB_GETLBTEXT:
            return sendMessage(m_list, LB_GETTEXT, wParam, lParam);
        case CB_GETLBTEXTLEN:
            return sendMessage(m_list, LB_GETTEXTLEN, wParam, 0);
        case CB_GETITEMDATA:
            return sendMessage(m_list, LB_GETITEMDATA, wParam, 0);
        case CB_SETITEMDATA:
            return sendMessage(m_list, LB_SETITEMDATA, wParam, lParam);
        case CB_FINDSTRING:
            return sendMessage(m_list, LB_FINDSTRING, wParam, lParam);
        case CB_FINDSTRINGEXACT:
            return sendMessage(m_list, LB_FINDSTRINGEXACT, wParam, lParam);
        case CB_SELECTSTRING: {
            // This is a prefix search, not an exact one. The selection is set as a program
            // selection, so no CBN_SELCHANGE is sent.
            const LResult index = sendMessage(m_list, LB_FINDSTRING, wParam, lParam);
            if (index < 0)
                return CB_ERR;
            setSel(static_cast<int>(index));
            return index;
        }
        case CB_SETCURSEL: {
            const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            const int n = static_cast<int>(sendMessage(m_list, LB_GETCOUNT, 0, 0));
            // An index out of range, -1 included, clears the selection and the edit text but still
            // returns CB_ERR.
            if (index < 0 || index >= n) {
                setSel(-1);
                return CB_ERR;
            }
            setSel(index);
            return index;
        }
        case CB_GETCURSEL:
            return curSel();
        case CB_SHOWDROPDOWN:
            // Opening by this message counts as keyboard opening (byMouse false). Closing by it
            // cancels, so the selection reverts to the one from when the list opened.
            if (wParam)
                openList(false);
            else
                closeList(false);
            return 1;
        case CB_GETDROPPEDSTATE:
            return m_dropped ? 1 : 0;
        case CB_GETDROPPEDCONTROLRECT:
            if (lParam) {
                // The rect is the combo's screen rect stretched down by listHeight().
                const Rect field = getWindowRect(m_hwnd);
                *reinterpret_cast<Rect*>(lParam) = {field.left, field.top, field.right, field.bottom + listHeight()};
            }
            return 1;
        case CB_SETITEMHEIGHT:
            // Index -1 means the field itself. Its height follows the window size, so setting it
            // is refused and getting it returns the client height. Items share one height, so the
            // list always gets index 0.
            if (static_cast<std::intptr_t>(wParam) == -1)
                return CB_ERR;
            return sendMessage(m_list, LB_SETITEMHEIGHT, 0, lParam);
        case CB_GETITEMHEIGHT:
            return static_cast<std::intptr_t>(wParam) == -1 ? client().height() : sendMessage(m_list, LB_GETITEMHEIGHT, 0, 0);
        case CB_LIMITTEXT:
            if (m_edit)
                sendMessage(m_edit, EM_LIMITTEXT, wParam, 0);
            return 1;
        case CB_GETEDITSEL:
            return m_edit ? sendMessage(m_edit, EM_GETSEL, wParam, lParam) : CB_ERR;
        case CB_SETEDITSEL:
            if (!m_edit)
                return CB_ERR;
            // Start and end are read as signed 16-bit words, so a word of 0xFFFF becomes -1.
            sendMessage(m_edit, EM_SETSEL, static_cast<WParam>(static_cast<std::int16_t>(loWord(static_cast<std::uint64_t>(lParam)))),
                        static_cast<std::int16_t>(hiWord(static_cast<std::uint64_t>(lParam))));
            return 1;
        case CB_SETDROPPEDWIDTH:
            m_droppedWidth = static_cast<int>(wParam);
            return m_droppedWidth;
        case CB_GETDROPPEDWIDTH:
            // The width is never reported narrower than the combo window; openList uses the same
            // rule.
            return std::max(m_droppedWidth, getWindowRect(m_hwnd).width());
        case CB_SETEXTENDEDUI:
            m_extendedUi = wParam != 0;
            return CB_OKAY;
        case CB_GETEXTENDEDUI:
            return m_extendedUi ? 1 : 0;
        case CB_GETCOMBOBOXINFO: {
            auto* info = reinterpret_cast<ComboBoxInfo*>(lParam);
            if (!info)
                return 0;
            info->item = fieldRect();
            info->button = buttonRect();
            info->buttonState = m_dropped ? 0x8 : 0;
            info->hwndCombo = m_hwnd;
            // A drop-down list has no edit, so the combo window itself stands in as the item
            // window.
            info->hwndItem = m_edit ? m_edit : m_hwnd;
            info->hwndList = m_list;
            return 1;
        }
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    void paint(DeviceContext& dc) override
    {
        const Rect r = client();
        const bool active = enabled();
        // Focus can sit on the edit child instead of the combo; both count as focused.
        const bool hasFocus = focused() || (m_edit && getFocus() == m_edit);
        // An editable combo fills with edit colours from the parent (static colours when
        // disabled), shades the button while the list is open and draws a field frame. A drop-down
        // list instead draws a button face: pressed while open, focused otherwise.
        if (m_edit) {
            const Brush background = active ? ctlColor(dc, WM_CTLCOLOREDIT, syscolor::Window, syscolor::WindowText)
                                            : ctlColor(dc, WM_CTLCOLORSTATIC, syscolor::BtnFace, syscolor::WindowText);
            dc.fillRect(r, background);
            const Rect button = buttonRect();
            if (m_dropped)
                dc.fillSolidRect(button, blend(getSysColor(syscolor::Highlight), getSysColor(syscolor::Window), 0.72));
            drawArrowGlyph(dc, button, VK_DOWN, getSysColor(active ? syscolor::BtnText : syscolor::GrayText));
            drawFieldFrame(dc, r, hasFocus || m_dropped, active);
            return;
        }
        const Brush background = ctlColor(dc, WM_CTLCOLORBTN, syscolor::BtnFace, syscolor::BtnText);
        dc.fillRect(r, background);
        unsigned state = 0;
        if (!active)
            state |= face::Disabled;
        if (m_dropped)
            state |= face::Pressed;
        else if (hasFocus)
            state |= face::Focused;
        drawButtonFace(dc, r, state);
        const Rect field = fieldRect();
        ColorRef text = getSysColor(active ? syscolor::BtnText : syscolor::GrayText);
        // The highlighted field appears only when the combo is focused, closed and enabled.
        if (hasFocus && !m_dropped && active) {
            dc.fillSolidRect(field, getSysColor(syscolor::Highlight));
            text = getSysColor(syscolor::HighlightText);
        }
        dc.setTextColor(text);
        dc.drawText(fieldText(), Rect{field.left + 3, field.top, field.right - 2, field.bottom},
                    dt::SingleLine | dt::VCenter | dt::NoPrefix | dt::EndEllipsis);
        drawArrowGlyph(dc, buttonRect(), VK_DOWN, getSysColor(active ? syscolor::BtnText : syscolor::GrayText));
    }

    // Keys of the combo and of its edit; true when handled.
    bool handleKey(int vk)
    {
        // Alt is read from the key state because this method also serves WM_KEYDOWN coming from
        // the edit subclass, where no flag carries it.
        const bool alt = getKeyState(VK_MENU) < 0;
        switch (vk) {
        case VK_F4:
            toggleList();
            return true;
        case VK_RETURN:
            // Enter and Escape act only while the list is open; returning false lets the caller
            // pass the key on.
            if (!m_dropped)
                return false;
            closeList(true);
            return true;
        case VK_ESCAPE:
            if (!m_dropped)
                return false;
            closeList(false);
            return true;
        case VK_UP:
        case VK_DOWN:
            if (alt) {
                toggleList();
                return true;
            }
            // In extended UI mode, Down on a closed list opens it instead of moving the selection;
            // Up still steps.
            if (m_extendedUi && !m_dropped && vk == VK_DOWN) {
                openList(false);
                return true;
            }
            // Stepping works while closed too, and each step sends CBN_SELCHANGE through
            // selectByUser.
            step(vk == VK_UP ? -1 : 1);
            return true;
        case VK_PRIOR:
        case VK_NEXT:
            // In a closed editable combo, Page keys go on to the edit.
            if (m_edit && !m_dropped)
                return false;
            // Page keys move 11 items. Example: with 20 items, Page Down from 3 selects 14, and
            // from 15 it clamps to 19.
            step(vk == VK_PRIOR ? -(MaxVisibleItems - 1) : MaxVisibleItems - 1);
            return true;
        case VK_HOME:
        case VK_END:
            // In an editable combo, Home and End belong to the edit caret. On an empty list,
            // count()-1 is -1, and selectByUser returns early.
            if (m_edit)
                return false;
            selectByUser(vk == VK_HOME ? 0 : count() - 1);
            return true;
        default:
            return false;
        }
    }

    void closeList(bool ok)
    {
        if (!m_dropped)
            return;
        // The flag is cleared before any notification, so a handler that re-enters closeList hits
        // the early return instead of closing twice.
        m_dropped = false;
        if (getCapture() == m_list)
            releaseCapture();
        int sel = curSel();
        // Cancel puts back the index from opening time. m_notifiedSel follows it, so the restore
        // itself sends no CBN_SELCHANGE.
        if (!ok && sel != m_selAtOpen) {
            sendMessage(m_list, LB_SETCURSEL, static_cast<WParam>(m_selAtOpen), 0);
            sel = m_selAtOpen;
            updateField();
            m_notifiedSel = sel;
        }
        if (ok) {
            updateField();
            // CBN_SELCHANGE goes out only if the index differs from the last one announced.
            // Example: open at 2 and arrow to 5; selectByUser already announced 5, so Enter sends
            // no second notice.
            if (sel != m_notifiedSel) {
                m_notifiedSel = sel;
                notifyCommand(CBN_SELCHANGE);
            }
        }
        // Parent handlers can destroy the combo, so each later notification checks alive() first.
        // The order is SELCHANGE, SELENDOK or SELENDCANCEL, hide, then CLOSEUP.
        if (alive())
            notifyCommand(ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
        if (isWindow(m_list))
            showWindow(m_list, SW_HIDE);
        invalidate();
        if (alive())
            notifyCommand(CBN_CLOSEUP);
    }

private:
    // Count and selection are read from the list box on every call; the combo keeps no copy.
    int count() const { return static_cast<int>(sendMessage(m_list, LB_GETCOUNT, 0, 0)); }
    int curSel() const { return static_cast<int>(sendMessage(m_list, LB_GETCURSEL, 0, 0)); }

    bool create()
    {
        // CBS_SORT carries over to the list as LBS_SORT. The combo's handle value goes to the list
        // as its creation parameter.
        const std::uint32_t listStyle = WS_POPUP | WS_BORDER | LBS_COMBOBOX | ((style() & CBS_SORT) ? LBS_SORT : 0);
        m_list = createWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ComboLBox", "", listStyle, 0, 0, 100, 100, m_hwnd, 0,
                                reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_hwnd.value)));
        if (!m_list)
            return false;
        if (editable()) {
            const Rect r = editRect();
            // The edit starts with the combo's window text and inherits WS_DISABLED from the
            // combo's style.
            m_edit = createWindowEx(0, "Edit", getWindowText(m_hwnd), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL |
                                        (style() & WS_DISABLED),
                                    r.left, r.top, r.width(), r.height(), m_hwnd, EditId);
            if (!m_edit)
                return false;
            subclassEdit();
        }
        return true;
    }

    void subclassEdit()
    {
        // The hook captures the combo handle, not this, and looks up the control on each message.
        // Once controlOf no longer finds the combo, the edit falls back to its old procedure.
        const WindowProc old = getWindowProc(m_edit);
        const WindowHandle combo = m_hwnd;
        setWindowProc(m_edit, [old, combo](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) -> LResult {
            auto* self = dynamic_cast<ComboBox*>(controlOf(combo));
            if (self) {
                switch (message) {
                case WM_KEYDOWN:
                    if (self->handleKey(static_cast<int>(wParam)))
                        return 0;
                    break;
                case WM_SYSKEYDOWN:
                    if (wParam == static_cast<WParam>(VK_UP) || wParam == static_cast<WParam>(VK_DOWN)) {
                        self->toggleList();
                        return 0;
                    }
                    break;
                case WM_GETDLGCODE:
                    // The edit adds DLGC_WANTALLKEYS while the list is open, so Enter and Escape
                    // reach handleKey.
                    return callWindowProc(old, hwnd, message, wParam, lParam) | (self->dropped() ? DLGC_WANTALLKEYS : 0);
                case WM_SETFOCUS: {
                    // The old procedure runs first, so the edit already has focus when the parent
                    // gets CBN_SETFOCUS.
                    const LResult result = callWindowProc(old, hwnd, message, wParam, lParam);
                    self->invalidate();
                    self->notifyCommand(CBN_SETFOCUS);
                    return result;
                }
                case WM_KILLFOCUS: {
                    const LResult result = callWindowProc(old, hwnd, message, wParam, lParam);
                    if (self->dropped())
                        self->closeList(false);
                    // closeList sends notifications that may destroy the combo, so it is checked
                    // again before use.
                    if (self->alive()) {
                        self->invalidate();
                        self->notifyCommand(CBN_KILLFOCUS);
                    }
                    return result;
                }
                default:
                    break;
                }
            }
            return callWindowProc(old, hwnd, message, wParam, lParam);
        });
    }

    Rect buttonRect() const
    {
        const Rect r = client();
        // Editable: the button sits inside a 1-pixel frame, e.g. client 100x21 gives {82,1,99,20}.
        // Drop-down list: full height and ButtonWidth+2 wide, {81,0,100,21}.
        if (m_edit || editable())
            return {r.right - 1 - ButtonWidth, r.top + 1, r.right - 1, r.bottom - 1};
        return {r.right - ButtonWidth - 2, r.top, r.right, r.bottom};
    }

    Rect fieldRect() const
    {
        const Rect r = client();
        if (editable())
            return editRect();
        // The text area of a drop-down list is inset 3 pixels and ends where the button starts.
        return {r.left + 3, r.top + 3, buttonRect().left, r.bottom - 3};
    }

    Rect editRect() const
    {
        const Rect r = client();
        // The max calls keep the rect from turning inside out on a tiny combo. Example: width 10
        // gives right = max(1, -8) = 1, an empty edit.
        return {r.left + 1, r.top + 1, std::max(r.left + 1, r.right - 1 - ButtonWidth), std::max(r.top + 1, r.bottom - 1)};
    }

    void placeEdit()
    {
        if (!m_edit)
            return;
        const Rect r = editRect();
        moveWindow(m_edit, r.left, r.top, r.width(), r.height());
    }

    std::string itemText(int index) const
    {
        // A negative length, such as for index -1 when nothing is selected, gives an empty string.
        // Otherwise one extra byte holds the terminator and is trimmed afterwards.
        const LResult length = sendMessage(m_list, LB_GETTEXTLEN, static_cast<WParam>(index), 0);
        if (length < 0)
            return {};
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        sendMessage(m_list, LB_GETTEXT, static_cast<WParam>(index), reinterpret_cast<LParam>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        return text;
    }

    // This is the edit's text, or the selected item's text (empty when nothing is selected).
    std::string fieldText() const { return m_edit ? getWindowText(m_edit) : itemText(curSel()); }

    void setEditText(const std::string& text)
    {
        // The flag holds back CBN_EDITCHANGE and CBN_EDITUPDATE for this write; see the WM_COMMAND
        // case.
        m_settingEdit = true;
        setWindowText(m_edit, text);
        m_settingEdit = false;
    }

    // The field shows the selection (an editable one gets its text, selected).
    void updateField()
    {
        if (m_edit) {
            const int sel = curSel();
            if (sel >= 0)
                setEditText(itemText(sel));
            // Selecting 0 to -1 marks the whole edit text. This happens even when nothing is
            // selected, in which case the text is left unchanged.
            sendMessage(m_edit, EM_SETSEL, 0, -1);
        }
        invalidate();
    }

    // A selection by the program: no notification.
    void setSel(int index)
    {
        sendMessage(m_list, LB_SETCURSEL, static_cast<WParam>(index), 0);
        // m_notifiedSel is read back from the list, so it matches what the list actually accepted.
        m_notifiedSel = curSel();
        if (m_edit) {
            if (index >= 0)
                setEditText(itemText(index));
            else
                setEditText("");
        }
        invalidate();
    }

    // A selection by the user: the field follows, CBN_SELCHANGE.
    void selectByUser(int index)
    {
        const int n = count();
        if (n == 0)
            return;
        // The index is clamped into range. Nothing happens when it is already both selected and
        // announced, so no duplicate CBN_SELCHANGE goes out.
        index = std::clamp(index, 0, n - 1);
        if (index == curSel() && index == m_notifiedSel)
            return;
        sendMessage(m_list, LB_SETCURSEL, static_cast<WParam>(index), 0);
        updateField();
        m_notifiedSel = index;
        notifyCommand(CBN_SELCHANGE);
    }

    void step(int delta)
    {
        const int n = count();
        if (n == 0)
            return;
        const int sel = curSel();
        // With nothing selected, a forward step picks the first item and a backward step the last.
        // Otherwise the result is clamped, e.g. -1 from 0 stays at 0.
        selectByUser(sel < 0 ? (delta > 0 ? 0 : n - 1) : std::clamp(sel + delta, 0, n - 1));
    }

    int listHeight() const
    {
        // The list shows at least one row even when empty, plus 2 pixels of border. Example: 30
        // items of 16 pixels give 12*16+2 = 194.
        const int n = std::clamp(count(), 1, MaxVisibleItems);
        return n * static_cast<int>(sendMessage(m_list, LB_GETITEMHEIGHT, 0, 0)) + 2;
    }

    void toggleList()
    {
        if (m_dropped)
            closeList(true);
        else
            openList(false);
    }

    void openList(bool byMouse)
    {
        if (m_dropped || !enabled())
            return;
        // CBN_DROPDOWN goes out before measuring, so a parent can fill the list in its handler and
        // the height still counts those items.
        notifyCommand(CBN_DROPDOWN);
        if (!alive())
            return;
        m_selAtOpen = curSel();
        m_notifiedSel = m_selAtOpen;
        const Rect field = getWindowRect(m_hwnd);
        const int width = std::max(field.width(), m_droppedWidth);
        const int height = listHeight();
        const Rect screen = driver().screenRect();
        int y = field.bottom;
        // The list opens above the field only when it does not fit below and there is room above.
        // Example: field top 700, bottom 760, height 194, screen bottom 768: 954 > 768 and 506 >=
        // 0, so y becomes 506.
        if (y + height > screen.bottom && field.top - height >= screen.top)
            y = field.top - height;
        // SWP_NOACTIVATE keeps activation, and so focus, with the combo's window.
        setWindowPos(m_list, HWND_TOP, field.left, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
        if (m_selAtOpen >= 0)
            sendMessage(m_list, LB_SETCURSEL, static_cast<WParam>(m_selAtOpen), 0);
        m_dropped = true;
        // Capture sends mouse input to the list while it is open. LBM_TRACKMOUSE tells the list
        // whether a mouse press opened it (1) or not (0).
        setCapture(m_list);
        sendMessage(m_list, LBM_TRACKMOUSE, byMouse ? 1 : 0, 0);
        invalidate();
    }

    // m_list is the popup list box, which holds the items and the current selection. m_edit stays
    // null for CBS_DROPDOWNLIST.
    WindowHandle m_list;
    WindowHandle m_edit;
    bool m_dropped = false;
    // m_settingEdit is true only inside setEditText.
    bool m_settingEdit = false;
    bool m_extendedUi = false;
    // m_selAtOpen is the selection when the list opened, restored when the list closes without
    // taking.
    int m_selAtOpen = -1;
    // m_notifiedSel is the last index the parent was told of or the program set; it keeps
    // CBN_SELCHANGE from repeating.
    int m_notifiedSel = -1;
    // m_droppedWidth is the minimum list width; at 0 the list takes the field's width.
    int m_droppedWidth = 0;
};

} // namespace

void registerComboBox()
{
    registerControlClass<ComboBox>("ComboBox");
}

} // namespace quen::winsys::controls
