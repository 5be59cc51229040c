// The "Button" class: push and default push buttons (text, BS_ICON with a stock icon,
// BS_BITMAP), check boxes (plain, auto, 3-state), radio buttons (plain, auto) and group
// boxes. A click is a left button press and release inside the button, Space, or BM_CLICK;
// it updates an auto button and sends BN_CLICKED. Checking a radio button gives it
// WS_TABSTOP and takes it from the unchecked one (so Tab enters a group at its checked
// button), as the system does. A group box hands mouse input to the control beneath it.

#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/controls/Controls.h"

namespace quen::winsys::controls {

namespace {

// Implements the window procedure and painting for every window of the "Button" class, and decides
// each behavior from the BS_ type bits of the current style, so a later BM_SETSTYLE changes how
// the button acts at once. Mouse and Space input only change the pushed look through setPushed. A
// completed press goes through click, which sends BM_SETCHECK back into this same procedure for
// auto types and then notifies the parent. Check value, press-tracking flags and the image are
// member fields, and paint hands off to one of three painters chosen by type. After notifying the
// parent or moving the focus, several steps test alive() and stop once the window is gone.
constexpr int BoxSize = 13;
// BoxSize is the side in pixels of the square check or radio box, and BoxGap is the space between
// that box and its label; only paintCheck uses them.
constexpr int BoxGap = 5;

// uncheckGroup and showsDefault recognise sibling buttons by passing the controlOf result through
// dynamic_cast to this class.
class Button : public Control {
public:
    using Control::Control;

    // Only the bits under BS_TYPEMASK; flags such as BS_NOTIFY, BS_PUSHLIKE, BS_MULTILINE and
    // BS_LEFTTEXT lie outside the mask and are tested on style() directly.
    std::uint32_t type() const { return style() & BS_TYPEMASK; }
    // User, push-box and owner-draw types count as push buttons too, so they get the push dialog
    // codes, the default-button look and the push painter.
    bool isPush() const
    {
        const std::uint32_t t = type();
        return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_USERBUTTON || t == BS_PUSHBOX ||
               t == BS_OWNERDRAW;
    }
    // Both two-state and three-state types count; only these, the radio types, or a BS_PUSHLIKE
    // style let BM_SETCHECK store a value.
    bool isCheck() const
    {
        const std::uint32_t t = type();
        return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
    }
    bool isRadio() const { return type() == BS_RADIOBUTTON || type() == BS_AUTORADIOBUTTON; }
    bool isGroupBox() const { return type() == BS_GROUPBOX; }

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        case WM_NCHITTEST:
            // A group box lies over the controls inside it: the mouse goes through to them.
            return isGroupBox() ? HTTRANSPARENT : Control::wndProc(message, wParam, lParam);
        // BS_DEFPUSHBUTTON is tested before isPush because isPush also matches it and would report
        // it as an undefault push button.
        case WM_GETDLGCODE:
            if (isGroupBox())
                return DLGC_STATIC;
            if (isRadio())
                return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (type() == BS_DEFPUSHBUTTON)
                return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (isPush())
                return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            return DLGC_BUTTON;
        case WM_SETTEXT: {
            // The default handler stores the text; the repaint follows because every painter reads
            // the label back with getWindowText.
            const LResult result = defWindowProc(m_hwnd, message, wParam, lParam);
            invalidate();
            return result;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A group box takes no press at all, so it never gains focus or capture from the
            // mouse.
            if (isGroupBox())
                return 0;
            // A double click still goes on to start tracking below, so its release is handled as
            // an ordinary click.
            if (message == WM_LBUTTONDBLCLK && (isRadio() || (style() & BS_NOTIFY))) {
                notifyCommand(BN_DOUBLECLICKED);
                // The parent's handler for the notification may destroy this window, and nothing
                // more may run on it then.
                if (!alive())
                    return 0;
            }
            setFocus(m_hwnd);
            // Moving the focus runs the focus handlers, which may notify the parent.
            if (!alive())
                return 0;
            // Capture keeps mouse messages coming here after the cursor leaves the button, so the
            // release is always seen.
            setCapture(m_hwnd);
            m_tracking = true;
            setPushed(true);
            return 0;
        case WM_MOUSEMOVE:
            // The pushed look follows the cursor: dragging out of the client rectangle raises the
            // button, and dragging back in presses it again.
            if (m_tracking)
                setPushed(client().contains({getXLParam(lParam), getYLParam(lParam)}));
            return 0;
        case WM_LBUTTONUP:
            if (m_tracking) {
                // The release point is read before capture is let go, and tracking is cleared
                // first so that a WM_CAPTURECHANGED arriving during releaseCapture finds nothing
                // to cancel.
                const bool inside = client().contains({getXLParam(lParam), getYLParam(lParam)});
                m_tracking = false;
                releaseCapture();
                setPushed(false);
                if (inside && alive())
                    click();
            }
            return 0;
        case WM_CAPTURECHANGED:
            // If capture is taken away during a press, the press ends without a click.
            if (m_tracking) {
                m_tracking = false;
                setPushed(false);
            }
            return 0;
        case WM_KEYDOWN:
            // Auto-repeated key-down messages only find the button already pushed, since setPushed
            // returns early when nothing changes.
            if (wParam == static_cast<WParam>(VK_SPACE) && !isGroupBox()) {
                m_spaceDown = true;
                setPushed(true);
                return 0;
            }
            return Control::wndProc(message, wParam, lParam);
        case WM_KEYUP:
            if (wParam == static_cast<WParam>(VK_SPACE) && m_spaceDown) {
                m_spaceDown = false;
                // A click happens only if the button is still pushed; for example, a BM_SETSTATE
                // of 0 sent between key-down and key-up cancels it.
                const bool wasPushed = m_pushed;
                setPushed(false);
                if (wasPushed)
                    click();
                return 0;
            }
            return Control::wndProc(message, wParam, lParam);
        case WM_CHAR:
            // Character messages are consumed here and never reach Control::wndProc.
            return 0;
        case WM_SETFOCUS:
            invalidate();
            // showsDefault depends on which push button has focus, so the parent's default push
            // buttons must repaint as well.
            if (isPush())
                invalidateDefaultSiblings();
            if (style() & BS_NOTIFY)
                notifyCommand(BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            // Losing focus cancels a Space press, but a mouse press in progress keeps its pushed
            // look because capture still delivers the release.
            m_spaceDown = false;
            if (m_pushed && !m_tracking)
                setPushed(false);
            invalidate();
            if (isPush())
                invalidateDefaultSiblings();
            if (style() & BS_NOTIFY)
                notifyCommand(BN_KILLFOCUS);
            return 0;
        case BM_GETCHECK:
            return m_check;
        case BM_SETCHECK: {
            const int check = static_cast<int>(wParam);
            if (isRadio()) {
                const std::uint32_t s = style();
                // The tab stop moves for a radio button even when its check value does not change.
                setWindowLongPtr(m_hwnd, GWL_STYLE, check ? (s | WS_TABSTOP) : (s & ~WS_TABSTOP));
            }
            if (isCheck() || isRadio() || (style() & BS_PUSHLIKE)) {
                // The value is clamped to 0..2 for three-state types and 0..1 otherwise; for
                // example, 2 sent to an auto check box stores 1, and -1 stores 0.
                const int limit = (type() == BS_3STATE || type() == BS_AUTO3STATE) ? 2 : 1;
                const int value = std::clamp(check, 0, limit);
                if (value != m_check) {
                    m_check = value;
                    invalidate();
                }
            }
            return 0;
        }
        case BM_GETSTATE:
            // The check value stays in the low bits, combined with the BST_PUSHED and BST_FOCUS
            // flags.
            return m_check | (m_pushed ? BST_PUSHED : 0) | (focused() ? BST_FOCUS : 0);
        case BM_SETSTATE:
            setPushed(wParam != 0);
            return 0;
        case BM_SETSTYLE: {
            const std::uint32_t s = style();
            // Replaces the low 16 bits, which hold the type and BS_ flags, and keeps the high
            // window-style bits; a nonzero lParam asks for a repaint.
            setWindowLongPtr(m_hwnd, GWL_STYLE, (s & 0xFFFF0000u) | (static_cast<std::uint32_t>(wParam) & 0xFFFF));
            if (lParam)
                invalidate();
            return 0;
        }
        case BM_CLICK:
            // Unlike a mouse or Space press, this click never shows the pushed look.
            if (enabled() && !isGroupBox())
                click();
            return 0;
        case BM_SETIMAGE: {
            // Returns the previous icon id only when both the old and the new image are icons. An
            // unknown wParam leaves the state as it is and returns the old icon.
            LResult old = m_imageType == IMAGE_ICON ? m_icon : 0;
            if (wParam == IMAGE_ICON) {
                m_imageType = IMAGE_ICON;
                m_icon = static_cast<int>(lParam);
            } else if (wParam == IMAGE_BITMAP) {
                m_imageType = IMAGE_BITMAP;
                const auto* bitmap = reinterpret_cast<const Bitmap*>(lParam);
                // The bitmap is copied into the member, and a null pointer clears it.
                m_bitmap = bitmap ? *bitmap : Bitmap();
                old = 0;
            }
            invalidate();
            return old;
        }
        case BM_GETIMAGE:
            if (wParam == IMAGE_ICON)
                return m_imageType == IMAGE_ICON ? m_icon : 0;
            // Any wParam other than IMAGE_ICON gets the address of this button's own copy of the
            // bitmap, not the one that was passed in.
            return m_bitmap.isNull() ? 0 : reinterpret_cast<LResult>(&m_bitmap);
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    void paint(DeviceContext& dc) override
    {
        // Check boxes and radio buttons with BS_PUSHLIKE paint as push buttons, and faceState
        // marks them Checked.
        if (isGroupBox())
            paintGroupBox(dc);
        else if (isPush() || (style() & BS_PUSHLIKE))
            paintPush(dc);
        else
            paintCheck(dc);
    }

private:
    // Repaints only when the value actually changes, so repeated calls cost nothing.
    void setPushed(bool pushed)
    {
        if (pushed == m_pushed)
            return;
        m_pushed = pushed;
        invalidate();
    }

    // Does what a click does and tells the parent.
    void click()
    {
        // Auto types change their check through BM_SETCHECK, so clamping and the radio tab-stop
        // rule apply. A three-state button cycles 0, 1, 2, 0. Other types only notify the parent,
        // which sets the check itself.
        switch (type()) {
        case BS_AUTOCHECKBOX:
            sendMessage(m_hwnd, BM_SETCHECK, m_check ? BST_UNCHECKED : BST_CHECKED, 0);
            break;
        case BS_AUTO3STATE:
            sendMessage(m_hwnd, BM_SETCHECK, static_cast<WParam>((m_check + 1) % 3), 0);
            break;
        case BS_AUTORADIOBUTTON:
            sendMessage(m_hwnd, BM_SETCHECK, BST_CHECKED, 0);
            uncheckGroup();
            break;
        default:
            break;
        }
        // The BM_SETCHECK messages sent above may lead to this window being destroyed, so the
        // parent is told only if it still exists.
        if (alive())
            notifyCommand(BN_CLICKED);
    }

    // Unchecks the other auto radio buttons of this one's group (WS_GROUP to WS_GROUP).
    void uncheckGroup()
    {
        // The group runs from the nearest sibling at or before this one that has WS_GROUP, up to
        // the next sibling with WS_GROUP. For example, with siblings A(WS_GROUP), B, self,
        // D(WS_GROUP), the loop visits A, B and self and stops at D. With no WS_GROUP before it,
        // the group starts at the first child.
        const std::vector<WindowHandle> siblings = getChildWindows(parent());
        auto self = std::find(siblings.begin(), siblings.end(), m_hwnd);
        if (self == siblings.end())
            return;
        auto first = self;
        while (first != siblings.begin() && !(getWindowLongPtr(*first, GWL_STYLE) & WS_GROUP))
            --first;
        for (auto it = first; it != siblings.end(); ++it) {
            if (it != first && (getWindowLongPtr(*it, GWL_STYLE) & WS_GROUP))
                break;
            if (*it == m_hwnd)
                continue;
            Control* other = controlOf(*it);
            auto* button = dynamic_cast<Button*>(other);
            // Only auto radio buttons are unchecked; plain radio buttons and other controls in the
            // range are left as they are.
            if (button && button->type() == BS_AUTORADIOBUTTON)
                sendMessage(*it, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }

    // The focus moved to or from a push button: default buttons of the parent show or drop
    // their default look.
    void invalidateDefaultSiblings()
    {
        // Siblings are matched by class name plus type bits, so default buttons outside this class
        // are not repainted.
        for (WindowHandle sibling : getChildWindows(parent()))
            if (sibling != m_hwnd && getClassName(sibling) == "Button" &&
                (getWindowLongPtr(sibling, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                invalidateRect(sibling, nullptr, false);
    }

    // Whether the button shows as the default one: the focused push button, or the default
    // push button while the focus is on no other push button of its parent.
    bool showsDefault() const
    {
        // For example, when focus sits on a check box of the same parent, a BS_DEFPUSHBUTTON still
        // shows as default; when focus is on another push button, it does not.
        if (!isPush())
            return false;
        if (focused())
            return true;
        if (type() != BS_DEFPUSHBUTTON)
            return false;
        const WindowHandle focus = getFocus();
        if (focus && getParent(focus) == parent() && focus != m_hwnd) {
            auto* other = dynamic_cast<Button*>(controlOf(focus));
            if (other && other->isPush())
                return false;
        }
        return true;
    }

    unsigned faceState() const
    {
        unsigned state = 0;
        if (!enabled())
            state |= face::Disabled;
        if (m_pushed)
            state |= face::Pressed;
        // Checked is set only for push-like buttons, because a normal push button has no checked
        // look.
        if (m_check && (style() & BS_PUSHLIKE))
            state |= face::Checked;
        if (showsDefault())
            state |= face::Default;
        if (focused())
            state |= face::Focused;
        return state;
    }

    void paintPush(DeviceContext& dc)
    {
        // Three content kinds are tried in order: icon, bitmap, then text. Each is centered and
        // moved one pixel right and down while pushed.
        const Rect r = client();
        const Brush background = ctlColor(dc, WM_CTLCOLORBTN, syscolor::BtnFace, syscolor::BtnText);
        dc.fillRect(r, background);
        drawButtonFace(dc, r, faceState());
        // Content margins of 4 pixels horizontally and 3 vertically inside the face.
        const Rect inner = r.inflate(-4, -3);
        const std::uint32_t s = style();
        const int shift = m_pushed ? 1 : 0;
        if ((s & BS_ICON) || m_imageType == IMAGE_ICON) {
            // The icon is at most 32 pixels and never larger than the inner area; for example, a
            // 24-pixel-high button has an inner height of 18, giving an 18-pixel icon.
            const int size = std::min({32, inner.width(), inner.height()});
            const Rect iconRect = Rect::fromSize(r.left + (r.width() - size) / 2 + shift,
                                                 r.top + (r.height() - size) / 2 + shift, size, size);
            // When no icon id has been set, IDI_APPLICATION is drawn.
            drawStockIcon(dc, iconRect, m_icon ? m_icon : IDI_APPLICATION);
        } else if (((s & BS_BITMAP) || m_imageType == IMAGE_BITMAP) && !m_bitmap.isNull()) {
            const int x = r.left + (r.width() - m_bitmap.width()) / 2 + shift;
            const int y = r.top + (r.height() - m_bitmap.height()) / 2 + shift;
            if (enabled())
                dc.drawBitmap(x, y, m_bitmap);
            else
                dc.drawBitmapDisabled(x, y, m_bitmap, {0, 0, m_bitmap.width(), m_bitmap.height()}, ColorInvalid);
        } else {
            dc.setTextColor(getSysColor(enabled() ? syscolor::BtnText : syscolor::GrayText));
            unsigned flags = dt::Center | dt::VCenter | dt::SingleLine;
            if (s & BS_MULTILINE)
                flags = dt::Center | dt::WordBreak;
            Rect textRect = inner.offset(shift, shift);
            // The word-break flags give no vertical centering, so the wrapped text is measured and
            // its top moved down by half the spare height.
            if (s & BS_MULTILINE) {
                const Size size = measureDrawText(font(), getWindowText(m_hwnd), textRect.width(), flags);
                textRect.top += (textRect.height() - size.cy) / 2;
            }
            dc.drawText(getWindowText(m_hwnd), textRect, flags);
        }
        if (focused())
            dc.drawFocusRect(r.inflate(-3, -3));
    }

    void paintCheck(DeviceContext& dc)
    {
        const Rect r = client();
        const Brush background = ctlColor(dc, WM_CTLCOLORSTATIC, syscolor::BtnFace, syscolor::WindowText);
        dc.fillRect(r, background);
        const bool leftText = style() & BS_LEFTTEXT;
        // The box is centered vertically; for example, a 20-pixel-high client places its top 3
        // pixels down. BS_LEFTTEXT puts it at the right edge with the text to its left.
        const int boxTop = r.top + (r.height() - BoxSize) / 2;
        const Rect box = leftText ? Rect::fromSize(r.right - BoxSize, boxTop, BoxSize, BoxSize)
                                  : Rect::fromSize(r.left, boxTop, BoxSize, BoxSize);
        unsigned state = 0;
        if (!enabled())
            state |= face::Disabled;
        if (m_pushed)
            state |= face::Pressed;
        if (isRadio())
            drawRadio(dc, box, m_check != 0, state);
        else
            drawCheckBox(dc, box, m_check, state);
        const std::string text = getWindowText(m_hwnd);
        if (text.empty())
            return;
        Rect textRect = leftText ? Rect{r.left, r.top, box.left - BoxGap, r.bottom}
                                 : Rect{box.right + BoxGap, r.top, r.right, r.bottom};
        unsigned flags = dt::VCenter | dt::SingleLine;
        if (style() & BS_MULTILINE)
            flags = dt::WordBreak;
        if (!enabled())
            dc.setTextColor(getSysColor(syscolor::GrayText));
        Size extent = measureDrawText(font(), text, textRect.width(), flags);
        if (style() & BS_MULTILINE)
            textRect.top += (textRect.height() - extent.cy) / 2;
        dc.drawText(text, textRect, flags);
        if (focused()) {
            // The focus rectangle surrounds the measured text, one pixel wider on every side and
            // no wider than the text area. It is clipped to the client so it never draws outside.
            const int top = (style() & BS_MULTILINE) ? textRect.top : r.top + (r.height() - extent.cy) / 2;
            Rect focus = Rect::fromSize(textRect.left - 1, top - 1, std::min(extent.cx, textRect.width()) + 2, extent.cy + 2);
            focus = focus.intersect(r);
            dc.drawFocusRect(focus);
        }
    }

    void paintGroupBox(DeviceContext& dc)
    {
        const Rect r = client();
        const std::string text = getWindowText(m_hwnd);
        const Brush background = ctlColor(dc, WM_CTLCOLORSTATIC, syscolor::BtnFace, syscolor::WindowText);
        const int textHeight = lineHeight(font());
        // The frame starts half a text line down, so the label's middle lies on the top edge; for
        // example, a 16-pixel line puts the frame top 8 pixels down.
        const int frameTop = r.top + textHeight / 2;
        const ColorRef line = blend(getSysColor(syscolor::BtnShadow), getSysColor(syscolor::BtnFace), 0.35);
        dc.frameRect({r.left, frameTop, r.right, r.bottom}, Brush::solid(line));
        if (text.empty())
            return;
        const Size extent = measureDrawText(font(), text, r.width() - 16, dt::SingleLine);
        const Rect label = Rect::fromSize(r.left + 7, r.top, std::min(extent.cx + 4, r.width() - 12), textHeight);
        // Filling the label rectangle erases the frame line behind the text. The label starts 7
        // pixels in and is at most 12 pixels narrower than the client, and longer text ends in an
        // ellipsis.
        dc.fillRect(label, background);
        if (!enabled())
            dc.setTextColor(getSysColor(syscolor::GrayText));
        dc.drawText(text, label.inflate(-2, 0), dt::SingleLine | dt::Left | dt::EndEllipsis);
    }

    // m_check holds 0, 1 or 2 after clamping, m_tracking marks a captured mouse press, and
    // m_spaceDown marks a keyboard press begun here.
    int m_check = 0;
    bool m_pushed = false;
    bool m_tracking = false;
    bool m_spaceDown = false;
    // -1 matches neither image type, so until BM_SETIMAGE is sent, only the BS_ICON or BS_BITMAP
    // style bits select an image.
    WParam m_imageType = static_cast<WParam>(-1);
    int m_icon = 0;
    Bitmap m_bitmap;
};

} // namespace

void registerButton()
{
    // The class name is also what invalidateDefaultSiblings compares against getClassName.
    registerControlClass<Button>("Button");
}

} // namespace quen::winsys::controls
