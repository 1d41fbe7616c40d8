// Sanitizer settings of the tests that run the system's interpreter library:
// reports from inside that library (built without sanitizers) are its own.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "suppressions=" INTERPRETER_SUPPRESSIONS;
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgs.so.10\n";
}
#endif
#if defined(__SANITIZE_THREAD__)
// The interpreter's own locks, taken in its own order.
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:libgs.so.10\n";
}
#endif
