// Writes one line to each channel and exits with the code given as the first argument.
#include "binary_stdout.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    use_binary_output();
    std::fputs("standard output\n", stdout);
    std::fflush(stdout);
    std::fputs("standard error\n", stderr);
    std::fflush(stderr);

    // Like a shell's "exit": decimal digits, taken modulo 256; anything else fails with 2.
    const char* code = argc > 1 ? argv[1] : "";
    if (*code == '\0' || std::strspn(code, "0123456789") != std::strlen(code)) {
        std::fprintf(stderr, "exit_with: not an exit code: \"%s\"\n", code);
        return 2;
    }
    int status = 0;
    for (const char* digit = code; *digit != '\0'; ++digit)
        status = (status * 10 + (*digit - '0')) % 256;
    return status;
}
