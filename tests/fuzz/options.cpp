// The sanitizer options every fuzz target runs with (ASAN_OPTIONS still
// overrides them). A target runs millions of short inputs that allocate and
// free: a quarantine of 16 MB, not 256, hands freed memory out again while
// it is still mapped, so that an input costs no fresh pages, and it still
// holds all that one input frees, so that a use after free is caught.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=16"; }
