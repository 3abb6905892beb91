/*
 * Keeps the attempts' records and the shared settings in a local SQLite file, building its SQL and
 * its value conversions from the table of record fields. An attempt gains rows as it goes: begin()
 * inserts its start, finish() its end, mark_sent() the note that it was sent, and records() joins
 * the three back into one AttemptRecord. open() has to succeed first, since it migrates the file;
 * after that each call works on a short connection of its own. write_lock lets one writer of this
 * store through at a time, while state_lock guards the opened flag and the text of the last
 * failure.
 */
#include "records/record_store.h"

#include "records/process_alive.h"
#include "records/record_connection.h"
#include "records/record_fields.h"
#include "records/record_schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>
#include <QVariant>

#include <algorithm>

namespace {

// The words that error() puts before the cause: not_kept for opening and writing, not_read for
// reading.
const QString not_kept = QStringLiteral("Records are not kept");
const QString not_read = QStringLiteral("Records cannot be read");

// What is not known is NULL in the file, never an empty text or a -1 that a query could
// mistake for a value.
QVariant text_value(const QString& text)
{
    // Settings pass through here too: an empty value is written as a NULL row, which setting()
    // reads back as an empty text.
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}

QVariant number_value(qint64 number)
{
    // Zero is a known value and stays 0. Anything below zero becomes NULL and comes back from
    // field_value() as -1, so -1 survives the round trip.
    return number < 0 ? QVariant(QVariant::LongLong) : QVariant(number);
}

// Milliseconds since the epoch, whatever zone the time is held in: one second past the start of
// 1970 in UTC gives 1000. An invalid time gets no NULL here, so begin() and finish() fill in
// started and ended beforehand; their columns are NOT NULL.
QVariant time_value(const QDateTime& time)
{
    return time.toMSecsSinceEpoch();
}

// A field's value as its local column holds it.
QVariant column_value(const RecordField& field, const AttemptRecord& record)
{
    QVariant value = field.get(record);
    switch (field.kind) {
    case FieldKind::text:
        return text_value(value.toString());
    case FieldKind::number:
        return number_value(value.toLongLong());
    case FieldKind::time:
        return time_value(value.toDateTime());
    case FieldKind::result:
        // The result's name goes in as it is, without turning an empty text into NULL.
        break;
    }
    return value;
}

// A local column's value as the field holds it.
QVariant field_value(const RecordField& field, const QVariant& column)
{
    switch (field.kind) {
    case FieldKind::number:
        // toLongLong() makes 0 of a NULL, which would pass for a known value, so NULL is turned
        // into -1 first.
        return column.isNull() ? qint64(-1) : column.toLongLong();
    case FieldKind::time:
        // started_ms and ended_ms are NOT NULL, and record_at() skips the end's fields when there
        // is no end row, so neither arrives here as NULL.
        return QDateTime::fromMSecsSinceEpoch(column.toLongLong(), Qt::UTC);
    case FieldKind::text:
    case FieldKind::result:
        break;
    }
    // A NULL text becomes an empty QString, which is how a text field says not known.
    return column.toString();
}

// The alias in front (s.id, s.started_ms) is needed because id is a column of all the joined
// tables, and a bare name would be ambiguous.
QStringList columns_of(FieldPart part, const QString& table)
{
    QStringList columns;
    for (const RecordField& field : record_fields_of(part))
        columns << table + QLatin1Char('.') + field.local_column();
    return columns;
}

// Every field of both tables, and what tells a record's state: whether it has an end, whether
// it was sent, and which process wrote its start.
QString select_records()
{
    // The five marks are bound by position in records(). Each "? OR" pair switches its condition
    // off when its first value is true, so one statement serves every filter. The LEFT JOINs keep
    // attempts that have no end or were not sent, and as id is the primary key of both joined
    // tables, an attempt still gives one row. NOCASE lets ab12 find AB12, as in the index by
    // serial; rowid puts starts of the same millisecond in the order they were written.
    return QStringLiteral("SELECT ") +
           (columns_of(FieldPart::start, QStringLiteral("s")) +
            columns_of(FieldPart::end, QStringLiteral("e")))
               .join(QStringLiteral(", ")) +
           QStringLiteral(
               ", s.host, s.pid, e.id IS NOT NULL AS has_end, t.id IS NOT NULL AS was_sent"
               " FROM attempt_starts s"
               " LEFT JOIN attempt_ends e ON e.id = s.id"
               " LEFT JOIN attempt_sent t ON t.id = s.id"
               " WHERE (? OR s.serial = ? COLLATE NOCASE)"
               " AND (? OR s.started_ms >= ?)"
               " AND (? OR t.id IS NULL)"
               " ORDER BY s.started_ms, s.rowid");
}

// Where each column of select_records is, by name, looked up once per query.
class RecordColumns
{
public:
    // The lookup uses bare column names, so a start field and an end field may not share one:
    // indexOf() would give the first for both. The same holds for host, pid, has_end and was_sent.
    explicit RecordColumns(const QSqlRecord& row)
    {
        for (const RecordField& field : record_fields())
            fields << qMakePair(field, row.indexOf(field.local_column()));
        host = row.indexOf(QStringLiteral("host"));
        pid = row.indexOf(QStringLiteral("pid"));
        has_end = row.indexOf(QStringLiteral("has_end"));
        was_sent = row.indexOf(QStringLiteral("was_sent"));
    }

    AttemptRecord record_at(const QSqlQuery& query) const
    {
        AttemptRecord record;
        // This is read first because the loop leaves out the end's fields by it. The loop in turn
        // has to come before process_alive(), which is given the start time that it sets.
        record.ended = query.value(has_end).toBool();
        for (const auto& [field, column] : fields) {
            // An attempt that has not ended has an end of nothing but defaults.
            if (field.part == FieldPart::end && !record.ended)
                continue;
            field.set(record, field_value(field, query.value(column)));
        }
        if (!record.ended) {
            // Only a process on this machine can be asked; one elsewhere is taken for lost.
            record.writer_running =
                query.value(host).toString() == QSysInfo::machineHostName() &&
                process_alive(query.value(pid).toLongLong(), record.start.started);
        }
        record.sent = query.value(was_sent).toBool();
        return record;
    }

private:
    QList<QPair<RecordField, int>> fields;
    int host = -1;
    int pid = -1;
    int has_end = -1;
    int was_sent = -1;
};

// "INSERT INTO table (column, ...)": the values follow.
QString insert_into(const QString& table, const QStringList& columns)
{
    return QStringLiteral("INSERT INTO %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
}

// Bare names, as the column list of an INSERT takes no alias. The order is that of local_values()
// for the same part, so the nth value belongs to the nth column; whatever a caller adds to one
// list it must add to the other at the same place.
QStringList local_columns(FieldPart part)
{
    QStringList columns;
    for (const RecordField& field : record_fields_of(part))
        columns << field.local_column();
    return columns;
}

QVariantList local_values(FieldPart part, const AttemptRecord& record)
{
    QVariantList values;
    for (const RecordField& field : record_fields_of(part))
        values << column_value(field, record);
    return values;
}

// A count of 3 gives "?, ?, ?".
QString placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

} // namespace

// Empty when the system names no data folder; open() then refuses with a message of its own.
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

// True once open() has succeeded; nothing here sets it back, so a later failed call does not close
// the store.
bool RecordStore::is_open() const
{
    QMutexLocker lock(&state_lock);
    return opened;
}

// The last failure in full, such as "Records are not kept: <path>: it is a folder". Only a
// successful open() clears it, so a text here does not mean that the latest call failed: go by
// that call's own result.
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

// Notes the failure and returns false, so that a caller can return it directly. It takes
// state_lock, so it is called without that lock held; holding write_lock is fine.
bool RecordStore::failed(const QString& words, const QString& cause) const
{
    QMutexLocker lock(&state_lock);
    failure_words = words;
    failure = QDir::toNativeSeparators(file.isEmpty() ? QStringLiteral("(no data folder)") : file) +
              QStringLiteral(": ") + cause;
    return false;
}

// May be called again after a failure, as the sender does at each round until the file serves.
// Every step that can fail comes before opened is set.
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
    // ExistingOnly keeps the probe from creating the file; a file that does not exist yet skips it
    // and is made by the connection.
    if (info.exists() && !probe.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return failed(not_kept, QStringLiteral("it may not be written (a read-only file or "
                                               "folder)"));
    probe.close();

    RecordConnection connection(file);
    QString cause;
    if (!connection.open())
        return failed(not_kept, connection.cause());
    // This comes before the journal mode for two reasons: a file of a newer version is refused
    // before anything in it is changed, and SQLite cannot switch to WAL inside a transaction,
    // which migrate_records() has ended by the time it returns.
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

// Opens the caller's connection, but only on a store that open() has brought up to date. If open()
// failed earlier its cause is kept, as it says more than that the records were not opened.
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

// Runs one statement and returns the rows it inserted: 1 when written, 0 when the statement's own
// conditions held it back, -1 on a failure, with the error noted. Callers need 0 and -1 apart,
// because only 0 leaves the cause for them to find.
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

// Fills in a missing id, start time and station in the caller's own start, so that the caller has
// the id that finish() needs. An id already in the file breaks the primary key, and the result is
// false.
bool RecordStore::begin(AttemptStart& start)
{
    if (start.id.isEmpty())
        start.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    start.started =
        start.started.isValid() ? start.started.toUTC() : QDateTime::currentDateTimeUtc();
    if (start.station.isEmpty())
        start.station = QSysInfo::machineHostName();
    AttemptRecord record;
    record.start = start;
    // host and pid are no record fields, so they are added by hand, last in both lists. station
    // may be the caller's text, but host is this machine's name, which record_at() compares before
    // it asks about the pid.
    const QStringList columns = local_columns(FieldPart::start) +
                                QStringList{QStringLiteral("host"), QStringLiteral("pid")};
    return write(insert_into(QStringLiteral("attempt_starts"), columns) +
                     QStringLiteral(" VALUES (%1)").arg(placeholders(columns.size())),
                 local_values(FieldPart::start, record) +
                     QVariantList{QSysInfo::machineHostName(),
                                  QCoreApplication::applicationPid()}) == 1;
}

bool RecordStore::finish(const QString& id, const AttemptEnd& end)
{
    AttemptRecord record;
    record.ended = true;
    record.end = end;
    if (!record.end.ended.isValid())
        record.end.ended = QDateTime::currentDateTimeUtc();
    // The id belongs to the start's fields, so it is put in front of the end's. The values follow
    // the marks: id, the end's fields, then id twice for the conditions. With 15 end fields that
    // makes 16 marks in the SELECT and 18 values.
    const QStringList columns = QStringList{QStringLiteral("id")} + local_columns(FieldPart::end);
    // The conditions refuse an end without its start, or a second end, in the same statement
    // as the insert: a record's end is written once.
    const int written =
        write(insert_into(QStringLiteral("attempt_ends"), columns) +
                  QStringLiteral(" SELECT %1").arg(placeholders(columns.size())) +
                  QStringLiteral(" WHERE EXISTS (SELECT 1 FROM attempt_starts WHERE id = ?)"
                                 " AND NOT EXISTS (SELECT 1 FROM attempt_ends WHERE id = ?)"),
              QVariantList{id} + local_values(FieldPart::end, record) + QVariantList{id, id});
    // 1 is success, and -1 has its error noted already. Only 0, an insert that the conditions
    // refused, goes on to find out which of them it was.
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
    // No row inserted is still a success when the id was marked before, so marking twice does no
    // harm and keeps the first time.
    if (written == 0 && !has_row(QStringLiteral("SELECT 1 FROM attempt_sent WHERE id = ?"), id))
        return failed(not_kept, QStringLiteral("no attempt %1 was begun").arg(id));
    return true;
}

// Runs the statement once for each row in one transaction, so either all rows are kept or none. No
// rows at all is a success.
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
            // Copied before the ROLLBACK, which runs on the same connection and could replace the
            // cause.
            const QString cause = connection.cause();
            connection.run(QStringLiteral("ROLLBACK"));
            return failed(not_kept, cause);
        }
    }
    if (!connection.run(QStringLiteral("COMMIT")))
        return failed(not_kept, connection.cause());
    return true;
}

// The ids share one time and one transaction. Unlike the call for a single id, this one passes
// over an id that was never begun and still returns true, as the inserted rows are not counted.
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
    // A running attempt will still get its end, so it is held back. An unfinished one whose
    // process is gone stays in the list, and the order of records() is kept.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const AttemptRecord& record) {
                                   return record.result() == AttemptResult::running;
                               }),
                found.end());
    return found;
}

// A change is a new row, since the table's triggers refuse an UPDATE.
bool RecordStore::set_setting(const QString& name, const QString& value)
{
    return write(QStringLiteral("INSERT INTO settings (name, value, set_ms) VALUES (?, ?, ?)"),
                 {name, text_value(value), time_value(QDateTime::currentDateTimeUtc())}) == 1;
}

// An empty text with *ok true means that the setting was never made or was cleared; with *ok false
// the file could not be read. The highest seq decides, not set_ms, so a clock set back does not
// bring an old value forward: after row 3 with a value and row 7 with NULL, the setting is empty.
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
    // next() returns false on an error as well as at the end, so the value is given out only when
    // read_to_end() succeeds.
    if (!connection.read_to_end(query)) {
        failed(not_read, connection.cause());
        return {};
    }
    if (ok)
        *ok = true;
    return value;
}

// Goes past connect() and failed(), so it leaves the noted error alone and the caller words its
// own. False covers a lookup that failed as well as a row that is not there.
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
    // Has to be set before the query runs; Qt then need not keep the rows already passed.
    query.setForwardOnly(true);
    // An empty serial or an invalid time means no limit. For a filter of unsent_only alone the
    // five values are true, an empty text, true, 0 and false, which leaves only "t.id IS NULL" in
    // force.
    const bool any_serial = filter.serial.isEmpty();
    const bool any_time = !filter.since.isValid();
    if (!connection.run(query, select_records(),
                        {any_serial, any_serial ? QString() : filter.serial, any_time,
                         any_time ? qint64(0) : filter.since.toMSecsSinceEpoch(),
                         !filter.unsent_only})) {
        failed(not_read, connection.cause());
        return {};
    }
    QList<AttemptRecord> found;
    // The columns are known only after the query has run, so this cannot move above it.
    const RecordColumns columns(query.record());
    while (query.next()) {
        AttemptRecord record = columns.record_at(query);
        // The result of an unfinished attempt is known only once its process is asked.
        if (!filter.result || record.result() == *filter.result)
            found << record;
    }
    // A read that breaks off part way gives an empty list and *ok false, so that the rows found so
    // far are not taken for the whole history.
    if (!connection.read_to_end(query)) {
        failed(not_read, connection.cause());
        return {};
    }
    if (ok)
        *ok = true;
    return found;
}
