// The central store on a real PostgreSQL server of the test's own: the records that the
// programs wrote locally arrive once each with every field, and nothing is lost or doubled
// when the server is down, or killed in the middle of a send.
#include "records/central_address.h"
#include "records/central_store.h"
#include "records/record_fields.h"
#include "records/record_sender.h"
#include "records/record_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/postgres_server.h"

#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

CentralAddress address_of(const PostgresServer& server)
{
    CentralAddress address;
    QString error;
    if (!CentralAddress::parse(server.address(), &address, &error))
        qFatal("%s", qUtf8Printable(error));
    return address;
}

AttemptEnd upgraded_end()
{
    AttemptEnd end;
    end.result = AttemptResult::upgraded;
    end.product = QStringLiteral("Z4 Glint");
    end.product_type = 43;
    end.revision_before = QStringLiteral("B1");
    end.revision_after = QStringLiteral("B2");
    return end;
}

} // namespace

class CentralStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fields_data();
    void fields();
    void tableHoldsEveryField();
    void sendingTwiceLeavesOneRow();
    void serverDownLosesNothing();
    void serverKilledDuringSend();
    void lastTryAtStop_data();
    void lastTryAtStop();
    void encryption_data();
    void encryption();
    void addresses_data();
    void addresses();

private:
    // A records file of its own, holding the history fixture's records: four that wait (three
    // ended, one interrupted) and one that the central store has already.
    QString fixtureStore();
    // count(*), count(DISTINCT id) of the central table; 0, 0 without one.
    QPair<int, int> centralCounts();

    PostgresServer server;
    std::unique_ptr<QTemporaryDir> scratch;
};

void CentralStoreTest::initTestCase()
{
    // No skipping: scripts/common.sh installs the server, so a missing one is a fault.
    QVERIFY2(CentralStore::available(), "Qt's PostgreSQL driver is missing (libqt5sql5-psql)");
    QVERIFY2(server.start(), qPrintable(server.error()));
    // The password comes only from the file, as on a station.
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", server.passfile().toLocal8Bit());
}

void CentralStoreTest::init()
{
    scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch->isValid());
    bool ok = false;
    server.query(QStringLiteral("DROP TABLE IF EXISTS unit_attempts CASCADE"), &ok);
    QVERIFY2(ok, qPrintable(server.error()));
}

void CentralStoreTest::cleanup()
{
    // A test that stopped the server leaves it running for the next one.
    QVERIFY2(server.query(QStringLiteral("SELECT 1")) == QLatin1String("1") || server.start(),
             qPrintable(server.error()));
}

QString CentralStoreTest::fixtureStore()
{
    QString path = scratch->filePath(QStringLiteral("records.sqlite"));
    QProcess fixture;
    fixture.start(QStringLiteral(VFU_HISTORY_FIXTURE), {path});
    if (!fixture.waitForFinished(60000) || fixture.exitCode() != 0)
        qWarning("history_fixture: %s", fixture.readAllStandardError().constData());
    return path;
}

QPair<int, int> CentralStoreTest::centralCounts()
{
    const QStringList counts =
        server.query(QStringLiteral("SELECT count(*), count(DISTINCT id) FROM unit_attempts"))
            .split(QLatin1Char('|'));
    return {counts.value(0, "-1").toInt(), counts.value(1, "-1").toInt()};
}

void CentralStoreTest::fields_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected"); // as psql prints it; empty for NULL

    QTest::newRow("start time, in UTC") << "b"
                                        << "to_char(started AT TIME ZONE 'UTC', "
                                           "'YYYY-MM-DD HH24:MI:SS.MS')"
                                        << "2025-03-04 09:01:00.250";
    QTest::newRow("end time") << "b"
                              << "extract(epoch FROM ended - started)::text"
                              << "15.000000";
    QTest::newRow("station") << "b"
                             << "station"
                             << "bench-3";
    QTest::newRow("serial as written") << "c"
                                       << "serial"
                                       << "3276365e3336";
    QTest::newRow("bus path") << "d"
                              << "bus_path"
                              << "1-4";
    QTest::newRow("image digest") << "b"
                                  << "image_sha256" << QString(64, QLatin1Char('a'));
    QTest::newRow("result") << "b"
                            << "result"
                            << "failed";
    QTest::newRow("reason with quotes") << "b"
                                        << "reason"
                                        << "Verification failed, \"block 7\" differs.";
    QTest::newRow("first difference") << "b"
                                      << "first_difference"
                                      << "238320";
    QTest::newRow("phase times") << "b"
                                 << "concat_ws(',', identify_ms, write_ms, return_ms, "
                                    "readback_ms)"
                                 << "600,9000,2000,3400";
    QTest::newRow("another product") << "c"
                                     << "product || ' ' || product_type"
                                     << "K-10 3";
    QTest::newRow("unknown revision is NULL") << "c"
                                              << "coalesce(revision_before, 'NULL')"
                                              << "NULL";
    QTest::newRow("tool words over two lines")
        << "d"
        << "replace(tool_words, E'\\n', '|')"
        << "dfuse_download: libusb_control_transfer returned -4|Error during download";
    QTest::newRow("tool exit code") << "d"
                                    << "tool_exit_code"
                                    << "74";
    QTest::newRow("interrupted: its result") << "e"
                                             << "result"
                                             << "interrupted";
    QTest::newRow("interrupted: no end") << "e"
                                         << "coalesce(ended::text, 'NULL')"
                                         << "NULL";
    QTest::newRow("received by the server") << "e"
                                            << "(received <= now())::text"
                                            << "true";
}

// What waits is sent with every field; what the central store had already is not.
void CentralStoreTest::fields()
{
    QFETCH(QString, id);
    QFETCH(QString, column);
    QFETCH(QString, expected);

    RecordStore local(fixtureStore());
    QVERIFY(local.open());
    CentralStore central(address_of(server));
    QCOMPARE(central.send_waiting(local), 4);
    QVERIFY2(local.waiting().isEmpty(), "every sent record is noted as sent");
    QCOMPARE(server.query(QStringLiteral("SELECT string_agg(id, ',' ORDER BY id) FROM "
                                         "unit_attempts")),
             QStringLiteral("b,c,d,e"));
    // The column is the test's own text; the id is bound as psql has it.
    bool ok = false;
    const QString value = server.query(
        QStringLiteral("SELECT %1 FROM unit_attempts WHERE id = '%2'").arg(column, id), &ok);
    QVERIFY2(ok, qPrintable(server.error()));
    QCOMPARE(value, expected);
}

// The server's table has a column for every field of the record, named and typed as the
// table of the record's fields says, and the time the server took the record.
void CentralStoreTest::tableHoldsEveryField()
{
    RecordStore local(fixtureStore());
    QVERIFY(local.open());
    CentralStore central(address_of(server));
    QCOMPARE(central.send_waiting(local), 4);
    // The server names its types in full.
    const auto type_name = [](const QString& declared) {
        const QString type = declared.section(QLatin1Char(' '), 0, 0).toLower();
        return type == QLatin1String("timestamptz") ? QStringLiteral("timestamp with time zone")
                                                    : type;
    };
    QStringList expected;
    for (const FieldPart part : {FieldPart::start, FieldPart::end}) {
        for (const RecordField& field : record_fields_of(part))
            expected << QLatin1String(field.column) + QLatin1Char(' ') +
                            type_name(QLatin1String(field.postgres_type));
    }
    expected << QStringLiteral("received timestamp with time zone");
    bool ok = false;
    const QString columns = server.query(
        QStringLiteral("SELECT string_agg(a.attname || ' ' || format_type(a.atttypid, NULL), ','"
                       " ORDER BY a.attnum) FROM pg_attribute a"
                       " WHERE a.attrelid = 'unit_attempts'::regclass AND a.attnum > 0"
                       " AND NOT a.attisdropped"),
        &ok);
    QVERIFY2(ok, qPrintable(server.error()));
    QCOMPARE(columns.split(QLatin1Char(',')), expected);
}

void CentralStoreTest::sendingTwiceLeavesOneRow()
{
    RecordStore local(fixtureStore());
    QVERIFY(local.open());
    const QList<AttemptRecord> waiting = local.waiting();
    QCOMPARE(waiting.size(), 4);
    CentralStore central(address_of(server));
    // As after a crash between the server's commit and the note that it has them.
    QVERIFY2(central.send(waiting), qPrintable(central.error()));
    QVERIFY2(central.send(waiting), qPrintable(central.error()));
    QCOMPARE(centralCounts(), qMakePair(4, 4));
    QCOMPARE(central.send_waiting(local), 4);
    QCOMPARE(centralCounts(), qMakePair(4, 4));
    QCOMPARE(central.send_waiting(local), 0);
    QCOMPARE(centralCounts(), qMakePair(4, 4));
}

// Four records end while the server is down: they wait in the file, the log says so once, and
// once the server is back the sender brings each of them there once.
void CentralStoreTest::serverDownLosesNothing()
{
    const QString path = scratch->filePath(QStringLiteral("records.sqlite"));
    RecordStore local(path);
    QVERIFY(local.open());
    QVERIFY(local.set_setting(CentralAddress::setting_name, server.address()));
    LogCapture log;
    RecordSender sender(path);
    sender.start();
    QVERIFY(server.stop());

    QStringList ids;
    for (int i = 0; i < 4; ++i) {
        AttemptStart start;
        start.serial = QStringLiteral("3276365E333%1").arg(i);
        QVERIFY(local.begin(start));
        QVERIFY(local.finish(start.id, upgraded_end()));
        ids << start.id;
        sender.notify();
    }
    const QString failed =
        QStringLiteral("Records are not sent to %1: ").arg(address_of(server).text());
    const auto failures = [&] {
        return log.lines().filter(
            QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(failed)));
    };
    QVERIFY(QTest::qWaitFor([&] { return !failures().isEmpty(); }, 60000));
    // Several tries later (each record's end wakes the sender), still one line.
    for (int i = 0; i < 3; ++i) {
        sender.notify();
        QTest::qWait(300);
    }
    QCOMPARE(failures().size(), 1);
    QCOMPARE(local.waiting().size(), 4);

    QVERIFY2(server.start(), qPrintable(server.error()));
    sender.notify();
    QVERIFY(QTest::qWaitFor([&] { return local.waiting().isEmpty(); }, 60000));
    sender.stop(2000);
    QCOMPARE(centralCounts(), qMakePair(4, 4));
    QCOMPARE(server.query(QStringLiteral("SELECT string_agg(id, ',' ORDER BY id) FROM "
                                         "unit_attempts")),
             (std::sort(ids.begin(), ids.end()), ids.join(QLatin1Char(','))));
    QCOMPARE(failures().size(), 1);
    QVERIFY2(!log.lines().join('\n').contains(QLatin1String(PostgresServer::password)),
             "the password is never logged");
}

// The server dies with a batch half taken: none of it is noted as sent, and the next send
// brings every record once, also those that the server had committed already.
void CentralStoreTest::serverKilledDuringSend()
{
    const int total = 3000;
    const QString path = scratch->filePath(QStringLiteral("records.sqlite"));
    RecordStore local(path);
    QVERIFY(local.open());
    for (int i = 0; i < total; ++i) {
        AttemptStart start;
        start.serial = QStringLiteral("S%1").arg(i);
        QVERIFY(local.begin(start));
        QVERIFY(local.finish(start.id, upgraded_end()));
    }
    const QList<AttemptRecord> waiting = local.waiting();
    QCOMPARE(waiting.size(), total);
    {
        // The server took these, and its answer was lost.
        CentralStore early(address_of(server));
        QVERIFY2(early.send(waiting.mid(0, 700)), qPrintable(early.error()));
    }

    // A session that holds the table keeps the send in the middle of its first batch.
    const QString holder = QStringLiteral("holder");
    {
        const CentralAddress at = address_of(server);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), holder);
        db.setHostName(at.host);
        db.setPort(at.port);
        db.setDatabaseName(at.database);
        db.setUserName(at.user);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QVERIFY(db.transaction());
        QSqlQuery lock(db);
        QVERIFY2(lock.exec(QStringLiteral("LOCK TABLE unit_attempts IN ACCESS EXCLUSIVE MODE")),
                 qPrintable(lock.lastError().text()));
    }

    std::atomic<int> sent{-2};
    std::thread sending([&] {
        CentralStore central(address_of(server));
        sent = central.send_waiting(local);
    });
    const QString blocked =
        QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                       " AND usename = 'vfu'");
    const bool caught = QTest::qWaitFor([&] { return server.query(blocked) == "1"; }, 30000);
    server.kill_hard();
    sending.join();
    QSqlDatabase::removeDatabase(holder);
    QVERIFY2(caught, "the send was caught waiting for the table");
    QCOMPARE(int(sent), -1);
    QCOMPARE(local.waiting().size(), total);

    QVERIFY2(server.start(), qPrintable(server.error()));
    QCOMPARE(centralCounts(), qMakePair(700, 700));
    CentralStore again(address_of(server));
    QCOMPARE(again.send_waiting(local), total);
    QCOMPARE(centralCounts(), qMakePair(total, total));
    QVERIFY(local.waiting().isEmpty());
}

void CentralStoreTest::lastTryAtStop_data()
{
    QTest::addColumn<bool>("serverUp");

    QTest::newRow("server up: the last try sends") << true;
    QTest::newRow("server down: it waits for the next run") << false;
}

// A record that ended without a word to the sender still goes at the stop, when the server can
// take it; otherwise the stop ends all the same and the record waits.
void CentralStoreTest::lastTryAtStop()
{
    QFETCH(bool, serverUp);

    const QString path = scratch->filePath(QStringLiteral("records.sqlite"));
    RecordStore local(path);
    QVERIFY(local.open());
    QVERIFY(local.set_setting(CentralAddress::setting_name, server.address()));
    if (!serverUp)
        QVERIFY(server.stop());
    LogCapture log;
    RecordSender sender(path);
    sender.start();
    // Nothing waits yet: the first round ends on the idle wait.
    QTest::qWait(200);
    AttemptStart start;
    QVERIFY(local.begin(start));
    QVERIFY(local.finish(start.id, upgraded_end()));
    sender.stop(1000);

    QCOMPARE(local.waiting().size(), serverUp ? 0 : 1);
    if (!serverUp)
        QVERIFY2(server.start(), qPrintable(server.error()));
    // No table (none was made) reads as no row too.
    QCOMPARE(centralCounts().first, serverUp ? 1 : 0);
    QCOMPARE(log.lines().filter(QStringLiteral("Records are not sent")).size(), serverUp ? 0 : 1);
}

// The server takes encrypted connections only. What each TLS mode of an address does against
// it: the records travel encrypted, to a server whose certificate checks out where asked.
void CentralStoreTest::encryption_data()
{
    QTest::addColumn<QString>("options"); // %1: the line's authority, %2: another one
    QTest::addColumn<QString>("refusal"); // what the error says; empty: the records are sent

    QTest::newRow("default (prefer)") << ""
                                      << "";
    QTest::newRow("require") << "?sslmode=require"
                             << "";
    QTest::newRow("verify-full, the line's authority") << "?sslmode=verify-full&sslrootcert=%1"
                                                       << "";
    QTest::newRow("verify-full, another authority") << "?sslmode=verify-full&sslrootcert=%2"
                                                    << "certificate verify failed";
    QTest::newRow("disable") << "?sslmode=disable"
                             << "no encryption";
}

void CentralStoreTest::encryption()
{
    QFETCH(QString, options);
    QFETCH(QString, refusal);

    RecordStore local(fixtureStore());
    QVERIFY(local.open());
    CentralAddress address;
    QString error;
    options.replace(QStringLiteral("%1"), server.authority())
        .replace(QStringLiteral("%2"), server.other_authority());
    const QString text = server.address(options);
    QVERIFY2(CentralAddress::parse(text, &address, &error), qPrintable(error));
    CentralStore central(address);
    const int sent = central.send_waiting(local);
    if (refusal.isEmpty()) {
        QVERIFY2(sent == 4, qPrintable(central.error()));
        QCOMPARE(centralCounts(), qMakePair(4, 4));
        return;
    }
    QCOMPARE(sent, -1);
    QVERIFY2(central.error().contains(refusal), qPrintable(central.error()));
    QCOMPARE(local.waiting().size(), 4);
}

void CentralStoreTest::addresses_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("kept"); // empty: refused
    QTest::addColumn<QString>("options");

    QTest::newRow("full") << "postgresql://vfu@db.line:6432/records?sslmode=require"
                          << "postgresql://vfu@db.line:6432/records?sslmode=require"
                          << "sslmode=require;connect_timeout=5;tcp_user_timeout=10000";
    QTest::newRow("short scheme, default port") << "postgres://vfu@db.line:5432/records"
                                                << "postgresql://vfu@db.line/records"
                                                << "connect_timeout=5;tcp_user_timeout=10000";
    QTest::newRow("own connect timeout") << "postgresql://vfu@10.0.0.7/records?connect_timeout=12"
                                         << "postgresql://vfu@10.0.0.7/records?connect_timeout=12"
                                         << "connect_timeout=12;tcp_user_timeout=10000";
    QTest::newRow("no user") << "postgresql://db/records"
                             << "postgresql://db/records"
                             << "connect_timeout=5;tcp_user_timeout=10000";
    QTest::newRow("option that adds another")
        << "postgresql://vfu@db/records?application_name=x%20host%3Devil"
        << ""
        << "";
    QTest::newRow("unknown option") << "postgresql://vfu@db/records?sslmod=require"
                                    << ""
                                    << "";
    QTest::newRow("unknown ssl mode") << "postgresql://vfu@db/records?sslmode=sometimes"
                                      << ""
                                      << "";
    QTest::newRow("database path too deep") << "postgresql://vfu@db/records/more"
                                            << ""
                                            << "";
}

void CentralStoreTest::addresses()
{
    QFETCH(QString, given);
    QFETCH(QString, kept);
    QFETCH(QString, options);

    CentralAddress address;
    QString error;
    QCOMPARE(CentralAddress::parse(given, &address, &error), !kept.isEmpty());
    if (kept.isEmpty()) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(address.text(), kept);
    QCOMPARE(address.connect_options(5), options);
}

QTEST_GUILESS_MAIN(CentralStoreTest)
#include "central_store_test.moc"
