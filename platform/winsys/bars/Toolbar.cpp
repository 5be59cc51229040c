// The "ToolbarWindow32" class: a row of image buttons and separators. Buttons are enabled,
// checked, pressed or hidden by message; TBSTYLE_CHECK buttons toggle when clicked, check
// groups keep one checked. With TBSTYLE_FLAT a button shows its face only while the mouse is
// over it (hot), pressed or checked. A click (button down and up over the same enabled
// button) sends WM_COMMAND (id, BN_CLICKED, the toolbar) once to the notify window (the
// parent, or the window given with TB_SETPARENT). The hot button (the one under the mouse,
// disabled ones included, though only enabled ones show it) is reported with
// TBN_HOTITEMCHANGE; a timer notices when the mouse has left.
//
// Images come from three image lists (normal, hot, disabled). With TBSTYLE_TOOLTIPS the
// toolbar keeps a tooltip whose tools are its buttons (uId = command id); their texts are
// asked for with TTN_GETDISPINFO, which goes on to the notify window.
//
// In a control bar the toolbar lays its buttons out in a row (BarMode::Horizontal), a column
// (Vertical) or rows that wrap at the window's width (Floating), and answers BARM_CALCSIZE.

#include <algorithm>
#include <vector>

#include "platform/winsys/bars/BarMessages.h"
#include "platform/winsys/bars/BarsInternal.h"
#include "platform/winsys/bars/ImageList.h"
#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/controls/ControlBase.h"

namespace quen::winsys::bars {

namespace {

using controls::Control;

// The hot item is cleared by polling: every 100 ms the timer checks whether the cursor still lies
// over the toolbar.
constexpr std::uintptr_t LeaveTimer = 1;
constexpr std::uint32_t LeaveCheckMs = 100;
// The separator width used when a separator's iBitmap is not positive.
constexpr int DefaultSeparator = 8;
constexpr std::uint16_t BN_CLICKED = 0;

// Buttons are held in order in m_buttons, each with its rectangle from the last layout. m_hot and
// m_pressed are indices into that vector, -1 for none. Deleting a button clears both first, and
// inserting clears the hot index, because indices shift.
class Toolbar : public Control {
public:
    using Control::Control;

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        case WM_CREATE:
            // The tooltip is made only at creation, so TBSTYLE_TOOLTIPS set later adds none.
            if (style() & TBSTYLE_TOOLTIPS)
                makeTooltip();
            return 0;
        case WM_DESTROY:
            if (isWindow(m_tooltip))
                destroyWindow(m_tooltip);
            return 0;
        case WM_SIZE:
            relayout();
            return 0;
        case TB_BUTTONSTRUCTSIZE:
            // Accepted and ignored; the TBBUTTON layout here is fixed.
            return 0;
        case TB_ADDBUTTONS:
        case TB_INSERTBUTTON: {
            const auto* buttons = reinterpret_cast<const TBBUTTON*>(lParam);
            // TB_ADDBUTTONS appends wParam buttons. TB_INSERTBUTTON inserts one at index wParam,
            // clamped to the end. Example: with 3 buttons, inserting at 7 appends at index 3.
            const std::size_t count = message == TB_ADDBUTTONS ? static_cast<std::size_t>(wParam) : 1;
            // More than 4096 buttons at once, or no array, is refused with 0.
            if (!buttons || count > 4096)
                return 0;
            std::size_t at = message == TB_ADDBUTTONS ? m_buttons.size() : std::min<std::size_t>(wParam, m_buttons.size());
            for (std::size_t i = 0; i < count; ++i, ++at)
                m_buttons.insert(m_buttons.begin() + static_cast<std::ptrdiff_t>(at), Button{buttons[i], {}});
            // Indices have shifted, so the hot index is dropped, with a notification, before the
            // layout is redone.
            clearHot();
            relayout();
            return 1;
        }
        case TB_DELETEBUTTON:
            if (wParam >= m_buttons.size())
                return 0;
            // The press and hot index are ended before the erase, while their indices still name
            // the right buttons.
            cancelPress();
            clearHot();
            m_buttons.erase(m_buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
            relayout();
            return 1;
        case TB_GETBUTTON: {
            auto* out = reinterpret_cast<TBBUTTON*>(lParam);
            if (!out || wParam >= m_buttons.size())
                return 0;
            *out = m_buttons[wParam].info;
            return 1;
        }
        case TB_BUTTONCOUNT:
            return static_cast<LResult>(m_buttons.size());
        case TB_COMMANDTOINDEX:
            return indexOf(static_cast<int>(wParam));
        case TB_ENABLEBUTTON:
            return changeState(static_cast<int>(wParam), TBSTATE_ENABLED, lParam != 0);
        case TB_CHECKBUTTON: {
            const int index = indexOf(static_cast<int>(wParam));
            // Checking a button in a check group first unchecks the rest of its group, so at most
            // one stays checked.
            if (index >= 0 && lParam)
                uncheckGroupOf(index);
            return changeState(static_cast<int>(wParam), TBSTATE_CHECKED, lParam != 0);
        }
        case TB_PRESSBUTTON:
            return changeState(static_cast<int>(wParam), TBSTATE_PRESSED, lParam != 0);
        case TB_HIDEBUTTON: {
            // Hiding or showing changes the layout, so buttons are placed again.
            const LResult ok = changeState(static_cast<int>(wParam), TBSTATE_HIDDEN, lParam != 0);
            relayout();
            return ok;
        }
        case TB_ISBUTTONENABLED:
            return testState(static_cast<int>(wParam), TBSTATE_ENABLED);
        case TB_ISBUTTONCHECKED:
            return testState(static_cast<int>(wParam), TBSTATE_CHECKED);
        case TB_ISBUTTONPRESSED:
            return testState(static_cast<int>(wParam), TBSTATE_PRESSED);
        case TB_ISBUTTONHIDDEN:
            return testState(static_cast<int>(wParam), TBSTATE_HIDDEN);
        case TB_GETSTATE: {
            const int index = indexOf(static_cast<int>(wParam));
            // -1 for an unknown command id, otherwise the raw state byte.
            return index < 0 ? -1 : m_buttons[static_cast<std::size_t>(index)].info.fsState;
        }
        case TB_SETSTATE: {
            const int index = indexOf(static_cast<int>(wParam));
            if (index < 0)
                return 0;
            Button& b = m_buttons[static_cast<std::size_t>(index)];
            // The layout is redone only when the hidden bit actually flips.
            const bool hiddenChanged = ((b.info.fsState ^ static_cast<std::uint8_t>(lParam)) & TBSTATE_HIDDEN) != 0;
            b.info.fsState = static_cast<std::uint8_t>(lParam);
            if ((b.info.fsState & TBSTATE_HIDDEN) && index == m_hot)
                clearHot();
            if (hiddenChanged)
                relayout();
            invalidate(b.rect);
            return 1;
        }
        case TB_GETITEMRECT: {
            auto* out = reinterpret_cast<Rect*>(lParam);
            if (!out || wParam >= m_buttons.size())
                return 0;
            *out = m_buttons[wParam].rect;
            return 1;
        }
        case TB_GETRECT: {
            auto* out = reinterpret_cast<Rect*>(lParam);
            const int index = indexOf(static_cast<int>(wParam));
            if (!out || index < 0)
                return 0;
            *out = m_buttons[static_cast<std::size_t>(index)].rect;
            return 1;
        }
        case TB_SETBITMAPSIZE:
            // Each side is kept at least 1.
            m_bitmap = {std::max(1, getXLParam(lParam)), std::max(1, getYLParam(lParam))};
            relayout();
            return 1;
        case TB_SETBUTTONSIZE:
            m_buttonSize = {std::max(1, getXLParam(lParam)), std::max(1, getYLParam(lParam))};
            relayout();
            return 1;
        case TB_GETBUTTONSIZE: {
            const Size s = buttonSize();
            return makeLParam(s.cx, s.cy);
        }
        case TB_SETIMAGELIST:
        case TB_SETHOTIMAGELIST:
        case TB_SETDISABLEDIMAGELIST: {
            // Slot 0 is the normal list, 1 the hot list and 2 the disabled list.
            const int which = message == TB_SETIMAGELIST ? 0 : message == TB_SETHOTIMAGELIST ? 1 : 2;
            const ImageList* old = m_images[which];
            m_images[which] = reinterpret_cast<const ImageList*>(lParam);
            // A non-empty normal list sets the bitmap size to its image size, replacing any
            // earlier TB_SETBITMAPSIZE.
            if (which == 0 && m_images[0] && !m_images[0]->isNull())
                m_bitmap = m_images[0]->imageSize();
            relayout();
            invalidate();
            // Returns the previous list. Only the pointer is stored and it is never freed here, so
            // the caller keeps each list alive while it is set.
            return reinterpret_cast<LResult>(old);
        }
        case TB_GETIMAGELIST:
            return reinterpret_cast<LResult>(m_images[0]);
        case TB_GETHOTIMAGELIST:
            return reinterpret_cast<LResult>(m_images[1]);
        case TB_GETDISABLEDIMAGELIST:
            return reinterpret_cast<LResult>(m_images[2]);
        case TB_AUTOSIZE: {
            // Sizes the window to the current mode's layout with no width to wrap at, and keeps
            // its position.
            const Size s = calcSize(m_mode, {});
            setWindowPos(m_hwnd, {}, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case TB_GETMAXSIZE: {
            auto* out = reinterpret_cast<Size*>(lParam);
            if (!out)
                return 0;
            *out = calcSize(m_mode, {client().width(), 0});
            return 1;
        }
        case TB_GETTOOLTIPS:
            return static_cast<LResult>(m_tooltip.value);
        case TB_SETPARENT: {
            const WindowHandle old = notifyWindow();
            m_notify = WindowHandle::fromParam(static_cast<std::uint64_t>(wParam));
            // Returns the previous notify window; a null handle makes the parent the notify window
            // again.
            return old.lParam();
        }
        case TB_HITTEST: {
            const auto* p = reinterpret_cast<const Point*>(lParam);
            return p ? hitTest(*p) : -1;
        }
        case TB_GETHOTITEM:
            return m_hot;
        case TB_SETHOTITEM: {
            const int old = m_hot;
            const auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            // An out-of-range index, a separator or a hidden button clears the hot item. The
            // notification carries no mouse flag.
            setHot(index >= 0 && index < static_cast<int>(m_buttons.size()) && isHotCandidate(index) ? index : -1, 0);
            return old;
        }
        case BARM_CALCSIZE: {
            const auto* request = reinterpret_cast<const Size*>(lParam);
            // wParam is the mode and lParam an optional requested size; the result packs width and
            // height.
            const Size s = calcSize(static_cast<BarMode>(wParam), request ? *request : Size{});
            return makeLParam(s.cx, s.cy);
        }
        case BARM_SETMODE:
            // The mode is kept for later layouts, TB_AUTOSIZE and TB_GETMAXSIZE.
            m_mode = static_cast<BarMode>(wParam);
            relayout();
            invalidate();
            return 0;
        case WM_PRINTCLIENT:
            if (auto* dc = reinterpret_cast<DeviceContext*>(wParam)) {
                auto keep = dc->select(font());
                paint(*dc);
            }
            return 0;
        case WM_MOUSEMOVE:
            // Each mouse message is relayed to the tooltip before the toolbar acts on it.
            relay(message, wParam, lParam);
            onMouseMove(pointOf(lParam));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A double click acts as a second press and is relayed as a plain button down.
            relay(WM_LBUTTONDOWN, wParam, lParam);
            onButtonDown(pointOf(lParam));
            return 0;
        case WM_LBUTTONUP:
            relay(message, wParam, lParam);
            onButtonUp(pointOf(lParam));
            return 0;
        case WM_CAPTURECHANGED:
            // Capture taken by another window abandons the press, so no click follows.
            if (m_pressed >= 0 && WindowHandle::fromParam(static_cast<std::int64_t>(lParam)) != m_hwnd)
                cancelPress();
            return 0;
        case WM_TIMER:
            if (wParam == LeaveTimer) {
                const Point cursor = getCursorPos();
                // The timer keeps running while a press holds capture or the cursor is over the
                // toolbar. Once the cursor is elsewhere, it stops and the hot item is cleared with
                // HICF_LEAVING.
                if (m_pressed < 0 && windowFromPoint(cursor) != m_hwnd) {
                    killTimer(m_hwnd, LeaveTimer);
                    setHot(-1, HICF_LEAVING);
                }
                return 0;
            }
            return Control::wndProc(message, wParam, lParam);
        case WM_NOTIFY: {
            // The tooltip asks for a tool's text: the notify window answers.
            const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
            if (hdr && hdr->hwndFrom == m_tooltip && isWindow(notifyWindow()))
                return sendMessage(notifyWindow(), WM_NOTIFY, wParam, lParam);
            return 0;
        }
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    void paint(DeviceContext& dc) override
    {
        const Rect area = client();
        dc.fillSolidRect(area, getSysColor(syscolor::BtnFace));
        for (std::size_t i = 0; i < m_buttons.size(); ++i)
            paintButton(dc, static_cast<int>(i));
    }

private:
    // The rectangle stays empty for hidden buttons and for a separator dropped at a wrap.
    struct Button {
        TBBUTTON info;
        Rect rect;
    };

    static Point pointOf(LParam lParam) { return {getXLParam(lParam), getYLParam(lParam)}; }

    // The window from TB_SETPARENT when one was set, else the parent.
    WindowHandle notifyWindow() const { return m_notify ? m_notify : parent(); }

    Size buttonSize() const
    {
        // An explicit size grows to at least the bitmap's size on each side. Without one, the
        // bitmap gets 7 pixels of margin: the default 16 x 15 gives 23 x 22.
        if (m_buttonSize.cx > 0)
            return {std::max(m_buttonSize.cx, m_bitmap.cx), std::max(m_buttonSize.cy, m_bitmap.cy)};
        return {m_bitmap.cx + 7, m_bitmap.cy + 7};
    }

    static bool isSeparator(const Button& b) { return (b.info.fsStyle & TBSTYLE_SEP) != 0; }
    static bool isHidden(const Button& b) { return (b.info.fsState & TBSTATE_HIDDEN) != 0; }
    // A separator's iBitmap doubles as its width, or its height in a column.
    static int separatorSize(const Button& b) { return b.info.iBitmap > 0 ? b.info.iBitmap : DefaultSeparator; }

    int indexOf(int id) const
    {
        // Separators are skipped, so a command id never finds one.
        for (std::size_t i = 0; i < m_buttons.size(); ++i)
            if (!isSeparator(m_buttons[i]) && m_buttons[i].info.idCommand == id)
                return static_cast<int>(i);
        return -1;
    }

    LResult changeState(int id, std::uint8_t bit, bool on)
    {
        const int index = indexOf(id);
        if (index < 0)
            return 0;
        Button& b = m_buttons[static_cast<std::size_t>(index)];
        // Only the one bit changes. Example: state 0x04 with bit 0x01 on gives 0x05.
        const std::uint8_t next = on ? (b.info.fsState | bit) : (b.info.fsState & ~bit);
        if (next != b.info.fsState) {
            b.info.fsState = next;
            // Disabling the pressed button ends the press, so no click follows. Hiding the hot
            // button clears the hot item.
            if (bit == TBSTATE_ENABLED && !on && index == m_pressed)
                cancelPress();
            if (bit == TBSTATE_HIDDEN && on && index == m_hot)
                clearHot();
            invalidate(b.rect);
        }
        return 1;
    }

    LResult testState(int id, std::uint8_t bit) const
    {
        const int index = indexOf(id);
        return index >= 0 && (m_buttons[static_cast<std::size_t>(index)].info.fsState & bit) ? 1 : 0;
    }

    // The buttons' places for a mode; width is the room for wrapping rows (Floating).
    std::vector<Rect> placeButtons(BarMode mode, int width, Size& total) const
    {
        // Horizontal places one row and Vertical one column. Floating wraps when a button would
        // cross width, but never before a row's first button. Example: width 50 and 23-pixel
        // buttons give two per row, 0..23 and 23..46; the third starts the next row at y = 22.
        const Size bs = buttonSize();
        std::vector<Rect> rects(m_buttons.size());
        int x = 0;
        int y = 0;
        int right = 0;
        int bottom = 0;
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            const Button& b = m_buttons[i];
            if (isHidden(b))
                continue;
            if (mode == BarMode::Vertical) {
                const int h = isSeparator(b) ? separatorSize(b) : bs.cy;
                rects[i] = Rect::fromSize(0, y, bs.cx, h);
                y += h;
            } else {
                const int w = isSeparator(b) ? separatorSize(b) : bs.cx;
                if (mode == BarMode::Floating && width > 0 && x > 0 && x + w > width) {
                    // A new row; a separator at the wrap gives way to a gap.
                    x = 0;
                    // A separator at the wrap is not placed and adds half of DefaultSeparator as
                    // extra space between the rows.
                    y += bs.cy + (isSeparator(b) ? DefaultSeparator / 2 : 0);
                    if (isSeparator(b))
                        continue;
                }
                rects[i] = Rect::fromSize(x, y, w, bs.cy);
                x += w;
            }
            right = std::max(right, rects[i].right);
            bottom = std::max(bottom, rects[i].bottom);
        }
        // The total is never smaller than one button, even with no visible buttons.
        total = {std::max(right, bs.cx), std::max(bottom, bs.cy)};
        return rects;
    }

    Size calcSize(BarMode mode, Size request) const
    {
        Size total;
        // A Floating width is at least one button wide, and a request width of 0 means no
        // wrapping. Example: a request of 10 with 23-pixel buttons wraps at 23, one button per
        // row.
        const int width = mode == BarMode::Floating ? std::max(request.cx, buttonSize().cx) : 0;
        placeButtons(mode, request.cx > 0 ? width : 0, total);
        return total;
    }

    void relayout()
    {
        Size total;
        // Floating layouts wrap at the window's own width. The tools are then registered again,
        // because their rectangles moved.
        const std::vector<Rect> rects = placeButtons(m_mode, m_mode == BarMode::Floating ? client().width() : 0, total);
        for (std::size_t i = 0; i < m_buttons.size(); ++i)
            m_buttons[i].rect = rects[i];
        updateTools();
        invalidate();
    }

    int hitTest(Point p) const
    {
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            const Button& b = m_buttons[i];
            // Hidden buttons and separators are never hit; the first button containing the point
            // wins.
            if (!isHidden(b) && !isSeparator(b) && b.rect.contains(p))
                return static_cast<int>(i);
        }
        return -1;
    }

    // Disabled buttons are reported too (the status line explains them), but drawn plain.
    bool isHotCandidate(int index) const
    {
        const Button& b = m_buttons[static_cast<std::size_t>(index)];
        return !isSeparator(b) && !isHidden(b);
    }

    int idAt(int index) const
    {
        // Gives 0 for -1 or any out-of-range index, the command id sent for "no button".
        return index >= 0 && index < static_cast<int>(m_buttons.size()) ? m_buttons[static_cast<std::size_t>(index)].info.idCommand
                                                                        : 0;
    }

    // Repaints the old and new buttons, and starts the leave timer whenever a button becomes hot.
    // It then sends TBN_HOTITEMCHANGE with both command ids. A change to no button always carries
    // HICF_LEAVING.
    void setHot(int index, std::uint32_t flags)
    {
        // Nothing is sent when the hot index does not change, so repeated moves over one button
        // notify once.
        if (index == m_hot)
            return;
        const int old = m_hot;
        if (old >= 0 && old < static_cast<int>(m_buttons.size()))
            invalidate(m_buttons[static_cast<std::size_t>(old)].rect);
        m_hot = index;
        if (index >= 0) {
            invalidate(m_buttons[static_cast<std::size_t>(index)].rect);
            setTimer(m_hwnd, LeaveTimer, LeaveCheckMs);
        }
        NMTBHOTITEM info;
        info.idOld = idAt(old);
        info.idNew = idAt(index);
        info.dwFlags = flags | (index < 0 ? HICF_LEAVING : 0);
        const WindowHandle target = notifyWindow();
        if (isWindow(target)) {
            info.hdr.hwndFrom = m_hwnd;
            info.hdr.idFrom = static_cast<std::uintptr_t>(id());
            info.hdr.code = TBN_HOTITEMCHANGE;
            sendMessage(target, WM_NOTIFY, static_cast<WParam>(id()), reinterpret_cast<LParam>(&info));
        }
    }

    void clearHot()
    {
        if (m_hot >= 0)
            setHot(-1, HICF_LEAVING);
    }

    void onMouseMove(Point p)
    {
        // While a button is pressed, hot tracking stops. Only the pressed button's pressed look
        // follows whether the cursor is inside it, repainted when it crosses the edge.
        if (m_pressed >= 0) {
            const bool inside = m_buttons[static_cast<std::size_t>(m_pressed)].rect.contains(p);
            if (inside != m_pressedInside) {
                m_pressedInside = inside;
                invalidate(m_buttons[static_cast<std::size_t>(m_pressed)].rect);
            }
            return;
        }
        const int index = hitTest(p);
        setHot(index >= 0 && isHotCandidate(index) ? index : -1, HICF_MOUSE);
    }

    void onButtonDown(Point p)
    {
        const int index = hitTest(p);
        // Disabled buttons cannot be pressed, though they can still be hot.
        if (index < 0 || !(m_buttons[static_cast<std::size_t>(index)].info.fsState & TBSTATE_ENABLED))
            return;
        m_pressed = index;
        m_pressedInside = true;
        // The pressed button also becomes hot, and capture keeps the button up coming here even
        // outside the window.
        setHot(index, HICF_MOUSE);
        setCapture(m_hwnd);
        invalidate(m_buttons[static_cast<std::size_t>(index)].rect);
    }

    void onButtonUp(Point p)
    {
        if (m_pressed < 0)
            return;
        const int index = m_pressed;
        m_pressed = -1;
        releaseCapture();
        Button& b = m_buttons[static_cast<std::size_t>(index)];
        invalidate(b.rect);
        // A click needs the release inside the pressed button, with the button still enabled and
        // visible.
        if (!b.rect.contains(p) || !(b.info.fsState & TBSTATE_ENABLED) || isHidden(b))
            return;
        // A TBSTYLE_GROUP check button always ends checked after its group is unchecked; a plain
        // check button toggles.
        if (b.info.fsStyle & TBSTYLE_CHECK) {
            const bool group = (b.info.fsStyle & TBSTYLE_GROUP) != 0;
            if (group) {
                uncheckGroupOf(index);
                b.info.fsState |= TBSTATE_CHECKED;
            } else {
                b.info.fsState ^= TBSTATE_CHECKED;
            }
        }
        const int command = b.info.idCommand;
        const WindowHandle target = notifyWindow();
        // WM_COMMAND carries the command id and BN_CLICKED in wParam and the toolbar's handle in
        // lParam.
        if (isWindow(target))
            sendMessage(target, WM_COMMAND, makeWParam(command, BN_CLICKED), m_hwnd.lParam());
    }

    void cancelPress()
    {
        if (m_pressed < 0)
            return;
        // The repaint is guarded, so an index past the end is never read.
        if (m_pressed < static_cast<int>(m_buttons.size()))
            invalidate(m_buttons[static_cast<std::size_t>(m_pressed)].rect);
        m_pressed = -1;
        // Capture is released only if this window still holds it; on WM_CAPTURECHANGED it has
        // already gone.
        if (getCapture() == m_hwnd)
            releaseCapture();
    }

    // The check group around a TBSTYLE_CHECKGROUP button: its neighbours of that style.
    void uncheckGroupOf(int index)
    {
        // Walks back to the first button of the unbroken run of check-group buttons, then forward
        // over the run, unchecking every member but index. A separator or another style ends the
        // run. Example: a group at 2..5 with index 4 unchecks 2, 3 and 5.
        const auto isGroupButton = [this](int i) {
            const Button& b = m_buttons[static_cast<std::size_t>(i)];
            return !isSeparator(b) && (b.info.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
        };
        if (!isGroupButton(index))
            return;
        int first = index;
        while (first > 0 && isGroupButton(first - 1))
            --first;
        for (int i = first; i < static_cast<int>(m_buttons.size()) && isGroupButton(i); ++i)
            if (i != index && (m_buttons[static_cast<std::size_t>(i)].info.fsState & TBSTATE_CHECKED)) {
                m_buttons[static_cast<std::size_t>(i)].info.fsState &= ~TBSTATE_CHECKED;
                invalidate(m_buttons[static_cast<std::size_t>(i)].rect);
            }
    }

    void paintButton(DeviceContext& dc, int index)
    {
        const Button& b = m_buttons[static_cast<std::size_t>(index)];
        if (isHidden(b) || b.rect.isEmpty() || !dc.rectVisible(b.rect))
            return;
        if (isSeparator(b)) {
            const ColorRef shadow = getSysColor(syscolor::BtnShadow);
            const ColorRef light = getSysColor(syscolor::BtnHighlight);
            // A separator wider than tall gets a horizontal groove; a taller one gets a vertical
            // groove. Each groove is a shadow line with a light line beside it, at the centre.
            if (b.rect.width() >= b.rect.height()) { // a separator between rows of a column
                const int y = b.rect.top + b.rect.height() / 2 - 1;
                dc.fillSolidRect({b.rect.left + 2, y, b.rect.right - 2, y + 1}, shadow);
                dc.fillSolidRect({b.rect.left + 2, y + 1, b.rect.right - 2, y + 2}, light);
            } else {
                const int x = b.rect.left + b.rect.width() / 2 - 1;
                dc.fillSolidRect({x, b.rect.top + 2, x + 1, b.rect.bottom - 2}, shadow);
                dc.fillSolidRect({x + 1, b.rect.top + 2, x + 2, b.rect.bottom - 2}, light);
            }
            return;
        }
        const bool enabled = (b.info.fsState & TBSTATE_ENABLED) != 0;
        // A button looks pressed when TBSTATE_PRESSED is set, or while a mouse press is active
        // with the cursor inside, but only if it is enabled.
        const bool pressed = enabled && (((b.info.fsState & TBSTATE_PRESSED) != 0) || (index == m_pressed && m_pressedInside));
        const bool checked = (b.info.fsState & TBSTATE_CHECKED) != 0;
        const bool hot = enabled && index == m_hot;
        const bool flat = (style() & TBSTYLE_FLAT) != 0;
        unsigned face = 0;
        if (pressed)
            face |= controls::face::Pressed;
        if (checked)
            face |= controls::face::Checked;
        if (hot)
            face |= controls::face::Hot;
        if (!enabled)
            face |= controls::face::Disabled;
        // A flat toolbar draws a button's face only while it is pressed, checked or hot.
        if (!flat || pressed || checked || hot)
            controls::drawButtonFace(dc, b.rect, face);
        const ImageList* list = m_images[0];
        // A disabled button uses the disabled list and a hot one the hot list. A null or empty
        // special list falls back to the normal list.
        if (!enabled && m_images[2] && !m_images[2]->isNull())
            list = m_images[2];
        else if (hot && m_images[1] && !m_images[1]->isNull())
            list = m_images[1];
        if (!list || list->isNull())
            return;
        const Size image = list->imageSize();
        int x = b.rect.left + (b.rect.width() - image.cx) / 2;
        int y = b.rect.top + (b.rect.height() - image.cy) / 2;
        // A pressed image is shifted one pixel down and right.
        if (pressed) {
            ++x;
            ++y;
        }
        // The button's iBitmap is used as the image index in the chosen list.
        list->draw(dc, b.info.iBitmap, x, y);
    }

    // ---- Tooltips -------------------------------------------------------------------------------
    void makeTooltip()
    {
        // Created as a popup under the top-level window, and destroyed with the toolbar in
        // WM_DESTROY.
        m_tooltip = createWindowEx(0, controlclass::Tooltip, "", WS_POPUP, 0, 0, 0, 0, getAncestor(m_hwnd, GA_ROOT));
    }

    void updateTools()
    {
        // First removes every tool registered last time, then adds one per visible button with a
        // non-zero command id, using its current rectangle. LPSTR_TEXTCALLBACK makes the tooltip
        // ask for each text with TTN_GETDISPINFO.
        if (!isWindow(m_tooltip))
            return;
        for (const int id : m_tools) {
            TOOLINFO info;
            info.hwnd = m_hwnd;
            info.uId = static_cast<std::uintptr_t>(id);
            sendMessage(m_tooltip, TTM_DELTOOL, 0, reinterpret_cast<LParam>(&info));
        }
        m_tools.clear();
        for (const Button& b : m_buttons) {
            if (isSeparator(b) || isHidden(b) || b.info.idCommand == 0)
                continue;
            TOOLINFO info;
            info.hwnd = m_hwnd;
            info.uId = static_cast<std::uintptr_t>(b.info.idCommand);
            info.rect = b.rect;
            info.lpszText = LPSTR_TEXTCALLBACK;
            sendMessage(m_tooltip, TTM_ADDTOOL, 0, reinterpret_cast<LParam>(&info));
            m_tools.push_back(b.info.idCommand);
        }
    }

    void relay(std::uint32_t message, WParam wParam, LParam lParam)
    {
        if (!isWindow(m_tooltip))
            return;
        // The relayed message carries the message time and the point in screen coordinates.
        Message msg{m_hwnd, message, wParam, lParam, getMessageTime(), clientToScreen(m_hwnd, pointOf(lParam))};
        sendMessage(m_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LParam>(&msg));
    }

    std::vector<Button> m_buttons;
    // Not owned: the lists stay alive with whoever set them.
    const ImageList* m_images[3] = {nullptr, nullptr, nullptr};
    Size m_bitmap{16, 15};
    Size m_buttonSize{0, 0};
    WindowHandle m_notify;
    WindowHandle m_tooltip;
    // The command ids now registered with the tooltip, so updateTools can remove them before
    // adding the new set.
    std::vector<int> m_tools;
    BarMode m_mode = BarMode::Horizontal;
    int m_hot = -1;
    int m_pressed = -1;
    // True while the pressed button is under the cursor; it sets the pressed look.
    bool m_pressedInside = false;
};

} // namespace

void registerToolbar()
{
    // Registration is skipped when the class already exists. CS_DBLCLKS delivers double clicks,
    // which act as presses.
    if (!getClassInfo(ToolbarClass))
        controls::registerControlClass<Toolbar>(ToolbarClass, CS_DBLCLKS);
}

} // namespace quen::winsys::bars
