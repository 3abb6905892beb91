/*
 * Hands the command line to cli_main and exits with its result.
 */
#include "cli/cli_main.h"

int main(int argc, char* argv[])
{
    return cli_main(argc, argv);
}
