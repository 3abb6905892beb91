#pragma once

// The whole of vfu: reads the command line, runs the command and returns the exit code
// (cli/exit_codes.h).
int cli_main(int argc, char* argv[]);
