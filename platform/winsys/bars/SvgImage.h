#pragma once
// SVG drawings rendered with librsvg into the gdi layer's bitmaps, at any pixel size, so the
// same drawing serves a 96-dpi display and a HiDPI one.

#include <string>
#include <string_view>

#include "platform/winsys/gdi/Bitmap.h"
#include "platform/winsys/gdi/Geometry.h"

namespace quen::winsys::bars {

// The largest side a rendering may have (pixels).
inline constexpr int MaxSvgPixels = 8192;

// The document's size in its own units (its viewBox, else its width and height); false
// with *error set when the data is no SVG librsvg can read.
bool svgSize(std::string_view svg, double& width, double& height, std::string* error = nullptr);

// The document scaled to fill area (pixels of target, an Argb32 or Xrgb32 bitmap), drawn
// over what is there. False with *error set when the data cannot be read or rendered or the
// area lies outside the bitmap.
bool renderSvgInto(Bitmap& target, const Rect& area, std::string_view svg, std::string* error = nullptr);

// A new transparent Argb32 bitmap of width x height pixels with the document in it; null
// with *error set on failure (including a size outside 1 .. MaxSvgPixels).
Bitmap renderSvg(std::string_view svg, int width, int height, std::string* error = nullptr);

} // namespace quen::winsys::bars
