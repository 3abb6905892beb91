#pragma once

#include "cli/command.h"

// "vfu list": every connected unit and what it needs, as a table or as JSON on standard
// output.
extern const Command list_command;
