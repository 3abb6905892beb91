// The window program on a station whose records also go to a central store: an upgrade in the
// window reaches the server's table, and the station's history shows it sent. The server is a
// PostgreSQL of the test's own, the unit one of the state-folder bus, the central address set
// with vfu as a station's operator would set it.
#include "tests/support/carried_files.h"
#include "tests/support/emulated_bus.h"
#include "tests/support/postgres_server.h"
#include "tests/support/remote_program.h"
#include "tests/support/vfu_test_support.h"
#include "tests/support/window_texts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const int long_wait_ms = 180000;
const QString serial = QStringLiteral("3276365E3336");

} // namespace

class WindowCentralTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void upgradeReachesTheCentralTable();

private:
    QProcessEnvironment station() const;

    PostgresServer server;
    QTemporaryDir tmp;
};

void WindowCentralTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY(!carried_image().isEmpty());
    // No skipping: scripts/common.sh installs the server, so a missing one is a fault.
    QVERIFY2(server.start(), qPrintable(server.error()));
}

// The station's data folder and the password file that libpq reads, for both programs.
QProcessEnvironment WindowCentralTest::station() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // On Windows the test's Wine prefix takes the local application data folder from it.
    env.insert("XDG_DATA_HOME", QDir::toNativeSeparators(tmp.filePath("data")));
    env.insert("PGPASSFILE", server.passfile());
    env.remove("PGPASSWORD");
    return env;
}

void WindowCentralTest::upgradeReachesTheCentralTable()
{
    EmulatedBus bus(QStringLiteral(VFU_STATE_BUS), QString(),
                    QStringLiteral(VFU_STATE_BUS_LIBUSB_DIR));
    QVERIFY(bus.start({"--otp-type", "43", "--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    const VfuRun central = run_vfu({"records", "central", server.address()}, station());
    QVERIFY2(central.exitCode == 0, qPrintable(central.errors));

    QProcessEnvironment env = station();
    QVERIFY(QDir().mkpath(tmp.filePath("temp")));
    set_program_folders(env, tmp.filePath("temp"), tmp.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    RemoteProgram program;
    QVERIFY(program.start(QStringLiteral(VFU_REMOTE_PROGRAM), {"-l"}, env));
    QVERIFY2(program.waitForSnapshot("DifferingRevision: " + revision("B1") + enabled_no_bar,
                                     long_wait_ms),
             qPrintable(program.log().join('\n')));
    QCOMPARE(program.command("click"), QString("ok click"));
    QVERIFY2(program.waitForSnapshot("FwMatches: " + revision("B2") +
                                         " | disabled | bar: Done. Disconnect USB cable.",
                                     long_wait_ms),
             qPrintable(program.log().join('\n')));
    QCOMPARE(program.command("key Q"), QString("ok key Q"));
    QVERIFY(program.waitForEnd(long_wait_ms));
    QCOMPARE(program.exitCode(), 0);

    QCOMPARE(server.query("SELECT front_end || ' ' || serial || ' ' || result FROM unit_attempts"),
             "window " + serial + " upgraded");
    const VfuRun history = run_vfu({"history", "--json"}, station());
    QCOMPARE(history.exitCode, 0);
    const QList<QByteArray> lines = history.output.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    const QJsonObject record = QJsonDocument::fromJson(lines.first()).object();
    QCOMPARE(record.value("front_end").toString(), QString("window"));
    QCOMPARE(record.value("result").toString(), QString("upgraded"));
    QCOMPARE(record.value("sent").toBool(), true);
    QVERIFY2(!program.log().join('\n').contains(PostgresServer::password),
             "the window never logs the password");
}

QTEST_GUILESS_MAIN(WindowCentralTest)
#include "window_central_test.moc"
