// The program itself, started as a user starts it: the order of its start-up lines, in
// simulator mode and in real-device mode (with the bundled dfu-util and no unit attached).

#include "base/platform.h"
#include "dfu/simulator_backend.h"
#include "tests/support/process_tree.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Starts the program with its messages on standard error, waits for the line that contains
// `last` and returns the lines written until then. The program is then ended with its tool runs;
// its working directory lies in a temporary folder of the test's own.
QStringList start_up_lines(const QStringList& arguments, const QString& simulator_state,
                           const QString& last = "Starting sm_A")
{
    QTemporaryDir temp;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", temp.path());
    env.insert("TMP", temp.path()); // Windows
    env.insert("TEMP", temp.path());
    env.insert("XDG_RUNTIME_DIR", temp.path()); // its own instance lock: tests run in parallel
    env.insert("DFU_SIMULATOR_STATE", simulator_state);
    program.setProcessEnvironment(env);
    program.start(VFU_PROGRAM, arguments);
    QString err;
    QDeadlineTimer deadline(60000);
    while (!err.contains(last) && !deadline.hasExpired() &&
           program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(1000);
        err += QString::fromLocal8Bit(program.readAllStandardError());
    }
    kill_process_tree(program);
    return err.split(QRegularExpression("\r?\n")); // a Windows console ends lines with CR LF
}

QStringList with_prefix(const QStringList& lines, const QRegularExpression& prefix)
{
    return lines.filter(prefix);
}

} // namespace

class StartupLogTest : public QObject
{
    Q_OBJECT

private slots:
    void start_up_lines_in_order_data();
    void start_up_lines_in_order();
    void simulator_without_bash();
};

void StartupLogTest::start_up_lines_in_order_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("modeLine");
    QTest::addColumn<QString>("executionTestLine");

    QTest::newRow("simulator")
        << QStringList{"-s", "-l"}
        << "Info: Will use simulator (i.e. option 'use_simulator). ((null):0, (null))"
        << "Info: Result of execution test: status was ok and output: \"as expected\" ((null):0, "
           "(null))";
    QTest::newRow("real device")
        << QStringList{"-l"}
        << "Info: Will use real device (i.e. no option 'use_simulator'.) ((null):0, (null))"
        << "Info: Result of execution test: status was ok and output: \"as expected\" ((null):0, "
           "(null))";
}

void StartupLogTest::start_up_lines_in_order()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, modeLine);
    QFETCH(QString, executionTestLine);
    if (arguments.contains("-s") && !simulator_can_run())
        QSKIP("no bash on PATH to run the simulator");

    QTemporaryDir simulator_state;
    const QStringList lines = start_up_lines(arguments, simulator_state.path());
    const QString options_line = QString("Initial value of 'simulator::use'=false, isSet('-s')=%1, "
                                         "isSet('-S')=false")
                                     .arg(arguments.contains("-s") ? "true" : "false");
    const QString workdir = "/upgrade_";

    // The lines of interest, in the order the program must write them.
    const QStringList interesting = with_prefix(
        lines, QRegularExpression("^(Initial value|Info: Will use|Info: Compiled|Debug: "
                                  "Extracted|Debug: Changing|Info: Result of execution|Debug: "
                                  "Reading desired|Info: Desired|Info: Starting sm_A)"));
    QCOMPARE(interesting.size(), 11);
    QCOMPARE(interesting.at(0), options_line);
    QCOMPARE(interesting.at(1), modeLine);
    QCOMPARE(interesting.at(2), QString("Info: Compiled for platform (OS): %1 with 'DEBUG' not "
                                        "defined ((null):0, (null))")
                                    .arg(platform_name(compiled_platform)));
    QCOMPARE(interesting.at(3), QString("Debug: Extracted  \"firmware.dfu\" ((null):0, (null))"));
    QCOMPARE(interesting.at(4), QString("Debug: Extracted  \"firmware.bin\" ((null):0, (null))"));
    QCOMPARE(interesting.at(5), QString("Debug: Extracted  \"dfu-util.exe\" ((null):0, (null))"));
    QVERIFY(
        interesting.at(6).startsWith("Debug: Changing file permissions to make it executable: \""));
    QVERIFY(interesting.at(6).contains(workdir) &&
            interesting.at(6).endsWith("/dfu-util.exe\" ((null):0, (null))"));
    QCOMPARE(interesting.at(7), executionTestLine);
    QVERIFY(interesting.at(8).startsWith("Debug: Reading desired FW_Info from  \""));
    QCOMPARE(interesting.at(9), QString("Info: Desired (embedded) FW info:"));
    QCOMPARE(interesting.at(10), QString("Info: Starting sm_A ((null):0, (null))"));

    // The desired block follows its heading line by line.
    const int desired = lines.indexOf("Info: Desired (embedded) FW info:");
    QCOMPARE(lines.mid(desired + 1, 4), QStringList({"  Type: ProductInfo: ZEPH (43)", "  Name: Z4",
                                                     "  Rev.: B2", "  Details:"}));
}

// Where the platform cannot run the simulator script, simulator mode says why and leaves the
// bus alone.
void StartupLogTest::simulator_without_bash()
{
    if (simulator_can_run())
        QSKIP("this platform runs the simulator");
    const QString needs_bash = "Info: Simulator mode needs bash, and none was found on PATH. "
                               "Install one (e.g. Git for Windows) or start the program without "
                               "\"-s\". ((null):0, (null))";
    QTemporaryDir simulator_state;
    const QStringList lines = start_up_lines({"-s", "-l"}, simulator_state.path(), "needs bash");
    QVERIFY2(lines.contains(needs_bash), qPrintable(lines.join('\n')));
    QVERIFY(lines.filter("Starting sm_A").isEmpty());
}

QTEST_GUILESS_MAIN(StartupLogTest)
#include "startup_log_test.moc"
