#pragma once
// A device context with the system's drawing semantics over Cairo, text through Pango
// (UTF-8). The same paint code draws into an X11 window surface or an image.
//
// Coordinates are logical pixels: device = ((logical - windowOrg) + viewportOrg) * scale.
// Lines and fills are not antialiased and land on whole pixels; 1-pixel lines cover
// exactly the pixels the system's line drawing covers (the end point is not drawn);
// a rectangle fill covers [left, right) x [top, bottom). Text is antialiased.
//
// MoveTo/LineTo, polylines and fills with an unchanged pen are gathered into one path and
// stroked/filled once when anything else is drawn or the state changes, so thousands of
// 1-pixel vertical lines per paint cost one fill.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/winsys/gdi/Bitmap.h"
#include "platform/winsys/gdi/Color.h"
#include "platform/winsys/gdi/GdiObjects.h"
#include "platform/winsys/gdi/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace quen::winsys {

// Background mix mode (SetBkMode).
enum class BkMode { Transparent = 1, Opaque = 2 };

// Line raster operations (SetROP2), the system's numbers. Not and XorPen with a white pen
// invert exactly (XorPen with another colour is drawn as the difference, which a second
// draw undoes only for white); NotXorPen with a black pen inverts as well.
enum class Rop2 { Black = 1, NotXorPen = 10, Nop = 11, Not = 6, XorPen = 7, CopyPen = 13, White = 16 };

// Raster operations of BitBlt/PatBlt (the system's numbers).
namespace rop {
constexpr std::uint32_t SrcCopy = 0x00CC0020;   // SRCCOPY
constexpr std::uint32_t SrcPaint = 0x00EE0086;  // SRCPAINT (OR)  - drawn as lighten
constexpr std::uint32_t SrcAnd = 0x008800C6;    // SRCAND         - drawn as darken
constexpr std::uint32_t SrcInvert = 0x00660046; // SRCINVERT (XOR) - difference
constexpr std::uint32_t NotSrcCopy = 0x00330008; // NOTSRCCOPY
constexpr std::uint32_t DstInvert = 0x00550009; // DSTINVERT
constexpr std::uint32_t PatCopy = 0x00F00021;   // PATCOPY
constexpr std::uint32_t PatInvert = 0x005A0049; // PATINVERT       - difference with the brush
constexpr std::uint32_t Blackness = 0x00000042; // BLACKNESS
constexpr std::uint32_t Whiteness = 0x00FF0062; // WHITENESS
} // namespace rop

// Stretch modes (SetStretchBltMode). ColorOnColor (and BlackOnWhite/WhiteOnBlack) are
// nearest-neighbour; Halftone filters.
enum class StretchMode { BlackOnWhite = 1, WhiteOnBlack = 2, ColorOnColor = 3, Halftone = 4 };

// TextOut alignment (SetTextAlign), the system's TA_* bits.
namespace textalign {
constexpr unsigned Left = 0, Right = 2, Center = 6;
constexpr unsigned Top = 0, Bottom = 8, Baseline = 24;
constexpr unsigned UpdateCp = 1;
} // namespace textalign

// DrawText flags, the system's DT_* bits.
namespace dt {
constexpr unsigned Top = 0x0, Left = 0x0, Center = 0x1, Right = 0x2, VCenter = 0x4, Bottom = 0x8;
constexpr unsigned WordBreak = 0x10, SingleLine = 0x20, ExpandTabs = 0x40, NoClip = 0x100;
constexpr unsigned CalcRect = 0x400, NoPrefix = 0x800;
constexpr unsigned PathEllipsis = 0x4000, EndEllipsis = 0x8000, WordEllipsis = 0x40000;
constexpr unsigned HidePrefix = 0x100000;
} // namespace dt

// DrawEdge edges and borders (EDGE_*, BF_*).
namespace edge {
constexpr unsigned RaisedOuter = 0x1, SunkenOuter = 0x2, RaisedInner = 0x4, SunkenInner = 0x8;
constexpr unsigned Raised = RaisedOuter | RaisedInner;  // EDGE_RAISED
constexpr unsigned Sunken = SunkenOuter | SunkenInner;  // EDGE_SUNKEN
constexpr unsigned Etched = SunkenOuter | RaisedInner;  // EDGE_ETCHED
constexpr unsigned Bump = RaisedOuter | SunkenInner;    // EDGE_BUMP
} // namespace edge
namespace bf {
constexpr unsigned Left = 0x1, Top = 0x2, Right = 0x4, Bottom = 0x8;
constexpr unsigned Rect = 0xF;
constexpr unsigned Middle = 0x800, Soft = 0x1000, Adjust = 0x2000, Flat = 0x4000, Mono = 0x8000;
} // namespace bf

// Text metrics of the selected font (TEXTMETRIC), logical pixels.
struct TextMetrics {
    int height = 0;          // ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0; // height - em size
    int externalLeading = 0;
    int aveCharWidth = 0;    // average width of "x" like the system (of a-z/A-Z)
    int maxCharWidth = 0;
    int weight = 0;
    bool italic = false;
};

// A clip region made of rectangles (their union).
struct Region {
    std::vector<Rect> rects;
    Region() = default;
    explicit Region(const Rect& r) : rects{r} {}
    Region(std::initializer_list<Rect> r) : rects(r) {}
};

// Return values of the clip calls (NULLREGION, SIMPLEREGION, COMPLEXREGION, ERROR).
enum class RegionKind { Error = 0, Null = 1, Simple = 2, Complex = 3 };

class DeviceContext {
public:
    // Paints with an existing Cairo context (referenced; its clip and transform at this
    // moment are the base the DC works in, like the system's paint clip).
    explicit DeviceContext(cairo_t* cr);
    // Paints onto a surface through a context of its own.
    explicit DeviceContext(cairo_surface_t* target);
    // Paints into a 32-bit bitmap (an Indexed8 or Rgb24 bitmap is converted to Xrgb32 first).
    explicit DeviceContext(Bitmap& bitmap);
    virtual ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // The Cairo context and its target, with all pending drawing flushed.
    cairo_t* cairo();
    cairo_surface_t* target();
    // Size in logical pixels: up to the right and bottom of the base clip (for an image
    // target without a clip, the image).
    Size size() const;

    // HiDPI: device pixels per logical pixel (default 1.0), applied to coordinates,
    // line widths and font sizes.
    void setScale(double scale);
    double scale() const;

    // ---- Objects (SelectObject). Each select returns the previous object. --------------
    Pen selectPen(const Pen& pen);
    Brush selectBrush(const Brush& brush);
    Font selectFont(const Font& font);
    const Pen& pen() const;
    const Brush& brush() const;
    const Font& font() const;

    // Selects for a scope and restores the previous object on destruction:
    //     auto keep = dc.select(Pen::solid(rgb(255, 0, 0)));
    template <class T>
    class [[nodiscard]] Selection {
    public:
        Selection(DeviceContext& dc, T old) : m_dc(&dc), m_old(std::move(old)) {}
        Selection(Selection&& o) noexcept : m_dc(o.m_dc), m_old(std::move(o.m_old)) { o.m_dc = nullptr; }
        Selection(const Selection&) = delete;
        Selection& operator=(const Selection&) = delete;
        Selection& operator=(Selection&&) = delete;
        ~Selection() { if (m_dc) m_dc->restoreSelection(m_old); }
    private:
        DeviceContext* m_dc;
        T m_old;
    };
    Selection<Pen> select(const Pen& pen) { return {*this, selectPen(pen)}; }
    Selection<Brush> select(const Brush& brush) { return {*this, selectBrush(brush)}; }
    Selection<Font> select(const Font& font) { return {*this, selectFont(font)}; }

    // ---- Colours and modes ----------------------------------------------------------
    ColorRef setTextColor(ColorRef color);
    ColorRef textColor() const;
    ColorRef setBkColor(ColorRef color);
    ColorRef bkColor() const;
    BkMode setBkMode(BkMode mode);
    BkMode bkMode() const;
    Rop2 setRop2(Rop2 mode);
    Rop2 rop2() const;
    StretchMode setStretchBltMode(StretchMode mode);
    unsigned setTextAlign(unsigned align);
    unsigned textAlign() const;

    // ---- Coordinates ----------------------------------------------------------------
    Point setViewportOrg(Point origin);   // returns the previous one
    Point offsetViewportOrg(int dx, int dy);
    Point viewportOrg() const;
    Point setWindowOrg(Point origin);
    Point windowOrg() const;
    Point logicalToDevice(Point p) const; // in logical-pixel units before scaling
    Point deviceToLogical(Point p) const;

    // ---- Lines and shapes -----------------------------------------------------------
    Point moveTo(int x, int y);           // returns the previous current position
    void lineTo(int x, int y);            // draws up to, not including, (x, y)
    Point currentPosition() const;
    void polyline(const Point* points, int count);
    void polyline(const std::vector<Point>& points) { polyline(points.data(), static_cast<int>(points.size())); }
    // Several polylines at once (PolyPolyline): counts[i] points each.
    void polyPolyline(const Point* points, const int* counts, int polylines);
    void polygon(const Point* points, int count); // pen outline, brush fill
    // Pen outline inside [left, right) x [top, bottom), brush fill of the inside.
    void rectangle(int left, int top, int right, int bottom);
    void rectangle(const Rect& r) { rectangle(r.left, r.top, r.right, r.bottom); }
    void roundRect(const Rect& r, int ellipseWidth, int ellipseHeight);
    void ellipse(const Rect& r);
    void fillRect(const Rect& r, const Brush& brush);
    void fillSolidRect(const Rect& r, ColorRef color);     // sets nothing else (MFC FillSolidRect)
    void frameRect(const Rect& r, const Brush& brush);     // 1-pixel border
    void draw3dRect(const Rect& r, ColorRef topLeft, ColorRef bottomRight); // 1-pixel, MFC
    // DrawEdge with the theme's 3-D colours. With bf::Adjust, r is shrunk by the edge.
    bool drawEdge(Rect& r, unsigned edgeType, unsigned flags);
    void drawFocusRect(const Rect& r);    // dotted, inverting: a second call removes it
    void invertRect(const Rect& r);
    // PatBlt: PatCopy, PatInvert, DstInvert, Blackness, Whiteness with the selected brush.
    bool patBlt(int x, int y, int width, int height, std::uint32_t rop);
    ColorRef setPixel(int x, int y, ColorRef color);
    // The pixel at a logical point; ColorInvalid outside the target or when the target is
    // not an image surface.
    ColorRef getPixel(int x, int y);

    // ---- Text (UTF-8) ---------------------------------------------------------------
    // Draws at (x, y) by the text alignment; opaque mode fills the text cell with the
    // background colour first.
    void textOut(int x, int y, std::string_view text);
    // ExtTextOut with ETO_OPAQUE (fills opaqueRect with the background colour) and/or
    // ETO_CLIPPED (clips to clipRect).
    static constexpr unsigned EtoOpaque = 0x2, EtoClipped = 0x4;
    void extTextOut(int x, int y, unsigned options, const Rect* rect, std::string_view text);
    // DrawText: returns the height of the text; with dt::CalcRect only measures and sets
    // r.right/r.bottom. "&" marks a mnemonic (underlined) unless dt::NoPrefix; "&&" is "&".
    int drawText(std::string_view text, Rect& r, unsigned flags);
    int drawText(std::string_view text, const Rect& r, unsigned flags)
    {
        Rect copy = r;
        return drawText(text, copy, flags);
    }
    Size getTextExtent(std::string_view text);
    TextMetrics getTextMetrics();

    // ---- Clipping -------------------------------------------------------------------
    RegionKind intersectClipRect(const Rect& r);
    RegionKind excludeClipRect(const Rect& r);
    // Replaces the DC's own clip with the region (null: no clip beyond the base clip).
    // As with the system, the region is in device coordinates (the DC's pixels, before
    // viewport and window origins; logical pixels times the scale); IntersectClipRect and
    // ExcludeClipRect take logical coordinates, converted when called.
    RegionKind selectClipRgn(const Region* region);
    RegionKind selectClipRgn(const Region& region) { return selectClipRgn(&region); }
    // The bounding box of the current clip in logical coordinates (GetClipBox).
    Rect getClipBox() const;
    bool ptVisible(int x, int y) const;
    bool rectVisible(const Rect& r) const;

    // SaveDC / RestoreDC: objects, colours, modes, origins, clip. restoreDC(-1) restores
    // the last save; a positive level restores that save and drops the later ones.
    int saveDC();
    bool restoreDC(int level);

    // ---- Blits ----------------------------------------------------------------------
    bool bitBlt(int x, int y, int width, int height, DeviceContext& source, int sx, int sy,
                std::uint32_t rop = rop::SrcCopy);
    bool stretchBlt(const Rect& dest, DeviceContext& source, const Rect& src,
                    std::uint32_t rop = rop::SrcCopy);
    // Bitmaps directly (the system's SetDIBitsToDevice / StretchDIBits / DrawState).
    bool drawBitmap(int x, int y, const Bitmap& bitmap, std::uint32_t rop = rop::SrcCopy);
    bool drawBitmap(int x, int y, const Bitmap& bitmap, const Rect& src,
                    std::uint32_t rop = rop::SrcCopy);
    bool stretchBitmap(const Rect& dest, const Bitmap& bitmap, const Rect& src,
                       std::uint32_t rop = rop::SrcCopy);
    // TransparentBlt: pixels of the transparent colour are not drawn.
    bool transparentBlt(const Rect& dest, const Bitmap& bitmap, const Rect& src,
                        ColorRef transparent);
    bool transparentBlt(const Rect& dest, DeviceContext& source, const Rect& src,
                        ColorRef transparent);
    // Draws the image disabled (grey embossed, as the toolbar's disabled buttons).
    bool drawBitmapDisabled(int x, int y, const Bitmap& bitmap, const Rect& src,
                            ColorRef transparent);

    // ---- Output ---------------------------------------------------------------------
    // Copies the target surface (device pixels, from its origin up to the base clip's
    // right and bottom for non-image targets) into a new Xrgb32 bitmap.
    Bitmap snapshot();
    // Writes the target (image surfaces) to a PNG file; false with *error set on failure.
    bool savePng(const std::string& path, std::string* error = nullptr);
    // Draws everything gathered so far (called by every other operation and by cairo()).
    void flush();

    // Implementation details shared with MemoryDC.
    struct State;
    struct Impl;

protected:
    DeviceContext();
    void attach(cairo_t* cr); // for subclasses that create their target

private:
    void restoreSelection(const Pen& p) { selectPen(p); }
    void restoreSelection(const Brush& b) { selectBrush(b); }
    void restoreSelection(const Font& f) { selectFont(f); }

    std::unique_ptr<Impl> m_impl;
};

// An offscreen DC for double buffering (CreateCompatibleDC + CreateCompatibleBitmap):
// paint into it, then bitBlt it to the window in one step.
class MemoryDC : public DeviceContext {
public:
    // An image of width x height logical pixels (device pixels = logical * scale),
    // filled with white.
    MemoryDC(int width, int height, double scale = 1.0);
    // Same scale as the given DC.
    MemoryDC(DeviceContext& compatible, int width, int height);
    ~MemoryDC() override;

    int width() const { return m_width; }
    int height() const { return m_height; }
    cairo_surface_t* surface() { return target(); }

private:
    int m_width;
    int m_height;
};

} // namespace quen::winsys
