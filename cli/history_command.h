#pragma once

#include "cli/command.h"

// "vfu history": the records of the attempts on units, oldest first, as lines, JSON Lines or
// CSV on standard output. Opens no unit, so it runs beside a program that holds them.
extern const Command history_command;
