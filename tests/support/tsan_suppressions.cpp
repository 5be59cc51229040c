// ThreadSanitizer, linked into every test: the graphics libraries the window system paints
// with are not built with it, so their own thread handoffs are invisible to it:
// - Cairo hands freed clip and path objects between threads through lock-free pools;
// - Pango starts fontconfig on a thread of its own ("[pango] FcInit") and hands the loaded
//   configuration over without a lock ThreadSanitizer sees, and takes its font map lock on
//   one thread and gives it back on another (GLib's futex mutexes).
// - librsvg (toolbar drawings) takes GIO's and GLib's locks the same way;
// - FreeType's glyph caches behind Pango and Cairo are allocated on one window's thread and
//   freed on another's under those libraries' own locks.
// Reports from inside those libraries are false; our own locks stay checked.

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcairo.so.2\n"
           "called_from_lib:libfontconfig.so.1\n"
           "called_from_lib:libpango-1.0.so.0\n"
           "called_from_lib:libpangocairo-1.0.so.0\n"
           "called_from_lib:libpangoft2-1.0.so.0\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n"
           "called_from_lib:libharfbuzz.so.0\n"
           "race:libfontconfig.so.1\n"
           "race:libpango-1.0.so.0\n"
           "race:libpangoft2-1.0.so.0\n"
           "mutex:libpangocairo-1.0.so.0\n"
           "mutex:libpango-1.0.so.0\n"
           "called_from_lib:librsvg-2.so.2\n"
           "called_from_lib:libgio-2.0.so.0\n"
           "called_from_lib:libgdk_pixbuf-2.0.so.0\n"
           "race:librsvg-2.so.2\n"
           "race:libgio-2.0.so.0\n"
           "mutex:librsvg-2.so.2\n"
           "mutex:libgio-2.0.so.0\n"
           "mutex:libglib-2.0.so.0\n"
           "called_from_lib:libfreetype.so.6\n"
           "race:libfreetype.so.6\n";
}
#endif
