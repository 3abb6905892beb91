#pragma once

#include "dfu/command_table.h"

#include <QString>
#include <QStringList>

struct ProcessResult
{
    int exitCode = 0;   // -1 when the child did not exit normally or could not be started
    QString output;     // standard output, UTF-8, each read cut at its first NUL byte
};

// Runs one command of command_table with extraArguments appended, blocks until the child
// has ended and returns its exit code and standard output.
ProcessResult run_command(int command, const QStringList& extraArguments = QStringList());

// The program path for a command line: tool_directory + "/" + program when the directory
// is set, with the Windows-style lookup of "<path>.exe" when <path> itself does not exist.
QString resolve_program(const QString& program);
