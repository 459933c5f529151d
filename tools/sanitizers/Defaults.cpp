// The sanitizers' default options for every executable of an instrumented
// build. ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS and TSAN_OPTIONS in the
// environment are read after these and win.
#define OSTREVIN_EXPORT extern "C" __attribute__((visibility("default"), used))

OSTREVIN_EXPORT const char* __asan_default_options() {
    return "check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1";
}

OSTREVIN_EXPORT const char* __lsan_default_options() {
    return "suppressions=" OSTREVIN_SUPPRESSIONS "/lsan.supp:print_suppressions=0";
}

OSTREVIN_EXPORT const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

OSTREVIN_EXPORT const char* __tsan_default_options() {
    return "suppressions=" OSTREVIN_SUPPRESSIONS "/tsan.supp:print_suppressions=0:second_deadlock_stack=1";
}
