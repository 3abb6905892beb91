#include "cli/console_output.h"

#include "cli/exit_codes.h"

#include <cstdio>

void write_out(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

int fail(const QString& problem)
{
    std::fprintf(stderr, "vfu: %s\n", qUtf8Printable(problem));
    return exit_failure;
}
