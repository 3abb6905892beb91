#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// Reads an option's value as it was written; what is wrong with it, or empty with the value
// as the commands take it in *taken. name is the option's long name.
using OptionReader = QString (*)(const QString& name, const QString& written, QVariant* taken);

// One of vfu's options: its names, and how its value is read. Which commands take it, and
// what it does for each, their entries say (cli/command.h); an option that every command
// takes says it here.
struct OptionSpec
{
    QString short_name;          // "-S"; empty for none
    QString name;                // "--serial"
    QString value;               // what its value is called ("S"); empty for an option without one
    OptionReader read;           // for an option with a value
    QString common = QString();  // what it does for every command that takes options; empty for
                                 // an option that only some commands take
    bool in_command_help = true; // false for --version, which is about vfu, not a command

    bool takes_value() const { return !value.isEmpty(); }
    bool taken_by_all() const { return !common.isEmpty(); }
};

// Every option, in the order in which the help lists them.
const QList<OptionSpec>& option_specs();
// The option that an argument stands for ("-S", "--serial", "--serial=X"); nullptr when vfu
// has none.
const OptionSpec* find_option(const QString& argument);
// Whether an argument is written as an option ("-x", "--xyz"): a lone "-" is none.
bool is_option(const QString& argument);

// The options of a command line, by their long names, each with its value as its reader took
// it (true for one without a value), in the order given.
class GivenOptions
{
public:
    void add(const QString& name, const QVariant& value);
    bool has(const QString& name) const;
    // The value given last; invalid when the option was not given.
    QVariant value(const QString& name) const;
    // Each value given, in order.
    QList<QVariant> values(const QString& name) const;
    // The texts given, each once, in the order first given (the serials of -S).
    QStringList distinct_texts(const QString& name) const;

private:
    QList<QPair<QString, QVariant>> given_;
};
