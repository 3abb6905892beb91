/*
 * Hands the command line to program_main and makes its result the exit status of the process.
 */
#include "app/program_main.h"

int main(int argc, char* argv[])
{
    return program_main(argc, argv);
}
