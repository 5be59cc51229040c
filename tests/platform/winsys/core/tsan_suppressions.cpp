// ThreadSanitizer: Cairo hands freed clip and path objects between threads through
// lock-free pools whose atomics ThreadSanitizer cannot see (the library is not built with
// it), so memory reused through those pools is reported as a race when two user-interface
// threads paint. Those reports are false; the window system's own locks stay checked.

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcairo.so.2\n";
}
#endif
