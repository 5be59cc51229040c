// ThreadSanitizer: Pango starts fontconfig on a thread of its own, and fontconfig, Pango
// (GLib's futex mutexes) and Cairo hand their objects between threads in ways
// ThreadSanitizer cannot see (the libraries are not built with it); those reports are false.
// The window system's own locks stay checked.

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
           "race:libpango-1.0.so.0\n";
}
#endif
