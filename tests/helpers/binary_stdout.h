#pragma once

// Shared by the helper programs that stand in for dfu-util in the tests.
#ifdef _WIN32
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#endif

// Puts standard output and standard error in binary mode, so that a helper writes the same
// bytes everywhere: on Windows, a text-mode stream would turn each "\n" into "\r\n".
inline void use_binary_output()
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}
