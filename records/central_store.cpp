#include "records/central_store.h"

#include "records/record_fields.h"
#include "records/record_store.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

const QString driver = QStringLiteral("QPSQL");

// Where the driver comes from, for the message when it is missing: a package on Linux, two
// files beside the program on Windows (the driver cannot load without PostgreSQL's client
// library either).
#ifdef Q_OS_WIN
const QString driver_source = QStringLiteral("sqldrivers\\qsqlpsql.dll and libpq.dll");
#else
const QString driver_source = QStringLiteral("Debian: libqt5sql5-psql");
#endif

// Big enough that thousands of waiting records take a few round trips, small enough that a
// server lost in the middle costs little to send again.
constexpr int batch_size = 500;

QAtomicInteger<quint64> connections_made;

// The central table's columns: the start's fields, then the end's.
QList<RecordField> central_fields()
{
    return record_fields_of(FieldPart::start) + record_fields_of(FieldPart::end);
}

// One row per attempt, with every field of its record; times as the server keeps them, and
// when the server took the record from its station.
QString create_table()
{
    QStringList columns;
    for (const RecordField& field : central_fields())
        columns << QStringLiteral("%1 %2").arg(QLatin1String(field.column),
                                               QLatin1String(field.postgres_type));
    columns << QStringLiteral("received TIMESTAMPTZ NOT NULL DEFAULT now()");
    return QStringLiteral("CREATE TABLE IF NOT EXISTS unit_attempts (%1)")
        .arg(columns.join(QStringLiteral(", ")));
}

// A server whose table an older program made gets the fields added since.
QStringList add_later_columns()
{
    QStringList statements;
    for (const RecordField& field : central_fields()) {
        if (field.since_version > 1)
            statements << QStringLiteral("ALTER TABLE unit_attempts ADD COLUMN IF NOT EXISTS %1 %2")
                              .arg(QLatin1String(field.column), QLatin1String(field.postgres_type));
    }
    return statements;
}

QString insert_record()
{
    QStringList columns;
    QStringList values;
    for (const RecordField& field : central_fields()) {
        columns << QLatin1String(field.column);
        values << (field.kind == FieldKind::time ? QStringLiteral("CAST(? AS TIMESTAMPTZ)")
                                                 : QStringLiteral("?"));
    }
    return QStringLiteral("INSERT INTO unit_attempts (%1) VALUES (%2) ON CONFLICT (id) DO NOTHING")
        .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

// Two stations that start on a new server at once may both make the table; the second one's
// attempt fails once and then finds it.
bool make_table(QSqlQuery& query)
{
    if (!query.exec(create_table()) && !query.exec(create_table()))
        return false;
    for (const QString& statement : add_later_columns()) {
        if (!query.exec(statement))
            return false;
    }
    return true;
}

// ---- The views for a line's own tools ------------------------------------------------------
// Dashboards, reports and spreadsheets read these instead of the table. A view's columns may
// only grow at its end (CREATE OR REPLACE VIEW keeps the ones it has, in their order), so the
// columns that a later program adds come last, and a program that finds a view with every
// column of its own (an older program after a newer one) leaves it as it is.

struct CentralView
{
    QString name;
    QStringList columns;
    QString select; // the view's query, giving the columns in that order
};

// The fields in the order that their columns were added: those of the first version in the
// table's order, then each later version's.
QList<RecordField> fields_as_added()
{
    QList<RecordField> fields = central_fields();
    std::stable_sort(fields.begin(), fields.end(), [](const RecordField& a, const RecordField& b) {
        return a.since_version < b.since_version;
    });
    return fields;
}

// A unit's last attempt, by its start, with every field of its record; serials that differ in
// case only are one unit, as in vfu history.
CentralView last_attempt_view()
{
    CentralView view{QStringLiteral("unit_attempts_last_per_serial"), {}, {}};
    for (const RecordField& field : fields_as_added())
        view.columns << QLatin1String(field.column);
    view.select = QStringLiteral("SELECT DISTINCT ON (upper(serial)) %1 FROM unit_attempts"
                                 " WHERE serial IS NOT NULL"
                                 " ORDER BY upper(serial), started DESC, id DESC")
                      .arg(view.columns.join(QStringLiteral(", ")));
    return view;
}

// The results that a record on the server can have: a running attempt is not sent.
QStringList sent_result_names()
{
    QStringList names = attempt_result_names();
    names.removeAll(attempt_result_name(AttemptResult::running));
    return names;
}

// The attempts that each station started in each hour (in UTC, whatever the session's time
// zone), in all and by their result.
CentralView per_hour_view()
{
    CentralView view{
        QStringLiteral("unit_attempts_per_station_hour"),
        {QStringLiteral("station"), QStringLiteral("hour"), QStringLiteral("attempts")},
        {}};
    QStringList counts{QStringLiteral("count(*)")};
    for (const QString& result : sent_result_names()) {
        view.columns << result;
        counts << QStringLiteral("count(*) FILTER (WHERE result = '%1')").arg(result);
    }
    QStringList selected{QStringLiteral("station"),
                         QStringLiteral("date_trunc('hour', started AT TIME ZONE 'UTC')"
                                        " AT TIME ZONE 'UTC'")};
    selected << counts;
    for (int i = 0; i < selected.size(); ++i)
        selected[i] += QStringLiteral(" AS ") + view.columns.at(i);
    view.select = QStringLiteral("SELECT %1 FROM unit_attempts GROUP BY 1, 2")
                      .arg(selected.join(QStringLiteral(", ")));
    return view;
}

// The view's columns on the server, in their order; none when there is no such view.
bool view_columns(QSqlQuery& query, const QString& name, QStringList* columns)
{
    if (!query.exec(QStringLiteral("SELECT attname FROM pg_attribute"
                                   " WHERE attrelid = to_regclass('%1') AND attnum > 0"
                                   " AND NOT attisdropped ORDER BY attnum")
                        .arg(name)))
        return false;
    while (query.next())
        *columns << query.value(0).toString();
    return true;
}

// As with the table, two stations that make a view at once: the second one's attempt fails
// once and then finds it.
bool make_view(QSqlQuery& query, const CentralView& view)
{
    QStringList found;
    if (!view_columns(query, view.name, &found))
        return false;
    if (found.mid(0, view.columns.size()) == view.columns)
        return true;
    const QString statement =
        QStringLiteral("CREATE OR REPLACE VIEW %1 AS %2").arg(view.name, view.select);
    return query.exec(statement) || query.exec(statement);
}

bool make_views(QSqlQuery& query)
{
    return make_view(query, per_hour_view()) && make_view(query, last_attempt_view());
}

// ---------------------------------------------------------------------------------------------

// Unknown values are NULL on the server too.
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
    if (!time.isValid())
        return QVariant(QVariant::String);
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QVariantList record_values(const AttemptRecord& record)
{
    QVariantList values;
    for (const RecordField& field : central_fields()) {
        // An interrupted attempt has no end: only its result.
        if (field.part == FieldPart::end && !record.ended && field.kind != FieldKind::result) {
            values << QVariant(field.kind == FieldKind::number ? QVariant::LongLong
                                                               : QVariant::String);
            continue;
        }
        const QVariant value = field.get(record);
        switch (field.kind) {
        case FieldKind::text:
            values << text_value(value.toString());
            break;
        case FieldKind::number:
            values << number_value(value.toLongLong());
            break;
        case FieldKind::time:
            values << time_value(value.toDateTime());
            break;
        case FieldKind::result:
            values << value;
            break;
        }
    }
    return values;
}

// What the server said, or the driver where the server said nothing, in one line.
QString server_words(const QSqlError& error)
{
    const QString text = one_line_server_words(
        error.databaseText().isEmpty() ? error.driverText() : error.databaseText());
    return text.isEmpty() ? QStringLiteral("the server gave no reason") : text;
}

} // namespace

QString one_line_server_words(const QString& text)
{
    QString joined;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString words = line.simplified();
        if (words.isEmpty())
            continue;
        if (!joined.isEmpty()) {
            static const QString sentence_ends = QStringLiteral(".?!:;,");
            joined +=
                sentence_ends.contains(joined.back()) ? QStringLiteral(" ") : QStringLiteral("; ");
        }
        joined += words;
    }
    return joined;
}

bool CentralStore::available(QString* cause)
{
    if (QSqlDatabase::isDriverAvailable(driver))
        return true;
    if (cause)
        *cause = QStringLiteral("Qt's PostgreSQL driver is not installed (%1)").arg(driver_source);
    return false;
}

CentralStore::CentralStore(CentralAddress address, int timeout_s)
    : address(std::move(address)), timeout_s(timeout_s),
      name(QStringLiteral("vfu-central-%1").arg(connections_made.fetchAndAddRelaxed(1)))
{
}

CentralStore::~CentralStore()
{
    disconnect();
}

bool CentralStore::fail(const QString& cause)
{
    failure = cause;
    return false;
}

void CentralStore::disconnect()
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    connected = false;
}

bool open_central_connection(const CentralAddress& address, int timeout_s, const QString& name,
                             QString* cause)
{
    if (!CentralStore::available(cause))
        return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    // The driver's plugin can be there without the client library that it loads.
    if (!db.isValid()) {
        *cause = QStringLiteral("Qt's PostgreSQL driver cannot be loaded (%1)").arg(driver_source);
        return false;
    }
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setDatabaseName(address.database);
    db.setUserName(address.user);
    // No password is ever set: libpq finds it in ~/.pgpass, PGPASSFILE or PGPASSWORD.
    db.setConnectOptions(address.connect_options(timeout_s));
    if (!db.open()) {
        *cause = server_words(db.lastError());
        return false;
    }
    QSqlQuery query(db);
    // The server's notices (such as that the table is there already) would go to standard
    // error, past the program's own messages.
    query.exec(QStringLiteral("SET client_min_messages TO warning"));
    return true;
}

bool CentralStore::connect()
{
    if (connected)
        return true;
    disconnect();
    QString cause;
    bool made = open_central_connection(address, timeout_s, name, &cause);
    if (made) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery query(db);
        made = make_table(query) && make_views(query);
        if (!made)
            cause = server_words(query.lastError());
    }
    if (!made) {
        disconnect();
        return fail(cause);
    }
    connected = true;
    return true;
}

bool CentralStore::send(const QList<AttemptRecord>& records)
{
    if (records.isEmpty())
        return true;
    if (!connect())
        return false;
    QString words;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!db.transaction()) {
            words = server_words(db.lastError());
        } else {
            QSqlQuery query(db);
            if (!query.prepare(insert_record()))
                words = server_words(query.lastError());
            for (int i = 0; words.isEmpty() && i < records.size(); ++i) {
                for (const QVariant& value : record_values(records.at(i)))
                    query.addBindValue(value);
                if (!query.exec())
                    words = server_words(query.lastError());
            }
            query = QSqlQuery();
            if (words.isEmpty() && !db.commit())
                words = server_words(db.lastError());
            // A connection lost with the server has nothing to roll back.
            if (!words.isEmpty() && db.isOpen())
                db.rollback();
        }
    }
    if (words.isEmpty())
        return true;
    // The connection may be gone with the server: the next send makes a new one.
    disconnect();
    return fail(words);
}

int CentralStore::send_waiting(RecordStore& local)
{
    bool read = false;
    const QList<AttemptRecord> waiting = local.waiting(&read);
    if (!read) {
        fail(local.error());
        return -1;
    }
    // Nothing to send still asks the server, so that a send says whether it can be reached.
    if (waiting.isEmpty())
        return connect() ? 0 : -1;
    int sent = 0;
    for (int from = 0; from < waiting.size(); from += batch_size) {
        const QList<AttemptRecord> batch = waiting.mid(from, batch_size);
        if (!send(batch))
            return -1;
        QStringList ids;
        for (const AttemptRecord& record : batch)
            ids << record.start.id;
        // Not noted: the server has them, and takes them once more without a second row.
        if (!local.mark_sent(ids)) {
            fail(local.error());
            return -1;
        }
        sent += batch.size();
    }
    return sent;
}
