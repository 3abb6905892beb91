#pragma once

#include "cli/command.h"

// "vfu watch": the bench mode. Until stopped, every unit that is plugged in in its bootloader
// gets the job of "vfu upgrade", once each time it is plugged in, several side by side; then
// the results are counted.
extern const Command watch_command;
