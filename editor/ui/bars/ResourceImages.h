#pragma once
// The editor's bitmap and icon resources (editor/resources/ImageResources.h) as pixels: the
// SVG drawings rendered with librsvg at a display scale, so a 16 x 16 image has 32 x 32
// pixels of its own on a 2x display. Renderings are kept per resource and scale (any
// thread may ask).

#include <cstdint>
#include <string>

#include "platform/winsys/gdi/Bitmap.h"

namespace quen::ui {

// A bitmap resource: its drawings side by side, each imageHeight x imageHeight logical
// pixels (16) times the scale, as they are, brightened (hot) or greyed (disabled) as the
// resource says. Null with *error set when there is no such resource, a drawing is missing
// or cannot be rendered, or the scale is outside 0.5 .. 8.
winsys::Bitmap LoadBitmapResource(std::uint32_t id, double scale = 1.0, std::string* error = nullptr);

// An icon resource at size x size logical pixels times the scale.
winsys::Bitmap LoadIconResource(std::uint32_t id, int size, double scale = 1.0, std::string* error = nullptr);

} // namespace quen::ui
