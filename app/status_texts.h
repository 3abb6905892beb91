#pragma once

#include "dfu/unit_problem.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The status line's texts for the situations that the settings file has no text for: why the
// program cannot work with the connected unit, and what the user can do about it. A text may
// hold "\n" between its lines.
class StatusTexts
{
    Q_DECLARE_TR_FUNCTIONS(StatusTexts)

public:
    // detail is the tool's own words where there are any; empty for none.
    static QString problem(UnitProblem problem, const QString& detail);
    static QString no_permission();
    static QString several_units();
    static QString unit_unreadable();
    static QString upgrade_cut();
    static QString tool_cannot_run(const QString& reason);
    static QString no_work_dir(const QString& folder, const QString& error);
    static QString verification_failed(const QString& revision);
    static QString other_product(const QString& connected, const QString& expected);
    static QString blank_identity();
    static QString download_continues();
    static QString damaged_files();
    static QString simulator_needs_bash();

    // The text for the status label: escaped, lines joined by <br>, in the failure colour.
    static QString markup(const QString& text);
    // The text for the log: one line.
    static QString plain(const QString& text);
    // The English original of a text handed out above, for the log; other texts unchanged.
    static QString english(const QString& text);

private:
    // The translation of source with its arguments; remembers the English form.
    static QString translated(const char* source, const QStringList& args = {});
};
