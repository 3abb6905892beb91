#pragma once

#include "cli/command.h"

// "vfu upgrade" and "vfu verify": work on the units that the request chooses, several side by
// side, and report each. They differ only in that verify never writes.
extern const Command upgrade_command;
extern const Command verify_command;
