// Sanitizer settings of this test program (used only by sanitized builds).
// Qt's offscreen platform plug-in never deletes its screen objects; full
// allocation stacks let the suppression name the plug-in instead of the Qt
// base classes the objects are made of.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}
