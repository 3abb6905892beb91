#include "report/local_figures.h"

#include "records/process_alive.h"
#include "records/record_connection.h"
#include "records/record_store.h"
#include "report/record_rows.h"

#include <QSqlQuery>
#include <QSysInfo>
#include <QVariant>

namespace {

// Every start that the filter takes, with its end where it has one, oldest first; after the
// report's columns the host and process that wrote the start, which tell a running attempt
// from an interrupted one.
QString select_rows(const ReportFilter& filter, QVariantList* values)
{
    return QStringLiteral("SELECT %1, s.host, s.pid FROM attempt_starts s"
                          " LEFT JOIN attempt_ends e ON e.id = s.id WHERE %2"
                          " ORDER BY s.started_ms, s.rowid")
        .arg(report_columns(QStringLiteral("s.started_ms"), QStringLiteral("e.result")),
             report_conditions(filter, QStringLiteral("s.started_ms"), QStringLiteral("s.station"),
                               values, true));
}

QString select_carried(const ReportFilter& filter, QVariantList* values)
{
    return QStringLiteral("SELECT carried_revision, image_sha256 FROM attempt_starts s WHERE %1"
                          " GROUP BY carried_revision, image_sha256")
        .arg(report_conditions(filter, QStringLiteral("s.started_ms"), QStringLiteral("s.station"),
                               values, true));
}

// An attempt without an end runs while the process that began it does; only a process on this
// machine can be asked, one elsewhere is taken for gone (as the history takes it).
AttemptResult unended_result(const QSqlQuery& query, const ReportRow& row)
{
    const bool running =
        query.value(report_column_count).toString() == QSysInfo::machineHostName() &&
        process_alive(query.value(report_column_count + 1).toLongLong(),
                      QDateTime::fromMSecsSinceEpoch(row.started_ms, Qt::UTC));
    return running ? AttemptResult::running : AttemptResult::interrupted;
}

bool count_rows(RecordConnection& connection, const ReportFilter& filter, FigureCounter& counter)
{
    QVariantList values;
    const QString statement = select_rows(filter, &values);
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!connection.run(query, statement, values))
        return false;
    while (query.next()) {
        ReportRow row = row_at(query, AttemptResult::interrupted);
        if (query.isNull(4))
            row.result = unended_result(query, row);
        counter.add(row);
    }
    return connection.read_to_end(query);
}

bool read_carried(RecordConnection& connection, const ReportFilter& filter, ReportFigures* figures)
{
    QVariantList values;
    const QString statement = select_carried(filter, &values);
    QSqlQuery query(connection.database());
    if (!connection.run(query, statement, values))
        return false;
    while (query.next())
        figures->carried.insert(query.value(0).toString(), query.value(1).toString());
    return connection.read_to_end(query);
}

} // namespace

bool count_local_figures(const QString& file, const ReportFilter& filter, ReportFigures* figures,
                         QString* cause)
{
    // Opened as the history opens it: an older file is brought up to this program's tables.
    RecordStore store(file);
    if (!store.open()) {
        *cause = store.error_detail();
        return false;
    }
    RecordConnection connection(file);
    FigureCounter counter;
    if (!connection.open() || !count_rows(connection, filter, counter)) {
        *cause = QStringLiteral("%1: %2").arg(file, connection.cause());
        return false;
    }
    *figures = counter.finish();
    if (!read_carried(connection, filter, figures)) {
        *cause = QStringLiteral("%1: %2").arg(file, connection.cause());
        return false;
    }
    return true;
}
