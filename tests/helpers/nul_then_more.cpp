// Writes text, a NUL byte and garbage in one write, then more text in a later write.
#include "binary_stdout.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main()
{
    use_binary_output();
    static const char first[] = "before\0garbage";
    std::fwrite(first, 1, sizeof first - 1, stdout);
    std::fflush(stdout);
    // Long enough for the reader to take the first write on its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::fputs("after\n", stdout);
    std::fflush(stdout);
    return 0;
}
