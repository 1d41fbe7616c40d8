// SPDX-License-Identifier: AGPL-3.0-or-later
// Sanitizer settings of the tests that load the interpreter library (the
// system's or the stand-in): reports from inside the system's library (built
// without sanitizers) are its own, and so is the loader's bookkeeping of a
// library that was loaded and unloaded again, which LeakSanitizer cannot see
// referenced while thread-local storage is not scanned. fontconfig, which
// makes the font map, loses one block of the configuration it parses once.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "suppressions=" INTERPRETER_SUPPRESSIONS;
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgs.so.10\nleak:_dl_map_object_deps\nleak:libfontconfig.so.1\n";
}
#endif
#if defined(__SANITIZE_THREAD__)
// The interpreter's own locks, taken in its own order.
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:libgs.so.10\n";
}
#endif
