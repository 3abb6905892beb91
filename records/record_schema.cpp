#include "records/record_schema.h"

#include "records/record_connection.h"
#include "records/record_fields.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// Every table is only ever added to: a start when an attempt starts, its end when it ends, a
// row in attempt_sent when the central store has it. The triggers refuse any change or
// removal, whoever asks.
QStringList append_only(const QStringList& tables)
{
    QStringList statements;
    for (const QString& table : tables) {
        for (const QString& change : {QStringLiteral("UPDATE"), QStringLiteral("DELETE")})
            statements << QStringLiteral("CREATE TRIGGER %1_no_%2 BEFORE %3 ON %1 "
                                         "BEGIN SELECT RAISE(ABORT, 'records are kept as "
                                         "written'); END")
                              .arg(table, change.toLower(), change);
    }
    return statements;
}

// Step i takes a file of version i to version i + 1. Times are milliseconds since the epoch
// (UTC), so that they sort and compare as numbers; a value that is not known is NULL.
const QList<QStringList> steps = {
    QStringList{
        QStringLiteral("CREATE TABLE attempt_starts ("
                       " id TEXT PRIMARY KEY NOT NULL,"
                       " started_ms INTEGER NOT NULL,"
                       " station TEXT,"
                       " operator_name TEXT,"
                       " front_end TEXT,"
                       " front_end_version TEXT,"
                       " tool_version TEXT,"
                       " serial TEXT,"
                       " bus_path TEXT,"
                       " carried_revision TEXT,"
                       " image_sha256 TEXT,"
                       // Which process wrote it, to tell a running attempt from a lost one.
                       " host TEXT NOT NULL,"
                       " pid INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX attempt_starts_by_serial"
                       " ON attempt_starts (serial COLLATE NOCASE, started_ms)"),
        QStringLiteral("CREATE INDEX attempt_starts_by_time ON attempt_starts (started_ms)"),
        QStringLiteral("CREATE TABLE attempt_ends ("
                       " id TEXT PRIMARY KEY NOT NULL REFERENCES attempt_starts (id),"
                       " ended_ms INTEGER NOT NULL,"
                       " product TEXT,"
                       " product_type INTEGER,"
                       " revision_before TEXT,"
                       " revision_after TEXT,"
                       " result TEXT NOT NULL,"
                       " reason TEXT,"
                       " tool_exit_code INTEGER,"
                       " tool_words TEXT,"
                       " readback_sha256 TEXT,"
                       " first_difference INTEGER,"
                       " identify_ms INTEGER,"
                       " write_ms INTEGER,"
                       " return_ms INTEGER,"
                       " readback_ms INTEGER)"),
        QStringLiteral("CREATE TABLE attempt_sent ("
                       " id TEXT PRIMARY KEY NOT NULL REFERENCES attempt_starts (id),"
                       " sent_ms INTEGER NOT NULL)"),
    } + append_only({QStringLiteral("attempt_starts"), QStringLiteral("attempt_ends"),
                     QStringLiteral("attempt_sent")}),
    // The settings that both programs share, such as where records go centrally. A change is
    // a new row, so the file keeps who changed what when; the latest row of a name holds its
    // value, and a NULL value clears it.
    QStringList{
        QStringLiteral("CREATE TABLE settings ("
                       " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " name TEXT NOT NULL,"
                       " value TEXT,"
                       " set_ms INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX settings_by_name ON settings (name, seq)"),
    } + append_only({QStringLiteral("settings")}),
};

static_assert(record_schema_version == 2, "a new version needs its step in steps");

// The columns of the fields that a version added after the first (record_fields.h): the step to
// that version adds them. SQLite adds a column only without NOT NULL (or with a default), and
// the records before it have none of its value.
QStringList added_columns(int version)
{
    QStringList statements;
    for (const RecordField& field : record_fields()) {
        if (field.since_version != version || version <= 1)
            continue;
        statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                          .arg(field.part == FieldPart::start ? QStringLiteral("attempt_starts")
                                                              : QStringLiteral("attempt_ends"),
                               field.local_column(), QLatin1String(field.sqlite_type));
    }
    return statements;
}

} // namespace

bool migrate_records(RecordConnection& connection, QString* cause)
{
    // IMMEDIATE: the write lock at once, so that two programs starting together do not both
    // add the tables; it also fails at once on a file that may not be written.
    if (!connection.run(QStringLiteral("BEGIN IMMEDIATE"))) {
        *cause = connection.cause();
        return false;
    }
    int version = -1;
    {
        QSqlQuery query(connection.database());
        if (connection.run(query, QStringLiteral("PRAGMA user_version")) && query.next())
            version = query.value(0).toInt();
    }
    QString failure;
    if (version < 0) {
        failure = connection.cause();
    } else if (version > record_schema_version) {
        failure = QStringLiteral("it was written by a newer program (records version %1; this "
                                 "program knows up to %2); it is left as it is")
                      .arg(version)
                      .arg(record_schema_version);
    } else if (version < record_schema_version) {
        for (int step = version; step < record_schema_version && failure.isEmpty(); ++step) {
            for (const QString& statement : steps.at(step) + added_columns(step + 1)) {
                if (!connection.run(statement)) {
                    failure = connection.cause();
                    break;
                }
            }
        }
        // The version is this program's constant, never anything read: PRAGMA takes no bound
        // value.
        if (failure.isEmpty() &&
            !connection.run(QStringLiteral("PRAGMA user_version = %1").arg(record_schema_version)))
            failure = connection.cause();
    }
    if (!failure.isEmpty()) {
        connection.run(QStringLiteral("ROLLBACK"));
        *cause = failure;
        return false;
    }
    if (!connection.run(QStringLiteral("COMMIT"))) {
        *cause = connection.cause();
        return false;
    }
    return true;
}
