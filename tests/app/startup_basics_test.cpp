// The command line, the working directory and the unpacking of the resources, seen from
// outside: a probe program does what start-up does and reports it.

#include "base/work_dir.h"
#include "tests/support/carried_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {

// Standard output stays one text because the tests look at its beginning. The error output is
// split into lines because they are compared by position: the options' debug line first, then the
// lines about the unpacking.
struct ProbeRun
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QStringList errLines;
};

ProbeRun run_probe(const QStringList& arguments)
{
    QProcess probe;
    probe.start(VFU_STARTUP_PROBE, arguments);
    // The output is read only after the end of the process, so both channels are complete.
    probe.waitForFinished(30000);
    ProbeRun run;
    run.exitCode = probe.exitCode();
    run.exitStatus = probe.exitStatus();
    // A Windows console ends its lines with CR LF.
    run.out = QString::fromUtf8(probe.readAllStandardOutput()).remove('\r');
    run.errLines = QString::fromUtf8(probe.readAllStandardError())
                       .remove('\r')
                       .split('\n', Qt::SkipEmptyParts);
    return run;
}

// Gives the rest of the first line that starts with "work_dir=", or an empty string if there is
// none. It takes out CR itself, since the test with two instances passes output that did not go
// through run_probe(). The copy is needed because remove() changes the string it is called on.
QString reported_work_dir(const QString& out)
{
    for (const QString& line : QString(out).remove('\r').split('\n')) {
        if (line.startsWith("work_dir="))
            return line.mid(int(qstrlen("work_dir=")));
    }
    return QString();
}

} // namespace

// The tests start the probe program and judge it by its exit code and output, except
// extracted_files_match_the_resources(), which calls the unpacking functions in this process.
class StartupBasicsTest : public QObject
{
    Q_OBJECT

private slots:
    void options_data();
    void options();
    void bad_option_ends_the_process_data();
    void bad_option_ends_the_process();
    void extraction_log_lines();
    void extracted_files_match_the_resources();
    void instances_get_their_own_directory_and_leave_none();
};

void StartupBasicsTest::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("debugLine");
    QTest::addColumn<bool>("simulator");
    QTest::addColumn<bool>("logWindow");

    // %1 and %2 say which options were given, not what came of them; the result is in the
    // "simulator" column. With both options given the two differ: "-s -S" has true and true in the
    // line, yet the simulator stays off.
    const QString line = "Initial value of 'simulator::use'=false, isSet('-s')=%1, isSet('-S')=%2";
    QTest::newRow("none") << QStringList() << line.arg("false", "false") << false << false;
    QTest::newRow("-s") << QStringList{"-s"} << line.arg("true", "false") << true << false;
    QTest::newRow("-S") << QStringList{"-S"} << line.arg("false", "true") << false << false;
    QTest::newRow("-s -S") << QStringList{"-s", "-S"} << line.arg("true", "true") << false << false;
    // Same result as the row before with the order turned round: "-S" wins wherever it stands.
    QTest::newRow("-S -s") << QStringList{"-S", "-s"} << line.arg("true", "true") << false << false;
    QTest::newRow("--use-simulator")
        << QStringList{"--use-simulator"} << line.arg("true", "false") << true << false;
    QTest::newRow("--no-use-simulator")
        << QStringList{"--no-use-simulator"} << line.arg("false", "true") << false << false;
    QTest::newRow("-l") << QStringList{"-l"} << line.arg("false", "false") << false << true;
    // Short options may be joined: "-sl" means "-s -l".
    QTest::newRow("-sl") << QStringList{"-sl"} << line.arg("true", "false") << true << true;
    QTest::newRow("positional argument")
        << QStringList{"-s", "extra"} << line.arg("true", "false") << true << false;
}

void StartupBasicsTest::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, debugLine);
    QFETCH(bool, simulator);
    QFETCH(bool, logWindow);

    const ProbeRun run = run_probe(arguments);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.errLines.isEmpty());
    // The debug line has to be the first one on the error output; extraction_log_lines() relies on
    // this too when it skips one line.
    QCOMPARE(run.errLines.first(), debugLine);
    // arg() writes a bool as 1 or 0, so the row "-s" expects "simulator=1 log=0". The line break
    // at the end makes sure that nothing follows the last value.
    QVERIFY2(run.out.startsWith(QString("simulator=%1 log=%2\n").arg(simulator).arg(logWindow)),
             qPrintable(run.out));
}

// The messages name the option without its dashes. QCommandLineParser knows "-h" and "--help" only
// when a program adds them, so here they are refused like any other unknown option.
void StartupBasicsTest::bad_option_ends_the_process_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown short") << "-x"
                                   << "Unknown option 'x'.";
    QTest::newRow("unknown long") << "--simulator"
                                  << "Unknown option 'simulator'.";
    QTest::newRow("help is not declared") << "-h"
                                          << "Unknown option 'h'.";
    QTest::newRow("--help is not declared") << "--help"
                                            << "Unknown option 'help'.";
}

void StartupBasicsTest::bad_option_ends_the_process()
{
    QFETCH(QString, option);
    QFETCH(QString, message);

    const ProbeRun run = run_probe({option});
    // The process must end by itself with an error code; a crash would also give no output, but is
    // not accepted.
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY(run.exitCode != 0);
    // The parser names the program first: "<program>: Unknown option 'x'."
    QVERIFY2(
        !run.errLines.filter(QRegularExpression(": " + QRegularExpression::escape(message) + "$"))
             .isEmpty(),
        qPrintable(run.errLines.join('|')));
    // Even the line with the options' values, the first on standard output, must be missing.
    QVERIFY2(run.out.isEmpty(), "the process must end before any later step");
}

void StartupBasicsTest::extraction_log_lines()
{
    const ProbeRun run = run_probe({});
    // The folder's name differs from run to run, so the path expected in the last line is taken
    // from the probe's own report.
    const QString dir = reported_work_dir(run.out);
    const QStringList expected = {
        "Extracted  \"firmware.dfu\"",
        "Extracted  \"firmware.bin\"",
        "Extracted  \"dfu-util.exe\"",
        QString("Changing file permissions to make it executable: \"%1/dfu-util.exe\"").arg(dir),
    };
    // The first line belongs to the options. The rest must match in number and order, so an
    // additional message on the error output fails as well.
    QCOMPARE(run.errLines.mid(1), expected);
}

// In this process: work_dir exists from load on, so the files can be checked in place.
void StartupBasicsTest::extracted_files_match_the_resources()
{
    QVERIFY(work_dir.isValid());
    QVERIFY(QFileInfo(work_dir.path()).fileName().startsWith("upgrade_"));
    QCOMPARE(QFileInfo(work_dir.path()).absolutePath(),
             QFileInfo(QDir::tempPath()).absoluteFilePath());
    // Must come first: the checks below read these files, and the second extraction needs them to
    // be there already. The second argument says whether a file that could not be unpacked makes
    // the call fail.
    QVERIFY(extract_resources({firmware_dfu, firmware_bin, dfu_util_exe}, true));
    for (FileId id : {firmware_dfu, firmware_bin, dfu_util_exe}) {
        const QString name = file_names.value(id);
        const QByteArray unpacked = file_bytes(work_file_path(id));
        // Two empty results would be equal, so the comparison alone would not notice a file that
        // could not be read.
        QVERIFY2(!unpacked.isEmpty(), qPrintable(name));
        QCOMPARE(unpacked, file_bytes(":resources/" + name));
    }
    QVERIFY(make_executable(tool_path()));
    QVERIFY(QFileInfo(tool_path()).isExecutable());

    // A second extraction does not overwrite: it reports failure when all are required.
    QVERIFY(!extract_resources({firmware_bin}, true));
    // The same file is still in the way, but as it is not required, the call reports success.
    QVERIFY(extract_resources({firmware_bin}, false));
    QVERIFY(!make_executable(work_file_path("missing")));
}

// With "hold" a probe stays alive until it gets input. Both must run at the same time: only then
// does the comparison show that two instances do not share a folder, and only then can the files
// inside be looked at.
void StartupBasicsTest::instances_get_their_own_directory_and_leave_none()
{
    QProcess first, second;
    first.start(VFU_STARTUP_PROBE, {"hold"});
    second.start(VFU_STARTUP_PROBE, {"hold"});
    QVERIFY(first.waitForReadyRead(30000));
    QVERIFY(second.waitForReadyRead(30000));
    QTRY_VERIFY(first.canReadLine() && second.canReadLine());
    QString first_out = QString::fromUtf8(first.readAllStandardOutput());
    QString second_out = QString::fromUtf8(second.readAllStandardOutput());
    // Output may arrive in pieces. QTRY_VERIFY evaluates its expression again and again, and each
    // time the newly arrived part is appended, so nothing read earlier is lost.
    QTRY_VERIFY((first_out += first.readAllStandardOutput()).contains("work_dir="));
    QTRY_VERIFY((second_out += second.readAllStandardOutput()).contains("work_dir="));
    const QString first_dir = reported_work_dir(first_out);
    const QString second_dir = reported_work_dir(second_out);
    QVERIFY(!first_dir.isEmpty());
    QVERIFY(first_dir != second_dir);
    QVERIFY(QFileInfo::exists(first_dir + "/firmware.bin"));
    QVERIFY(QFileInfo::exists(second_dir + "/firmware.bin"));

    for (QProcess* probe : {&first, &second}) {
        // Ends the hold. Waiting for the process to finish is needed before the last two checks,
        // because the folders exist as long as the probes run.
        probe->write("\n");
        probe->closeWriteChannel();
        QVERIFY(probe->waitForFinished(30000));
        QCOMPARE(probe->exitCode(), 0);
    }
    QVERIFY(!QFileInfo::exists(first_dir));
    QVERIFY(!QFileInfo::exists(second_dir));
}

// Processes and files need only a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(StartupBasicsTest)
#include "startup_basics_test.moc"
