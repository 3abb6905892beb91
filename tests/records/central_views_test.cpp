// The central store's views, which a line's own tools read, on a PostgreSQL server of the
// test's own: they show what the table holds, counted here from the records sent, and survive
// the next station's connection, a server from before them and views of other programs.
#include "records/central_address.h"
#include "records/central_store.h"
#include "records/record_fields.h"
#include "tests/support/postgres_server.h"

#include <QMap>
#include <QSet>
#include <QtTest>

namespace {

// Sends attempt records to a PostgreSQL server through CentralStore and compares what two views
// return with the same figures worked out in C++ from the records sent. Test rows are short text
// specs that record_of turns into records; hours_of and last_ids_of then model the two views
// independently. One server serves the whole class, and init() drops the table before each row, so
// a test's first send has to make table and views anew. views() checks contents, while migration()
// alters a view between two sends and checks what the second send leaves.
const QString per_hour = QStringLiteral("unit_attempts_per_station_hour");
const QString last_per_serial = QStringLiteral("unit_attempts_last_per_serial");
// The per-hour view's counts, as the README names them.
const QStringList result_columns = {"upgraded", "verified", "refused",
                                    "failed",   "cut",      "interrupted"};

// Stops the program when the address does not parse. QVERIFY is no choice here: on failure it
// returns without a value, which a function returning an address cannot do.
CentralAddress address_of(const PostgresServer& server)
{
    CentralAddress address;
    QString error;
    if (!CentralAddress::parse(server.address(), &address, &error))
        qFatal("%s", qUtf8Printable(error));
    return address;
}

// "id station hh:mm:ss.zzz serial result" (serial "-": none), started on 2025-03-04 in UTC.
AttemptRecord record_of(const QString& spec)
{
    // The five words are read by position, so a spec needs all of them: at() takes no index beyond
    // the end.
    const QStringList words = spec.split(QLatin1Char(' '));
    AttemptRecord record;
    record.start.id = words.at(0);
    record.start.station = words.at(1);
    // The format includes milliseconds so that 09:59:59.999 and 10:00:00.000 can lie on two sides
    // of an hour.
    record.start.started = QDateTime(
        QDate(2025, 3, 4), QTime::fromString(words.at(2), QStringLiteral("HH:mm:ss.zzz")), Qt::UTC);
    if (words.at(3) != QLatin1String("-"))
        record.start.serial = words.at(3);
    // This first value never reaches a record by mistake: a misspelt result in a spec ends the run
    // instead of counting as failed.
    AttemptResult result = AttemptResult::failed;
    if (!attempt_result_from_name(words.at(4), &result))
        qFatal("no result %s", qUtf8Printable(words.at(4)));
    // Interrupted stands for an attempt without an end, so ended is false for it; the end's fields
    // are filled all the same.
    record.ended = result != AttemptResult::interrupted;
    record.end.result = result;
    record.end.ended = record.start.started.addSecs(6);
    record.end.reason = QStringLiteral("reason of ") + record.start.id;
    record.end.phases.write_ms = 4000;
    return record;
}

// The per-hour view's rows as psql prints them, counted from the records.
QStringList hours_of(const QList<AttemptRecord>& records)
{
    // QMap iterates by key, which gives the order of the query's ORDER BY station, hour for the
    // station names used here.
    QMap<QString, QVector<int>> counts; // "station|hour": total, then by result_columns
    for (const AttemptRecord& record : records) {
        const QString key =
            record.start.station + QLatin1Char('|') +
            record.start.started.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:00"));
        // The first use of a key inserts an empty vector, which then gets seven zeros: the total
        // and the six results.
        QVector<int>& row = counts[key];
        if (row.isEmpty())
            row = QVector<int>(result_columns.size() + 1, 0);
        ++row[0];
        // "verified" has index 1 in result_columns and so counts in row[2]. A name missing from
        // that list would give -1 and land on the total in row[0], so the list must name each
        // result the specs use.
        ++row[1 + result_columns.indexOf(attempt_result_name(record.result()))];
    }
    QStringList rows;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // The key already holds the first two columns. In "stations apart in the same hour",
        // bench-2 has one upgraded and one cut, which gives "bench-2|2025-03-04
        // 09:00|2|1|0|0|0|1|0".
        QStringList row{it.key()};
        for (int count : it.value())
            row << QString::number(count);
        rows << row.join(QLatin1Char('|'));
    }
    return rows;
}

// The ids of each serial's last attempt (serials in any case are one), in order of the serial.
QString last_ids_of(const QList<AttemptRecord>& records)
{
    // Keyed by the serial in upper case, so the ids come out in the order of the query's ORDER BY
    // upper(serial).
    QMap<QString, AttemptRecord> last;
    for (const AttemptRecord& record : records) {
        const QString serial = record.start.serial.toUpper();
        if (serial.isEmpty())
            continue;
        // A later start replaces the one held, and at equal starts the greater id does. The order
        // of the list therefore does not matter: an attempt at 09:10 listed after one at 09:30
        // leaves the latter in place.
        const auto found = last.constFind(serial);
        if (found == last.cend() || found->start.started < record.start.started ||
            (found->start.started == record.start.started && found->start.id < record.start.id))
            last[serial] = record;
    }
    QStringList ids;
    for (const AttemptRecord& record : last)
        ids << record.start.id;
    return ids.join(QLatin1Char(','));
}

// The table's columns of the record's fields, in its order.
QStringList field_columns()
{
    QStringList columns;
    for (const FieldPart part : {FieldPart::start, FieldPart::end}) {
        for (const RecordField& field : record_fields_of(part))
            columns << QLatin1String(field.column);
    }
    return columns;
}

} // namespace

class CentralViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void views_data();
    void views();
    void migration_data();
    void migration();

private:
    bool send(const QList<AttemptRecord>& records);
    QStringList columnsOf(const QString& view);
    QString query(const QString& sql);

    PostgresServer server;
};

void CentralViewsTest::initTestCase()
{
    QVERIFY2(CentralStore::available(), "Qt's PostgreSQL driver is missing (libqt5sql5-psql)");
    QVERIFY2(server.start(), qPrintable(server.error()));
    // libpq prefers PGPASSWORD to a password file, so a value from the surrounding shell would
    // hide the server's own file. Both are settled before the first send connects.
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", server.passfile().toLocal8Bit());
}

void CentralViewsTest::init()
{
    bool ok = false;
    // PostgreSQL refuses to drop a table that views depend on unless CASCADE takes them along. IF
    // EXISTS covers the first test, when there is no table yet.
    server.query(QStringLiteral("DROP TABLE IF EXISTS unit_attempts CASCADE"), &ok);
    QVERIFY2(ok, qPrintable(server.error()));
}

bool CentralViewsTest::send(const QList<AttemptRecord>& records)
{
    // A new CentralStore for each call lets a second send within one test play the part of another
    // station connecting.
    CentralStore central(address_of(server));
    const bool sent = central.send(records);
    if (!sent)
        qWarning("send: %s", qUtf8Printable(central.error()));
    return sent;
}

QStringList CentralViewsTest::columnsOf(const QString& view)
{
    // Positive attnum leaves out PostgreSQL's system columns, and sorting by it gives the order in
    // which the view declares its columns. The cast to regclass is an error if there is no such
    // view.
    return query(QStringLiteral(
                     "SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute"
                     " WHERE attrelid = '%1'::regclass AND attnum > 0 AND NOT attisdropped")
                     .arg(view))
        .split(QLatin1Char(','));
}

// A failed statement only logs a warning here; the test fails when the caller compares the output.
QString CentralViewsTest::query(const QString& sql)
{
    bool ok = false;
    const QString output = server.query(sql, &ok);
    if (!ok)
        qWarning("%s: %s", qUtf8Printable(sql), qUtf8Printable(server.error()));
    return output;
}

void CentralViewsTest::views_data()
{
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("sends");

    QTest::newRow("every result in one hour")
        << QStringList{"a bench-1 09:00:00.000 3276365E3336 upgraded",
                       "b bench-1 09:10:00.000 4B31A0C2D9E7 verified",
                       "c bench-1 09:20:00.000 58F2016A3C44 refused",
                       "d bench-1 09:30:00.000 6A1C33D0E215 failed",
                       "e bench-1 09:40:00.000 7D045A3C9E14 cut",
                       "f bench-1 09:50:00.000 7D055A3C9E15 interrupted"}
        << 1;
    // The first two are a millisecond apart but belong to the hours 09:00 and 10:00 UTC. In
    // views()'s session zone, at +05:30, they are 15:29:59.999 and 15:30:00.000, so a view cutting
    // hours in local time would merge them.
    QTest::newRow("an hour ends on the hour in UTC")
        << QStringList{"a bench-1 09:59:59.999 3276365E3336 failed",
                       "b bench-1 10:00:00.000 3276365E3336 upgraded",
                       "c bench-1 23:59:59.000 4B31A0C2D9E7 upgraded"}
        << 1;
    QTest::newRow("stations apart in the same hour")
        << QStringList{"a bench-1 09:05:00.000 3276365E3336 upgraded",
                       "b bench-2 09:06:00.000 4B31A0C2D9E7 upgraded",
                       "c bench-2 09:07:00.000 58F2016A3C44 cut"}
        << 1;
    // Attempt b is the last of its serial though written in lower case and listed before c; the
    // expected ids are "b,d".
    QTest::newRow("a serial's last attempt, in any case")
        << QStringList{"a bench-1 09:00:00.000 3276365E3336 cut",
                       "b bench-2 09:30:00.000 3276365e3336 upgraded",
                       "c bench-1 09:10:00.000 3276365E3336 failed",
                       "d bench-1 09:20:00.000 4B31A0C2D9E7 verified"}
        << 1;
    QTest::newRow("the same start: the greater id")
        << QStringList{"a bench-1 09:00:00.000 3276365E3336 cut",
                       "b bench-1 09:00:00.000 3276365E3336 upgraded"}
        << 1;
    QTest::newRow("an attempt without a serial counts in its hour only")
        << QStringList{"a bench-1 09:00:00.000 - refused",
                       "b bench-1 09:01:00.000 4B31A0C2D9E7 upgraded"}
        << 1;
    QTest::newRow("a record sent twice counts once")
        << QStringList{"a bench-1 09:00:00.000 3276365E3336 upgraded",
                       "b bench-1 09:01:00.000 4B31A0C2D9E7 failed"}
        << 2;
}

// The views give what the records sent hold, whatever time zone the reader's session has.
void CentralViewsTest::views()
{
    QFETCH(QStringList, records);
    QFETCH(int, sends);

    QList<AttemptRecord> sent;
    for (const QString& spec : records)
        sent << record_of(spec);
    for (int i = 0; i < sends; ++i)
        QVERIFY(send(sent));

    // The setting lasts only as long as its session, so it goes in the same call as the SELECT.
    // The hour is turned back to UTC for printing, to match the keys of hours_of.
    const QString hours =
        query(QStringLiteral("SET TimeZone = 'Asia/Kolkata'; SELECT station, to_char(hour AT TIME "
                             "ZONE 'UTC', 'YYYY-MM-DD HH24:MI'), attempts, %1 FROM %2"
                             " ORDER BY station, hour")
                  .arg(result_columns.join(QStringLiteral(", ")), per_hour));
    QCOMPARE(hours.split(QLatin1Char('\n')), hours_of(sent));

    QCOMPARE(query(QStringLiteral("SELECT string_agg(id, ',' ORDER BY upper(serial)) FROM %1")
                       .arg(last_per_serial)),
             last_ids_of(sent));
    // Each row of the last attempts is its record's row of the table, in every field.
    QStringList same;
    // Unlike "=", IS NOT DISTINCT FROM holds for two nulls; with "=" a field that is null on both
    // sides would drop its row from the count.
    for (const QString& column : field_columns())
        same << QStringLiteral("l.%1 IS NOT DISTINCT FROM t.%1").arg(column);
    // Counts the view's rows that equal the table's row of the same id. A view that mixed fields
    // of two attempts would fall short of the number of serials.
    QCOMPARE(query(QStringLiteral("SELECT count(*) FROM %1 l JOIN unit_attempts t USING (id)"
                                  " WHERE %2")
                       .arg(last_per_serial, same.join(QStringLiteral(" AND ")))),
             QString::number(last_ids_of(sent).split(QLatin1Char(',')).size()));
}

void CentralViewsTest::migration_data()
{
    // migration() runs it under the role vfu: PostgreSQL lets a view be replaced only with its
    // owner's rights, so one made by another role would fail for that reason instead.
    QTest::addColumn<QString>("before"); // run on the server after a first send
    QTest::addColumn<QString>("later");  // a column of a newer program that must stay

    QTest::newRow("the next station's connection") << ""
                                                   << "";
    QTest::newRow("a server from before the views")
        << "DROP VIEW unit_attempts_per_station_hour, unit_attempts_last_per_serial"
        << "";
    // This view also lists every attempt instead of the last per serial, so adding columns is not
    // enough: its query has to be replaced too.
    QTest::newRow("a view of an older program, with fewer columns")
        << "DROP VIEW unit_attempts_last_per_serial; CREATE VIEW unit_attempts_last_per_serial "
           "AS SELECT id, started FROM unit_attempts"
        << "";
    // migration() puts the table's field columns in place of %1. The extra column comes last
    // because CREATE OR REPLACE VIEW can only append columns.
    QTest::newRow("a view of a newer program, with a column more")
        << "CREATE OR REPLACE VIEW unit_attempts_last_per_serial AS SELECT %1, "
           "1 AS later_field FROM unit_attempts"
        << "later_field";
}

// Once the views are there, a station's connection leaves them working; a view that lacks
// columns of this program gets them, at its end; one with a column more is left to its program.
void CentralViewsTest::migration()
{
    QFETCH(QString, before);
    QFETCH(QString, later);

    const QList<AttemptRecord> first = {
        record_of("a bench-1 09:00:00.000 3276365E3336 cut"),
        record_of("b bench-1 09:10:00.000 4B31A0C2D9E7 upgraded"),
    };
    QVERIFY(send(first));
    // As the stations' user, who owns what the programs made.
    if (!before.isEmpty())
        query(QStringLiteral("SET ROLE vfu; ") +
              before.replace(QStringLiteral("%1"), field_columns().join(QStringLiteral(", "))));
    // Attempt b is sent again and must count once, so the hours add up to 3 and not 4. Attempt c
    // follows a on the same serial, which makes the last attempts b and c.
    const QList<AttemptRecord> second = {
        first.at(1),
        record_of("c bench-2 10:00:00.000 3276365E3336 upgraded"),
    };
    QVERIFY(send(second));

    QStringList columns = field_columns();
    if (!later.isEmpty())
        columns << later;
    // Compared as sets because a view that was extended has its new columns after the old ones,
    // which need not be the table's order.
    const QStringList found = columnsOf(last_per_serial);
    QCOMPARE(QSet<QString>(found.cbegin(), found.cend()),
             QSet<QString>(columns.cbegin(), columns.cend()));
    // The columns that a view had keep their places.
    QCOMPARE(found.mid(0, 2), (QStringList{"id", "started"}));
    QCOMPARE(columnsOf(per_hour), QStringList({"station", "hour", "attempts"}) + result_columns);
    QCOMPARE(query(QStringLiteral("SELECT sum(attempts) FROM %1").arg(per_hour)),
             QStringLiteral("3"));
    // The newer program's view, left as it is, selects all attempts, a included, so "b,c" holds
    // only for the other rows.
    if (later.isEmpty())
        QCOMPARE(query(QStringLiteral("SELECT string_agg(id, ',' ORDER BY id) FROM %1")
                           .arg(last_per_serial)),
                 QStringLiteral("b,c"));
}

QTEST_GUILESS_MAIN(CentralViewsTest)
#include "central_views_test.moc"
