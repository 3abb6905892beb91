#pragma once

#include "cli/command.h"

#include <QString>

// "vfu help [COMMAND]": the help of vfu, or of one command.
extern const Command help_command;

// Prints the help of the command named topic, or vfu's own when topic is empty, as "vfu help"
// and "-h" or "--help" do; returns exit_done.
int print_help(const QString& topic);
