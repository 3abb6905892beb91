/*
 * Runs small helper programs, and in a few tests the real command entries, through run_command and
 * checks the exit code, the captured output, the progress callbacks and the exact log lines. A
 * test typically writes its helper into the global command_table or points the global
 * tool_directory at a temporary folder, runs the command, then compares the result with the lines
 * that LogCapture collected. Argument building and program lookup are also tested directly,
 * without starting a process. Both globals outlive a test, so cleanup() must restore them before
 * the next one. The runner also remembers a failed listing between calls, which makes the order of
 * listing runs matter.
 */
#include "dfu/process_runner.h"

#include "tests/dfu/quoted.h"
#include "tests/support/log_capture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

namespace {

// The HELPER_ macros must expand to string literals, because QStringLiteral accepts nothing else.
// The build has to define them.
const QString exit_with = QStringLiteral(HELPER_EXIT_WITH);
const QString echo_args = QStringLiteral(HELPER_ECHO_ARGS);
const QString print_progress = QStringLiteral(HELPER_PRINT_PROGRESS);
const QString print_file = QStringLiteral(HELPER_PRINT_FILE);

// The helper's standard output read in one piece, as the runner's result must hold it.
QString whole_output(const QString& program, const QStringList& arguments)
{
    // Runs the helper without the runner, so the expected text does not depend on the code under
    // test. The -1 waits without a time limit, so a helper that hangs also hangs the test.
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString phase_name(int phase)
{
    // An unexpected phase becomes a readable text such as "phase 7", so a failed comparison shows
    // the number that arrived.
    switch (phase) {
    case phase_erase:
        return QStringLiteral("erase");
    case phase_write:
        return QStringLiteral("write");
    case phase_read_back:
        return QStringLiteral("read-back");
    default:
        return QStringLiteral("phase %1").arg(phase);
    }
}

QString start_line(const QString& program, const QString& arguments)
{
    // The two blanks after "Start" are part of the compared text. The arguments come in already
    // written as the log shows a list, for example ("3"). Filling both places in one arg() call
    // keeps a "%2" inside a program path from being replaced.
    return QStringLiteral("info: Start  %1 %2").arg(quoted(program), arguments);
}

// The error text that QProcess gives for a program that it cannot start.
QString start_error(const QString& program)
{
    // The text depends on the system and the cause, so it is obtained by failing to start the same
    // program here instead of being written out in the tests. waitForStarted returns once the
    // start has failed, and only then is errorString() filled in.
    QProcess process;
    process.start(program, QStringList());
    process.waitForStarted(-1);
    return process.errorString();
}

} // namespace

// Qt Test calls the private slots in the order of their declaration and runs a slot once per row
// of the slot with the same name plus "_data". Some listing tests rely on that order.
class ProcessRunnerTest : public QObject
{
    Q_OBJECT

private:
    // The command table as the program defines it. Later writes to command_table leave this copy
    // unchanged.
    QMap<int, CommandLine> built_in;

private slots:
    void initTestCase() { built_in = command_table; }
    void cleanup()
    {
        // Called after every row, also after a failed one. Without it, tests that use the
        // program's own cmd_version entry would run the helper of an earlier test.
        command_table = built_in;
        tool_directory.clear();
    }

    void exitCodeAndLines_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("listing_log"); // a ListingLog

        // The enum travels through the rows as an int, a type that QFETCH can read without
        // registration. It is cast back for the call.
        const int quiet = int(ListingLog::quiet);
        const int logged = int(ListingLog::logged);
        // Standard error stays out of the result's output but names the cause in the log.
        const QString exit3 = QStringLiteral("info: Exit with 3 from %1 (\"3\") returned: "
                                             "\"standard output\\n\" and error output: "
                                             "\"standard error\\n\"")
                                  .arg(quoted(exit_with));
        QTest::newRow("success leaves the start line")
            << int(cmd_version) << "0" << QStringList{start_line(exit_with, "(\"0\")")} << quiet;
        QTest::newRow("failure adds the exit line")
            << int(cmd_version) << "3" << QStringList{start_line(exit_with, "(\"3\")"), exit3}
            << quiet;
        // A quiet listing writes no start line, and its standard error is not mentioned on
        // success. The result still holds both outputs, which the test checks for every row.
        QTest::newRow("listing success is silent")
            << int(cmd_list) << "0" << QStringList() << quiet;
        QTest::newRow("listing failure leaves only the exit line")
            << int(cmd_list) << "3" << QStringList{exit3} << quiet;
        // As vfu --verbose asks for them.
        QTest::newRow("logged listing leaves its start and its error output")
            << int(cmd_list) << "0"
            << QStringList{start_line(exit_with, "(\"0\")"),
                           "info: The listing's error output: \"standard error\\n\""}
            << logged;
        QTest::newRow("logged listing failure adds the exit line")
            << int(cmd_list) << "3" << QStringList{start_line(exit_with, "(\"3\")"), exit3}
            << logged;
        QTest::newRow("a run other than the listing is logged the same either way")
            << int(cmd_version) << "3" << QStringList{start_line(exit_with, "(\"3\")"), exit3}
            << logged;
    }
    void exitCodeAndLines()
    {
        QFETCH(int, command);
        QFETCH(QString, code);
        QFETCH(QStringList, lines);
        QFETCH(int, listing_log);
        // The code is the helper's only argument: "3" makes it exit with 3 and appears in the log
        // as ("3"). The same text thus serves as input and, through toInt(), as the expected exit
        // code.
        command_table[command] = {exit_with, {code}};

        LogCapture log;
        const ProcessResult result =
            run_command(command, {}, UnitSelector(), ProgressReport(), ListingLog(listing_log));

        QCOMPARE(result.exitCode, code.toInt());
        QCOMPARE(result.output, QStringLiteral("standard output\n"));
        QCOMPARE(result.errors, QStringLiteral("standard error\n"));
        QCOMPARE(log.leveled_lines(), lines);
    }

    void progressIsReadAsItArrives_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("reports");

        const QStringList normal = {"erase 0", "erase 32", "erase 100",
                                    "write 0", "write 48", "write 100"};
        QTest::newRow("normal") << "normal" << normal;
        // Without reports the list stays empty, and the timing check at the end is skipped.
        QTest::newRow("no progress at all") << "none" << QStringList();
        // Expects the same reports as the normal run: text between the frames neither adds a
        // report nor loses one.
        QTest::newRow("garbage between frames") << "garbage" << normal;
        // A frame that drew less than the one before is not passed on.
        QTest::newRow("percentage that goes down") << "going_down" << normal;
    }
    void progressIsReadAsItArrives()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, reports);
        command_table[cmd_download_FW] = {print_progress, {mode}};

        QStringList received;
        QElapsedTimer clock;
        // Stays -1 until the first report. The callback runs inside run_command, so the clock has
        // to be started before the call.
        qint64 first_report_ms = -1;
        clock.start();
        const ProcessResult result =
            run_command(cmd_download_FW, {}, QString(), [&](int phase, int percent) {
                // The list is still empty only at the first report, so this test must come before
                // the append below.
                if (received.isEmpty())
                    first_report_ms = clock.elapsed();
                received << QStringLiteral("%1 %2").arg(phase_name(phase)).arg(percent);
            });
        // Taken after the run has ended. A runner that read the output only at the end would
        // report at nearly this moment and fail the 200 ms margin; with 50 ms per piece, the
        // helper needs more than four pieces after the first frame.
        const qint64 end_ms = clock.elapsed();

        QCOMPARE(received, reports);
        QCOMPARE(result.exitCode, 0);
        // Reading the progress must take nothing out of the result. The helper runs a second time
        // for the comparison, so its output has to be the same in each run.
        QCOMPARE(result.output, whole_output(print_progress, {mode}));
        // The helper sleeps 50 ms after each of the pieces that follow the first frame.
        if (!reports.isEmpty())
            QVERIFY2(first_report_ms < end_ms - 200,
                     qPrintable(QStringLiteral("first report at %1 ms, end at %2 ms")
                                    .arg(first_report_ms)
                                    .arg(end_ms)));
    }

    // Each read ends at its own NUL: the garbage after it goes, what a later read brings stays.
    void outputEndsAtNulOfEachRead_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("output");
        QTest::newRow("NUL in the only write") << HELPER_NUL_IN_OUTPUT << "before";
        QTest::newRow("NUL, then a later write") << HELPER_NUL_THEN_MORE << "beforeafter\n";
    }
    void outputEndsAtNulOfEachRead()
    {
        QFETCH(QString, helper);
        QFETCH(QString, output);
        command_table[cmd_version] = {helper, {}};
        QCOMPARE(run_command(cmd_version).output, output);
    }

    void crashGivesMinusOne()
    {
        const QString crash = QStringLiteral(HELPER_CRASH);
        command_table[cmd_upload_OTP] = {crash, {}};

        LogCapture log;
        const ProcessResult result = run_command(cmd_upload_OTP);

        // A crashed process has no usable exit code, so the runner gives -1, as it does for a
        // failed start. What the child wrote before the crash still reaches the log line.
        QCOMPARE(result.exitCode, -1);
        QCOMPARE(log.leveled_lines(),
                 (QStringList{start_line(crash, "()"),
                              QStringLiteral("info: Exit with -1 from %1 () returned: "
                                             "\"about to crash\\n\" and error output: \"\"")
                                  .arg(quoted(crash))}));
    }

    void cannotStart_data()
    {
        QTest::addColumn<int>("command");
        // True puts a file without execute permission at the program's path; false leaves nothing
        // there.
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("startLine");

        QTest::newRow("missing file") << int(cmd_version) << false << true;
        QTest::newRow("not executable") << int(cmd_version) << true << true;
        // A listing has no start line, so the failure line stands alone. That line is written only
        // when no failed listing came just before; the listing rows of exitCodeAndLines have
        // started theirs successfully.
        QTest::newRow("missing file, listing") << int(cmd_list) << false << false;
    }
    void cannotStart()
    {
        QFETCH(int, command);
        QFETCH(bool, executable);
        QFETCH(bool, startLine);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("tool"));
        if (executable) {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A valid script head leaves the permission set below as the only reason why the start
            // fails.
            file.write("#!/bin/sh\n");
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        command_table[command] = {program, {}};
        QStringList lines;
        if (startLine)
            lines << start_line(program, "()");
        lines << QStringLiteral("info: Failed to start %1 : %2")
                     .arg(quoted(program), quoted(start_error(program)));

        LogCapture log;
        const ProcessResult result = run_command(command);

        QCOMPARE(result.exitCode, -1);
        QCOMPARE(result.output, QString());
        // With no child there is no standard error, so the result carries the text of QProcess
        // instead.
        QCOMPARE(result.errors, start_error(program));
        QCOMPARE(log.leveled_lines(), lines);
    }

    // The listing runs at every poll: a tool that cannot start is reported when the failure
    // begins, not once a second; once a listing has started again, a new failure is reported.
    void listingStartFailureReportedOnce()
    {
        const QString missing = QStringLiteral("/nonexistent/dfu-util");
        const QString failed = QStringLiteral("info: Failed to start %1 : %2")
                                   .arg(quoted(missing), quoted(start_error(missing)));
        // A listing that starts clears the remembered failure. The listing row of cannotStart
        // leaves one behind, and cleanup() does not reset it; without this run the first failure
        // below would stay silent.
        command_table[cmd_list] = {echo_args, {}};
        run_command(cmd_list); // whatever failed before has ended

        LogCapture log;
        command_table[cmd_list] = {missing, {}};
        run_command(cmd_list);
        // The second failure in a row must add no line, so the capture still holds one.
        run_command(cmd_list);
        QCOMPARE(log.leveled_lines(), QStringList{failed});

        // This quiet, successful listing logs nothing itself but ends the failure. The same
        // capture goes on, so the next failure makes two lines in total.
        command_table[cmd_list] = {echo_args, {}};
        run_command(cmd_list);
        command_table[cmd_list] = {missing, {}};
        run_command(cmd_list);
        QCOMPARE(log.leveled_lines(), (QStringList{failed, failed}));
    }

    void unitSelection_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("selected");

        // The serial goes right behind the value of "-d", ahead of the remaining options.
        QTest::newRow("after the vendor")
            << QStringList{"-d", "0483", "-a", "2", "-U"} << "3276365E3336"
            << "" << QStringList{"-d", "0483", "-S", "3276365E3336", "-a", "2", "-U"};
        // The place is found by looking for "-d", not by counting: here "-S" lands at index 4,
        // after the simulator's two leading arguments.
        QTest::newRow("simulator's own options first")
            << QStringList{"--dfu-util-command", "upload_FW", "-d", "0483", "-a", "0"} << "AB12"
            << ""
            << QStringList{
                   "--dfu-util-command", "upload_FW", "-d", "0483", "-S", "AB12", "-a", "0"};
        // With no "-d" to follow, the selection goes to the front.
        QTest::newRow("no vendor option") << QStringList{"-a", "0", "-D"} << "AB12"
                                          << "" << QStringList{"-S", "AB12", "-a", "0", "-D"};
        QTest::newRow("no serial") << QStringList{"-d", "0483", "-U"} << ""
                                   << "" << QStringList{"-d", "0483", "-U"};
        // With both given, "-S" comes before "-p". An empty serial or path adds no option at all.
        QTest::newRow("serial and place")
            << QStringList{"-d", "0483", "-a", "0", "-D"} << "AB12"
            << "1-2.3" << QStringList{"-d", "0483", "-S", "AB12", "-p", "1-2.3", "-a", "0", "-D"};
    }
    void unitSelection()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, serial);
        QFETCH(QString, path);
        QTEST(with_unit_selection(arguments, UnitSelector(serial, path)), "selected");
    }

    void extraArgumentsFollowFixedOnes_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("output");

        QTest::newRow("no extra arguments") << QStringList() << "[-d]\n[0483]\n";
        // The helper prints each argument in brackets on its own line. A blank must not split an
        // argument, and an empty one must arrive as "[]" instead of vanishing.
        QTest::newRow("extra arguments in order")
            << QStringList{"-U", "/tmp/with blank.bin", ""}
            << "[-d]\n[0483]\n[-U]\n[/tmp/with blank.bin]\n[]\n";
    }
    void extraArgumentsFollowFixedOnes()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, output);
        command_table[cmd_upload_FW] = {echo_args, {"-d", "0483"}};

        QCOMPARE(run_command(cmd_upload_FW, extra).output, output);
    }

    void resolveProgram_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("resolved");

        QTest::newRow("only .exe exists") << QStringList{"tool.exe"} << "tool"
                                          << "tool.exe";
        // The exact name wins; ".exe" is tried only when that file is missing.
        QTest::newRow("both exist") << QStringList{"tool", "tool.exe"} << "tool"
                                    << "tool";
        // With nothing found the name comes back unchanged, so the later start error names the
        // program as it was asked for.
        QTest::newRow("neither exists") << QStringList() << "tool"
                                        << "tool";
        // A name that already has an extension gets no ".exe" added, even though tool.sh.exe
        // exists.
        QTest::newRow("name with extension") << QStringList{"tool.sh.exe"} << "tool.sh"
                                             << "tool.sh";
    }
    void resolveProgram()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, program);
        QFETCH(QString, resolved);
        QTemporaryDir dir;
        for (const QString& name : files) {
            QFile file(dir.filePath(name));
            // Opening for writing creates the empty file, and the end of the loop body closes it.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        QCOMPARE(resolve_program(dir.filePath(program)), dir.filePath(resolved));
    }

    // The unpacked "dfu-util.exe" runs for the program "dfu-util", as on Windows; the log
    // names the program as the table has it.
    void toolDirectoryFindsExe()
    {
        QTemporaryDir dir;
        // The copy keeps the helper's permissions, so it can be executed. cmd_version is left as
        // the program defines it: its entry must name "dfu-util" and pass "-V".
        QVERIFY(QFile::copy(echo_args, dir.filePath(QStringLiteral("dfu-util.exe"))));
        tool_directory = dir.path();

        LogCapture log;
        const ProcessResult result = run_command(cmd_version);

        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, QStringLiteral("[-V]\n"));
        QCOMPARE(log.leveled_lines(),
                 QStringList{start_line(dir.path() + "/dfu-util", "(\"-V\")")});
    }

    void toolRelativeArguments_data()
    {
        QTest::addColumn<QString>("toolDirectory");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("passed");

        // This folder is never created, so the expected results have to follow from the path text
        // alone.
        const QString dir = QStringLiteral("C:/Users/Čapek Ünal 王/Temp/upgrade_a1B2c3");
        QTest::newRow("file in the tool's folder by its name")
            << dir << QStringList{"-U", dir + "/uploaded_OTP.bin"}
            << QStringList{"-U", "uploaded_OTP.bin"};
        QTest::newRow("file in a subfolder keeps its path")
            << dir << QStringList{dir + "/sub/x.bin"} << QStringList{dir + "/sub/x.bin"};
        // The second path begins with the folder's name but lies beside it. Comparing without the
        // separator would wrongly shorten it.
        QTest::newRow("file elsewhere keeps its path")
            << dir << QStringList{"/tmp/x.bin", dir + "_other/x.bin"}
            << QStringList{"/tmp/x.bin", dir + "_other/x.bin"};
        // Cutting the folder off here would leave an empty argument.
        QTest::newRow("the folder itself keeps its path")
            << dir << QStringList{dir + "/"} << QStringList{dir + "/"};
        QTest::newRow("options unchanged") << dir << QStringList{"-s", "0x08000000:leave"}
                                           << QStringList{"-s", "0x08000000:leave"};
        QTest::newRow("no tool folder (simulator): unchanged")
            << QString() << QStringList{"/tmp/upgrade_x/uploaded_OTP.bin"}
            << QStringList{"/tmp/upgrade_x/uploaded_OTP.bin"};
    }
    void toolRelativeArguments()
    {
        QFETCH(QString, toolDirectory);
        QFETCH(QStringList, arguments);
        tool_directory = toolDirectory;
        QTEST(tool_relative_arguments(arguments), "passed");
    }

    // The tool runs in its own folder and opens a file there by its bare name, whatever letters
    // the folder's name holds: on Windows a console tool's narrow command line could not carry
    // them. The log names the file by its full path.
    void toolOpensItsFilesInAnyFolder_data()
    {
        QTest::addColumn<QString>("folder");

        QTest::newRow("plain") << "plain";
        QTest::newRow("with a blank") << "plain dir";
        QTest::newRow("Windows-1252 letters") << "Jürgen Müller";
        QTest::newRow("letters outside Windows-1252") << "Čapek Ünal 王";
    }
    void toolOpensItsFilesInAnyFolder()
    {
        QFETCH(QString, folder);
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkdir(folder));
        const QString dir = base.filePath(folder);
        QVERIFY(QFile::copy(print_file, dir + "/dfu-util.exe"));
        const QByteArray content("the unit's OTP area\n");
        {
            // The block closes the file, which writes out its buffer before the helper reads it.
            QFile file(dir + "/uploaded_OTP.bin");
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }
        tool_directory = dir;
        // The table has the bare name while the folder holds dfu-util.exe, so the run depends on
        // both the tool folder and the search for the extension.
        command_table[cmd_upload_OTP] = {"dfu-util", {}};

        LogCapture log;
        const ProcessResult result = run_command(cmd_upload_OTP, {dir + "/uploaded_OTP.bin", "0"});

        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, QString::fromUtf8(content));
        // The output above proves that the file was opened; the log must still show its full path,
        // not the bare name handed to the tool.
        QCOMPARE(log.leveled_lines(),
                 QStringList{start_line(
                     dir + "/dfu-util",
                     QStringLiteral("(%1, \"0\")").arg(quoted(dir + "/uploaded_OTP.bin")))});
    }

    void emptyToolDirectorySearchesPath()
    {
        LogCapture log;
        // Uses the program's own entry with no tool folder, so a dfu-util must be installed on the
        // PATH of the machine that runs the tests.
        const ProcessResult result = run_command(cmd_version);

        QCOMPARE(result.exitCode, 0);
        // Only the start is compared, because the version that follows depends on the
        // installation.
        QVERIFY(result.output.startsWith(QStringLiteral("dfu-util ")));
        QCOMPARE(log.leveled_lines(), QStringList{start_line("dfu-util", "(\"-V\")")});
    }

    // vfu handles several units side by side: the last resort ends every tool run, not only
    // the one that started last. Each child marks that it runs, then hangs.
    void killEndsEveryRunningChild()
    {
#ifdef Q_OS_WIN
        QSKIP("the hanging child is a POSIX shell");
#endif
        QTemporaryDir dir;
        // After the script, "sh" becomes $0 and the marker that run_command appends becomes $1.
        // exec replaces the shell with sleep, so the kill hits the sleeping process itself;
        // otherwise sleep could live on as an orphan holding the output pipes open. The entry is
        // set before the threads start, as both read it.
        command_table[cmd_version] = {QStringLiteral("/bin/sh"),
                                      {QStringLiteral("-c"),
                                       QStringLiteral("touch \"$1\"; exec sleep 60"),
                                       QStringLiteral("sh")}};
        const QStringList markers = {dir.filePath("first"), dir.filePath("second")};
        // Each thread writes its own element, and both are read only after the joins, so no lock
        // is needed. Starting from 0 makes sure that a -1 comes from the run.
        int exit_codes[2] = {0, 0};
        QElapsedTimer elapsed;
        elapsed.start();
        std::thread first([&] { exit_codes[0] = run_command(cmd_version, {markers[0]}).exitCode; });
        std::thread second(
            [&] { exit_codes[1] = run_command(cmd_version, {markers[1]}).exitCode; });
        // The kill must wait until both children run, or it could miss one. The outcome is stored
        // and checked later: returning here with unjoined threads would end the whole test program
        // through std::terminate.
        const bool both_run = QTest::qWaitFor(
            [&] { return QFile::exists(markers[0]) && QFile::exists(markers[1]); }, 10000);

        kill_running_command();
        first.join();
        second.join();

        QVERIFY(both_run);
        QCOMPARE(exit_codes[0], -1);
        QCOMPARE(exit_codes[1], -1);
        // Well below the 60 seconds of sleep, so the children ended through the kill and not by
        // themselves.
        QVERIFY(elapsed.elapsed() < 30000);
    }
};

// Creates a QCoreApplication, so the tests need no display. The .moc include has to follow because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(ProcessRunnerTest)
#include "process_runner_test.moc"
