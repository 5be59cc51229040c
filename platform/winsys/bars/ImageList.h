#pragma once
// Image lists: equal-sized images kept side by side in one 32-bit bitmap with alpha, drawn
// by index (the system's image lists, ILC_COLOR32 | ILC_MASK). A list has a logical image
// size and the scale its pixels were made for (1 at 96 dpi, 2 on a HiDPI display), so a
// 16 x 16 image drawn on a 2x display uses 32 x 32 pixels of its own and stays sharp.
//
// Images come from strips (ImageList_AddMasked): a bitmap whose height is one image and
// whose width holds one image after the other; pixels of the mask colour become transparent.

#include <cstdint>

#include "platform/winsys/gdi/Bitmap.h"
#include "platform/winsys/gdi/Color.h"
#include "platform/winsys/gdi/DeviceContext.h"
#include "platform/winsys/gdi/Geometry.h"

namespace quen::winsys::bars {

class ImageList {
public:
    ImageList() = default;
    // Images of cx x cy logical pixels, each held as round(cx * scale) x round(cy * scale)
    // pixels. A size below 1 or above 1024, or a scale outside 0.5 .. 8, makes a null list.
    ImageList(int cx, int cy, double scale = 1.0);

    bool isNull() const { return m_cx <= 0; }
    int count() const { return m_count; }
    Size imageSize() const { return {m_cx, m_cy}; }   // logical pixels
    Size pixelSize() const { return {m_pcx, m_pcy}; } // pixels of one image
    double scale() const { return m_scale; }

    // Appends the images of a strip whose height is the list's pixel height and whose width
    // is a whole number of images (a rest narrower than an image is left out). Pixels of
    // the mask colour (ColorInvalid: none) become transparent. Returns the index of the
    // first image added, -1 when the strip's height does not match or it holds no image.
    int add(const Bitmap& strip, ColorRef mask = ColorInvalid);

    // Draws an image with its top-left corner at a logical point. When the DC's pixels are
    // the list's pixels (same scale) the copy is exact; otherwise it is filtered.
    bool draw(DeviceContext& dc, int index, int x, int y) const;

    // One image, in the list's pixels (Argb32); null for a bad index.
    Bitmap image(int index) const;
    // All images side by side (Argb32).
    const Bitmap& strip() const { return m_strip; }

    // Derived lists of the same images: greyed and faded (disabled buttons), and slightly
    // brightened (the button under the mouse).
    ImageList greyed() const;
    ImageList brightened(double amount = 0.15) const;

private:
    int m_cx = 0;
    int m_cy = 0;
    int m_pcx = 0;
    int m_pcy = 0;
    double m_scale = 1.0;
    int m_count = 0;
    Bitmap m_strip; // Argb32, m_count * m_pcx wide
};

// Device pixels per logical pixel of what a DC draws on (its own scale and its target's).
double deviceScaleOf(DeviceContext& dc);

} // namespace quen::winsys::bars
