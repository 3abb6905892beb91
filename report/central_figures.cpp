/*
 * Counts a report's figures from a PostgreSQL server over a short-lived connection.
 * count_central_figures() opens the connection by name, passes it to count() and removes it again,
 * whether counting worked or not. count() makes the session read-only, checks that the table is
 * there, streams the rows through a FigureCounter and then adds the carried revisions with a
 * second query. A failure in count() leaves its words in *cause.
 */
#include "report/central_figures.h"

#include "records/central_store.h"
#include "report/record_rows.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString connection_name = QStringLiteral("vfu-report-central");

QString conditions(const ReportFilter& filter, QVariantList* values)
{
    return report_conditions(filter, QStringLiteral("started"), QStringLiteral("station"), values,
                             false);
}

// Every record that the filter takes, oldest first; an interrupted one has its result.
QString select_rows(const ReportFilter& filter, QVariantList* values)
{
    // floor() comes before the cast because PostgreSQL rounds when it casts to BIGINT: 1000.6 ms
    // must read as 1000, not 1001.
    return QStringLiteral("SELECT %1 FROM unit_attempts WHERE %2 ORDER BY started, id")
        .arg(report_columns(
                 QStringLiteral("CAST(floor(extract(epoch FROM started) * 1000) AS BIGINT)"),
                 QStringLiteral("result")),
             conditions(filter, values));
}

QString select_carried(const ReportFilter& filter, QVariantList* values)
{
    return QStringLiteral("SELECT carried_revision, image_sha256 FROM unit_attempts WHERE %1"
                          " GROUP BY carried_revision, image_sha256")
        .arg(conditions(filter, values));
}

QString query_words(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    const QString words = one_line_server_words(
        error.databaseText().isEmpty() ? error.driverText() : error.databaseText());
    return words.isEmpty() ? QStringLiteral("the server gave no reason") : words;
}

bool run(QSqlQuery& query, const QString& statement, const QVariantList& values)
{
    // Preparing comes before binding, since a new prepare drops the values bound earlier; values
    // must follow the order of the placeholders.
    if (!query.prepare(statement))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

// Whether the server holds the table that stations send to; it has none before the first send.
bool has_table(QSqlQuery& query, bool* has)
{
    // to_regclass() gives NULL for an unknown name instead of an error, so a missing table is an
    // answer and not a failure.
    if (!query.exec(QStringLiteral("SELECT to_regclass('unit_attempts') IS NOT NULL")) ||
        !query.next())
        return false;
    *has = query.value(0).toBool();
    return true;
}

bool count(QSqlDatabase& db, const ReportFilter& filter, ReportFigures* figures, QString* cause)
{
    QSqlQuery query(db);
    bool table = false;
    // The report reads: nothing it runs may change what the line keeps.
    if (!query.exec(QStringLiteral("SET default_transaction_read_only TO on")) ||
        !has_table(query, &table)) {
        *cause = query_words(query);
        return false;
    }
    if (!table) {
        *figures = ReportFigures();
        return true;
    }
    FigureCounter counter;
    QVariantList values;
    QSqlQuery rows(db);
    // Row by row from the server, not the whole result in memory at once.
    rows.setForwardOnly(true);
    if (!run(rows, select_rows(filter, &values), values)) {
        *cause = query_words(rows);
        return false;
    }
    while (rows.next())
        counter.add(row_at(rows, AttemptResult::interrupted));
    // next() is false at the end and on an error alike; lastError() tells a result that was cut
    // off from a whole one.
    if (rows.lastError().isValid()) {
        *cause = query_words(rows);
        return false;
    }
    *figures = counter.finish();
    // The conditions append their values, so those of the first query must go: with a start and a
    // station set, four values would meet two placeholders.
    values.clear();
    if (!run(query, select_carried(filter, &values), values)) {
        *cause = query_words(query);
        return false;
    }
    while (query.next())
        figures->carried.insert(query.value(0).toString(), query.value(1).toString());
    return true;
}

} // namespace

bool count_central_figures(const CentralAddress& address, const ReportFilter& filter,
                           ReportFigures* figures, QString* cause)
{
    bool counted = false;
    if (open_central_connection(address, 5, connection_name, cause)) {
        QSqlDatabase db = QSqlDatabase::database(connection_name, false);
        counted = count(db, filter, figures, cause);
        db.close();
    }
    // The handle db is out of scope here, as Qt wants it before a connection is removed;
    // contains() covers an open that failed before the name was added.
    if (QSqlDatabase::contains(connection_name))
        QSqlDatabase::removeDatabase(connection_name);
    return counted;
}
