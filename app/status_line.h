#pragma once

struct StatusText;
class QString;

// The one writer of the main window's status line.

// Shows text (the settings' rich text or the code's markup); the label grows to fit it.
void set_status(const QString& text);

// Shows a text of the code's own in the failure colour and writes it to the log (in English),
// once for as long as it stays on the line.
void show_problem_text(const StatusText& text);
