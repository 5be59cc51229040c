// Renders the application's SVG icon into a square PNG of the size the icon theme wants.
// Usage: quen-render-icon INPUT.svg SIZE OUTPUT.png

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s INPUT.svg SIZE OUTPUT.png\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "%s: the size is 8 to 1024 pixels, not %s\n", argv[0], argv[2]);
        return 2;
    }
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(argv[1], &error);
    if (!handle) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error ? error->message : "cannot be read");
        if (error)
            g_error_free(error);
        return 1;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(size), static_cast<double>(size)};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    int status = 0;
    if (!drawn) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error ? error->message : "cannot be drawn");
        status = 1;
    } else if (cairo_surface_write_to_png(surface, argv[3]) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[3]);
        status = 1;
    }
    if (error)
        g_error_free(error);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return status;
}
