#include "records/record_store.h"

#include "records/process_alive.h"
#include "records/record_connection.h"
#include "records/record_schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>
#include <QVariant>

#include <algorithm>

namespace {

const QString not_kept = QStringLiteral("Records are not kept");
const QString not_read = QStringLiteral("Records cannot be read");

// What is not known is NULL in the file, never an empty text or a -1 that a query could
// mistake for a value.
QVariant text_value(const QString& text)
{
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}

QVariant number_value(qint64 number)
{
    return number < 0 ? QVariant(QVariant::LongLong) : QVariant(number);
}

QVariant time_value(const QDateTime& time)
{
    return time.toMSecsSinceEpoch();
}

QString text_at(const QSqlQuery& query, int column)
{
    return query.value(column).toString();
}

qint64 number_at(const QSqlQuery& query, int column)
{
    const QVariant value = query.value(column);
    return value.isNull() ? -1 : value.toLongLong();
}

QDateTime time_at(const QSqlQuery& query, int column)
{
    return QDateTime::fromMSecsSinceEpoch(query.value(column).toLongLong(), Qt::UTC);
}

const QString select_records = QStringLiteral(
    "SELECT s.id, s.started_ms, s.station, s.operator_name, s.front_end, s.front_end_version,"
    " s.tool_version, s.serial, s.bus_path, s.carried_revision, s.image_sha256, s.host, s.pid,"
    " e.id IS NOT NULL, e.ended_ms, e.product, e.product_type, e.revision_before,"
    " e.revision_after, e.result, e.reason, e.tool_exit_code, e.tool_words, e.readback_sha256,"
    " e.first_difference, e.identify_ms, e.write_ms, e.return_ms, e.readback_ms,"
    " t.id IS NOT NULL"
    " FROM attempt_starts s"
    " LEFT JOIN attempt_ends e ON e.id = s.id"
    " LEFT JOIN attempt_sent t ON t.id = s.id"
    " WHERE (? OR s.serial = ? COLLATE NOCASE)"
    " AND (? OR s.started_ms >= ?)"
    " AND (? OR t.id IS NULL)"
    " ORDER BY s.started_ms, s.rowid");

// One row of select_records.
AttemptRecord record_at(const QSqlQuery& query)
{
    AttemptRecord record;
    AttemptStart& start = record.start;
    start.id = text_at(query, 0);
    start.started = time_at(query, 1);
    start.station = text_at(query, 2);
    start.operator_name = text_at(query, 3);
    start.front_end = text_at(query, 4);
    start.front_end_version = text_at(query, 5);
    start.tool_version = text_at(query, 6);
    start.serial = text_at(query, 7);
    start.bus_path = text_at(query, 8);
    start.carried_revision = text_at(query, 9);
    start.image_sha256 = text_at(query, 10);
    record.ended = query.value(13).toBool();
    if (record.ended) {
        AttemptEnd& end = record.end;
        end.ended = time_at(query, 14);
        end.product = text_at(query, 15);
        end.product_type = int(number_at(query, 16));
        end.revision_before = text_at(query, 17);
        end.revision_after = text_at(query, 18);
        // Only this program's names are written; a damaged one reads as a failure.
        if (!attempt_result_from_name(text_at(query, 19), &end.result))
            end.result = AttemptResult::failed;
        end.reason = text_at(query, 20);
        end.tool_exit_code = int(number_at(query, 21));
        end.tool_words = text_at(query, 22);
        end.readback_sha256 = text_at(query, 23);
        end.first_difference = number_at(query, 24);
        end.phases.identify_ms = number_at(query, 25);
        end.phases.write_ms = number_at(query, 26);
        end.phases.return_ms = number_at(query, 27);
        end.phases.readback_ms = number_at(query, 28);
    } else {
        // Only a process on this machine can be asked; one elsewhere is taken for lost.
        record.writer_running = text_at(query, 11) == QSysInfo::machineHostName() &&
                                process_alive(number_at(query, 12), start.started);
    }
    record.sent = query.value(29).toBool();
    return record;
}

} // namespace

QString RecordStore::default_path()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return QString();
    return data + QStringLiteral("/vantelo-firmware-upgrade/records.sqlite");
}

RecordStore::RecordStore(QString path) : file(std::move(path)) {}

// Every connection went with the call that made it: nothing is left to remove.
RecordStore::~RecordStore() = default;

QString RecordStore::path() const
{
    return file;
}

bool RecordStore::is_open() const
{
    QMutexLocker lock(&state_lock);
    return opened;
}

QString RecordStore::error() const
{
    QMutexLocker lock(&state_lock);
    return failure.isEmpty() ? QString() : failure_words + QStringLiteral(": ") + failure;
}

QString RecordStore::error_detail() const
{
    QMutexLocker lock(&state_lock);
    return failure;
}

bool RecordStore::failed(const QString& words, const QString& cause) const
{
    QMutexLocker lock(&state_lock);
    failure_words = words;
    failure = QDir::toNativeSeparators(file.isEmpty() ? QStringLiteral("(no data folder)") : file) +
              QStringLiteral(": ") + cause;
    return false;
}

bool RecordStore::open()
{
    QMutexLocker writing(&write_lock);
    if (file.isEmpty())
        return failed(not_kept, QStringLiteral("this user has no folder for program data"));
    // Without it Qt would only warn, on the window's log.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return failed(not_kept, QStringLiteral("Qt's SQLite driver is not installed (Debian: "
                                               "libqt5sql5-sqlite; on Windows, install the "
                                               "program again)"));
    const QFileInfo info(file);
    if (info.isDir())
        return failed(not_kept, QStringLiteral("it is a folder"));
    if (!QDir().mkpath(info.absolutePath()))
        return failed(not_kept, QStringLiteral("its folder cannot be made"));
    // SQLite would open a file it may not write for reading only, and leave its journal files
    // beside it; this asks the system first, and changes nothing.
    QFile probe(file);
    if (info.exists() && !probe.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return failed(not_kept, QStringLiteral("it may not be written (a read-only file or "
                                               "folder)"));
    probe.close();

    RecordConnection connection(file);
    QString cause;
    if (!connection.open())
        return failed(not_kept, connection.cause());
    if (!migrate_records(connection, &cause))
        return failed(not_kept, cause);
    // The journal beside the file lets vfu history read while a unit job writes. It stays
    // set in the file, for every later connection.
    QSqlQuery mode(connection.database());
    if (!connection.run(mode, QStringLiteral("PRAGMA journal_mode = WAL")))
        return failed(not_kept, connection.cause());
    if (!mode.next() || mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive))
        return failed(not_kept, QStringLiteral("its journal cannot be kept beside it"));

    QMutexLocker lock(&state_lock);
    opened = true;
    failure.clear();
    return true;
}

bool RecordStore::connect(RecordConnection& connection, const QString& words) const
{
    if (!is_open()) {
        if (error_detail().isEmpty())
            failed(words, QStringLiteral("the records were not opened"));
        return false;
    }
    if (!connection.open())
        return failed(words, connection.cause());
    return true;
}

int RecordStore::write(const QString& statement, const QVariantList& values)
{
    QMutexLocker writing(&write_lock);
    RecordConnection connection(file);
    if (!connect(connection, not_kept))
        return -1;
    QSqlQuery query(connection.database());
    if (!connection.run(query, statement, values)) {
        failed(not_kept, connection.cause());
        return -1;
    }
    return query.numRowsAffected();
}

bool RecordStore::begin(AttemptStart& start)
{
    if (start.id.isEmpty())
        start.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    start.started =
        start.started.isValid() ? start.started.toUTC() : QDateTime::currentDateTimeUtc();
    if (start.station.isEmpty())
        start.station = QSysInfo::machineHostName();
    return write(QStringLiteral("INSERT INTO attempt_starts (id, started_ms, station,"
                                " operator_name, front_end, front_end_version, tool_version,"
                                " serial, bus_path, carried_revision, image_sha256, host, pid)"
                                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {start.id, time_value(start.started), text_value(start.station),
                  text_value(start.operator_name), text_value(start.front_end),
                  text_value(start.front_end_version), text_value(start.tool_version),
                  text_value(start.serial), text_value(start.bus_path),
                  text_value(start.carried_revision), text_value(start.image_sha256),
                  QSysInfo::machineHostName(), QCoreApplication::applicationPid()}) == 1;
}

bool RecordStore::finish(const QString& id, const AttemptEnd& end)
{
    const QDateTime ended = end.ended.isValid() ? end.ended : QDateTime::currentDateTimeUtc();
    // The conditions refuse an end without its start, or a second end, in the same statement
    // as the insert: a record's end is written once.
    const int written =
        write(QStringLiteral(
                  "INSERT INTO attempt_ends (id, ended_ms, product, product_type, revision_before,"
                  " revision_after, result, reason, tool_exit_code, tool_words, readback_sha256,"
                  " first_difference, identify_ms, write_ms, return_ms, readback_ms)"
                  " SELECT ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"
                  " WHERE EXISTS (SELECT 1 FROM attempt_starts WHERE id = ?)"
                  " AND NOT EXISTS (SELECT 1 FROM attempt_ends WHERE id = ?)"),
              {id, time_value(ended), text_value(end.product), number_value(end.product_type),
               text_value(end.revision_before), text_value(end.revision_after),
               attempt_result_name(end.result), text_value(end.reason),
               number_value(end.tool_exit_code), text_value(end.tool_words),
               text_value(end.readback_sha256), number_value(end.first_difference),
               number_value(end.phases.identify_ms), number_value(end.phases.write_ms),
               number_value(end.phases.return_ms), number_value(end.phases.readback_ms), id, id});
    if (written != 0)
        return written == 1;
    const bool begun = has_row(QStringLiteral("SELECT 1 FROM attempt_starts WHERE id = ?"), id);
    return failed(not_kept, begun ? QStringLiteral("attempt %1 has ended already").arg(id)
                                  : QStringLiteral("no attempt %1 was begun").arg(id));
}

bool RecordStore::mark_sent(const QString& id)
{
    // A duplicate is ignored, and so is an id without a start, which is told apart below.
    const int written =
        write(QStringLiteral("INSERT OR IGNORE INTO attempt_sent (id, sent_ms) SELECT ?, ?"
                             " WHERE EXISTS (SELECT 1 FROM attempt_starts WHERE id = ?)"),
              {id, time_value(QDateTime::currentDateTimeUtc()), id});
    if (written < 0)
        return false;
    if (written == 0 && !has_row(QStringLiteral("SELECT 1 FROM attempt_sent WHERE id = ?"), id))
        return failed(not_kept, QStringLiteral("no attempt %1 was begun").arg(id));
    return true;
}

bool RecordStore::write_all(const QString& statement, const QList<QVariantList>& rows)
{
    QMutexLocker writing(&write_lock);
    RecordConnection connection(file);
    if (!connect(connection, not_kept))
        return false;
    if (!connection.run(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(not_kept, connection.cause());
    QSqlQuery query(connection.database());
    for (const QVariantList& values : rows) {
        if (!connection.run(query, statement, values)) {
            const QString cause = connection.cause();
            connection.run(QStringLiteral("ROLLBACK"));
            return failed(not_kept, cause);
        }
    }
    if (!connection.run(QStringLiteral("COMMIT")))
        return failed(not_kept, connection.cause());
    return true;
}

bool RecordStore::mark_sent(const QStringList& ids)
{
    const QVariant now = time_value(QDateTime::currentDateTimeUtc());
    QList<QVariantList> rows;
    for (const QString& id : ids)
        rows.append({id, now, id});
    return write_all(QStringLiteral("INSERT OR IGNORE INTO attempt_sent (id, sent_ms) SELECT ?, ?"
                                    " WHERE EXISTS (SELECT 1 FROM attempt_starts WHERE id = ?)"),
                     rows);
}

QList<AttemptRecord> RecordStore::waiting(bool* ok) const
{
    HistoryFilter unsent;
    unsent.unsent_only = true;
    QList<AttemptRecord> found = records(unsent, ok);
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const AttemptRecord& record) {
                                   return record.result() == AttemptResult::running;
                               }),
                found.end());
    return found;
}

bool RecordStore::set_setting(const QString& name, const QString& value)
{
    return write(QStringLiteral("INSERT INTO settings (name, value, set_ms) VALUES (?, ?, ?)"),
                 {name, text_value(value), time_value(QDateTime::currentDateTimeUtc())}) == 1;
}

QString RecordStore::setting(const QString& name, bool* ok) const
{
    if (ok)
        *ok = false;
    RecordConnection connection(file);
    if (!connect(connection, not_read))
        return {};
    QSqlQuery query(connection.database());
    if (!connection.run(query,
                        QStringLiteral("SELECT value FROM settings WHERE name = ?"
                                       " ORDER BY seq DESC LIMIT 1"),
                        {name})) {
        failed(not_read, connection.cause());
        return {};
    }
    QString value = query.next() ? query.value(0).toString() : QString();
    if (!connection.read_to_end(query)) {
        failed(not_read, connection.cause());
        return {};
    }
    if (ok)
        *ok = true;
    return value;
}

bool RecordStore::has_row(const QString& statement, const QString& id) const
{
    RecordConnection connection(file);
    if (!connection.open())
        return false;
    QSqlQuery query(connection.database());
    return connection.run(query, statement, {id}) && query.next();
}

QList<AttemptRecord> RecordStore::records(const HistoryFilter& filter, bool* ok) const
{
    if (ok)
        *ok = false;
    RecordConnection connection(file);
    if (!connect(connection, not_read))
        return {};
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    const bool any_serial = filter.serial.isEmpty();
    const bool any_time = !filter.since.isValid();
    if (!connection.run(query, select_records,
                        {any_serial, any_serial ? QString() : filter.serial, any_time,
                         any_time ? qint64(0) : filter.since.toMSecsSinceEpoch(),
                         !filter.unsent_only})) {
        failed(not_read, connection.cause());
        return {};
    }
    QList<AttemptRecord> found;
    while (query.next()) {
        AttemptRecord record = record_at(query);
        // The result of an unfinished attempt is known only once its process is asked.
        if (!filter.result || record.result() == *filter.result)
            found << record;
    }
    if (!connection.read_to_end(query)) {
        failed(not_read, connection.cause());
        return {};
    }
    if (ok)
        *ok = true;
    return found;
}
