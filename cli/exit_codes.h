#pragma once

// What vfu's exit code says, for the scripts that run it.
enum ExitCode
{
    exit_done = 0,       // every chosen unit was dealt with (listed, upgraded or verified)
    exit_failure = 1,    // the program or a unit failed, or a unit was refused
    exit_no_unit = 2,    // nothing to do: no unit is connected
    exit_bad_usage = 64, // the command line is wrong (as sysexits.h's EX_USAGE)
};
