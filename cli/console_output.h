#pragma once

#include <QByteArray>
#include <QString>

struct FW_Info;

// How every command of vfu writes: a bench reads the lines as they come, so nothing waits in a
// buffer.

// Writes bytes to standard output at once.
void write_out(const QByteArray& bytes);
// Writes bytes to standard error at once: what a person follows, not what a script reads.
void write_err(const QByteArray& bytes);

// With --json a script parses standard output as one JSON document, also when vfu fails before
// it has anything to report: from the call on, fail() writes a document that says why.
void set_json_output(bool json);
// From the call on, that document names the carried firmware, once its header is read; until
// then (vfu failed before it could read the carried image) its "carried" is null.
void set_json_carried(const FW_Info& carried);

// Writes "vfu: problem" to standard error (and, with --json, the failure's JSON document to
// standard output); returns exit_failure for the command to end with.
int fail(const QString& problem);

// Whether standard output is a terminal that understands cursor and colour sequences: not a
// log, not a pipe, not a terminal that calls itself "dumb".
bool stdout_is_terminal();

// The text in the colour that a terminal shows for the result ("failed" and "cut" red,
// "refused" yellow, "upgraded" and "verified" green), unless standard output is no such
// terminal or NO_COLOR is set (no-color.org).
QString coloured_result(const QString& result);
