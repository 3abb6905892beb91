// vfu records central, status and send, and vfu's unit jobs with a central address set, against
// a PostgreSQL server of the test's own and the units of the state-folder bus; each station has
// a data folder of its own, as on a line of benches.
#include "records/record_store.h"
#include "tests/support/postgres_server.h"
#include "tests/support/vfu_test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString serial = QStringLiteral("3276365E3336");

} // namespace

class VfuCentralTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void badAddress_data();
    void badAddress();
    void status_data();
    void status();
    void sendWhileServerDown();
    void upgradesOfTwoStations();

private:
    // vfu with the data folder of station (made at its first use) and the test's password
    // file; every output is kept, to look for the password in.
    VfuRun vfu(const QStringList& arguments, const QString& station = QStringLiteral("a"));
    QString storePath(const QString& station = QStringLiteral("a"));
    // The history fixture's records in station's file: four wait, one is sent.
    void writeFixture(const QString& station = QStringLiteral("a"));

    PostgresServer server;
    std::unique_ptr<QTemporaryDir> data;
    UnitsBus bus;
    QByteArray everything_printed;
};

void VfuCentralTest::initTestCase()
{
    // No skipping: scripts/common.sh installs the server, so a missing one is a fault.
    QVERIFY2(server.start(), qPrintable(server.error()));
}

void VfuCentralTest::init()
{
    data = std::make_unique<QTemporaryDir>();
    QVERIFY(data->isValid());
    bool ok = false;
    server.query(QStringLiteral("DROP TABLE IF EXISTS unit_attempts CASCADE"), &ok);
    QVERIFY2(ok, qPrintable(server.error()));
}

void VfuCentralTest::cleanup()
{
    bus.stop();
    QVERIFY2(!everything_printed.contains(PostgresServer::password),
             "vfu never prints the password");
    // Nor does the file keep it, in the database or in its journal.
    for (const QString& file : {QStringLiteral("a"), QStringLiteral("b")}) {
        for (const QString& suffix : {QString(), QStringLiteral("-wal")})
            QVERIFY2(!file_bytes(storePath(file) + suffix).contains(PostgresServer::password),
                     qPrintable(storePath(file) + suffix));
    }
    QVERIFY2(server.query(QStringLiteral("SELECT 1")) == QLatin1String("1") || server.start(),
             qPrintable(server.error()));
}

VfuRun VfuCentralTest::vfu(const QStringList& arguments, const QString& station)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data->filePath(station));
    env.insert(QStringLiteral("PGPASSFILE"), server.passfile());
    env.remove(QStringLiteral("PGPASSWORD"));
    VfuRun run = run_vfu(arguments, env);
    everything_printed += run.output + run.errors.toUtf8();
    return run;
}

QString VfuCentralTest::storePath(const QString& station)
{
    return data->filePath(station + QStringLiteral("/vantelo-firmware-upgrade/records.sqlite"));
}

void VfuCentralTest::writeFixture(const QString& station)
{
    QVERIFY(QDir().mkpath(QFileInfo(storePath(station)).absolutePath()));
    QProcess fixture;
    fixture.start(QStringLiteral(VFU_HISTORY_FIXTURE), {storePath(station)});
    QVERIFY(fixture.waitForFinished(60000));
    QVERIFY2(fixture.exitCode() == 0, fixture.readAllStandardError().constData());
}

void VfuCentralTest::badAddress_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message"); // a part of what vfu says

    const QString pw = QString::fromLatin1(PostgresServer::password);
    const QString pgpass = QStringLiteral("put the password in ~/.pgpass");
    QTest::newRow("password in the address")
        << QStringList{"postgresql://vfu:" + pw + "@127.0.0.1/records"} << pgpass;
    QTest::newRow("password as an option")
        << QStringList{"postgresql://vfu@127.0.0.1/records?password=" + pw} << pgpass;
    QTest::newRow("password left empty")
        << QStringList{"postgresql://vfu:@127.0.0.1/records"} << pgpass;
    QTest::newRow("no host") << QStringList{"postgresql:///records"} << "names no host";
    QTest::newRow("wrong scheme") << QStringList{"mysql://vfu@127.0.0.1/records"}
                                  << "must start with postgresql://";
    QTest::newRow("no database") << QStringList{"postgresql://vfu@127.0.0.1"}
                                 << "names no database";
    QTest::newRow("no address at all") << QStringList{} << "needs an address";
    QTest::newRow("an address and --off")
        << QStringList{"postgresql://vfu@127.0.0.1/records", "--off"} << "not both";
    QTest::newRow("an address too many")
        << QStringList{"postgresql://vfu@127.0.0.1/records", "postgresql://vfu@db/records"}
        << "one argument too many";
}

// A wrong address is refused with its reason, and the address set before stays.
void VfuCentralTest::badAddress()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const QString kept = server.address();
    QCOMPARE(vfu({"records", "central", kept}).exitCode, 0);
    const VfuRun run = vfu(QStringList{"records", "central"} + arguments);
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    QCOMPARE(run.output, QByteArray());
    const VfuRun status = vfu({"records", "status"});
    QCOMPARE(status.exitCode, 0);
    QVERIFY2(status.output.startsWith("Records go to: " + kept.toUtf8() + '\n'),
             status.output.constData());
}

void VfuCentralTest::status_data()
{
    QTest::addColumn<QStringList>("central"); // records central's arguments; empty: not run
    QTest::addColumn<bool>("fixture");
    QTest::addColumn<QString>("said");

    const QString address = QStringLiteral("postgresql://vfu@db.line:6432/records");
    // Without a central store nothing waits for one: no count that leaves the user asking
    // where the records would be sent.
    const QString here_only = QStringLiteral(
        "Records are kept only on this station: no central store is set.\n"
        "None are sent; vfu records central ADDRESS sets a store to send them to.\n");
    const QString waiting = QStringLiteral("Records go to: %1\n"
                                           "Waiting to be sent to the central store: %2\n");
    QTest::newRow("new station") << QStringList{} << false << here_only;
    QTest::newRow("records wait, nothing set") << QStringList{} << true << here_only;
    QTest::newRow("set, nothing on record")
        << QStringList{address} << false << waiting.arg(address).arg(0);
    QTest::newRow("set, kept in its plain form")
        << QStringList{"postgres://vfu@db.line:6432/records?sslmode=require"} << true
        << waiting.arg(address + "?sslmode=require").arg(4);
    QTest::newRow("set, then cleared with --off")
        << QStringList{address, "|", "--off"} << true << here_only;
    QTest::newRow("set, then cleared with none")
        << QStringList{address, "|", "none"} << false << here_only;
}

// Where the records go and how many wait: the ended and interrupted ones not sent yet.
void VfuCentralTest::status()
{
    QFETCH(QStringList, central);
    QFETCH(bool, fixture);
    QFETCH(QString, said);

    if (fixture)
        writeFixture();
    // "|" parts one run of records central from the next.
    for (const QString& given :
         central.join(' ').split(QStringLiteral(" | "), Qt::SkipEmptyParts)) {
        const VfuRun set = vfu(QStringList{"records", "central"} + given.split(' '));
        QVERIFY2(set.exitCode == 0, qPrintable(set.errors));
    }
    const VfuRun run = vfu({"records", "status"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(QString::fromUtf8(run.output), said);
}

// Sending with the server down fails with its reason and keeps every record; once it is back,
// each is sent once.
void VfuCentralTest::sendWhileServerDown()
{
    writeFixture();
    QCOMPARE(vfu({"records", "central", server.address()}).exitCode, 0);
    QVERIFY(server.stop());
    const VfuRun down = vfu({"records", "send"});
    QCOMPARE(down.exitCode, 1);
    QVERIFY2(down.errors.startsWith("vfu: records are not sent to " + server.address() + ": "),
             qPrintable(down.errors));
    QVERIFY2(down.errors.contains("Connection refused"), qPrintable(down.errors));
    // libpq's hint is a line of its own: it is set apart, not run into the refusal.
    QVERIFY2(down.errors.contains("; Is the server running"), qPrintable(down.errors));
    QVERIFY2(!down.errors.contains('\t') && down.errors.count('\n') == 1, qPrintable(down.errors));
    QVERIFY2(
        vfu({"records", "status"}).output.endsWith("Waiting to be sent to the central store: 4\n"),
        "nothing was taken for sent");

    QVERIFY2(server.start(), qPrintable(server.error()));
    const VfuRun sent = vfu({"records", "send"});
    QVERIFY2(sent.exitCode == 0, qPrintable(sent.errors));
    QCOMPARE(QString::fromUtf8(sent.output),
             QStringLiteral("Sent 4 records to %1.\n").arg(server.address()));
    QCOMPARE(server.query("SELECT string_agg(id, ',' ORDER BY id) FROM unit_attempts"),
             QStringLiteral("b,c,d,e"));
    const VfuRun again = vfu({"records", "send"});
    QCOMPARE(QString::fromUtf8(again.output),
             QStringLiteral("Sent 0 records to %1.\n").arg(server.address()));
    QCOMPARE(server.query("SELECT count(*) FROM unit_attempts"), QStringLiteral("4"));
}

// Two benches of a line, each with its own file, send into one server as their jobs end.
void VfuCentralTest::upgradesOfTwoStations()
{
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    for (const QString& station : {QStringLiteral("a"), QStringLiteral("b")}) {
        QCOMPARE(vfu({"records", "central", server.address()}, station).exitCode, 0);
        const VfuRun run = vfu({"upgrade", "-S", serial, "--station", "bench-" + station}, station);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QVERIFY2(!run.errors.contains("Records"), qPrintable(run.errors));
        RecordStore local(storePath(station));
        QVERIFY(local.open());
        QCOMPARE(local.records().size(), 1);
        QVERIFY2(local.waiting().isEmpty(), "the job's record was sent before vfu ended");
    }
    QCOMPARE(server.query("SELECT string_agg(station || ' ' || serial || ' ' || result, ',' "
                          "ORDER BY station) FROM unit_attempts"),
             QStringLiteral("bench-a %1 upgraded,bench-b %1 verified").arg(serial));
}

QTEST_GUILESS_MAIN(VfuCentralTest)
#include "vfu_central_test.moc"
