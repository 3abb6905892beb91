#pragma once

// "vfu list": every connected unit and what it needs, as a table or as JSON on standard
// output. Returns the exit code (cli/exit_codes.h).
int run_list(bool json, bool simulator);
