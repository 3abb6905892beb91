// Writes a line, then dies from an invalid memory access: a segmentation fault signal on
// POSIX systems, an access violation (an NTSTATUS exit code) on Windows. std::abort() would not
// do: on Windows it ends the process with exit code 3, which counts as a normal exit.
#include "binary_stdout.h"

#include <cstdio>
#ifdef _WIN32
#include <windows.h>

// Ends the process with the exception's code, as Windows does for a crash when no debugger
// takes over: under Wine, the debugger would otherwise write its report into our output.
LONG WINAPI end_with_exception_code(EXCEPTION_POINTERS* exception)
{
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

int main()
{
    use_binary_output();
#ifdef _WIN32
    SetUnhandledExceptionFilter(end_with_exception_code);
#endif
    std::fputs("about to crash\n", stdout);
    std::fflush(stdout);

    // Both volatile: the compiler may neither assume the pointer's value nor drop the write.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
