// What the sanitizers are told about code that is not ours.

// The GNU C library loses its list of folders each time setlocale() runs with LOCPATH set.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:argz_add_sep\n";
}
