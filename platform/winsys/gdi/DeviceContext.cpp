/*
 * Emulates a GDI-style device context on top of a Cairo context. The selected pen, brush, font,
 * colours, raster mode, origins and clip list live in Impl::st, and saveDC/restoreDC keep copies
 * of it on a stack. Solid axis-aligned output (thin solid lines, solid fills, pixels, inversions)
 * is batched: device rectangles sharing one Mix accumulate in a single pending Cairo path. That
 * path is filled when the mix changes or by flushPending, which every routine drawing directly
 * through Cairo, changing the clip or reading pixels calls first. attach must run once per
 * context: its cairo_save is the base state that applyClip and the destructor restore to, and
 * drawing into a Bitmap target reports each change through Bitmap::changed.
 */
#include "platform/winsys/gdi/DeviceContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/winsys/gdi/DeviceContextImpl.h"

namespace quen::winsys {

namespace {

// Masks a ColorRef to its low 24 colour bits; stored colours are ANDed with it so the top byte
// never reaches a mix or a Cairo source.
constexpr ColorRef White = 0x00FFFFFFu;
// Half-extent of the rectangle that stands for "everything" in exclude clips, so an exclude clip
// keeps only area within plus or minus this many units.
constexpr double Huge = 1.0e6;

// On/off run lengths in pixels, alternating and starting with "on". Solid and any style not listed
// map to the empty vector, which every caller treats as a solid line. The vectors are function
// statics, so the returned references stay valid.
const std::vector<int>& dashPattern(PenStyle style)
{
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
        dashDotDot{9, 3, 3, 3, 3, 3}, solid{};
    switch (style) {
    case PenStyle::Dash: return dash;
    case PenStyle::Dot: return dot;
    case PenStyle::DashDot: return dashDot;
    case PenStyle::DashDotDot: return dashDotDot;
    default: return solid;
    }
}

// Swaps edges so left <= right and top <= bottom, e.g. {10, 5, 2, 8} becomes {2, 5, 10, 8}; sizes
// of the result are never negative.
Rect normalized(Rect r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// A 1x1 RGB24 image for contexts built with no target. Callers drop their reference right after
// cairo_create, because the context holds its own.
cairo_surface_t* nilSurface()
{
    return cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
}

} // namespace

// ---- Impl ---------------------------------------------------------------------------

DeviceContext::Impl::~Impl()
{
    // Only the text objects are freed here; the Cairo context is released by ~DeviceContext, which
    // must first restore the state taken by attach.
    if (layout)
        g_object_unref(layout);
    if (fontDesc)
        pango_font_description_free(fontDesc);
}

// Turns the selected ROP2 mode into a Cairo operator and colour. DIFFERENCE against white gives
// 255 minus each destination channel, so Not inverts the destination, XorPen and NotXorPen take
// the difference with the pen colour or its complement, and Nop sets skip so callers draw nothing.
// Modes with no operator here keep Mix's default operator.
Mix DeviceContext::Impl::penMix(ColorRef color) const
{
    Mix m;
    // Masked before the switch so the complement taken for NotXorPen stays within 24 bits.
    color &= White;
    switch (st.rop2) {
    case Rop2::CopyPen: m.color = color; break;
    case Rop2::Not: m.op = CAIRO_OPERATOR_DIFFERENCE; m.color = White; break;
    case Rop2::XorPen: m.op = CAIRO_OPERATOR_DIFFERENCE; m.color = color; break;
    case Rop2::NotXorPen: m.op = CAIRO_OPERATOR_DIFFERENCE; m.color = ~color & White; break;
    case Rop2::Black: m.color = 0; break;
    case Rop2::White: m.color = White; break;
    case Rop2::Nop: m.skip = true; break;
    }
    return m;
}

void DeviceContext::Impl::setSource(ColorRef c)
{
    cairo_set_source_rgb(cr, red01(c), green01(c), blue01(c));
}

// Batching entry point. Rectangles under an equal mix join one path; a different mix fills the old
// batch first. Skipped and empty rectangles return before any flush, so they never break a batch.
// The pending path lives in the Cairo context itself, which is why any routine that starts its own
// path must call flushPending first, or the batch would be discarded.
void DeviceContext::Impl::addDeviceRect(const Rect& d, const Mix& mix)
{
    if (mix.skip || d.isEmpty())
        return;
    if (pending && !(pendingMix == mix))
        flushPending();
    if (!pending) {
        cairo_new_path(cr);
        pending = true;
        pendingMix = mix;
    }
    // The batch is filled with the winding rule and all rectangles share one orientation, so
    // overlapping rectangles cover each pixel once: under a DIFFERENCE mix an overlap is inverted
    // once, not inverted twice back to the original.
    cairo_rectangle(cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
}

// The flag is cleared before filling. Antialiasing is off so rectangle edges land on whole pixels,
// and the operator goes back to OVER afterwards because other routines here assume OVER between
// calls.
void DeviceContext::Impl::flushPending()
{
    if (!pending)
        return;
    pending = false;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_operator(cr, pendingMix.op);
    setSource(pendingMix.color);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (bitmap)
        bitmap->changed();
}

// A Cairo clip can only shrink, so the clip is rebuilt: restore to the state saved in attach
// (which holds only the base clip), save again, then apply every ClipOp in order. The flush comes
// first so batched output is drawn under the clip that was active when it was added.
void DeviceContext::Impl::applyClip()
{
    flushPending();
    cairo_restore(cr);
    cairo_save(cr);
    for (const ClipOp& op : st.clip) {
        cairo_new_path(cr);
        if (op.exclude) {
            // For an exclude op, the huge rectangle plus the op's rectangles under the even-odd
            // rule leaves the area outside those rectangles.
            cairo_rectangle(cr, -Huge, -Huge, 2 * Huge, 2 * Huge);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        } else {
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        }
        bool any = false;
        for (const Rect& r : op.rects) {
            if (r.isEmpty())
                continue;
            cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
            any = true;
        }
        // An intersect op with no non-empty rectangle clips to a zero-size rectangle, so nothing
        // stays drawable; an exclude op with none keeps the whole huge rectangle.
        if (!any && !op.exclude)
            cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
        // Restores the default rule so the next op and later fills do not inherit even-odd.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
}

// ---- Construction -------------------------------------------------------------------

DeviceContext::DeviceContext() : m_impl(std::make_unique<Impl>()) {}

// Takes its own reference on cr; a null cr gets a private 1x1 surface. The surface reference is
// dropped after cairo_create because the new context keeps the surface alive.
DeviceContext::DeviceContext(cairo_t* cr) : m_impl(std::make_unique<Impl>())
{
    if (cr) {
        attach(cairo_reference(cr));
    } else {
        cairo_surface_t* s = nilSurface();
        attach(cairo_create(s));
        cairo_surface_destroy(s);
    }
}

DeviceContext::DeviceContext(cairo_surface_t* target) : m_impl(std::make_unique<Impl>())
{
    // Same scheme as the cairo_t constructor: one temporary reference, released once the context
    // holds the surface.
    cairo_surface_t* s = target ? cairo_surface_reference(target) : nilSurface();
    attach(cairo_create(s));
    cairo_surface_destroy(s);
}

DeviceContext::DeviceContext(Bitmap& bitmap) : m_impl(std::make_unique<Impl>())
{
    // Formats other than the two 32-bit ones are replaced in the caller's Bitmap by an Xrgb32
    // conversion, so the caller's object is modified. Only a pointer to the bitmap is kept, so it
    // must outlive this context, and every direct draw calls its changed().
    if (!bitmap.isNull() && bitmap.format() != BitmapFormat::Xrgb32 &&
        bitmap.format() != BitmapFormat::Argb32)
        bitmap = bitmap.converted(BitmapFormat::Xrgb32);
    cairo_surface_t* s = bitmap.isNull() ? nilSurface() : cairo_surface_reference(bitmap.surface());
    attach(cairo_create(s));
    cairo_surface_destroy(s);
    if (!bitmap.isNull())
        m_impl->bitmap = &bitmap;
}

// Takes over the caller's reference on cr. The base clip is the clip extents rounded outward, e.g.
// extents 0.5..99.2 give 0..100. The cairo_save is the state applyClip rebuilds from and the
// destructor restores.
void DeviceContext::attach(cairo_t* cr)
{
    m_impl->cr = cr;
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    m_impl->baseClip = {static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
                        static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(y2))};
    cairo_save(cr);
}

DeviceContext::~DeviceContext()
{
    // Flushes batched output, undoes the attach save, drops any leftover path, then releases the
    // context reference.
    if (m_impl && m_impl->cr) {
        m_impl->flushPending();
        cairo_restore(m_impl->cr);
        cairo_new_path(m_impl->cr);
        cairo_destroy(m_impl->cr);
        m_impl->cr = nullptr;
    }
}

cairo_t* DeviceContext::cairo()
{
    // Flushing first means raw Cairo drawing by the caller lands after the batched rectangles, not
    // before them.
    m_impl->flushPending();
    return m_impl->cr;
}

cairo_surface_t* DeviceContext::target()
{
    // Both flushes are needed before the caller touches pixels: flushPending draws the batch, and
    // cairo_surface_flush completes Cairo's own pending work on the surface.
    m_impl->flushPending();
    cairo_surface_t* t = cairo_get_target(m_impl->cr);
    cairo_surface_flush(t);
    return t;
}

void DeviceContext::flush()
{
    // Same two-step flush as target(), without returning the surface.
    m_impl->flushPending();
    cairo_surface_flush(cairo_get_target(m_impl->cr));
}

Size DeviceContext::size() const
{
    // The base clip: the whole image for an image target, the area the caller clipped to
    // otherwise (a window's client area).
    const Rect& b = m_impl->baseClip;
    // Converts device pixels to logical units; e.g. a base clip right edge of 200 at scale 2 gives
    // width 100, and a negative edge clamps to 0.
    return {static_cast<int>(std::lround(std::max(0, b.right) / m_impl->scale)),
            static_cast<int>(std::lround(std::max(0, b.bottom) / m_impl->scale))};
}

void DeviceContext::setScale(double scale)
{
    // The negated test also rejects NaN, which compares false against 0.
    if (!(scale > 0.0))
        return;
    // The batch is flushed before the scale changes, so output added under the old scale is drawn
    // first.
    m_impl->flushPending();
    m_impl->scale = scale;
}

double DeviceContext::scale() const { return m_impl->scale; }

// ---- Objects, colours, modes --------------------------------------------------------

Pen DeviceContext::selectPen(const Pen& pen) { return std::exchange(m_impl->st.pen, pen); }
// Each select call stores the new object and returns the previous one, like the system
// SelectObject; pending rectangles already carry their own mix and are not affected.
Brush DeviceContext::selectBrush(const Brush& brush) { return std::exchange(m_impl->st.brush, brush); }
Font DeviceContext::selectFont(const Font& font) { return std::exchange(m_impl->st.font, font); }
const Pen& DeviceContext::pen() const { return m_impl->st.pen; }
const Brush& DeviceContext::brush() const { return m_impl->st.brush; }
const Font& DeviceContext::font() const { return m_impl->st.font; }

// Colours are stored masked to 24 bits, and the previous value is returned.
ColorRef DeviceContext::setTextColor(ColorRef c) { return std::exchange(m_impl->st.textColor, c & White); }
ColorRef DeviceContext::textColor() const { return m_impl->st.textColor; }
ColorRef DeviceContext::setBkColor(ColorRef c) { return std::exchange(m_impl->st.bkColor, c & White); }
ColorRef DeviceContext::bkColor() const { return m_impl->st.bkColor; }
BkMode DeviceContext::setBkMode(BkMode mode) { return std::exchange(m_impl->st.bkMode, mode); }
BkMode DeviceContext::bkMode() const { return m_impl->st.bkMode; }
// The ROP2 mode is read by penMix when output is added, so it only affects later drawing.
Rop2 DeviceContext::setRop2(Rop2 mode) { return std::exchange(m_impl->st.rop2, mode); }
Rop2 DeviceContext::rop2() const { return m_impl->st.rop2; }
StretchMode DeviceContext::setStretchBltMode(StretchMode mode) { return std::exchange(m_impl->st.stretchMode, mode); }
unsigned DeviceContext::setTextAlign(unsigned align) { return std::exchange(m_impl->st.textAlign, align); }
unsigned DeviceContext::textAlign() const { return m_impl->st.textAlign; }

// ---- Coordinates --------------------------------------------------------------------

Point DeviceContext::setViewportOrg(Point origin) { return std::exchange(m_impl->st.viewportOrg, origin); }
// Returns the origin as it was before the offset.
Point DeviceContext::offsetViewportOrg(int dx, int dy)
{
    Point old = m_impl->st.viewportOrg;
    m_impl->st.viewportOrg = {old.x + dx, old.y + dy};
    return old;
}
Point DeviceContext::viewportOrg() const { return m_impl->st.viewportOrg; }
Point DeviceContext::setWindowOrg(Point origin) { return std::exchange(m_impl->st.windowOrg, origin); }
Point DeviceContext::windowOrg() const { return m_impl->st.windowOrg; }
// Origins only, no scale: with windowOrg (10, 0) and viewportOrg (5, 5), point (12, 3) maps to (7,
// 8); deviceToLogical is the exact inverse.
Point DeviceContext::logicalToDevice(Point p) const
{
    const auto& s = m_impl->st;
    return {p.x - s.windowOrg.x + s.viewportOrg.x, p.y - s.windowOrg.y + s.viewportOrg.y};
}
Point DeviceContext::deviceToLogical(Point p) const
{
    const auto& s = m_impl->st;
    return {p.x - s.viewportOrg.x + s.windowOrg.x, p.y - s.viewportOrg.y + s.windowOrg.y};
}

// ---- Lines --------------------------------------------------------------------------

namespace {

// Pixels of the line from (x0, y0) to (x1, y1), the last one left out, as runs along
// the major axis: emit(x, y, length, horizontal).
template <class Emit>
void rasterLine(int x0, int y0, int x1, int y1, Emit&& emit)
{
    // Horizontal and vertical lines are one run. A leftward line starts at x1 + 1 so the end point
    // is left out: x0 = 5, x1 = 2 gives the run 3..5.
    const int adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
    const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    if (adx == 0 && ady == 0)
        return;
    if (ady == 0) {
        emit(sx > 0 ? x0 : x1 + 1, y0, adx, true);
        return;
    }
    if (adx == 0) {
        emit(x0, sy > 0 ? y0 : y1 + 1, ady, false);
        return;
    }
    // Bresenham stepping on the major axis. Pixels gather into a run that is emitted when the
    // minor axis steps or at the last pixel. From (0, 0) to (4, 2): err starts at 0, giving runs x
    // 0..1 at y 0 and x 2..3 at y 1, and (4, 2) itself is left out.
    if (adx >= ady) {
        int err = 2 * ady - adx;
        int runStart = x0, y = y0, x = x0;
        for (int i = 0; i < adx; ++i) {
            const bool last = i == adx - 1;
            const bool stepY = err > 0;
            if (stepY || last) {
                // min/max orders the run for lines running toward negative x, where runStart is
                // the larger end.
                const int a = std::min(runStart, x), b = std::max(runStart, x);
                emit(a, y, b - a + 1, true);
                runStart = x + sx;
            }
            if (stepY) {
                y += sy;
                err -= 2 * adx;
            }
            err += 2 * ady;
            x += sx;
        }
    } else {
        // Mirror of the branch above with y as the major axis.
        int err = 2 * adx - ady;
        int runStart = y0, x = x0, y = y0;
        for (int i = 0; i < ady; ++i) {
            const bool last = i == ady - 1;
            const bool stepX = err > 0;
            if (stepX || last) {
                const int a = std::min(runStart, y), b = std::max(runStart, y);
                emit(x, a, b - a + 1, false);
                runStart = y + sy;
            }
            if (stepX) {
                x += sx;
                err -= 2 * ady;
            }
            err += 2 * adx;
            y += sy;
        }
    }
}

} // namespace

// A segment with the selected pen, not including the end point.
static void drawSegment(DeviceContext::Impl& d, int x0, int y0, int x1, int y1)
{
    // A null pen or a Nop mix draws nothing, and the current position is still updated by the
    // callers.
    const Pen& pen = d.st.pen;
    if (pen.isNull())
        return;
    const Mix mix = d.penMix(pen.color);
    if (mix.skip)
        return;
    // Wide pens are stroked straight through Cairo between pixel centres (half a pixel at the
    // current scale) with round caps, so unlike the thin path the end point is covered. The batch
    // is flushed first because this starts a new path.
    if (pen.width > 1) {
        d.flushPending();
        const double half = 0.5 * d.scale;
        cairo_t* cr = d.cr;
        cairo_new_path(cr);
        cairo_move_to(cr, d.dxf(x0) + half, d.dyf(y0) + half);
        cairo_line_to(cr, d.dxf(x1) + half, d.dyf(y1) + half);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_width(cr, pen.width * d.scale);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_operator(cr, mix.op);
        d.setSource(mix.color);
        cairo_stroke(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        if (d.bitmap)
            d.bitmap->changed();
        return;
    }
    // A thin solid line goes out as batched runs, one rectangle per run rather than per pixel.
    const std::vector<int>& pattern = dashPattern(pen.style);
    if (pattern.empty()) {
        rasterLine(x0, y0, x1, y1, [&](int x, int y, int len, bool horizontal) {
            if (horizontal)
                d.addLogicalRect(x, y, x + len, y + 1, mix);
            else
                d.addLogicalRect(x, y, x + 1, y + len, mix);
        });
        return;
    }
    // Styled: walk the pixels in drawing order, on pixels in the pen colour, gaps in the
    // background colour when the background mode is opaque.
    int period = 0;
    // dashPhase carries on across segments and is reset by moveTo, polyline, polygon and the
    // styled rectangle, so dashes continue around corners. With Dash {18, 6}, phase 20 reduces to
    // 2 past the 18-pixel "on" run, so that pixel is off.
    for (int v : pattern)
        period += v;
    std::vector<Point> on, off;
    const int adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
    const int steps = std::max(adx, ady);
    for (int i = 0; i < steps; ++i) {
        // Positions come from rounding along the major axis, not from rasterLine, and i < steps
        // leaves out the end point as the solid path does.
        const int x = x0 + static_cast<int>(std::lround(static_cast<double>(x1 - x0) * i / steps));
        const int y = y0 + static_cast<int>(std::lround(static_cast<double>(y1 - y0) * i / steps));
        int pos = d.dashPhase % period;
        bool isOn = true;
        for (std::size_t k = 0; k < pattern.size(); ++k) {
            if (pos < pattern[k]) {
                isOn = (k % 2) == 0;
                break;
            }
            pos -= pattern[k];
        }
        (isOn ? on : off).push_back({x, y});
        ++d.dashPhase;
    }
    // All "on" pixels go first and then all gaps, so each group shares one mix and the batch
    // flushes at most once between them. Gaps use a plain background-colour mix that ignores ROP2.
    for (Point p : on)
        d.addLogicalRect(p.x, p.y, p.x + 1, p.y + 1, mix);
    if (d.st.bkMode == BkMode::Opaque) {
        Mix bk;
        bk.color = d.st.bkColor;
        for (Point p : off)
            d.addLogicalRect(p.x, p.y, p.x + 1, p.y + 1, bk);
    }
}

// A wide-pen polyline as one stroked path.
static void strokeWide(DeviceContext::Impl& d, const Point* pts, const int* counts, int lines)
{
    // Callers check for a null pen. Each polyline starts with move_to, which opens a new subpath,
    // so separate polylines are not joined; one path per call gives round joins between segments.
    const Mix mix = d.penMix(d.st.pen.color);
    if (mix.skip)
        return;
    d.flushPending();
    cairo_t* cr = d.cr;
    const double half = 0.5 * d.scale;
    cairo_new_path(cr);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < counts[l]; ++i) {
            if (i == 0)
                cairo_move_to(cr, d.dxf(pts[i].x) + half, d.dyf(pts[i].y) + half);
            else
                cairo_line_to(cr, d.dxf(pts[i].x) + half, d.dyf(pts[i].y) + half);
        }
        // Advances by the full count even for polylines with fewer than two points, so later
        // polylines keep their place in the array.
        pts += counts[l];
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, d.st.pen.width * d.scale);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_operator(cr, mix.op);
    d.setSource(mix.color);
    cairo_stroke(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (d.bitmap)
        d.bitmap->changed();
}

Point DeviceContext::moveTo(int x, int y)
{
    // Starts the dash pattern afresh and returns the previous position.
    m_impl->dashPhase = 0;
    return std::exchange(m_impl->st.cp, Point{x, y});
}

void DeviceContext::lineTo(int x, int y)
{
    // Draws from the current position, leaving out the end point, and moves the current position
    // even when nothing is drawn.
    const Point from = m_impl->st.cp;
    drawSegment(*m_impl, from.x, from.y, x, y);
    m_impl->st.cp = {x, y};
}

Point DeviceContext::currentPosition() const { return m_impl->st.cp; }

void DeviceContext::polyline(const Point* points, int count)
{
    // The current position is neither used nor changed here.
    if (!points || count < 2 || m_impl->st.pen.isNull())
        return;
    if (m_impl->st.pen.width > 1) {
        strokeWide(*m_impl, points, &count, 1);
        return;
    }
    m_impl->dashPhase = 0;
    for (int i = 1; i < count; ++i)
        drawSegment(*m_impl, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
}

// Thin pens draw each polyline through polyline, which resets dashPhase per polyline; wide pens
// stroke all of them as one Cairo path.
void DeviceContext::polyPolyline(const Point* points, const int* counts, int polylines)
{
    if (!points || !counts || polylines <= 0 || m_impl->st.pen.isNull())
        return;
    if (m_impl->st.pen.width > 1) {
        strokeWide(*m_impl, points, counts, polylines);
        return;
    }
    for (int l = 0; l < polylines; ++l) {
        polyline(points, counts[l]);
        points += counts[l];
    }
}

// ---- Shapes -------------------------------------------------------------------------

namespace {

void fillHatched(DeviceContext::Impl& d, const Brush& brush, cairo_t* cr)
{
    // cr holds the path to fill.
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    // The tile is flushed before its pixels are written directly and marked dirty afterwards,
    // which Cairo requires around direct access to image data.
    cairo_surface_flush(tile);
    auto* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    // Opaque hatch lines in the brush colour; the gaps take the background colour in opaque mode,
    // or fully transparent pixels so the destination shows through.
    const std::uint32_t fg = 0xFF000000u | (getRValue(brush.color) << 16) | (getGValue(brush.color) << 8) |
                             getBValue(brush.color);
    const ColorRef bkc = d.st.bkColor;
    const std::uint32_t bg = d.st.bkMode == BkMode::Opaque
                                 ? (0xFF000000u | (getRValue(bkc) << 16) | (getGValue(bkc) << 8) | getBValue(bkc))
                                 : 0u;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool set = false;
            // Hatch values not listed leave the whole tile in the gap colour.
            switch (brush.hatch) {
            case HatchStyle::Horizontal: set = y == 4; break;
            case HatchStyle::Vertical: set = x == 4; break;
            case HatchStyle::FDiagonal: set = x == y; break;
            case HatchStyle::BDiagonal: set = x + y == 7; break;
            case HatchStyle::Cross: set = x == 4 || y == 4; break;
            case HatchStyle::DiagCross: set = x == y || x + y == 7; break;
            }
            reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = set ? fg : bg;
        }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // The pattern matrix maps user space into the tile scaled by 1/scale, so each tile pixel
    // covers scale user units. With no translation, the tile is anchored at user-space (0, 0).
    cairo_matrix_init_scale(&m, 1.0 / d.scale, 1.0 / d.scale);
    cairo_pattern_set_matrix(pat, &m);
    cairo_set_source(cr, pat);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The fill uses the operator already set on the context, so hatches ignore the ROP2 mode.
    cairo_fill(cr);
    cairo_pattern_destroy(pat);
    cairo_surface_destroy(tile);
}

} // namespace

// Fills the device rectangle with a brush under a mix (solid) or the hatch.
static void fillWithBrush(DeviceContext::Impl& d, const Rect& device, const Brush& brush, bool useRop2)
{
    // Solid brushes are batched, with useRop2 choosing between the pen-style ROP2 mix (shapes) and
    // a plain copy (fillRect). Hatched brushes flush and fill directly.
    if (brush.isNull() || device.isEmpty())
        return;
    if (brush.style == BrushStyle::Solid) {
        Mix mix;
        if (useRop2)
            mix = d.penMix(brush.color);
        else
            mix.color = brush.color & White;
        d.addDeviceRect(device, mix);
        return;
    }
    d.flushPending();
    cairo_new_path(d.cr);
    cairo_rectangle(d.cr, device.left, device.top, device.width(), device.height());
    fillHatched(d, brush, d.cr);
    if (d.bitmap)
        d.bitmap->changed();
}

// Fills the current Cairo path with the selected brush.
static void fillPathWithBrush(DeviceContext::Impl& d, cairo_fill_rule_t rule)
{
    // Every branch consumes the current path, by filling it or clearing it, so callers can build
    // the next path at once. The fill rule is put back to winding afterwards.
    const Brush& brush = d.st.brush;
    cairo_t* cr = d.cr;
    cairo_set_fill_rule(cr, rule);
    if (brush.isNull()) {
        cairo_new_path(cr);
    } else if (brush.style == BrushStyle::Solid) {
        const Mix mix = d.penMix(brush.color);
        if (mix.skip) {
            cairo_new_path(cr);
        } else {
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            cairo_set_operator(cr, mix.op);
            d.setSource(mix.color);
            cairo_fill(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        }
    } else {
        fillHatched(d, brush, cr);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// Strokes the current Cairo path (through pixel centres) with the selected pen.
static void strokePathWithPen(DeviceContext::Impl& d)
{
    // The current path is cleared when nothing is drawn, so it never leaks into the next
    // operation.
    const Pen& pen = d.st.pen;
    cairo_t* cr = d.cr;
    const Mix mix = d.penMix(pen.color);
    if (pen.isNull() || mix.skip) {
        cairo_new_path(cr);
        return;
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Widths below 1 are raised to 1, then scaled to device pixels.
    cairo_set_line_width(cr, std::max(1, pen.width) * d.scale);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_operator(cr, mix.op);
    d.setSource(mix.color);
    // Only thin pens are dashed, scaled by the current scale with offset 0, so these dashes do not
    // follow dashPhase. Butt caps stop round caps from lengthening each dash.
    const std::vector<int>& pattern = pen.width <= 1 ? dashPattern(pen.style) : dashPattern(PenStyle::Solid);
    if (!pattern.empty()) {
        std::vector<double> dashes(pattern.begin(), pattern.end());
        for (double& v : dashes)
            v *= d.scale;
        cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    }
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void DeviceContext::polygon(const Point* points, int count)
{
    // A single point is not drawn. The first line_to on an empty path acts as a move_to, which
    // opens the outline.
    if (!points || count < 2)
        return;
    Impl& d = *m_impl;
    d.flushPending();
    const double half = 0.5 * d.scale;
    cairo_new_path(d.cr);
    for (int i = 0; i < count; ++i)
        cairo_line_to(d.cr, d.dxf(points[i].x) + half, d.dyf(points[i].y) + half);
    cairo_close_path(d.cr);
    // Filled with the even-odd rule, so self-crossing polygons leave alternate areas empty.
    fillPathWithBrush(d, CAIRO_FILL_RULE_EVEN_ODD);
    if (!d.st.pen.isNull()) {
        if (d.st.pen.width > 1) {
            // Wide outlines repeat the first point at the end so the stroke closes with a round
            // join.
            std::vector<Point> closed(points, points + count);
            closed.push_back(points[0]);
            int n = count + 1;
            strokeWide(d, closed.data(), &n, 1);
        } else {
            d.dashPhase = 0;
            // Thin outlines are drawn segment by segment, each leaving out its end point, and the
            // last segment wraps back to the first point, so every vertex is drawn once.
            for (int i = 0; i < count; ++i) {
                const Point a = points[i], b = points[(i + 1) % count];
                drawSegment(d, a.x, a.y, b.x, b.y);
            }
        }
    }
    if (d.bitmap)
        d.bitmap->changed();
}

void DeviceContext::rectangle(int left, int top, int right, int bottom)
{
    Impl& d = *m_impl;
    // Shapes take corners in either order.
    const Rect r = normalized({left, top, right, bottom});
    const Pen& pen = d.st.pen;
    if (pen.isNull()) {
        // The system leaves out the right and bottom edge when there is no pen.
        fillWithBrush(d, d.toDevice({r.left, r.top, r.right - 1, r.bottom - 1}), d.st.brush, true);
        return;
    }
    // The frame for wide non-inside-frame pens straddles the outline: for w = 3 and {0, 0, 10,
    // 10}, outer is {-1, -1, 11, 11}; for w = 4 it is {-1, -1, 12, 12}.
    const int w = std::max(1, pen.width);
    // The frame: inside [left, right) x [top, bottom) for 1-pixel and inside-frame pens,
    // centred on the outline of the last pixels for wider pens.
    Rect outer = r;
    if (w > 1 && pen.style != PenStyle::InsideFrame)
        outer = {r.left - (w - 1) / 2, r.top - (w - 1) / 2, r.right + w / 2, r.bottom + w / 2};
    Rect inner = outer.inflate(-w, -w);
    // A degenerate inner rectangle is reset to the default so the later tests only check isEmpty.
    if (inner.isEmpty())
        inner = {};
    // Interior first, so a difference-mix frame and fill do not overlap.
    if (!inner.isEmpty())
        fillWithBrush(d, d.toDevice(inner), d.st.brush, true);
    const Mix mix = d.penMix(pen.color);
    // Solid, inside-frame and all wide pens get a frame of up to four batched strips that do not
    // overlap (or the whole outer rectangle when there is no interior), so dash styles are dropped
    // for wide pens.
    if (pen.style == PenStyle::Solid || pen.style == PenStyle::InsideFrame || w > 1) {
        if (inner.isEmpty()) {
            d.addLogicalRect(outer.left, outer.top, outer.right, outer.bottom, mix);
            return;
        }
        d.addLogicalRect(outer.left, outer.top, outer.right, inner.top, mix);           // top
        d.addLogicalRect(outer.left, inner.bottom, outer.right, outer.bottom, mix);     // bottom
        d.addLogicalRect(outer.left, inner.top, inner.left, inner.bottom, mix);         // left
        d.addLogicalRect(inner.right, inner.top, outer.right, inner.bottom, mix);       // right
        return;
    }
    // Styled 1-pixel outline, clockwise.
    d.dashPhase = 0;
    // The styled thin outline runs through the last pixel row and column, each segment leaving out
    // its end, so the four corners are drawn once.
    const int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    drawSegment(d, l, t, rr, t);
    drawSegment(d, rr, t, rr, b);
    drawSegment(d, rr, b, l, b);
    drawSegment(d, l, b, l, t);
}

void DeviceContext::roundRect(const Rect& rIn, int ellipseWidth, int ellipseHeight)
{
    Impl& d = *m_impl;
    d.flushPending();
    const Rect r = normalized(rIn);
    const double half = 0.5 * d.scale;
    const double x0 = d.dxf(r.left) + half, y0 = d.dyf(r.top) + half;
    const double x1 = d.dxf(r.right - 1) + half, y1 = d.dyf(r.bottom - 1) + half;
    // ellipseWidth and ellipseHeight are full diameters: the radii are half of them at the current
    // scale, clamped to half the distance between the outer pixel centres.
    const double rx = std::min(ellipseWidth * d.scale / 2.0, (x1 - x0) / 2.0);
    const double ry = std::min(ellipseHeight * d.scale / 2.0, (y1 - y0) / 2.0);
    cairo_t* cr = d.cr;
    auto path = [&] {
        cairo_new_path(cr);
        // A zero radius on either axis becomes a plain rectangle.
        if (rx <= 0 || ry <= 0) {
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            return;
        }
        // Each corner is a quarter of a unit circle under a temporary translate and scale; the
        // save/restore around it keeps the transform off later path segments, and cairo_arc joins
        // each arc to the previous one with a straight line.
        auto corner = [&](double cx, double cy, double a0) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
            cairo_restore(cr);
        };
        // Top-right, bottom-right, bottom-left, top-left: clockwise on the y-down surface.
        corner(x1 - rx, y0 + ry, -M_PI / 2);
        corner(x1 - rx, y1 - ry, 0);
        corner(x0 + rx, y1 - ry, M_PI / 2);
        corner(x0 + rx, y0 + ry, M_PI);
        cairo_close_path(cr);
    };
    // The path is built twice because fillPathWithBrush consumes the first copy before the stroke.
    path();
    fillPathWithBrush(d, CAIRO_FILL_RULE_WINDING);
    path();
    strokePathWithPen(d);
    if (d.bitmap)
        d.bitmap->changed();
}

void DeviceContext::ellipse(const Rect& rIn)
{
    Impl& d = *m_impl;
    d.flushPending();
    const Rect r = normalized(rIn);
    if (r.isEmpty())
        return;
    const double half = 0.5 * d.scale;
    const double x0 = d.dxf(r.left) + half, y0 = d.dyf(r.top) + half;
    const double x1 = d.dxf(r.right - 1) + half, y1 = d.dyf(r.bottom - 1) + half;
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Radii are at least half a pixel, so a 1x1 rectangle still yields a visible dot: for {0, 0,
    // 1, 1} at scale 1, both centres are 0.5 and rx = 0.5.
    const double rx = std::max(0.5, (x1 - x0) / 2), ry = std::max(0.5, (y1 - y0) / 2);
    cairo_t* cr = d.cr;
    auto path = [&] {
        cairo_new_path(cr);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_close_path(cr);
    };
    path();
    fillPathWithBrush(d, CAIRO_FILL_RULE_WINDING);
    path();
    strokePathWithPen(d);
    if (d.bitmap)
        d.bitmap->changed();
}

void DeviceContext::fillRect(const Rect& r, const Brush& brush)
{
    // Uses the given brush rather than the selected one, and ignores ROP2.
    fillWithBrush(*m_impl, m_impl->toDevice(normalized(r)), brush, false);
}

void DeviceContext::fillSolidRect(const Rect& r, ColorRef color)
{
    // Always batched as a plain colour copy, whatever the selected brush or ROP2.
    Mix mix;
    mix.color = color & White;
    m_impl->addDeviceRect(m_impl->toDevice(normalized(r)), mix);
}

void DeviceContext::frameRect(const Rect& rIn, const Brush& brush)
{
    const Rect r = normalized(rIn);
    if (r.isEmpty())
        return;
    // Left and right strips skip the top and bottom rows, so each frame pixel is filled once for
    // rectangles at least two pixels tall.
    fillRect({r.left, r.top, r.right, r.top + 1}, brush);
    fillRect({r.left, r.bottom - 1, r.right, r.bottom}, brush);
    fillRect({r.left, r.top + 1, r.left + 1, r.bottom - 1}, brush);
    fillRect({r.right - 1, r.top + 1, r.right, r.bottom - 1}, brush);
}

void DeviceContext::draw3dRect(const Rect& rIn, ColorRef topLeft, ColorRef bottomRight)
{
    const Rect r = normalized(rIn);
    const int x = r.left, y = r.top, cx = r.width(), cy = r.height();
    // The top and left lines stop one pixel short, so the bottom-right colour owns the top-right
    // and bottom-left corners: for {0, 0, 4, 3} the top line covers x 0..2 and the right column
    // the full height.
    fillSolidRect({x, y, x + cx - 1, y + 1}, topLeft);
    fillSolidRect({x, y, x + 1, y + cy - 1}, topLeft);
    fillSolidRect({x + cx - 1, y, x + cx, y + cy}, bottomRight);
    fillSolidRect({x, y + cy - 1, x + cx, y + cy}, bottomRight);
}

bool DeviceContext::drawEdge(Rect& r, unsigned edgeType, unsigned flags)
{
    Rect rc = normalized(r);
    // Outer and inner edge bits are looked at separately; each pass draws one ring of one-pixel
    // borders.
    const unsigned outer = edgeType & (edge::RaisedOuter | edge::SunkenOuter);
    const unsigned inner = edgeType & (edge::RaisedInner | edge::SunkenInner);
    // Only the borders chosen in flags are drawn, top and left stopping one pixel short as in
    // draw3dRect.
    auto side = [&](const Rect& a, ColorRef tl, ColorRef br, bool draw) {
        if (!draw)
            return;
        if (flags & bf::Top)
            fillSolidRect({a.left, a.top, a.right - 1, a.top + 1}, tl);
        if (flags & bf::Left)
            fillSolidRect({a.left, a.top, a.left + 1, a.bottom - 1}, tl);
        if (flags & bf::Right)
            fillSolidRect({a.right - 1, a.top, a.right, a.bottom}, br);
        if (flags & bf::Bottom)
            fillSolidRect({a.left, a.bottom - 1, a.right, a.bottom}, br);
    };
    // Moves in only the flagged sides, by one pixel each, so the next ring sits inside the one
    // just drawn.
    auto shrink = [&](Rect a) {
        if (flags & bf::Left) a.left += 1;
        if (flags & bf::Top) a.top += 1;
        if (flags & bf::Right) a.right -= 1;
        if (flags & bf::Bottom) a.bottom -= 1;
        return a;
    };
    ColorRef otl, obr, itl, ibr;
    if (flags & bf::Mono) {
        otl = obr = getSysColor(syscolor::WindowFrame);
        itl = ibr = getSysColor(syscolor::Window);
    } else if (flags & bf::Flat) {
        otl = obr = getSysColor(syscolor::BtnShadow);
        itl = ibr = getSysColor(syscolor::BtnFace);
    } else {
        // Raised rings are light at top-left and dark at bottom-right, sunken ones the reverse;
        // Soft swaps which light colour goes on the outer and inner ring.
        otl = (outer & edge::RaisedOuter) ? getSysColor(flags & bf::Soft ? syscolor::BtnHighlight : syscolor::Light3d)
                                          : getSysColor(syscolor::BtnShadow);
        obr = (outer & edge::RaisedOuter) ? getSysColor(syscolor::DkShadow3d) : getSysColor(syscolor::BtnHighlight);
        itl = (inner & edge::RaisedInner) ? getSysColor(flags & bf::Soft ? syscolor::Light3d : syscolor::BtnHighlight)
                                          : getSysColor(syscolor::DkShadow3d);
        ibr = (inner & edge::RaisedInner) ? getSysColor(syscolor::BtnShadow) : getSysColor(syscolor::Light3d);
    }
    // Mono and Flat always draw the outer ring, even without outer bits, and never the inner ring.
    side(rc, otl, obr, outer != 0 || (flags & (bf::Mono | bf::Flat)));
    if (outer || (flags & (bf::Mono | bf::Flat)))
        rc = shrink(rc);
    side(rc, itl, ibr, inner != 0 && !(flags & (bf::Mono | bf::Flat)));
    if (inner && !(flags & (bf::Mono | bf::Flat)))
        rc = shrink(rc);
    if (flags & bf::Middle)
        fillSolidRect(rc, getSysColor(flags & bf::Mono ? syscolor::Window : syscolor::BtnFace));
    // With Adjust, the caller's rectangle becomes the area left inside the drawn rings. The result
    // is true in every case.
    if (flags & bf::Adjust)
        r = rc;
    return true;
}

void DeviceContext::drawFocusRect(const Rect& rIn)
{
    Impl& d = *m_impl;
    const Rect r = normalized(rIn);
    if (r.isEmpty())
        return;
    Mix inv;
    inv.op = CAIRO_OPERATOR_DIFFERENCE;
    inv.color = White;
    // The checkerboard phase is anchored at the top-left pixel, so that pixel is always inverted
    // and the pattern does not depend on where the rectangle sits.
    const int parity = (r.left + r.top) & 1;
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == parity)
            d.addLogicalRect(x, y, x + 1, y + 1, inv);
    };
    // Each border pixel is visited once (side loops skip the corner rows, and one-pixel-wide or
    // -tall rectangles skip the repeated edge), so no pixel is inverted twice within one call;
    // calling again with the same rectangle undoes it.
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        if (r.bottom - 1 > r.top)
            dot(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left)
            dot(r.right - 1, y);
    }
}

void DeviceContext::invertRect(const Rect& r)
{
    Mix inv;
    inv.op = CAIRO_OPERATOR_DIFFERENCE;
    inv.color = White;
    // Inverts every pixel of the rectangle through DIFFERENCE with white, batched like other solid
    // output.
    m_impl->addDeviceRect(m_impl->toDevice(normalized(r)), inv);
}

bool DeviceContext::patBlt(int x, int y, int width, int height, std::uint32_t ropCode)
{
    // Negative widths or heights are allowed; the corners are reordered.
    const Rect r = normalized({x, y, x + width, y + height});
    Mix mix;
    switch (ropCode) {
    case rop::PatCopy:
        // Pattern copy uses the selected brush, hatches included, with no ROP2.
        fillRect(r, m_impl->st.brush);
        return true;
    case rop::PatInvert:
        // Non-solid brushes draw nothing here; the result is true only for a null brush.
        if (m_impl->st.brush.style != BrushStyle::Solid)
            return m_impl->st.brush.isNull();
        mix.op = CAIRO_OPERATOR_DIFFERENCE;
        mix.color = m_impl->st.brush.color & White;
        break;
    case rop::DstInvert:
        mix.op = CAIRO_OPERATOR_DIFFERENCE;
        mix.color = White;
        break;
    case rop::Blackness: mix.color = 0; break;
    case rop::Whiteness: mix.color = White; break;
    // Unsupported raster codes draw nothing and return false.
    default:
        return false;
    }
    m_impl->addDeviceRect(m_impl->toDevice(r), mix);
    return true;
}

ColorRef DeviceContext::setPixel(int x, int y, ColorRef color)
{
    Mix mix;
    mix.color = color & White;
    m_impl->addLogicalRect(x, y, x + 1, y + 1, mix);
    // Batched, so the colour is not read back; the result is the requested colour masked to 24
    // bits.
    return color & White;
}

ColorRef DeviceContext::getPixel(int x, int y)
{
    Impl& d = *m_impl;
    // Flushed so batched rectangles are visible in the pixels read below.
    d.flushPending();
    double ux = d.dxf(x) + 0.5 * d.scale, uy = d.dyf(y) + 0.5 * d.scale;
    // Sampled at the pixel centre. The outside-clip result applies only when a user clip is set;
    // otherwise reading continues and the image bounds check decides.
    if (!cairo_in_clip(d.cr, ux, uy) && !d.st.clip.empty())
        return ColorInvalid;
    cairo_user_to_device(d.cr, &ux, &uy);
    const int px = static_cast<int>(std::floor(ux)), py = static_cast<int>(std::floor(uy));
    cairo_surface_t* t = cairo_get_target(d.cr);
    cairo_surface_flush(t);
    // Image targets are read in place: bounds checked, only the two 32-bit formats, channels taken
    // from the native 32-bit word with red in bits 16..23 and the alpha byte ignored.
    if (cairo_surface_get_type(t) == CAIRO_SURFACE_TYPE_IMAGE) {
        const int w = cairo_image_surface_get_width(t), h = cairo_image_surface_get_height(t);
        if (px < 0 || py < 0 || px >= w || py >= h)
            return ColorInvalid;
        const auto* rowp = cairo_image_surface_get_data(t) + static_cast<std::ptrdiff_t>(py) * cairo_image_surface_get_stride(t);
        const cairo_format_t f = cairo_image_surface_get_format(t);
        if (f != CAIRO_FORMAT_RGB24 && f != CAIRO_FORMAT_ARGB32)
            return ColorInvalid;
        const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(rowp)[px];
        return rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Other surface types map a 1x1 image of that pixel; a failed mapping is unmapped before
    // returning the invalid colour.
    const cairo_rectangle_int_t one{px, py, 1, 1};
    cairo_surface_t* img = cairo_surface_map_to_image(t, &one);
    if (!img || cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        if (img)
            cairo_surface_unmap_image(t, img);
        return ColorInvalid;
    }
    const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(img));
    cairo_surface_unmap_image(t, img);
    return rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// ---- Clipping -----------------------------------------------------------------------

static RegionKind clipKind(DeviceContext::Impl& d)
{
    // Empty extents mean a null region. A clip Cairo cannot list as rectangles, or more than one
    // rectangle, counts as complex.
    double x1, y1, x2, y2;
    cairo_clip_extents(d.cr, &x1, &y1, &x2, &y2);
    if (x2 <= x1 || y2 <= y1)
        return RegionKind::Null;
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(d.cr);
    const bool simple = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles <= 1;
    cairo_rectangle_list_destroy(list);
    return simple ? RegionKind::Simple : RegionKind::Complex;
}

RegionKind DeviceContext::intersectClipRect(const Rect& r)
{
    // Converted to device coordinates at call time, so later origin changes do not move this clip.
    m_impl->st.clip.push_back({false, {m_impl->toDevice(normalized(r))}});
    m_impl->applyClip();
    return clipKind(*m_impl);
}

RegionKind DeviceContext::excludeClipRect(const Rect& r)
{
    // Same as intersectClipRect, marked as an exclude op.
    m_impl->st.clip.push_back({true, {m_impl->toDevice(normalized(r))}});
    m_impl->applyClip();
    return clipKind(*m_impl);
}

RegionKind DeviceContext::selectClipRgn(const Region* region)
{
    Impl& d = *m_impl;
    // Replaces every earlier clip op. A null region removes the user clip entirely, while a region
    // with no rectangles clips everything away.
    d.st.clip.clear();
    if (region) {
        ClipOp op;
        for (const Rect& r : region->rects) {
            const Rect n = normalized(r);
            // Region rectangles are scaled to device pixels without the window or viewport
            // origins.
            op.rects.push_back({static_cast<int>(std::lround(n.left * d.scale)),
                                static_cast<int>(std::lround(n.top * d.scale)),
                                static_cast<int>(std::lround(n.right * d.scale)),
                                static_cast<int>(std::lround(n.bottom * d.scale))});
        }
        d.st.clip.push_back(std::move(op));
    }
    d.applyClip();
    return clipKind(d);
}

Rect DeviceContext::getClipBox() const
{
    Impl& d = *m_impl;
    double x1, y1, x2, y2;
    cairo_clip_extents(d.cr, &x1, &y1, &x2, &y2);
    if (x2 <= x1 || y2 <= y1)
        return {};
    // Rounded outward to logical units; an empty clip gives a default rectangle.
    return {d.lxFloor(x1), d.lyFloor(y1), d.lxCeil(x2), d.lyCeil(y2)};
}

bool DeviceContext::ptVisible(int x, int y) const
{
    const Impl& d = *m_impl;
    return cairo_in_clip(d.cr, d.dxf(x) + 0.5 * d.scale, d.dyf(y) + 0.5 * d.scale) != 0;
}

bool DeviceContext::rectVisible(const Rect& r) const
{
    // Tested against the clip's bounding box, so a complex clip can report a rectangle as visible
    // when it only lies in a gap between clip rectangles.
    return !getClipBox().intersect(normalized(r)).isEmpty();
}

int DeviceContext::saveDC()
{
    // The saved copy includes the clip op list. The result is the new depth, counted from 1.
    m_impl->saved.push_back(m_impl->st);
    return static_cast<int>(m_impl->saved.size());
}

bool DeviceContext::restoreDC(int level)
{
    Impl& d = *m_impl;
    const int n = static_cast<int>(d.saved.size());
    // Negative levels count back from the top: with three saved states, -1 becomes 3. Level 0 is
    // rejected.
    if (level < 0)
        level = n + 1 + level;
    if (level < 1 || level > n)
        return false;
    // The chosen state and every state above it are popped, then the clip is rebuilt from the
    // restored list.
    d.st = d.saved[level - 1];
    d.saved.resize(level - 1);
    d.applyClip();
    return true;
}

// ---- Blits --------------------------------------------------------------------------

namespace {

// A surface region in surface pixels; the surface is not owned, and a negative w or h reads
// mirrored.
struct BlitSource {
    cairo_surface_t* surface = nullptr;
    double x = 0, y = 0, w = 0, h = 0; // in surface pixels
};

} // namespace

// Draws src (a surface region) into the device rectangle dest (Cairo user space, signed
// sizes mirror) with a raster operation.
static bool stretchSurface(DeviceContext::Impl& d, double dx0, double dy0, double dw, double dh,
                           const BlitSource& src, std::uint32_t ropCode, bool masked = false)
{
    d.flushPending();
    // Zero destination size counts as success with nothing drawn; other degenerate input fails.
    if (dw == 0 || dh == 0 || src.w == 0 || src.h == 0 || !src.surface)
        return dw == 0 || dh == 0;
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    bool invertAfter = false;
    // Raster codes map to the closest Cairo operators: OVER for copy (respecting source alpha),
    // DIFFERENCE, MULTIPLY and ADD. Other codes return false.
    switch (ropCode) {
    case rop::SrcCopy: op = CAIRO_OPERATOR_OVER; break;
    case rop::SrcInvert: op = CAIRO_OPERATOR_DIFFERENCE; break;
    case rop::SrcAnd: op = CAIRO_OPERATOR_MULTIPLY; break;
    case rop::SrcPaint: op = CAIRO_OPERATOR_ADD; break;
    case rop::NotSrcCopy: invertAfter = true; break;
    default: return false;
    }
    cairo_t* cr = d.cr;
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(src.surface);
    // The pattern matrix maps user space onto the source: source = src.x + (u - dx0) * kx.
    // Stretching 100 source pixels over 200 gives kx = 0.5, so u = dx0 + 10 reads source x + 5; a
    // negative dw mirrors.
    const double kx = src.w / dw, ky = src.h / dh;
    cairo_matrix_t m;
    cairo_matrix_init(&m, kx, 0, 0, ky, src.x - dx0 * kx, src.y - dy0 * ky);
    cairo_pattern_set_matrix(pat, &m);
    // Smooth filtering only when halftone mode is set and the size actually changes; otherwise
    // pixels are copied nearest-neighbour.
    const bool halftone = d.st.stretchMode == StretchMode::Halftone &&
                          (std::abs(dw) != std::abs(src.w) || std::abs(dh) != std::abs(src.h));
    cairo_pattern_set_filter(pat, halftone ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    // Masked draws use no extension so nothing is painted outside the source; others pad so edge
    // pixels repeat instead of fading at rounded borders.
    cairo_pattern_set_extend(pat, masked ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    const double x0 = std::min(dx0, dx0 + dw), y0 = std::min(dy0, dy0 + dh);
    cairo_new_path(cr);
    cairo_rectangle(cr, x0, y0, std::abs(dw), std::abs(dh));
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, op);
    cairo_set_source(cr, pat);
    // NotSrcCopy copies the source first, then inverts the same area with DIFFERENCE against
    // white.
    if (invertAfter) {
        cairo_fill_preserve(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
    }
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_pattern_destroy(pat);
    if (d.bitmap)
        d.bitmap->changed();
    return true;
}

// Raster operations that ignore the source.
static bool destinationOnly(DeviceContext& dc, const Rect& dest, std::uint32_t ropCode, bool& handled)
{
    // handled tells the caller whether the code was dealt with here, meaning the source was never
    // read.
    handled = true;
    switch (ropCode) {
    case rop::DstInvert:
    case rop::Blackness:
    case rop::Whiteness:
    case rop::PatCopy:
    case rop::PatInvert:
        return dc.patBlt(dest.left, dest.top, dest.width(), dest.height(), ropCode);
    default:
        handled = false;
        return false;
    }
}

// The source DC's logical rectangle as a region of its target surface. A source that is
// also the destination is copied out first (*temp owns the copy).
static BlitSource sourceRegion(DeviceContext::Impl& s, const Rect& src, cairo_surface_t* destTarget,
                               cairo_surface_t** temp)
{
    BlitSource b;
    s.flushPending();
    // Logical source coordinates go to the source's user space, then to its surface pixels.
    double x0 = s.dxf(src.left), y0 = s.dyf(src.top), x1 = s.dxf(src.right), y1 = s.dyf(src.bottom);
    cairo_user_to_device(s.cr, &x0, &y0);
    cairo_user_to_device(s.cr, &x1, &y1);
    b.surface = cairo_get_target(s.cr);
    cairo_surface_flush(b.surface);
    b.x = x0;
    b.y = y0;
    b.w = x1 - x0;
    b.h = y1 - y0;
    *temp = nullptr;
    // When source and destination share a surface, the region is copied to a temporary image
    // first, so reading is never mixed with writing the same pixels.
    if (b.surface == destTarget) {
        const int w = static_cast<int>(std::ceil(std::abs(b.w))), h = static_cast<int>(std::ceil(std::abs(b.h)));
        if (w <= 0 || h <= 0)
            return b;
        cairo_surface_t* copy = cairo_surface_create_similar_image(b.surface, CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* c = cairo_create(copy);
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        // The copy starts at the smaller corner; for a mirrored source the origin moves to the far
        // edge, e.g. x0 = 50, x1 = 10 gives a copy from x 10, b.x = 40 and b.w = -40.
        cairo_set_source_surface(c, b.surface, -std::min(x0, x1), -std::min(y0, y1));
        cairo_paint(c);
        cairo_destroy(c);
        *temp = copy;
        b.surface = copy;
        b.x = x1 < x0 ? w : 0;
        b.y = y1 < y0 ? h : 0;
    }
    return b;
}

bool DeviceContext::bitBlt(int x, int y, int width, int height, DeviceContext& source, int sx, int sy,
                           std::uint32_t ropCode)
{
    // The source rectangle has the destination's size, so this is an unscaled copy.
    return stretchBlt({x, y, x + width, y + height}, source, {sx, sy, sx + width, sy + height}, ropCode);
}

bool DeviceContext::stretchBlt(const Rect& dest, DeviceContext& source, const Rect& src, std::uint32_t ropCode)
{
    bool handled;
    const bool result = destinationOnly(*this, normalized(dest), ropCode, handled);
    if (handled)
        return result;
    Impl& d = *m_impl;
    d.flushPending();
    cairo_surface_t* temp = nullptr;
    // The temporary copy, if made, belongs to this call and is destroyed once drawn.
    const BlitSource b = sourceRegion(*source.m_impl, src, cairo_get_target(d.cr), &temp);
    // Corners are converted separately, so a reversed destination rectangle mirrors the image.
    const double dx0 = d.dxf(dest.left), dy0 = d.dyf(dest.top);
    const bool ok = stretchSurface(d, dx0, dy0, d.dxf(dest.right) - dx0, d.dyf(dest.bottom) - dy0, b, ropCode);
    if (temp)
        cairo_surface_destroy(temp);
    return ok;
}

bool DeviceContext::drawBitmap(int x, int y, const Bitmap& bitmap, std::uint32_t ropCode)
{
    return drawBitmap(x, y, bitmap, {0, 0, bitmap.width(), bitmap.height()}, ropCode);
}

bool DeviceContext::drawBitmap(int x, int y, const Bitmap& bitmap, const Rect& src, std::uint32_t ropCode)
{
    // The destination takes the source rectangle's size, so no stretching occurs.
    return stretchBitmap({x, y, x + src.width(), y + src.height()}, bitmap, src, ropCode);
}

bool DeviceContext::stretchBitmap(const Rect& dest, const Bitmap& bitmap, const Rect& src, std::uint32_t ropCode)
{
    bool handled;
    const bool result = destinationOnly(*this, normalized(dest), ropCode, handled);
    if (handled)
        return result;
    if (bitmap.isNull())
        return false;
    Impl& d = *m_impl;
    // Source coordinates are bitmap pixels, unaffected by this context's scale or origins.
    BlitSource b{bitmap.surface(), static_cast<double>(src.left), static_cast<double>(src.top),
                 static_cast<double>(src.width()), static_cast<double>(src.height())};
    const double dx0 = d.dxf(dest.left), dy0 = d.dyf(dest.top);
    return stretchSurface(d, dx0, dy0, d.dxf(dest.right) - dx0, d.dyf(dest.bottom) - dy0, b, ropCode);
}

bool DeviceContext::transparentBlt(const Rect& dest, const Bitmap& bitmap, const Rect& src, ColorRef transparent)
{
    if (bitmap.isNull())
        return false;
    Impl& d = *m_impl;
    // The surface from maskedSurface is drawn with no edge extension.
    BlitSource b{bitmap.maskedSurface(transparent), static_cast<double>(src.left), static_cast<double>(src.top),
                 static_cast<double>(src.width()), static_cast<double>(src.height())};
    const double dx0 = d.dxf(dest.left), dy0 = d.dyf(dest.top);
    return stretchSurface(d, dx0, dy0, d.dxf(dest.right) - dx0, d.dyf(dest.bottom) - dy0, b, rop::SrcCopy, true);
}

bool DeviceContext::transparentBlt(const Rect& dest, DeviceContext& source, const Rect& src, ColorRef transparent)
{
    // Copy the source region out, then blit it masked.
    const Rect s = normalized(src);
    if (s.isEmpty())
        return false;
    // The region is copied at 1:1 in logical units, and the inner scope ends the temporary
    // context, whose destructor flushes, before the bitmap is used.
    Bitmap copy(s.width(), s.height(), BitmapFormat::Xrgb32);
    {
        DeviceContext c(copy);
        c.bitBlt(0, 0, s.width(), s.height(), source, s.left, s.top);
    }
    copy.changed();
    return transparentBlt(dest, copy, {0, 0, s.width(), s.height()}, transparent);
}

bool DeviceContext::drawBitmapDisabled(int x, int y, const Bitmap& bitmap, const Rect& src, ColorRef transparent)
{
    if (bitmap.isNull() || src.isEmpty())
        return false;
    Impl& d = *m_impl;
    d.flushPending();
    // The mask of the picture's dark pixels (not the transparent colour).
    const int w = src.width(), h = src.height();
    // One byte per pixel of src; a byte of 255 marks a pixel that gets painted.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_surface_flush(mask);
    auto* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    std::memset(data, 0, static_cast<std::size_t>(stride) * h);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            const ColorRef c = bitmap.getPixel(src.left + xx, src.top + yy);
            if (c == ColorInvalid || c == (transparent & White))
                continue;
            // Weighted luminance: (128, 128, 128) gives 128 and is marked, (200, 200, 200) gives
            // 200 and is not; transparent and unreadable pixels stay unmarked.
            const int lum = (getRValue(c) * 30 + getGValue(c) * 59 + getBValue(c) * 11) / 100;
            if (lum < 192)
                data[yy * stride + xx] = 255;
        }
    cairo_surface_mark_dirty(mask);
    cairo_t* cr = d.cr;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    auto paintAt = [&](int ox, int oy, ColorRef color) {
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(mask);
        cairo_matrix_t m;
        const double dx0 = d.dxf(x + ox), dy0 = d.dyf(y + oy);
        // Maps user space onto the mask at 1/scale, offset to the target corner, so each mask
        // pixel covers scale user units.
        cairo_matrix_init(&m, 1.0 / d.scale, 0, 0, 1.0 / d.scale, -dx0 / d.scale, -dy0 / d.scale);
        cairo_pattern_set_matrix(pat, &m);
        cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
        d.setSource(color);
        cairo_mask(cr, pat);
        cairo_pattern_destroy(pat);
    };
    // The highlight goes one pixel down and right, then the shadow at the original place, so the
    // highlight shows only where the shadow leaves gaps.
    paintAt(1, 1, getSysColor(syscolor::BtnHighlight));
    paintAt(0, 0, getSysColor(syscolor::BtnShadow));
    cairo_surface_destroy(mask);
    if (d.bitmap)
        d.bitmap->changed();
    return true;
}

// ---- Output -------------------------------------------------------------------------

Bitmap DeviceContext::snapshot()
{
    Impl& d = *m_impl;
    d.flushPending();
    cairo_surface_t* t = cairo_get_target(d.cr);
    cairo_surface_flush(t);
    int w, h;
    // Non-image targets use the base clip's far corner as the size.
    if (cairo_surface_get_type(t) == CAIRO_SURFACE_TYPE_IMAGE) {
        w = cairo_image_surface_get_width(t);
        h = cairo_image_surface_get_height(t);
    } else {
        w = d.baseClip.right;
        h = d.baseClip.bottom;
    }
    Bitmap b(w, h, BitmapFormat::Xrgb32);
    // A failed allocation returns the null bitmap as is.
    if (b.isNull())
        return b;
    cairo_t* c = cairo_create(b.surface());
    // SOURCE copies the pixels exactly, not blended over the new bitmap.
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(c, t, 0, 0);
    cairo_paint(c);
    cairo_destroy(c);
    b.changed();
    return b;
}

bool DeviceContext::savePng(const std::string& path, std::string* error)
{
    Impl& d = *m_impl;
    d.flushPending();
    cairo_surface_t* t = cairo_get_target(d.cr);
    // Image targets are written directly; anything else is first copied through snapshot.
    if (cairo_surface_get_type(t) == CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_surface_flush(t);
        const cairo_status_t status = cairo_surface_write_to_png(t, path.c_str());
        if (status != CAIRO_STATUS_SUCCESS) {
            if (error)
                *error = "cannot write PNG " + path + ": " + cairo_status_to_string(status);
            return false;
        }
        return true;
    }
    return snapshot().savePng(path, error);
}

// ---- MemoryDC -----------------------------------------------------------------------

MemoryDC::MemoryDC(int width, int height, double scale) : m_width(std::max(1, width)), m_height(std::max(1, height))
{
    // Non-positive or NaN scales fall back to 1. Logical sizes are at least 1, and the surface is
    // the scaled size rounded up: 10x10 at 1.5 gives 15x15 pixels.
    if (!(scale > 0.0))
        scale = 1.0;
    cairo_surface_t* s = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, std::max(1, static_cast<int>(std::ceil(m_width * scale))),
        std::max(1, static_cast<int>(std::ceil(m_height * scale))));
    cairo_t* cr = cairo_create(s);
    // The context now holds the surface, so the local reference is dropped at once.
    cairo_surface_destroy(s);
    // The new surface is painted white before attach, so drawing starts on white.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    attach(cr);
    // Applied after attach, since setScale flushes through the attached context.
    setScale(scale);
}

// Width and height are logical units; only the scale comes from the compatible context.
MemoryDC::MemoryDC(DeviceContext& compatible, int width, int height)
    : MemoryDC(width, height, compatible.scale())
{
}

MemoryDC::~MemoryDC() = default;

} // namespace quen::winsys
