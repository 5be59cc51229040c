/*
 * Reads SVG data with librsvg and draws it with cairo into the gdi layer's 32-bit bitmaps. openSvg
 * turns the bytes into a handle that a unique_ptr releases, and reports any failure as text
 * through the optional error string. svgSize opens the data and measures the document from its
 * viewBox, or else from a width and height given in pixels. renderSvgInto opens the data and
 * scales the document into one rectangle of an existing bitmap, clipped to that rectangle.
 * renderSvg allocates a new Argb32 bitmap and renders into all of it.
 */
#include "platform/winsys/bars/SvgImage.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <memory>

namespace quen::winsys::bars {

namespace {

// Lets the unique_ptr release the handle with g_object_unref whenever it leaves scope, so each
// early return below still drops the librsvg reference.
struct HandleDeleter {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;

Handle openSvg(std::string_view svg, std::string* error)
{
    // Empty data is refused before librsvg is called, with its own message.
    if (svg.empty()) {
        if (error)
            *error = "the SVG data is empty";
        return nullptr;
    }
    GError* failure = nullptr;
    Handle handle(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &failure));
    if (!handle) {
        if (error)
            *error = std::string("the SVG data cannot be read: ") + (failure ? failure->message : "unknown error");
        // The GError is freed only after its message has been copied into *error.
        if (failure)
            g_error_free(failure);
        return nullptr;
    }
    return handle;
}

// A viewBox with positive width and height wins. Otherwise width and height must both be present,
// both in pixels and both positive; a length in any other unit yields false. Example: viewBox 0 0
// 24 24 with width 48px gives 24 x 24.
bool documentSize(RsvgHandle* handle, double& width, double& height)
{
    gboolean hasWidth = FALSE;
    gboolean hasHeight = FALSE;
    gboolean hasViewBox = FALSE;
    RsvgLength w{};
    RsvgLength h{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
    if (hasViewBox && viewBox.width > 0 && viewBox.height > 0) {
        width = viewBox.width;
        height = viewBox.height;
        return true;
    }
    if (hasWidth && hasHeight && w.unit == RSVG_UNIT_PX && h.unit == RSVG_UNIT_PX && w.length > 0 && h.length > 0) {
        width = w.length;
        height = h.length;
        return true;
    }
    return false;
}

} // namespace

bool svgSize(std::string_view svg, double& width, double& height, std::string* error)
{
    const Handle handle = openSvg(svg, error);
    if (!handle)
        return false;
    if (!documentSize(handle.get(), width, height)) {
        if (error)
            *error = "the SVG document has no size (viewBox or width and height in pixels)";
        return false;
    }
    return true;
}

bool renderSvgInto(Bitmap& target, const Rect& area, std::string_view svg, std::string* error)
{
    // Only Argb32 and Xrgb32 bitmaps are drawn into, and the area must be non-empty and lie wholly
    // inside the bitmap. Example: a 32 x 32 bitmap accepts {0, 0, 32, 32} but refuses {16, 16, 40,
    // 40}.
    if (target.isNull() || (target.format() != BitmapFormat::Argb32 && target.format() != BitmapFormat::Xrgb32) ||
        area.isEmpty() || area.left < 0 || area.top < 0 || area.right > target.width() ||
        area.bottom > target.height()) {
        if (error)
            *error = "the area lies outside a 32-bit bitmap";
        return false;
    }
    const Handle handle = openSvg(svg, error);
    if (!handle)
        return false;
    cairo_surface_t* surface = target.surface();
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        if (error)
            *error = "the bitmap has no drawing surface";
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    // Clipping to the area keeps anything the document draws outside its viewport off the rest of
    // the bitmap.
    cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
    cairo_clip(cr);
    // The viewport is the area itself, so the document is scaled to the area's pixel size at the
    // area's offset.
    const RsvgRectangle viewport{static_cast<double>(area.left), static_cast<double>(area.top),
                                 static_cast<double>(area.width()), static_cast<double>(area.height())};
    GError* failure = nullptr;
    const bool ok = rsvg_handle_render_document(handle.get(), cr, &viewport, &failure) &&
                    cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    // The context is destroyed, the surface flushed and the bitmap told of the change even on
    // failure, because some drawing may already have reached the pixels.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    target.changed();
    if (!ok) {
        if (error)
            *error = std::string("the SVG document cannot be rendered: ") + (failure ? failure->message : "cairo error");
        if (failure)
            g_error_free(failure);
        return false;
    }
    return true;
}

Bitmap renderSvg(std::string_view svg, int width, int height, std::string* error)
{
    // Either side outside 1 .. MaxSvgPixels is refused before any bitmap is allocated.
    if (width < 1 || height < 1 || width > MaxSvgPixels || height > MaxSvgPixels) {
        if (error)
            *error = "the size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range";
        return {};
    }
    Bitmap bitmap(width, height, BitmapFormat::Argb32);
    // A failed render discards the partly drawn bitmap and returns a null one.
    if (!renderSvgInto(bitmap, {0, 0, width, height}, svg, error))
        return {};
    return bitmap;
}

} // namespace quen::winsys::bars
