#pragma once

#include <QString>

// The global help, each command's help and the parser (which command takes which option,
// which option takes a value) are all made from the commands' entries (cli/command.h) and the
// options (cli/cli_options.h), so that what the help says and what the parser takes cannot
// drift apart.

// The text of "vfu --help" and "vfu help".
QString global_help();
// The text of "vfu help COMMAND" and "vfu COMMAND --help": its usage, what it does, its options
// and examples. command is one that find_command() finds.
QString command_help(const QString& command);
