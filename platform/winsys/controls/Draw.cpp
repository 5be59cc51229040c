// Shared drawing of the controls: button faces, check boxes, radio buttons, arrows, field
// frames, etched lines and the stock icons. Shapes with curves are drawn antialiased through
// Cairo; straight edges go through the DC so they land on whole pixels.

#include <cairo.h>

#include <cmath>

#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/controls/Controls.h"

namespace quen::winsys::controls {

namespace {

// Converts system colours to Cairo's 0..1 channels and draws the shapes the controls share: button
// faces, check boxes, radio circles, arrow glyphs, field frames, etched rectangles and stock
// icons. withCairo is the only way into Cairo here. It saves the context, maps the DC's logical
// coordinates through its scale and origin, runs the callback and restores the context, so the
// path, source and line settings a shape sets never leak into the next drawing. Curves and
// gradients go through it, while solid rectangles and pixel rows use the DC's fillSolidRect and
// frameRect. Every colour starts from getSysColor and is mixed with blend, so the faces follow the
// system colour scheme. fieldFrameNonClient connects drawFieldFrame to a framed control's
// WM_NCCALCSIZE and WM_NCPAINT.
double r01(ColorRef c) { return getRValue(c) / 255.0; }
double g01(ColorRef c) { return getGValue(c) / 255.0; }
double b01(ColorRef c) { return getBValue(c) / 255.0; }

void setColor(cairo_t* cr, ColorRef c)
{
    cairo_set_source_rgb(cr, r01(c), g01(c), b01(c));
}

// A rounded rectangle path through pixel centres (for 1-pixel strokes).
void roundedPath(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    // The radius is clamped to half the smaller side so opposite corner arcs never overlap; for
    // example w = 4 and radius 2.5 gives r = 2.
    const double r = std::min({radius, w / 2, h / 2});
    // A new sub-path keeps Cairo from joining the current point to the first arc. The four arcs
    // run clockwise from the top right corner, and cairo_arc adds the straight edges between them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

} // namespace

// The callback works in the DC's logical coordinates. The save/restore pair undoes the transform,
// antialias mode and any source, line width or cap that fn sets. new_path drops any path left over
// from earlier drawing.
void withCairo(DeviceContext& dc, const std::function<void(cairo_t*)>& fn)
{
    cairo_t* cr = dc.cairo();
    cairo_save(cr);
    const Point origin = dc.logicalToDevice({0, 0});
    const double scale = dc.scale();
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, origin.x, origin.y);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_new_path(cr);
    fn(cr);
    cairo_restore(cr);
}

ColorRef blend(ColorRef a, ColorRef b, double t)
{
    // Mixes each channel linearly and rounds it, so t = 0 gives a and t = 1 gives b; for example a
    // red of 200, b red of 100 and t = 0.25 give 200 - 25 = 175.
    const auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return rgb(mix(getRValue(a), getRValue(b)), mix(getGValue(a), getGValue(b)), mix(getBValue(a), getBValue(b)));
}

ColorRef fieldBorderColor()
{
    // 55 percent of the way from the button shadow colour toward the window frame colour.
    return blend(getSysColor(syscolor::BtnShadow), getSysColor(syscolor::WindowFrame), 0.55);
}

ColorRef accentColor()
{
    return getSysColor(syscolor::HotLight);
}

// The states are checked in priority order: Disabled overrides everything, then Pressed or
// Checked, then Hot. Default and Focused change only the border. An empty rectangle draws nothing.
void drawButtonFace(DeviceContext& dc, const Rect& r, unsigned state)
{
    if (r.isEmpty())
        return;
    const ColorRef faceColor = getSysColor(syscolor::BtnFace);
    const ColorRef white = getSysColor(syscolor::BtnHighlight);
    const ColorRef shadow = getSysColor(syscolor::BtnShadow);
    const ColorRef accent = accentColor();
    const bool disabled = state & face::Disabled;
    ColorRef top = blend(faceColor, white, 0.75);
    ColorRef bottom = blend(faceColor, shadow, 0.12);
    ColorRef border = blend(shadow, getSysColor(syscolor::DkShadow3d), 0.25);
    if (disabled) {
        top = bottom = faceColor;
        border = blend(shadow, faceColor, 0.45);
    } else if (state & (face::Pressed | face::Checked)) {
        top = bottom = blend(getSysColor(syscolor::Highlight), white, 0.72);
        border = blend(accent, getSysColor(syscolor::DkShadow3d), 0.3);
    } else if (state & face::Hot) {
        top = blend(getSysColor(syscolor::Highlight), white, 0.9);
        bottom = blend(getSysColor(syscolor::Highlight), white, 0.8);
        border = accent;
    } else if (state & (face::Default | face::Focused)) {
        border = accent;
    }
    withCairo(dc, [&](cairo_t* cr) {
        // The half-pixel offset and the one-pixel-shorter size put the 1-pixel stroke on pixel
        // centres. For a rectangle from 0 to 75 the path runs from 0.5 to 74.5, so the stroke
        // fills pixels 0 through 74.
        const double x = r.left + 0.5;
        const double y = r.top + 0.5;
        const double w = r.width() - 1.0;
        const double h = r.height() - 1.0;
        roundedPath(cr, x, y, w, h, 2.5);
        // The gradient runs vertically over the full rectangle, from the top colour to the bottom
        // colour.
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, r.top, 0, r.bottom);
        cairo_pattern_add_color_stop_rgb(gradient, 0, r01(top), g01(top), b01(top));
        cairo_pattern_add_color_stop_rgb(gradient, 1, r01(bottom), g01(bottom), b01(bottom));
        cairo_set_source(cr, gradient);
        // fill_preserve keeps the rounded path so the border stroke follows exactly the filled
        // shape.
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(gradient);
        setColor(cr, border);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        // An enabled, unpressed default button gets a second, lighter accent ring one pixel inside
        // the border, also on pixel centres.
        if ((state & face::Default) && !disabled && !(state & face::Pressed)) {
            roundedPath(cr, x + 1, y + 1, w - 2, h - 2, 1.5);
            setColor(cr, blend(accent, white, 0.45));
            cairo_stroke(cr);
        }
    });
}

// The square box goes through the DC so its edges stay sharp; only the tick uses Cairo. A check
// value other than 1 or 2 draws just the box.
void drawCheckBox(DeviceContext& dc, const Rect& r, int check, unsigned state)
{
    const bool disabled = state & face::Disabled;
    const ColorRef text = getSysColor(disabled ? syscolor::GrayText : syscolor::WindowText);
    ColorRef fill = getSysColor(disabled ? syscolor::BtnFace : syscolor::Window);
    ColorRef border = disabled ? blend(getSysColor(syscolor::BtnShadow), getSysColor(syscolor::BtnFace), 0.3)
                               : blend(getSysColor(syscolor::WindowText), getSysColor(syscolor::Window), 0.25);
    if (!disabled && (state & face::Pressed))
        fill = blend(getSysColor(syscolor::Highlight), getSysColor(syscolor::Window), 0.7);
    if (!disabled && (state & (face::Hot | face::Pressed)))
        border = accentColor();
    dc.fillSolidRect(r, fill);
    dc.frameRect(r, Brush::solid(border));
    if (check == 1) {
        withCairo(dc, [&](cairo_t* cr) {
            const double x = r.left;
            const double y = r.top;
            // The tick is designed in a 13-unit box and scaled by the rectangle's width, so a
            // 13-pixel box has s = 1 and a 26-pixel box doubles every coordinate and the line
            // width.
            const double s = r.width() / 13.0;
            cairo_move_to(cr, x + 3.0 * s, y + 6.6 * s);
            cairo_line_to(cr, x + 5.4 * s, y + 9.0 * s);
            cairo_line_to(cr, x + 10.0 * s, y + 3.8 * s);
            cairo_set_line_width(cr, 1.7 * s);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            setColor(cr, text);
            cairo_stroke(cr);
        });
    } else if (check == 2) {
        // The indeterminate state is a solid square inset by inflate(-3, -3); it is accent
        // coloured when enabled and grey when disabled.
        dc.fillSolidRect(r.inflate(-3, -3), disabled ? text : accentColor());
    }
}

void drawRadio(DeviceContext& dc, const Rect& r, bool checked, unsigned state)
{
    const bool disabled = state & face::Disabled;
    ColorRef fill = getSysColor(disabled ? syscolor::BtnFace : syscolor::Window);
    ColorRef border = disabled ? blend(getSysColor(syscolor::BtnShadow), getSysColor(syscolor::BtnFace), 0.3)
                               : blend(getSysColor(syscolor::WindowText), getSysColor(syscolor::Window), 0.25);
    if (!disabled && (state & face::Pressed))
        fill = blend(getSysColor(syscolor::Highlight), getSysColor(syscolor::Window), 0.7);
    if (!disabled && (state & (face::Hot | face::Pressed)))
        border = accentColor();
    const ColorRef dot = disabled ? getSysColor(syscolor::GrayText)
                                  : blend(getSysColor(syscolor::WindowText), getSysColor(syscolor::Window), 0.2);
    withCairo(dc, [&](cairo_t* cr) {
        // The radius is half the smaller side less half a pixel, so the 1-pixel stroke stays
        // inside the rectangle. A 13 x 13 box gives centre 6.5 and radius 6; the checked dot has
        // radius 3.
        const double cx = r.left + r.width() / 2.0;
        const double cy = r.top + r.height() / 2.0;
        const double radius = std::min(r.width(), r.height()) / 2.0 - 0.5;
        cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
        setColor(cr, fill);
        cairo_fill_preserve(cr);
        setColor(cr, border);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        if (checked) {
            cairo_arc(cr, cx, cy, radius * 0.5, 0, 2 * M_PI);
            setColor(cr, dot);
            cairo_fill(cr);
        }
    });
}

void drawArrowGlyph(DeviceContext& dc, const Rect& r, int direction, ColorRef color)
{
    // A triangle 7 pixels wide and 4 high (rows of 7, 5, 3, 1 pixels).
    const int cx = r.left + (r.width() - 1) / 2;
    const int cy = r.top + (r.height() - 1) / 2;
    for (int i = 0; i < 4; ++i) {
        const int half = 3 - i;
        switch (direction) {
        case VK_DOWN: dc.fillSolidRect({cx - half, cy - 1 + i, cx + half + 1, cy + i}, color); break;
        case VK_UP: dc.fillSolidRect({cx - half, cy + 2 - i, cx + half + 1, cy + 3 - i}, color); break;
        case VK_RIGHT: dc.fillSolidRect({cx - 1 + i, cy - half, cx + i, cy + half + 1}, color); break;
        case VK_LEFT: dc.fillSolidRect({cx + 2 - i, cy - half, cx + 3 - i, cy + half + 1}, color); break;
        default: break;
        }
    }
}

void drawFieldFrame(DeviceContext& dc, const Rect& r, bool focused, bool enabled)
{
    // Disabled overrides focus; a disabled field is never accent coloured.
    ColorRef color = fieldBorderColor();
    if (!enabled)
        color = blend(getSysColor(syscolor::BtnShadow), getSysColor(syscolor::BtnFace), 0.35);
    else if (focused)
        color = accentColor();
    dc.frameRect(r, Brush::solid(color));
}

void drawEtchedRect(DeviceContext& dc, const Rect& r)
{
    // The highlight frame is shifted one pixel right and down, and the shadow frame is drawn
    // second so it wins where the two overlap. Each dark line then has a light line just below or
    // to the right of it.
    dc.frameRect({r.left + 1, r.top + 1, r.right, r.bottom}, Brush::solid(getSysColor(syscolor::BtnHighlight)));
    dc.frameRect({r.left, r.top, r.right - 1, r.bottom - 1}, Brush::solid(getSysColor(syscolor::BtnShadow)));
}

bool fieldFrameNonClient(Control& control, std::uint32_t message, WParam, LParam lParam, LResult& result)
{
    const std::uint32_t style = control.style();
    const std::uint32_t exStyle = control.exStyle();
    // WS_BORDER, WS_EX_CLIENTEDGE and WS_EX_STATICEDGE all get the same 1-pixel frame. An unframed
    // control returns false and leaves both messages to its normal handling.
    const bool framed = (style & WS_BORDER) || (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    if (!framed)
        return false;
    if (message == WM_NCCALCSIZE) {
        // Shrinks the proposed client rectangle by one pixel on each side. The max calls keep it
        // from inverting: a window 1 pixel wide with left 10 and right 11 gets left 11 and right
        // 11, an empty client area.
        auto* rect = reinterpret_cast<Rect*>(lParam);
        if (rect)
            *rect = {rect->left + 1, rect->top + 1, std::max(rect->left + 1, rect->right - 1),
                     std::max(rect->top + 1, rect->bottom - 1)};
        result = 0;
        return true;
    }
    if (message == WM_NCPAINT) {
        // The frame is drawn in window coordinates from 0,0 to the window's size. If no window DC
        // is obtained, nothing is drawn but the message still counts as handled.
        if (std::unique_ptr<WindowDC> dc = getWindowDC(control.hwnd())) {
            const Rect window = getWindowRect(control.hwnd());
            drawFieldFrame(*dc, {0, 0, window.width(), window.height()}, control.focused(), control.enabled());
        }
        result = 0;
        return true;
    }
    return false;
}

} // namespace quen::winsys::controls

namespace quen::winsys {

using namespace controls;

void drawStockIcon(DeviceContext& dc, const Rect& rect, int iconId)
{
    // Draws in a 32-unit design square, using the rectangle's shorter side and centring the square
    // in the longer one. A 48 x 32 rectangle gives size 32, s = 1 and x0 = left + 8. An empty
    // rectangle draws nothing.
    const double size = std::min(rect.width(), rect.height());
    if (size <= 0)
        return;
    const double s = size / 32.0;
    const double x0 = rect.left + (rect.width() - size) / 2.0;
    const double y0 = rect.top + (rect.height() - size) / 2.0;
    const char* glyph = nullptr;
    withCairo(dc, [&](cairo_t* cr) {
        cairo_translate(cr, x0, y0);
        cairo_scale(cr, s, s);
        switch (iconId) {
        // The hand icon is a red gradient disc with a darker rim and a white diagonal cross with
        // round caps.
        case IDI_HAND: {
            cairo_arc(cr, 16, 16, 15, 0, 2 * M_PI);
            cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 32);
            cairo_pattern_add_color_stop_rgb(g, 0, 0.93, 0.33, 0.30);
            cairo_pattern_add_color_stop_rgb(g, 1, 0.76, 0.11, 0.11);
            cairo_set_source(cr, g);
            cairo_fill_preserve(cr);
            cairo_pattern_destroy(g);
            cairo_set_source_rgb(cr, 0.62, 0.08, 0.08);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            cairo_move_to(cr, 10.5, 10.5);
            cairo_line_to(cr, 21.5, 21.5);
            cairo_move_to(cr, 21.5, 10.5);
            cairo_line_to(cr, 10.5, 21.5);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_set_line_width(cr, 3.2);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
            break;
        }
        // The exclamation icon is a yellow gradient triangle with rounded joins, a dark vertical
        // bar and a dot below it.
        case IDI_EXCLAMATION: {
            cairo_move_to(cr, 16, 2.5);
            cairo_line_to(cr, 30.5, 28.5);
            cairo_line_to(cr, 1.5, 28.5);
            cairo_close_path(cr);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 32);
            cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.86, 0.30);
            cairo_pattern_add_color_stop_rgb(g, 1, 0.98, 0.70, 0.10);
            cairo_set_source(cr, g);
            cairo_fill_preserve(cr);
            cairo_pattern_destroy(g);
            cairo_set_source_rgb(cr, 0.72, 0.50, 0.05);
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
            cairo_move_to(cr, 16, 11);
            cairo_line_to(cr, 16, 19.5);
            cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
            cairo_set_line_width(cr, 3.2);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
            cairo_arc(cr, 16, 24.3, 1.9, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        }
        case IDI_QUESTION:
        case IDI_ASTERISK:
        case IDI_APPLICATION:
        // The question, asterisk, application and any unknown id share a blue gradient disc.
        // Asterisk adds a white dot and bar, question leaves its mark to be drawn as text after
        // the Cairo block, and everything else gets a white outlined window with a filled title
        // strip.
        default: {
            cairo_arc(cr, 16, 16, 15, 0, 2 * M_PI);
            cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 32);
            cairo_pattern_add_color_stop_rgb(g, 0, 0.30, 0.60, 0.95);
            cairo_pattern_add_color_stop_rgb(g, 1, 0.08, 0.38, 0.78);
            cairo_set_source(cr, g);
            cairo_fill_preserve(cr);
            cairo_pattern_destroy(g);
            cairo_set_source_rgb(cr, 0.05, 0.28, 0.62);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            if (iconId == IDI_ASTERISK) {
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_arc(cr, 16, 9.3, 2.1, 0, 2 * M_PI);
                cairo_fill(cr);
                cairo_move_to(cr, 16, 14);
                cairo_line_to(cr, 16, 24);
                cairo_set_line_width(cr, 3.6);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_stroke(cr);
            } else if (iconId == IDI_QUESTION) {
                glyph = "?";
            } else {
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_rectangle(cr, 8, 9, 16, 13);
                cairo_set_line_width(cr, 2);
                cairo_stroke(cr);
                cairo_rectangle(cr, 8, 9, 16, 3);
                cairo_fill(cr);
            }
            break;
        }
        }
    });
    // The question mark is drawn through the DC after the Cairo state is restored. It uses a bold
    // font sized 17 points per 32 units, centred in the whole rectangle, white on a transparent
    // background. The previous text colour and background mode are put back, and the returned
    // selection object is kept until the end of the block.
    if (glyph) {
        const Font bold = Font::points("Sans", 17.0 * s, fontweight::Bold);
        auto keep = dc.select(bold);
        const BkMode oldMode = dc.setBkMode(BkMode::Transparent);
        const ColorRef oldColor = dc.setTextColor(rgb(255, 255, 255));
        dc.drawText(glyph, rect, dt::Center | dt::VCenter | dt::SingleLine | dt::NoPrefix);
        dc.setTextColor(oldColor);
        dc.setBkMode(oldMode);
    }
}

} // namespace quen::winsys
