#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// vfu's commands and options as one table: the global help, each command's help and the parser
// (which command takes which option, which option takes a value) are all made from it, so that
// what the help says and what the parser takes cannot drift apart.

// What an option does for some of the commands.
struct OptionUse
{
    QStringList commands; // empty: every command that takes options at all
    QString text;
    QString label = QString(); // how the global help names the commands, where not by their names
};

struct OptionSpec
{
    QString short_name; // "-S"; empty for none
    QString name;       // "--serial"
    QString value;      // what its value is called ("S"); empty for an option without one
    QList<OptionUse> uses;
    bool in_command_help = true; // false for --version, which is about vfu, not a command

    bool takes_value() const { return !value.isEmpty(); }
    // The commands that take it; empty for an option that every command takes.
    QStringList commands() const;
};

struct CommandSpec
{
    QString name;
    QString argument;          // what follows the name in the list of commands ("ACTION")
    QStringList description;   // paragraphs, each begun on a line of its own
    QStringList usage;         // the forms of its command line, each after "vfu "
    QStringList examples;      // whole command lines
    bool takes_options = true; // false: not even the options that every other command takes
};

// The command of that name; nullptr when vfu has none.
const CommandSpec* find_command(const QString& name);
// The option that an argument stands for ("-S", "--serial", "--serial=X"); nullptr when vfu
// has none.
const OptionSpec* find_option(const QString& argument);

// The text of "vfu --help" and "vfu help".
QString global_help();
// The text of "vfu help COMMAND" and "vfu COMMAND --help": its usage, what it does, its options
// and examples. command is one that find_command() finds.
QString command_help(const QString& command);
