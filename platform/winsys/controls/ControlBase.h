#pragma once
// Inside the controls (and the dialogs built on them): the base of every control's state
// object, class registration, text measuring, UTF-8 helpers and the shared drawing of faces,
// boxes and glyphs. Not part of the public interface.
//
// A control's state is a C++ object made at WM_NCCREATE and kept in the first 8 extra bytes
// of its window; the class procedure hands every message to it. It is deleted after
// WM_NCDESTROY once no call of its procedure is running any more, so a handler that
// notifies its parent (who may destroy the control) may still touch its members; it only
// checks isWindow() before touching the window again.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/gdi/DeviceContext.h"

typedef struct _cairo cairo_t;

namespace quen::winsys::controls {

class Control {
public:
    explicit Control(WindowHandle hwnd) : m_hwnd(hwnd) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The control's procedure; the base answers WM_SETFONT, WM_GETFONT, WM_PAINT (through
    // paint), WM_ERASEBKGND (nothing: paint covers the whole client area), WM_ENABLE
    // (repaint) and passes the rest to defWindowProc.
    virtual LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam);
    // Paints the whole client area; the DC has the control's font selected.
    virtual void paint(DeviceContext&) {}

    WindowHandle hwnd() const { return m_hwnd; }
    std::uint32_t style() const { return static_cast<std::uint32_t>(getWindowLongPtr(m_hwnd, GWL_STYLE)); }
    std::uint32_t exStyle() const { return static_cast<std::uint32_t>(getWindowLongPtr(m_hwnd, GWL_EXSTYLE)); }
    int id() const { return static_cast<int>(getDlgCtrlID(m_hwnd)); }
    WindowHandle parent() const { return getParent(m_hwnd); }
    bool alive() const { return isWindow(m_hwnd); }
    bool focused() const { return getFocus() == m_hwnd; }
    bool enabled() const { return isWindowEnabled(m_hwnd); }
    Rect client() const { return getClientRect(m_hwnd); }
    const Font& font() const;
    void invalidate() { invalidateRect(m_hwnd, nullptr, false); }
    void invalidate(const Rect& r) { invalidateRect(m_hwnd, &r, false); }

    // WM_COMMAND (id, code) to the parent, lParam the control.
    void notifyCommand(std::uint16_t code);
    // WM_NOTIFY to the parent with hdr filled in; the parent's answer.
    LResult notify(NMHDR& hdr, std::uint32_t code);
    // The background the parent chooses (WM_CTLCOLOR* message), or the system colour given.
    // The DC's text colour is set to textColor first (the parent may change it).
    Brush ctlColor(DeviceContext& dc, std::uint32_t message, int backgroundColor, int textColor);

    // Deferred deletion bookkeeping (the class procedure).
    int depth = 0;
    bool destroyed = false;

protected:
    WindowHandle m_hwnd;
    std::optional<Font> m_font;
};

// Registers a control class whose windows get a T (constructed from the handle).
using ControlFactory = std::function<Control*(WindowHandle)>;
bool registerControlClass(const char* name, ControlFactory factory, std::uint32_t classStyle = CS_DBLCLKS,
                          int cursor = IDC_ARROW);
template <class T>
bool registerControlClass(const char* name, std::uint32_t classStyle = CS_DBLCLKS, int cursor = IDC_ARROW)
{
    return registerControlClass(name, [](WindowHandle hwnd) -> Control* { return new T(hwnd); }, classStyle, cursor);
}
// The state object of a control window of this module (null for other windows).
Control* controlOf(WindowHandle hwnd);

// ---- Text measuring (a scratch context of the calling thread) ------------------------------
Size textExtent(const Font& font, std::string_view text);
TextMetrics fontMetrics(const Font& font);
// The height of one line of text in that font (ascent + descent, at least 1).
int lineHeight(const Font& font);
// drawText with dt::CalcRect into a rectangle of the given width.
Size measureDrawText(const Font& font, std::string_view text, int width, unsigned flags);

// ---- UTF-8 (the window system's one decoder, platform/winsys/gdi/Utf8.h) --------------------
// A broken byte sequence is one character (U+FFFD) wherever the caret steps or text is read.
std::size_t nextChar(std::string_view s, std::size_t pos);
std::size_t prevChar(std::string_view s, std::size_t pos);
std::size_t snapToChar(std::string_view s, std::size_t pos); // back to a character start
char32_t decodeAt(std::string_view s, std::size_t pos);
std::string encodeUtf8(char32_t c);
// Lower case for ASCII, Latin-1, Greek and Cyrillic letters (the texts this program shows).
char32_t foldCase(char32_t c);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool equalsNoCase(std::string_view a, std::string_view b);
// The mnemonic character of a text ("&x"; "&&" is a literal "&"), folded; 0 for none.
char32_t mnemonicOf(std::string_view text);

// ---- Drawing -----------------------------------------------------------------------------------
// Runs fn with a Cairo context set up in the DC's logical coordinates, antialiased.
void withCairo(DeviceContext& dc, const std::function<void(cairo_t*)>& fn);
ColorRef blend(ColorRef a, ColorRef b, double t); // a + (b - a) * t

// A push button face: state flags below. The default button has an accent border.
namespace face {
constexpr unsigned Pressed = 1, Default = 2, Focused = 4, Disabled = 8, Hot = 16, Checked = 32;
}
void drawButtonFace(DeviceContext& dc, const Rect& r, unsigned state);
// A check box (13 x 13) at r: check 0, 1 or 2 (indeterminate).
void drawCheckBox(DeviceContext& dc, const Rect& r, int check, unsigned state);
// A radio button circle (13 x 13).
void drawRadio(DeviceContext& dc, const Rect& r, bool checked, unsigned state);
// A small filled triangle pointing in a direction (VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT) centred in r.
void drawArrowGlyph(DeviceContext& dc, const Rect& r, int direction, ColorRef color);
// The 1-pixel frame of an input field (edit, list, combo), accent coloured with the focus.
void drawFieldFrame(DeviceContext& dc, const Rect& r, bool focused, bool enabled);
// A sunken etched line pair (group box frames, SS_ETCHED*).
void drawEtchedRect(DeviceContext& dc, const Rect& r);

// The system colours of field frames.
ColorRef fieldBorderColor();
ColorRef accentColor();

// Handles WM_NCCALCSIZE / WM_NCPAINT for a control with a field frame (WS_BORDER or
// WS_EX_CLIENTEDGE): a 1-pixel frame drawn with drawFieldFrame. Returns true when handled.
bool fieldFrameNonClient(Control& control, std::uint32_t message, WParam wParam, LParam lParam, LResult& result);

// A scroll bar control a control keeps inside its own client area (list boxes, list views):
// made on first need, shown while the content does not fit. It notifies the control with
// WM_VSCROLL / WM_HSCROLL.
class AttachedScrollBar {
public:
    static constexpr int Thickness = 17;
    // Shows the bar at r (the owner's client coordinates) with the range and page, or hides
    // it when show is false.
    void update(WindowHandle owner, bool vertical, bool show, const Rect& r, int max, int page, int pos);
    void setPos(int pos);
    bool visible() const { return m_visible; }
    WindowHandle handle() const { return m_bar; }

private:
    WindowHandle m_bar;
    bool m_visible = false;
};

// The new first line after a WM_VSCROLL / WM_HSCROLL request (code in the low word of
// wParam), for content of `count` lines of which `page` show, starting at `first`.
int scrollRequest(WParam wParam, int first, int count, int page, WindowHandle bar);

// Controls that lie under others in a dialog (group boxes, tab controls) answer WM_NCHITTEST
// with HTTRANSPARENT where they do not use the mouse, so that it reaches what lies over them.
// Such a control paints around the siblings placed over it (WS_CLIPSIBLINGS), so repainting
// it alone does not cover them.
void excludeSiblingsOnTop(WindowHandle hwnd, DeviceContext& dc);

// Private messages between a combo box and its drop-down list ("ComboLBox").
constexpr std::uint32_t CBM_LISTDONE = WM_USER + 0x7F01;  // list -> combo: close; wParam: take the selection
constexpr std::uint32_t LBM_TRACKMOUSE = WM_USER + 0x7F02; // combo -> list: follow the mouse; wParam: a button is down

// Registers the classes (each control file has one).
void registerStatic();
void registerButton();
void registerEdit();
void registerComboBox();
void registerListBox();
void registerListView();
void registerUpDown();
void registerProgress();
void registerScrollBar();
void registerTabControl();
void registerTooltip();

} // namespace quen::winsys::controls
