#pragma once

#include "report/report_figures.h"

#include <QString>
#include <QVariantList>

class QSqlQuery;

// What the local file and the central table share for a report: the columns that a row
// brings, in the order that row_at() reads them, and the bounds of the period.

// The columns of a report's rows, given the name of each field's column (which differs
// between the local file, which keeps times as milliseconds, and the central table). The
// reason and the tool's words are read only where the attempt did not end whole: the others
// need no text.
QString report_columns(const QString& started_ms, const QString& result);

// "started >= ? AND started < ? AND station = ?", each part only for a bound that is set
// ("TRUE" for none), and its values in the same order. started and station are the columns as
// the query names them; started_as_ms: the local file's milliseconds, else a server's time.
QString report_conditions(const ReportFilter& filter, const QString& started,
                          const QString& station, QVariantList* values, bool started_as_ms);

// The row at the query's place; a row without a result (an attempt not ended) is given
// unended_result.
ReportRow row_at(const QSqlQuery& query, AttemptResult unended_result);

// Where row_at() stops: the next column is the query's own.
constexpr int report_column_count = 11;
