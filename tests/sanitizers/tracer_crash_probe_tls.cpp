// A library with a thread-local variable, for tracer_crash_probe: opened with dlopen, so glibc
// allocates the variable's block (dynamic TLS) when a thread first uses it. The variable holds
// the only pointer to a heap block: LeakSanitizer must find it there, and report the block
// once the pointer is gone.

#include <cstdlib>

extern "C" {

// Visible outside, so that the compiler keeps the stores.
thread_local void* tracer_crash_probe_held = nullptr;

int touch_thread_local()
{
    tracer_crash_probe_held = std::malloc(40);
    return tracer_crash_probe_held != nullptr ? 1 : 0;
}

void forget_thread_local()
{
    tracer_crash_probe_held = nullptr;
}

} // extern "C"
