#pragma once

#include <QByteArray>
#include <QString>

// How every command of vfu writes: a bench reads the lines as they come, so nothing waits in a
// buffer.

// Writes bytes to standard output at once.
void write_out(const QByteArray& bytes);

// Writes "vfu: problem" to standard error; returns exit_failure for the command to end with.
int fail(const QString& problem);
