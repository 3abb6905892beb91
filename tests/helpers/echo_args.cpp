// Writes each argument on a line of its own, in brackets.
#include "binary_stdout.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    use_binary_output();
    for (int i = 1; i < argc; ++i)
        std::printf("[%s]\n", argv[i]);
    std::fflush(stdout);
    return 0;
}
