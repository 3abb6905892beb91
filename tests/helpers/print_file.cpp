// Arguments: FILE CODE [ERRORS]. Writes ERRORS on standard error, then the bytes of FILE on
// standard output, and exits with CODE: any listing or banner, with any ending.
#include "binary_stdout.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

int main(int argc, char* argv[])
{
    use_binary_output();
    if (argc < 3) {
        std::fputs("usage: print_file FILE CODE [ERRORS]\n", stderr);
        return 2;
    }
    if (argc > 3) {
        std::fputs(argv[3], stderr);
        std::fflush(stderr);
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "print_file: cannot read %s\n", argv[1]);
        return 2;
    }
    std::cout << file.rdbuf();
    std::cout.flush();
    return std::atoi(argv[2]);
}
