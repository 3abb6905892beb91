#pragma once

#include <QString>

struct StatusText;
class QLabel;

// The one writer of the main window's status line. It keeps the problem text on the line now,
// so that the log gets each problem once, when it appears.
class StatusLine
{
public:
    // Shows text (the settings' rich text or the code's markup); the label grows to fit it.
    void set_status(const QString& text);

    // Shows a text of the code's own in the failure colour and writes it to the log (in
    // English), once for as long as it stays on the line.
    void show_problem_text(const StatusText& text);

    // Shows a text of the code's own that reports no failure, in the colour of the settings'
    // texts, and does not log it: a good upgrade's log stays as it is.
    void show_notice_text(const StatusText& text);

private:
    // Shows text in the markup that markup makes of it, fitted to the line.
    void show_fitted(const StatusText& text, QString (*markup)(const QString&));

    QString shown_problem; // the problem text on the line now, if any
};

// The problem text as markup for label, each line that would be wider than room (pixels)
// shortened in its middle, so that a long folder name keeps its start and its end. Sets
// *shortened when a line was.
QString fitted_problem_markup(const QString& text, const QLabel& label, int room,
                              bool* shortened = nullptr);
