#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct CliRequest;
class QCoreApplication;

// What one of vfu's options does for a command that takes it.
struct OptionUse
{
    QString option; // its long name ("--serial")
    QString text;
    QString label = QString(); // how the global help names the command, where not by its name
};

// One of vfu's commands: what its help says, what it takes and how it runs. Each command
// defines its entry in its own file; cli/vfu_commands.cpp lists them, and the help, the parser
// and the dispatch are all made from that list.
struct Command
{
    QString name;
    QString argument;        // what follows the name in the list of commands ("ACTION")
    QStringList description; // paragraphs, each begun on a line of its own
    QStringList usage;       // the forms of its command line, each after "vfu "
    QStringList examples;    // whole command lines
    // The options it takes besides those that every command takes (cli/cli_options.h), in any
    // order: the help lists them in the options' order.
    QList<OptionUse> options;
    bool takes_options = true; // false: not even the options that every other command takes
    // Whether it works on the units: it runs under the lock that the window program and every
    // other vfu take for the bus.
    bool holds_units = false;
    // Takes a word of its command line that is neither an option nor an option's value into
    // request.words; what is wrong with it, or empty. None: the command takes no such words.
    QString (*take_word)(CliRequest& request, const QString& word) = nullptr;
    // What is wrong with the request as a whole, once each option's value has been read; empty
    // when it fits. It may put a word into the form the command keeps it in. None: all fits.
    QString (*check)(CliRequest& request) = nullptr;
    // Runs the command; returns the exit code (cli/exit_codes.h).
    int (*run)(const CliRequest& request) = nullptr;
    // Makes the application object that the command needs, where Qt's core one is not enough
    // (the report draws with Qt's widgets). None: a QCoreApplication.
    QCoreApplication* (*application)(int& argc, char** argv) = nullptr;

    // What the option does for this command; empty when it does not take it.
    const OptionUse* use_of(const QString& option) const;
};
