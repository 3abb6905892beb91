#pragma once

#include <QString>
#include <QStringList>

// How this platform starts a shell script: the program to run and the arguments in front of
// the script's own. On POSIX the script runs itself (its "#!" line names the shell); Windows
// needs a bash from PATH to run it.
struct ScriptStart
{
    QString program;     // empty: this platform cannot run the script
    QStringList leading; // arguments before the script's own
};

ScriptStart script_start(const QString& script);
