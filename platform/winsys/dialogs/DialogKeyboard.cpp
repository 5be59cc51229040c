// Keyboard navigation in dialogs: Tab order, groups, Enter, Escape and mnemonics
// (IsDialogMessage, GetNextDlgTabItem, GetNextDlgGroupItem), after the system's rules.

#include <algorithm>

#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/DialogInternal.h"

namespace quen::winsys {

namespace dialogs {

namespace {

std::uint32_t styleOf(WindowHandle hwnd)
{
    return static_cast<std::uint32_t>(getWindowLongPtr(hwnd, GWL_STYLE));
}

// Visible and enabled by its own style (the dialog itself may still be hidden).
bool usable(WindowHandle hwnd)
{
    const std::uint32_t style = styleOf(hwnd);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

void collect(WindowHandle container, std::vector<WindowHandle>& out)
{
    // Children come in getChildWindows order, which becomes the tab order.
    for (WindowHandle child : getChildWindows(container)) {
        const std::uint32_t style = styleOf(child);
        const bool controlParent = getWindowLongPtr(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT;
        // A WS_EX_CONTROLPARENT child is replaced by its own controls, recursively and only while
        // it is visible and enabled itself; the container is never listed, so it never takes a tab
        // stop.
        if (controlParent) {
            if ((style & WS_VISIBLE) && !(style & WS_DISABLED))
                collect(child, out);
            continue;
        }
        out.push_back(child);
    }
}

// The dialog control a window belongs to (itself, or the control it is part of: a combo
// box's edit, a list view's label edit).
WindowHandle itemOf(const std::vector<WindowHandle>& items, WindowHandle hwnd)
{
    // Walks up the parents until one is in the list, so a combo box's inner edit maps to the
    // combo; a window outside the dialog yields null.
    for (WindowHandle w = hwnd; w; w = getAncestor(w, GA_PARENT))
        if (std::find(items.begin(), items.end(), w) != items.end())
            return w;
    return {};
}

LResult dialogCode(WindowHandle hwnd, const Message* msg = nullptr)
{
    // The message pointer rides in lParam so a control can decide per key; without a message both
    // parameters are 0.
    return sendMessage(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LParam>(msg));
}

bool isAutoRadio(WindowHandle hwnd)
{
    return getClassName(hwnd) == "Button" && (styleOf(hwnd) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

// Entering a radio group by Tab lands on its checked button.
WindowHandle checkedInGroup(WindowHandle dialog, WindowHandle radio)
{
    // A non-radio or already checked target is returned unchanged.
    if (!(dialogCode(radio) & DLGC_RADIOBUTTON) || sendMessage(radio, BM_GETCHECK, 0, 0) == BST_CHECKED)
        return radio;
    WindowHandle w = radio;
    // Walks the group forward, wrapping, until a checked radio is found or the walk returns to its
    // start or reaches null; with none checked the first radio stays the target.
    do {
        w = getNextDlgGroupItem(dialog, w, false);
        if ((dialogCode(w) & DLGC_RADIOBUTTON) && sendMessage(w, BM_GETCHECK, 0, 0) == BST_CHECKED)
            return w;
    } while (w && w != radio);
    return radio;
}

// Sends a button's click as its parent would see it.
void clickButton(WindowHandle button)
{
    sendMessage(button, BM_CLICK, 0, 0);
}

// The control whose text carries the mnemonic; true when one was found and acted on.
bool handleMnemonic(WindowHandle dialog, char32_t ch)
{
    const char32_t wanted = controls::foldCase(ch);
    // Characters that fold to 0 or space are never mnemonics.
    if (wanted == 0 || wanted == ' ')
        return false;
    const std::vector<WindowHandle> items = dialogControls(dialog);
    if (items.empty())
        return false;
    const WindowHandle current = itemOf(items, getFocus());
    const auto start = std::find(items.begin(), items.end(), current);
    // The search starts after the focused control and wraps, so pressing the same letter again
    // cycles through controls sharing it. E.g. with 5 items and focus at 3, indexes 4, 0, 1, 2, 3
    // are tried.
    const std::size_t from = start == items.end() ? 0 : static_cast<std::size_t>(start - items.begin()) + 1;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::size_t index = (from + k) % items.size();
        const WindowHandle w = items[index];
        if (!(styleOf(w) & WS_VISIBLE))
            continue;
        const LResult code = dialogCode(w);
        if (!(code & (DLGC_STATIC | DLGC_BUTTON)))
            continue;
        if (controls::mnemonicOf(getWindowText(w)) != wanted)
            continue;
        if (code & DLGC_STATIC) {
            // SS_NOPREFIX excludes only Static controls; another DLGC_STATIC class with that bit
            // still matches.
            if ((styleOf(w) & SS_NOPREFIX) && getClassName(w) == "Static")
                continue;
            // A label or group box: the focus goes to the next control that takes it.
            for (std::size_t j = 1; j < items.size(); ++j) {
                const WindowHandle next = items[(index + j) % items.size()];
                if (!usable(next) || (dialogCode(next) & DLGC_STATIC))
                    continue;
                setDialogFocus(dialog, next);
                return true;
            }
            return true;
        }
        // Hidden controls were skipped above; here disabled buttons are skipped too, though a
        // disabled label still passes the focus on.
        if (!isWindowEnabled(w))
            continue;
        // Radio buttons and other non-push controls get the focus and a click; push buttons are
        // clicked without moving the focus.
        if (code & (DLGC_RADIOBUTTON)) {
            setDialogFocus(dialog, w);
            clickButton(w);
        } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            clickButton(w);
        } else {
            setDialogFocus(dialog, w);
            clickButton(w);
        }
        return true;
    }
    return false;
}

} // namespace

std::vector<WindowHandle> dialogControls(WindowHandle dialog)
{
    std::vector<WindowHandle> items;
    collect(dialog, items);
    return items;
}

} // namespace dialogs

using namespace dialogs;

WindowHandle getNextDlgTabItem(WindowHandle dialog, WindowHandle control, bool previous)
{
    const std::vector<WindowHandle> items = dialogControls(dialog);
    if (items.empty())
        return {};
    const WindowHandle item = itemOf(items, control);
    const auto it = std::find(items.begin(), items.end(), item);
    const int n = static_cast<int>(items.size());
    // With no current item the start sits just outside the list (-1 forward, n backward), so the
    // first step lands on 0 or n-1. E.g. n 4, backward: (4-1+4)%4 = 3.
    int index = it == items.end() ? (previous ? n : -1) : static_cast<int>(it - items.begin());
    for (int k = 0; k < n; ++k) {
        index = (index + (previous ? -1 : 1) + n) % n;
        const WindowHandle w = items[static_cast<std::size_t>(index)];
        if ((styleOf(w) & WS_TABSTOP) && usable(w))
            return w;
    }
    // With no usable tab stop, the current item comes back, null when there was none.
    return item;
}

WindowHandle getNextDlgGroupItem(WindowHandle dialog, WindowHandle control, bool previous)
{
    const std::vector<WindowHandle> items = dialogControls(dialog);
    const WindowHandle item = itemOf(items, control);
    const auto it = std::find(items.begin(), items.end(), item);
    // A control not in the dialog yields its first control, or null when it has none.
    if (it == items.end())
        return items.empty() ? WindowHandle{} : items.front();
    const int at = static_cast<int>(it - items.begin());
    int first = at;
    // A group runs from the nearest WS_GROUP at or before the control to just before the next
    // WS_GROUP; index 0 starts a group even without the style.
    while (first > 0 && !(styleOf(items[static_cast<std::size_t>(first)]) & WS_GROUP))
        --first;
    int last = at;
    while (last + 1 < static_cast<int>(items.size()) && !(styleOf(items[static_cast<std::size_t>(last + 1)]) & WS_GROUP))
        ++last;
    const int size = last - first + 1;
    int index = at;
    for (int k = 1; k < size; ++k) {
        // Taking the modulo twice keeps backward steps nonnegative. E.g. group 2..5 (size 4), at
        // 2, backward: 2 + ((0-1)%4+4)%4 = 5.
        index = first + ((index - first + (previous ? -1 : 1)) % size + size) % size;
        const WindowHandle w = items[static_cast<std::size_t>(index)];
        if (usable(w))
            return w;
    }
    // A group of one, or one with no other usable member, returns the control itself.
    return item;
}

void setDialogFocus(WindowHandle, WindowHandle control)
{
    if (!control)
        return;
    if (dialogCode(control) & DLGC_HASSETSEL)
        sendMessage(control, EM_SETSEL, 0, -1);
    setFocus(control);
}

bool isDialogMessage(WindowHandle dialog, Message& msg)
{
    // Messages for other windows are left to the caller; any other one is consumed, either acted
    // on here or translated and dispatched at the end, so true means it needs no further dispatch.
    if (!isWindow(dialog) || !msg.hwnd || (msg.hwnd != dialog && !isChild(dialog, msg.hwnd)))
        return false;
    switch (msg.message) {
    case WM_KEYDOWN: {
        const LResult code = dialogCode(msg.hwnd, &msg);
        // A control claiming every key gets it through normal dispatch.
        if (code & DLGC_WANTMESSAGE)
            break;
        const int vk = static_cast<int>(msg.wParam);
        switch (vk) {
        case VK_TAB: {
            // Ctrl+Tab, and Tab for a control wanting tabs, go to the control; a negative
            // getKeyState means the key is down.
            if ((code & DLGC_WANTTAB) || getKeyState(VK_CONTROL) < 0)
                break;
            const bool back = getKeyState(VK_SHIFT) < 0;
            WindowHandle next = getNextDlgTabItem(dialog, getFocus(), back);
            if (next)
                next = checkedInGroup(dialog, next);
            if (next)
                setDialogFocus(dialog, next);
            return true;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS)
                break;
            // Left and Up step backward in the group, Right and Down forward; an automatic radio
            // gaining the focus is clicked, so the arrows move the check as well.
            const WindowHandle next = getNextDlgGroupItem(dialog, getFocus(), vk == VK_LEFT || vk == VK_UP);
            if (next && next != getFocus()) {
                setDialogFocus(dialog, next);
                if (isAutoRadio(next) && sendMessage(next, BM_GETCHECK, 0, 0) != BST_CHECKED)
                    clickButton(next);
            }
            return true;
        }
        case VK_ESCAPE:
        case VK_CANCEL:
            // Escape reaches the dialog as an IDCANCEL click even when there is no Cancel button.
            sendMessage(dialog, WM_COMMAND, makeWParam(IDCANCEL, BN_CLICKED), getDlgItem(dialog, IDCANCEL).lParam());
            return true;
        case VK_RETURN: {
            const WindowHandle focus = getFocus();
            // A focused, enabled push button takes Enter itself; otherwise the default button is
            // pressed.
            if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && isWindowEnabled(focus)) {
                clickButton(focus);
                return true;
            }
            pressDefaultButton(dialog);
            return true;
        }
        default:
            break;
        }
        break;
    }
    case WM_CHAR: {
        const LResult code = dialogCode(msg.hwnd, &msg);
        // A control taking characters keeps them, so letters typed into an edit never trigger
        // mnemonics.
        if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))
            break;
        if (msg.wParam == '\t' && (code & DLGC_WANTTAB))
            break;
        // Characters below 0x20 are never tried as mnemonics.
        if (msg.wParam >= 0x20 && handleMnemonic(dialog, static_cast<char32_t>(msg.wParam)))
            return true;
        break;
    }
    case WM_SYSCHAR:
        // Alt+letter is tried whatever the focused control accepts.
        if (handleMnemonic(dialog, static_cast<char32_t>(msg.wParam)))
            return true;
        break;
    default:
        break;
    }
    // Everything not acted on above, keys a control claimed included, is translated and dispatched
    // here and still reported as handled.
    translateMessage(msg);
    dispatchMessage(msg);
    return true;
}

} // namespace quen::winsys
