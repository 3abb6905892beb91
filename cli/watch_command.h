#pragma once

#include "cli/cli_arguments.h"

// "vfu watch": the bench mode. Until stopped, every unit that is plugged in in its bootloader
// gets the job of "vfu upgrade", once each time it is plugged in, several side by side; then
// the results are counted. Returns the exit code (cli/exit_codes.h).
int run_watch(const CliRequest& request);
