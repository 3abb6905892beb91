#pragma once

#include "cli/command_line.h"

// "vfu upgrade" and "vfu verify": works on the units that the request chooses, several side
// by side, and reports each. Returns the exit code (cli/exit_codes.h).
int run_unit_command(const CliRequest& request);
