# The options of every sanitizer run. Sourced by run_sanitized.sh and tracer_crash_test.sh;
# defines a function only.
# shellcheck shell=bash

# export_sanitizer_options REPORTS: exports the options, each process writing its reports to
# REPORTS/<tool>.<pid> (log_path).
export_sanitizer_options() {
    local reports=$1 here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    # intercept_tls_get_addr=0: the runtimes of g++ 12 and clang 14 take a dynamic TLS block
    # that starts 16 bytes past a page boundary for one with a glibc 2.19-2.24 header, and
    # read the allocator's chunk header before it as the block's bounds; at exit LeakSanitizer
    # scans that range and its tracer crashes ("Tracer caught signal 11"). With glibc 2.36
    # the interceptor finds nothing else, and LeakSanitizer still scans the dynamic TLS blocks
    # as allocations of the dynamic linker. tracer_crash_test.sh shows both.
    # verify_asan_link_order=0: the tests run the program against the emulated unit with
    # umockdev's preload library in LD_PRELOAD, ahead of the runtime; that library only wraps
    # file and ioctl calls, which reach the runtime's interceptors through dlsym(RTLD_NEXT).
    # No GLX for Qt's xcb platform: the program draws nothing with OpenGL, but on an X server
    # Qt would load the machine's GL driver for every window, and Mesa's software driver leaks
    # 128 bytes at its CPU-specific set-up on some CPUs (AMD EPYC) and not on others, which
    # would make a run's verdict depend on the machine. Leaks of our own stay findings.
    export QT_XCB_GL_INTEGRATION=none
    export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:intercept_tls_get_addr=0"
    ASAN_OPTIONS+=":verify_asan_link_order=0:log_path=$reports/asan"
    export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
    export TSAN_OPTIONS="suppressions=$here/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
    TSAN_OPTIONS+=":ignore_noninstrumented_modules=1:print_suppressions=0:log_path=$reports/tsan"
}
