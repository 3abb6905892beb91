#pragma once

#include "cli/command.h"

// "vfu records central|status|send": where this station's records go, and sending them now.
extern const Command records_command;
