// Writes text, a NUL byte and more text in one write.
#include "binary_stdout.h"

#include <cstdio>

int main()
{
    use_binary_output();
    static const char bytes[] = "before\0after\n";
    std::fwrite(bytes, 1, sizeof bytes - 1, stdout);
    std::fflush(stdout);
    return 0;
}
