// Writes a line, then dies from an invalid memory access: a segmentation fault signal on
// POSIX systems, an access violation (an NTSTATUS exit code) on Windows. std::abort() would not
// do: on Windows it ends the process with exit code 3, which counts as a normal exit.
#include "binary_stdout.h"

#include <cstdio>

int main()
{
    use_binary_output();
    std::fputs("about to crash\n", stdout);
    std::fflush(stdout);

    // Both volatile: the compiler may neither assume the pointer's value nor drop the write.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
