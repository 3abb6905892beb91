/*
 * Keeps the SQL text and the reading of a report's rows in step for two kinds of database.
 * report_columns() fixes the order of the columns and row_at() reads them back by number, so a
 * change to one needs the same change to the other and to report_column_count. report_conditions()
 * builds the WHERE part and appends its values in the order of their placeholders.
 */
#include "report/record_rows.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

QString report_columns(const QString& started_ms, const QString& result)
{
    const QString not_whole =
        QStringLiteral("CASE WHEN %1 IN ('upgraded', 'verified') THEN NULL ELSE %2 END");
    return QStringList{started_ms,
                       QStringLiteral("station"),
                       QStringLiteral("serial"),
                       QStringLiteral("bus_path"),
                       result,
                       not_whole.arg(result, QStringLiteral("reason")),
                       not_whole.arg(result, QStringLiteral("tool_words")),
                       QStringLiteral("identify_ms"),
                       QStringLiteral("write_ms"),
                       QStringLiteral("return_ms"),
                       QStringLiteral("readback_ms")}
        .join(QStringLiteral(", "));
}

QString report_conditions(const ReportFilter& filter, const QString& started,
                          const QString& station, QVariantList* values, bool started_as_ms)
{
    // TRUE keeps the WHERE clause valid when no bound is set.
    QStringList conditions{QStringLiteral("TRUE")};
    const auto time_value = [&](const QDateTime& time) -> QVariant {
        if (started_as_ms)
            return time.toMSecsSinceEpoch();
        // The text carries milliseconds and ends in Z for UTC, so the time zone of the server's
        // session does not shift the bound.
        return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    };
    const QString bound =
        started_as_ms ? QStringLiteral("?") : QStringLiteral("CAST(? AS TIMESTAMPTZ)");
    if (filter.since.isValid()) {
        conditions << QStringLiteral("%1 >= %2").arg(started, bound);
        *values << time_value(filter.since);
    }
    if (filter.until.isValid()) {
        // The start is included and the end is not, so a record at exactly midnight falls into one
        // of two adjoining days, not both.
        conditions << QStringLiteral("%1 < %2").arg(started, bound);
        *values << time_value(filter.until);
    }
    if (!filter.station.isEmpty()) {
        conditions << station + QStringLiteral(" = ?");
        *values << filter.station;
    }
    return conditions.join(QStringLiteral(" AND "));
}

ReportRow row_at(const QSqlQuery& query, AttemptResult unended_result)
{
    ReportRow row;
    row.started_ms = query.value(0).toLongLong();
    row.station = query.value(1).toString();
    row.serial = query.value(2).toString();
    row.bus_path = query.value(3).toString();
    const QVariant result = query.value(4);
    // A damaged name reads as a failure, as the history reads it.
    if (result.isNull())
        row.result = unended_result;
    else if (!attempt_result_from_name(result.toString(), &row.result))
        row.result = AttemptResult::failed;
    row.reason = query.value(5).toString();
    row.tool_words = query.value(6).toString();
    for (int phase = 0; phase < phase_count; ++phase) {
        const QVariant ms = query.value(7 + phase);
        // -1 marks a phase without a time, which keeps it apart from one that took 0 ms.
        row.phase_ms[size_t(phase)] = ms.isNull() ? -1 : ms.toLongLong();
    }
    return row;
}
