#pragma once

struct CliRequest;

// "vfu history": the records of the attempts on units, oldest first, as lines, JSON Lines or
// CSV on standard output. Opens no unit, so it runs beside a program that holds them. Returns
// the exit code (cli/exit_codes.h).
int run_history(const CliRequest& request);
