#pragma once
// Pens, brushes and fonts: plain values that a device context selects (the system's
// logical pen, brush and font). Selecting copies the value; nothing needs deleting.

#include <string>

#include "platform/winsys/gdi/Color.h"

namespace quen::winsys {

// Pen styles (the system's PS_* numbers).
enum class PenStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Null = 5, InsideFrame = 6 };

struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;           // logical pixels; 0 means 1 (a cosmetic pen)
    ColorRef color = 0;

    static Pen solid(ColorRef c, int w = 1) { return {PenStyle::Solid, w, c}; }
    static Pen null() { return {PenStyle::Null, 0, 0}; }
    bool isNull() const { return style == PenStyle::Null; }
    friend bool operator==(const Pen& a, const Pen& b)
    {
        return a.style == b.style && a.width == b.width && a.color == b.color;
    }
    friend bool operator!=(const Pen& a, const Pen& b) { return !(a == b); }
};

// Brush styles (BS_SOLID, BS_NULL, BS_HATCHED) and hatch patterns (HS_*).
enum class BrushStyle { Solid = 0, Null = 1, Hatched = 2 };
enum class HatchStyle { Horizontal = 0, Vertical = 1, FDiagonal = 2, BDiagonal = 3, Cross = 4, DiagCross = 5 };

struct Brush {
    BrushStyle style = BrushStyle::Solid;
    ColorRef color = rgb(255, 255, 255);
    HatchStyle hatch = HatchStyle::Horizontal; // for Hatched; the gaps take the background colour
                                               // in opaque mode and are left alone in transparent mode

    static Brush solid(ColorRef c) { return {BrushStyle::Solid, c, HatchStyle::Horizontal}; }
    static Brush null() { return {BrushStyle::Null, 0, HatchStyle::Horizontal}; }
    static Brush hatched(HatchStyle h, ColorRef c) { return {BrushStyle::Hatched, c, h}; }
    bool isNull() const { return style == BrushStyle::Null; }
    friend bool operator==(const Brush& a, const Brush& b)
    {
        return a.style == b.style && a.color == b.color && a.hatch == b.hatch;
    }
    friend bool operator!=(const Brush& a, const Brush& b) { return !(a == b); }
};

// A solid brush of a system colour's current theme value (GetSysColorBrush).
Brush getSysColorBrush(int index);

// Font weights (FW_*).
namespace fontweight {
constexpr int Normal = 400;
constexpr int SemiBold = 600;
constexpr int Bold = 700;
} // namespace fontweight

// A logical font. height follows LOGFONT: negative = character (em) height in pixels,
// positive = cell height (ascent + descent) in pixels, 0 = the default size.
// Face names of the system map to fontconfig families: "Arial", "MS Sans Serif",
// "Microsoft Sans Serif", "Tahoma", "Verdana", "Segoe UI", "Helvetica", "System" -> "Sans";
// "Courier New", "Courier", "Lucida Console", "Consolas", "Fixedsys", "Terminal" ->
// "Monospace"; "Times New Roman", "Times" -> "Serif"; anything else is asked for by its
// name with "Sans" as fallback.
struct Font {
    std::string face = "MS Sans Serif";
    int height = -11;        // 8 points at 96 dpi
    int weight = fontweight::Normal;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    // A font of the given point size at 96 dots per inch (height = -round(points * 96 / 72)).
    static Font points(std::string face, double points, int weight = fontweight::Normal,
                       bool italic = false);
    // The dialog and control font: "MS Sans Serif" 8 points.
    static Font defaultGui() { return Font{}; }
    friend bool operator==(const Font& a, const Font& b)
    {
        return a.face == b.face && a.height == b.height && a.weight == b.weight &&
               a.italic == b.italic && a.underline == b.underline && a.strikeOut == b.strikeOut;
    }
    friend bool operator!=(const Font& a, const Font& b) { return !(a == b); }
};

// The fontconfig family a face name maps to ("Sans", "Monospace", "Serif" or the name).
std::string fontFamilyFor(const std::string& face);

} // namespace quen::winsys
