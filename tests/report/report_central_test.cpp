// The report's figures from the line's PostgreSQL server (a server of the test's own): the
// stations' generated records sent as the programs send them, then counted by the report
// against the server's own counts; a server that no station has sent to yet, and one that
// cannot be reached.
#include "records/central_address.h"
#include "records/central_store.h"
#include "records/record_store.h"
#include "report/central_figures.h"
#include "report/local_figures.h"
#include "tests/support/postgres_server.h"
#include "tests/support/record_generator.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

#ifdef VFU_REPORT_SANITIZED
// How many records figures() generates. send_waiting() must return the same number there, so both
// uses share this constant.
constexpr int attempts = 200;
#else
constexpr int attempts = 1000;
#endif

// A text that does not parse only logs a warning here. The address comes back as parse() left it,
// and the failure has to show in the caller's own checks.
CentralAddress address_of(const QString& text)
{
    CentralAddress address;
    QString error;
    if (!CentralAddress::parse(text, &address, &error))
        qWarning() << error;
    return address;
}

// Qt::ISODate on a UTC time ends in Z, as in 2026-12-15T00:00:00Z, which names the zone in the
// literal itself. It drops milliseconds, so bounds should be whole seconds.
QString sql_time(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

} // namespace

class ReportCentralTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs the slots in the order declared here. This one must stay before figures(),
    // which sends records to the same server, because it expects no unit_attempts table yet.
    void serverWithoutRecords();
    void figures_data();
    void figures();
    void unreachable();

private:
    // Takes an SQL condition without the word WHERE. Gives -1 when the query fails, which no real
    // count can equal.
    qint64 server_count(const QString& where);

    PostgresServer server;
    QTemporaryDir folder{QDir(QStringLiteral("/dev/shm")).exists()
                             ? QStringLiteral("/dev/shm/vfu-report-XXXXXX")
                             : QDir::tempPath() + QStringLiteral("/vfu-report-XXXXXX")};
};

void ReportCentralTest::initTestCase()
{
    QVERIFY2(CentralStore::available(), "Qt's PostgreSQL driver is missing (libqt5sql5-psql)");
    QVERIFY2(server.start(), qPrintable(server.error()));
    // libpq prefers PGPASSWORD to a password file, so a value left in the developer's environment
    // would override the test server's passfile set next.
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", server.passfile().toLocal8Bit());
}

void ReportCentralTest::serverWithoutRecords()
{
    ReportFigures figures;
    // A value that no count can have: the 0 expected below must then come from
    // count_central_figures(), not from the initial state.
    figures.attempts = -1;
    QString cause;
    QVERIFY2(count_central_figures(address_of(server.address()), {}, &figures, &cause),
             qPrintable(cause));
    QCOMPARE(figures.attempts, 0);
    // Reading made nothing on the server.
    QCOMPARE(server.query("SELECT to_regclass('unit_attempts') IS NULL"), QStringLiteral("t"));
}

qint64 ReportCentralTest::server_count(const QString& where)
{
    bool ok = false;
    const QString count = server.query("SELECT count(*) FROM unit_attempts WHERE " + where, &ok);
    return ok ? count.toLongLong() : -1;
}

void ReportCentralTest::figures_data()
{
    QTest::addColumn<QDateTime>("since");
    QTest::addColumn<QDateTime>("until");
    QTest::addColumn<QString>("station");

    // Invalid times and an empty station add no condition, so this row takes all the records.
    QTest::newRow("every station, the week") << QDateTime() << QDateTime() << QString();
    // The period includes its start and excludes its end: an attempt at exactly 00:00 on 16
    // December is outside.
    QTest::newRow("one station, one day")
        << QDateTime(QDate(2026, 12, 15), QTime(0, 0), Qt::UTC)
        << QDateTime(QDate(2026, 12, 16), QTime(0, 0), Qt::UTC) << "bench-3";
}

void ReportCentralTest::figures()
{
    QFETCH(QDateTime, since);
    QFETCH(QDateTime, until);
    QFETCH(QString, station);

    // The three stations' records, sent once for every row.
    static bool sent = false;
    const QString file = folder.filePath(QStringLiteral("records.sqlite"));
    // figures() runs once for each data row, and the rows share one file and one server. The flag
    // is set only after the sending succeeded, since a failed check returns from the function
    // first.
    if (!sent) {
        RecordStore local(file);
        QVERIFY2(local.open(), qPrintable(local.error()));
        GeneratedRecords settings;
        settings.attempts = attempts;
        QString cause;
        QVERIFY2(write_generated_records(local, settings, &cause), qPrintable(cause));
        CentralStore central(address_of(server.address()));
        QCOMPARE(central.send_waiting(local), attempts);
        sent = true;
    }

    const ReportFilter filter{since, until, station};
    ReportFigures figures;
    QString cause;
    QVERIFY2(count_central_figures(address_of(server.address()), filter, &figures, &cause),
             qPrintable(cause));

    // TRUE lets each optional condition begin with AND. The second row gives TRUE AND started >=
    // '2026-12-15T00:00:00Z' AND started < '2026-12-16T00:00:00Z' AND station = 'bench-3'.
    QString where = QStringLiteral("TRUE");
    if (since.isValid())
        where += QStringLiteral(" AND started >= '%1'").arg(sql_time(since));
    if (until.isValid())
        where += QStringLiteral(" AND started < '%1'").arg(sql_time(until));
    if (!station.isEmpty())
        where += QStringLiteral(" AND station = '%1'").arg(station);
    // Without this, a filter that matches nothing would pass the comparisons below as 0 against 0.
    QVERIFY(figures.attempts > 0);
    QCOMPARE(figures.attempts, server_count(where));
    // The cast needs the results to be numbered from 0 to result_count - 1 without gaps.
    for (int r = 0; r < result_count; ++r) {
        const auto result = AttemptResult(r);
        QCOMPARE(
            figures.results[result],
            server_count(where +
                         QStringLiteral(" AND result = '%1'").arg(attempt_result_name(result))));
    }
    bool ok = false;
    // Serials that differ only in case are one unit: ab1 and AB1 count once.
    QCOMPARE(
        figures.units,
        server.query("SELECT count(DISTINCT upper(serial)) FROM unit_attempts WHERE " + where, &ok)
            .toLongLong());
    // The same records read from the station's own file give the same figures.
    ReportFigures local;
    QVERIFY2(count_local_figures(file, filter, &local, &cause), qPrintable(cause));
    QCOMPARE(figures.first_pass_units, local.first_pass_units);
    QCOMPARE(figures.busiest_hour_units, local.busiest_hour_units);
    QCOMPARE(figures.reasons, local.reasons);
    // Only the lengths of the two lists are compared, not their entries.
    QCOMPARE(figures.to_look_at.size(), local.to_look_at.size());
    QCOMPARE(figures.carried, local.carried);
}

void ReportCentralTest::unreachable()
{
    // A port on the loopback where nothing listens.
    const CentralAddress address =
        address_of(QStringLiteral("postgresql://vfu@127.0.0.1:9/records?connect_timeout=2"));
    ReportFigures figures;
    QString cause;
    // Both the false return and the cause count: the text must name the host and hold the system's
    // English wording for a refused connection.
    QVERIFY(!count_central_figures(address, {}, &figures, &cause));
    QVERIFY2(cause.contains(QLatin1String("127.0.0.1")) &&
                 cause.contains(QLatin1String("Connection refused")),
             qPrintable(cause));
}

QTEST_MAIN(ReportCentralTest)
#include "report_central_test.moc"
