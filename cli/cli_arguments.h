#pragma once

#include "cli/cli_options.h"

#include <QString>
#include <QStringList>

struct Command;

// What vfu's command line asks for.
struct CliRequest
{
    enum class Action
    {
        run,       // run command
        help,      // print the help of help_topic (of vfu when empty) and end
        version,   // print the version and end
        bad_usage, // error says what is wrong
    };

    Action action = Action::bad_usage;
    const Command* command = nullptr;
    QString help_topic; // help: the command whose help is asked for; empty: vfu's own
    QStringList words;  // what follows the command's name that is no option, as it takes them
    GivenOptions options;
    QString error;

    bool has(const QString& option) const { return options.has(option); }
};

// Reads the arguments that follow the program name. Options may stand before or after the
// command; "--help" and "--version" win over everything else, even a wrong option ("--help"
// among a command's arguments asks for that command's help). An option that the command does
// not take is refused by its name, before its value is looked at.
CliRequest parse_cli_arguments(const QStringList& arguments);
