#pragma once

#include "records/history_filter.h"

#include <QString>
#include <QStringList>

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
    QString command;
    QString help_topic; // help: the command whose help is asked for; empty: vfu's own
    bool json = false;
    bool simulator = false;
    bool verbose = false;
    QStringList serials;          // upgrade, verify: the units named by -S, each once
    bool all = false;             // upgrade, verify: every connected unit
    bool force = false;           // upgrade, watch: rewrite a unit with the carried revision
    bool allow_blank_otp = false; // upgrade, watch: write a unit whose identity area is blank
    int jobs = 0;                 // upgrade, verify, watch: units at a time; 0 for the default
    QString operator_name;        // upgrade, verify, watch: who works the bench; empty: not said
    QString station;              // upgrade, verify, watch: the bench's name; the host's unless set
    HistoryFilter history;        // history: which records (its serial from --serial)
    bool csv = false;             // history: CSV in place of the plain lines
    QString records_action;       // records: "central", "status" or "send"
    QString central_address;      // records central: the address as kept; empty: --off
    bool central_off = false;     // records central: --off was given
    QString error;
};

// Reads the arguments that follow the program name. Options may stand before or after the
// command; "--help" and "--version" win over everything else, even a wrong option ("--help"
// among a command's arguments asks for that command's help). An option that the command does
// not take is refused by its name, before its value is looked at.
CliRequest parse_cli_arguments(const QStringList& arguments);
