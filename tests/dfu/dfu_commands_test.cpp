/*
 * Checks what the program makes of dfu-util's output: a parsed device list, a scan for one unit, a
 * listing of a bench, a repeated run on a held unit and the test of the tool itself. The parser
 * gets its text directly. The other tests put helper programs or shell commands into the global
 * command_table, so that real processes deliver the prepared output, error text and exit code. A
 * _data method supplies the rows for the method of the same name, which runs once for each row.
 * Since command_table is shared, a test sets its entries before the call under test, and cleanup
 * restores them afterwards.
 */
#include "dfu/dfu_commands.h"

#include "base/platform.h"
#include "dfu/process_runner.h"
#include "tests/dfu/quoted.h"
#include "tests/support/log_capture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <thread>

namespace {

// Both serials begin with 3276365E, so a comparison of their first eight characters would not tell
// them apart. The letter E is also what makes the lower-case copy of serial_a a different text.
const QString serial_a = QStringLiteral("3276365E3336");
const QString serial_b = QStringLiteral("3276365E4447");

// One interface line as dfu-util 0.11 prints it.
QString interface_line(int alt, const QString& serial, const QString& head = "Found DFU",
                       const QString& id = "0483:df11", const QString& release = "2200",
                       const QString& path = "1-1.4")
{
    // The index alt % 4 lets a fifth line exist: alternate setting 4 takes name 0 again.
    static const char* const names[] = {"@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg",
                                        "@Option Bytes  /0x1FFFC000/01*016 e",
                                        "@OTP Memory /0x1FFF7800/01*512 e,01*016 e",
                                        "@Device Feature/0xFFFF0000/01*004 e"};
    // One arg call fills in all seven values in a single pass, so a percent sign inside a value is
    // not taken for a marker. The markers follow the order of the arguments and not of the text:
    // path is the seventh argument, so it is %7 although it stands before %4.
    return QStringLiteral("%1: [%2] ver=%3, devnum=7, cfg=1, intf=0, path=\"%7\", alt=%4, "
                          "name=\"%5\", serial=\"%6\"")
        .arg(head, id, release, QString::number(alt), QLatin1String(names[alt % 4]), serial, path);
}

// The lines of a DfuSe bootloader: alternate settings 3 down to 0, one serial.
QStringList bootloader(const QString& serial, int lineCount = 4, const QString& path = "1-1.4")
{
    QStringList lines;
    for (int alt = lineCount - 1; alt >= 0; --alt)
        lines << interface_line(alt, serial, "Found DFU", "0483:df11", "2200", path);
    return lines;
}

QString listing(const QStringList& lines)
{
    // An empty list joins to an empty text, so listing({}) is the banner and one more line end.
    return expected_version_banner + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A text as the debug stream writes a quoted QString.
QString debug_quoted(QString text)
{
    // Backslashes are doubled first. Done later, this step would also double the ones that the
    // other replacements put in, and a quote would come out with two backslashes before it.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return quoted(text);
}

// A command line that prints a file and ends with an exit code; with errors, it writes that
// text on standard error first.
CommandLine print_file(const QString& path, int code, const QString& errors = QString())
{
    return {QStringLiteral(HELPER_PRINT_FILE), {path, QString::number(code), errors}};
}

// What dfu-util 0.11 writes for a unit that it may not open: on Linux without the udev rule
// (ACCESS), on Windows while the unit is not bound to WinUSB (NOT_SUPPORTED).
QString access_denied(int devnum, const QString& error = QStringLiteral("LIBUSB_ERROR_ACCESS"))
{
    // The text ends with a line end, so that two results can be added together to report two
    // units.
    return QStringLiteral("dfu-util: Cannot open DFU device 0483:df11 found on devnum %1 (%2)\n")
        .arg(devnum)
        .arg(error);
}

// A file that holds exactly the expected banner; it lives as long as the test program.
QString banner_file()
{
    // Static, because QTemporaryDir deletes its directory when it is destroyed, and the path is
    // used long after this function has returned.
    static QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("banner.txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(expected_version_banner.toUtf8());
    // The destructor of file closes it on return, so the banner is written out before a helper
    // process opens the path.
    return path;
}

} // namespace

class DfuCommandsTest : public QObject
{
    Q_OBJECT

private:
    QMap<int, CommandLine> built_in;

private slots:
    void initTestCase() { built_in = command_table; }
    // Qt Test calls this after every row, also after one that failed, so no helper command reaches
    // the next test. The test with the installed tool depends on it: it replaces the program only
    // and keeps the built-in arguments.
    void cleanup() { command_table = built_in; }

    // The kind travels as an int, so that the enumeration needs no registration with Qt's meta
    // types. In the expected values one serial with exactly four matching lines is one device, and
    // three or five lines are invalid, though the serial and the count of 1 are still reported.
    // More than one serial gives multiple devices.
    void parseDeviceList_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("lines");

        const QStringList one{serial_a};
        const QStringList none;
        QTest::newRow("four lines, one serial")
            << listing(bootloader(serial_a)) << int(one_dfu_device) << one << 1 << none;
        QTest::newRow("three lines")
            << listing(bootloader(serial_a, 3)) << int(invalid_dfu_device) << one << 1 << none;
        QTest::newRow("five lines")
            << listing(bootloader(serial_a, 5)) << int(invalid_dfu_device) << one << 1 << none;
        QTest::newRow("eight lines, two serials")
            << listing(bootloader(serial_a) + bootloader(serial_b)) << int(multiple_dfu_devices)
            << QStringList{serial_a, serial_b} << 2 << none;
        // Four lines are the right number for one unit, so the line count alone would accept this
        // text. A serial is entered whenever it differs from that of the line before: a, b, a, b
        // gives four entries and a count of 4, not 2.
        QTest::newRow("serials alternate")
            << listing({interface_line(1, serial_a), interface_line(1, serial_b),
                        interface_line(0, serial_a), interface_line(0, serial_b)})
            << int(multiple_dfu_devices) << QStringList{serial_a, serial_b, serial_a, serial_b} << 4
            << none;
        QTest::newRow("serials differ only in case")
            << listing(bootloader(serial_a) + bootloader(serial_a.toLower()))
            << int(multiple_dfu_devices) << QStringList{serial_a, serial_a.toLower()} << 2 << none;
        QTest::newRow("CR LF line ends")
            << (expected_version_banner + bootloader(serial_a).join("\r\n") + "\r\n")
            << int(one_dfu_device) << one << 1 << none;

        // Each of these lists departs from a valid line in one point only, so a row that fails
        // shows which part of the match was lost: mode, vendor, product, release or the start of
        // the line.
        QStringList runtime;
        QStringList otherVendor;
        QStringList otherProduct;
        QStringList otherRelease;
        QStringList indented;
        for (int alt = 3; alt >= 0; --alt) {
            runtime << interface_line(alt, serial_a, "Found Runtime");
            otherVendor << interface_line(alt, serial_a, "Found DFU", "0484:df11");
            otherProduct << interface_line(alt, serial_a, "Found DFU", "0483:df12");
            otherRelease << interface_line(alt, serial_a, "Found DFU", "0483:df11", "2201");
            indented << QLatin1Char(' ') + interface_line(alt, serial_a);
        }
        QTest::newRow("runtime mode")
            << listing(runtime) << int(no_dfu_device) << none << 0 << none;
        QTest::newRow("other vendor")
            << listing(otherVendor) << int(no_dfu_device) << none << 0 << none;
        QTest::newRow("other product")
            << listing(otherProduct) << int(no_dfu_device) << none << 0 << none;
        QTest::newRow("other release")
            << listing(otherRelease) << int(no_dfu_device) << none << 0 << none;
        QTest::newRow("text not at line start")
            << listing(indented) << int(no_dfu_device) << none << 0 << none;
        QTest::newRow("runtime lines beside a bootloader")
            << listing(runtime + bootloader(serial_a)) << int(one_dfu_device) << one << 1 << none;
        QTest::newRow("empty output") << QString() << int(no_dfu_device) << none << 0 << none;
        QTest::newRow("banner only")
            << expected_version_banner << int(no_dfu_device) << none << 0 << none;

        // The first line is good and the second has a word in place of the serial. The result is
        // no device and a count of 0, yet the serial already read stays in the list, and the
        // offending line is logged whole at debug level.
        QStringList wordSerial = bootloader(serial_a);
        wordSerial[1] = interface_line(2, QStringLiteral("UNKNOWN"));
        QTest::newRow("second line without serial")
            << listing(wordSerial) << int(no_dfu_device) << one << 0
            << QStringList{QStringLiteral("debug: ") + debug_quoted(wordSerial[1])};
    }
    void parseDeviceList()
    {
        QFETCH(QString, output);
        QFETCH(int, kind);
        QFETCH(QStringList, serials);
        QFETCH(int, count);
        QFETCH(QStringList, lines);

        // The capture has to exist before the parser runs, or the debug line would be missed.
        LogCapture log;
        const DeviceListing result = parse_device_list(output);

        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.serials, serials);
        QCOMPARE(result.count, count);
        QCOMPARE(log.leveled_lines(), lines);
    }

    // The error is 0 only when exactly one complete unit is listed, and 1 in the other rows. The
    // problem says why where a cause is known; an incomplete unit, a line without serial and a
    // busy unit give error 1 with no problem named.
    void scanDevices_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("detail");

        const int none = int(UnitProblem::none);
        QStringList wordSerial = bootloader(serial_a);
        wordSerial[1] = interface_line(2, QStringLiteral("UNKNOWN"));
        // Vendor, product and release all differ from the bootloader's. Beside a complete unit
        // this is a fifth line, and it must not make that unit invalid as a fifth matching line
        // would.
        const QString foreign =
            interface_line(0, QStringLiteral("8D7A1C3B5501"), "Found DFU", "1d50:6017", "0100");
        QTest::newRow("one unit") << listing(bootloader(serial_a)) << "" << 0 << 0
                                  << QStringList{serial_a} << none << "";
        QTest::newRow("two units")
            << listing(bootloader(serial_a) + bootloader(serial_b)) << "" << 0 << 1
            << QStringList{serial_a, serial_b} << int(UnitProblem::several_units) << "";
        QTest::newRow("another vendor's DFU device beside the unit")
            << listing(bootloader(serial_a) << foreign) << "" << 0 << 0 << QStringList{serial_a}
            << none << "";
        QTest::newRow("incomplete unit") << listing(bootloader(serial_a, 3)) << "" << 0 << 1
                                         << QStringList{serial_a} << none << "";
        QTest::newRow("second line without serial")
            << listing(wordSerial) << "" << 0 << 1 << QStringList{serial_a} << none << "";
        // The exit code outweighs the output: with 74 the unit that was listed is dropped. The
        // detail is the first line of the error text only, without "more".
        QTest::newRow("tool fails after listing a unit")
            << listing(bootloader(serial_a)) << "dfu-util: Cannot claim interface\nmore\n"
            << 74 << 1 << QStringList() << int(UnitProblem::tool_failed)
            << "dfu-util: Cannot claim interface";
        // With nothing on standard error the detail falls back to the exit code.
        QTest::newRow("tool fails silently") << listing({}) << "" << 3 << 1 << QStringList()
                                             << int(UnitProblem::tool_failed) << "exit code 3";
        // The tool ends with 0 here and lists nothing, so its error text is the only sign of a
        // unit that is present but closed to the user.
        QTest::newRow("unit this user may not open")
            << listing({}) << access_denied(5) << 0 << 1 << QStringList()
            << int(UnitProblem::no_permission) << "";
        QTest::newRow("unit not bound to WinUSB")
            << listing({}) << access_denied(2, QStringLiteral("LIBUSB_ERROR_NOT_SUPPORTED")) << 0
            << 1 << QStringList() << int(UnitProblem::no_permission) << "";
        QTest::newRow("unit busy elsewhere")
            << listing({}) << access_denied(2, QStringLiteral("LIBUSB_ERROR_BUSY")) << 0 << 1
            << QStringList() << int(UnitProblem::none) << "";
        QTest::newRow("denied unit beside one that opens")
            << listing(bootloader(serial_a)) << access_denied(6) << 0 << 0 << QStringList{serial_a}
            << none << "";
    }
    void scanDevices()
    {
        QFETCH(QString, output);
        QFETCH(QString, errors);
        QFETCH(int, code);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("listing.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(output.toUtf8());
        // Closing writes out the buffered text before the helper process reads the file. The
        // directory stays until the end of the test, after the scan.
        file.close();
        command_table[cmd_list] = print_file(file.fileName(), code, errors);

        const ScanResult result = scan_devices();

        QTEST(result.error, "error");
        QTEST(result.serials, "serials");
        QTEST(int(result.problem), "problem");
        QTEST(result.detail, "detail");
    }

    // The listing of a bench: every unit once, with its place on the bus, and a count of the
    // units that the tool may not open.
    void listUnits_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("unopened");
        QTest::addColumn<QString>("detail");

        QStringList wordSerial = bootloader(serial_b, 4, "1-2");
        wordSerial[1] = interface_line(2, QStringLiteral("UNKNOWN"));
        const QString foreign =
            interface_line(0, QStringLiteral("8D7A1C3B5501"), "Found DFU", "1d50:6017", "0100");
        QTest::newRow("one unit") << listing(bootloader(serial_a)) << "" << 0 << true
                                  << QStringList{serial_a} << QStringList{"1-1.4"} << 0 << "";
        QTest::newRow("two units")
            << listing(bootloader(serial_a) + bootloader(serial_b, 4, "1-2")) << "" << 0 << true
            << QStringList{serial_a, serial_b} << QStringList{"1-1.4", "1-2"} << 0 << "";
        QTest::newRow("another vendor's DFU device beside the unit")
            << listing(bootloader(serial_a) << foreign) << "" << 0 << true << QStringList{serial_a}
            << QStringList{"1-1.4"} << 0 << "";
        // The second unit's lines carry its serial before and after the nameless line, and still
        // it appears once. The nameless line has the default path 1-1.4, which must not replace
        // the unit's own path 1-2.
        QTest::newRow("a line without serial names no unit")
            << listing(bootloader(serial_a) + wordSerial) << "" << 0 << true
            << QStringList{serial_a, serial_b} << QStringList{"1-1.4", "1-2"} << 0 << "";
        QTest::newRow("no unit") << listing({}) << "" << 0 << true << QStringList() << QStringList()
                                 << 0 << "";
        // Listing succeeds even with no unit to show; units that could not be opened are counted
        // apart, one for each error line, here 2. Only a failing tool, as in the last row, makes
        // listed false.
        QTest::newRow("two units this user may not open")
            << listing({}) << access_denied(5) + access_denied(6) << 0 << true << QStringList()
            << QStringList() << 2 << "";
        QTest::newRow("denied unit beside one that opens")
            << listing(bootloader(serial_a)) << access_denied(6) << 0 << true
            << QStringList{serial_a} << QStringList{"1-1.4"} << 1 << "";
        QTest::newRow("unit busy elsewhere")
            << listing({}) << access_denied(2, QStringLiteral("LIBUSB_ERROR_BUSY")) << 0 << true
            << QStringList() << QStringList() << 0 << "";
        QTest::newRow("tool fails after listing a unit")
            << listing(bootloader(serial_a)) << "dfu-util: Cannot claim interface\nmore\n"
            << 74 << false << QStringList() << QStringList() << 0
            << "dfu-util: Cannot claim interface";
    }
    void listUnits()
    {
        QFETCH(QString, output);
        QFETCH(QString, errors);
        QFETCH(int, code);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("listing.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(output.toUtf8());
        file.close();
        command_table[cmd_list] = print_file(file.fileName(), code, errors);

        const UnitListing result = list_units();

        QTEST(result.listed, "listed");
        // Both lists are filled in the order of the units, so comparing them one after the other
        // also checks that each serial has the right path.
        QStringList serials;
        QStringList paths;
        for (const ListedUnit& unit : result.units) {
            serials << unit.serial;
            paths << unit.path;
        }
        QTEST(serials, "serials");
        QTEST(paths, "paths");
        QTEST(result.unopened, "unopened");
        QTEST(result.detail, "detail");
    }

    // WinUSB lets one process open a unit at a time: a unit that a listing cannot open while
    // another run of this program is in progress (here one that sleeps) may be held by that
    // run. It is busy, by its device number, and not counted as closed to the user.
    void listUnitsBesideOwnRun_data()
    {
        QTest::addColumn<bool>("ownRun");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<int>("unopened");
        QTest::addColumn<QList<int>>("busy");

        const QString both = access_denied(5) + access_denied(6);
        QTest::newRow("no run of ours: no permission") << false << both << 2 << QList<int>{};
        QTest::newRow("a run of ours in progress: busy") << true << both << 0 << QList<int>{5, 6};
        // Windows without WinUSB says NOT_SUPPORTED: no run of ours makes that busy.
        QTest::newRow("not bound to WinUSB beside a run of ours")
            << true
            << access_denied(5) + access_denied(6, QStringLiteral("LIBUSB_ERROR_NOT_SUPPORTED"))
            << 1 << QList<int>{5};
    }
    void listUnitsBesideOwnRun()
    {
#ifdef Q_OS_WIN
        QSKIP("its runs are commands of a POSIX system (sleep, sh)");
#endif
        QFETCH(bool, ownRun);
        QFETCH(QString, errors);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("listing.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(listing({}).toUtf8());
        file.close();
        command_table[cmd_list] = print_file(file.fileName(), 0, errors);
        // The version command stands in for another run because its table entry is not needed
        // here. Both entries are set before the thread starts, since run_command looks up its
        // command in the shared table from that thread.
        command_table[cmd_version] = {QStringLiteral("sleep"), {QStringLiteral("1")}};
        std::thread other;
        if (ownRun) {
            other = std::thread([] { run_command(cmd_version); });
            // Gives the other thread time to start its process. The sleep lasts one second, which
            // leaves about 800 ms in which the listing can overlap it.
            QThread::msleep(200);
        }

        const UnitListing result = list_units();

        // The join comes before the first check, because a failing check returns from the method,
        // and destroying a std::thread that is still joinable ends the whole program. Without a
        // run of ours the thread was never started and there is nothing to join.
        if (other.joinable())
            other.join();
        QVERIFY(result.listed);
        QTEST(result.unopened, "unopened");
        QTEST(result.busy, "busy");
    }

    // A run on a named unit that the tool could not open while another run of ours was in
    // progress is made again, until it runs alone; alone, its failure stands at once.
    void runOnHeldUnitMadeAgain_data()
    {
        QTest::addColumn<bool>("ownRun");
        QTest::newRow("beside a run of ours") << true;
        QTest::newRow("alone") << false;
    }
    void runOnHeldUnitMadeAgain()
    {
#ifdef Q_OS_WIN
        QSKIP("its runs are commands of a POSIX system (sleep, sh)");
#endif
        QFETCH(bool, ownRun);
        // sh -c takes the argument after the script as $0, so this text reaches printf without any
        // quoting of its own, and the format '%s' keeps its characters from being read as a
        // format. The script fails in the same way each time, with exit code 74.
        const QString refused =
            access_denied(5) + QStringLiteral("dfu-util: No DFU capable USB device available\n");
        // The selection goes after "-d 0483", which the script leaves alone.
        command_table[cmd_upload_OTP] = {
            QStringLiteral("sh"),
            {"-c", QStringLiteral("printf '%s' \"$0\" >&2; exit 74"), refused, "-d", "0483"}};
        command_table[cmd_version] = {QStringLiteral("sleep"), {QStringLiteral("1")}};
        LogCapture log;
        std::thread other;
        if (ownRun) {
            other = std::thread([] { run_command(cmd_version); });
            QThread::msleep(200);
        }

        // As the command can never succeed, the end of the sleeping run is what ends the repeats,
        // and the result is that of the final try.
        const ProcessResult result = run_command(cmd_upload_OTP, {}, {serial_a, "1-2"});

        if (other.joinable())
            other.join();
        QCOMPARE(result.exitCode, 74);
        QVERIFY(!result.others_overlapped); // the last run, alone
        const QStringList retries = log.matching("trying again");
        // How many repeats fit into the sleep depends on timing, so the test asks only whether
        // there were any, and then checks the words of each.
        QCOMPARE(retries.isEmpty(), !ownRun);
        for (const QString& line : retries)
            QCOMPARE(line, QStringLiteral("Another run of this program holds the unit; trying "
                                          "again: \"3276365E3336\" \"1-2\""));
    }

    // No unit is attached on the build machines: the tool prints its banner only.
    void scanWithInstalledToolAndNoUnit()
    {
        // Only the program is replaced; the arguments remain those the program really uses for a
        // listing.
        command_table[cmd_list].program = QStringLiteral(INSTALLED_DFU_UTIL);

        LogCapture log;
        const ScanResult result = scan_devices();

        QCOMPARE(result.error, 1);
        QCOMPARE(result.serials, QStringList());
        QCOMPARE(log.leveled_lines(), QStringList());
    }

    void executionTest_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reason");

        const QString prefix = QStringLiteral("info: Result of execution test: status was ");
        const QString printBanner = QStringLiteral(HELPER_PRINT_BANNER);
        const QString installed = QStringLiteral(INSTALLED_DFU_UTIL);
        QTest::newRow("installed dfu-util")
            << installed << QStringList{"-V"} << true << prefix + "ok and output: \"as expected\""
            << "";
        const QString otherVersion =
            QStringLiteral("it is not the expected version (dfu-util 0.11)");

        // The helper is run once while the rows are built, so the expected log line holds what it
        // really prints instead of a second copy of the text.
        QProcess oldBanner;
        oldBanner.start(printBanner, {"old"});
        QVERIFY(oldBanner.waitForFinished(-1));
        QTest::newRow("older banner")
            << printBanner << QStringList{"old"} << false
            << prefix + "ok and output: " +
                   debug_quoted(QString::fromUtf8(oldBanner.readAllStandardOutput()))
            << otherVersion;

        // Only the Windows build strips the console's carriage returns.
        QString crlf = expected_version_banner;
        crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        const bool onWindows = compiled_platform == windows;
        QTest::newRow("CR LF line ends")
            << printBanner << QStringList{"crlf"} << onWindows
            << prefix + "ok and output: " +
                   (onWindows ? QStringLiteral("\"as expected\"") : debug_quoted(crlf))
            << (onWindows ? QString() : otherVersion);

        // The log line quotes standard output, while the reason is taken from standard error.
        QTest::newRow("failing tool") << QStringLiteral(HELPER_EXIT_WITH) << QStringList{"3"}
                                      << false << prefix + "bad and output: \"standard output\\n\""
                                      << "standard error";
        // A matching banner is not enough: the exit code must be 0 as well. The helper gets no
        // error text here, so the reason names the exit code.
        QTest::newRow("right banner, failing exit")
            << QStringLiteral(HELPER_PRINT_FILE) << QStringList{banner_file(), "1"} << false
            << prefix + "bad and output: \"as expected\""
            << "exit code 1";
        // The wording of a failed start comes from Qt and the system, so it is read from a real
        // failure rather than written down here.
        QProcess missing;
        missing.start(QStringLiteral("/nonexistent/dfu-util"), QStringList());
        missing.waitForStarted(-1);
        QTest::newRow("tool cannot start")
            << QStringLiteral("/nonexistent/dfu-util") << QStringList() << false
            << prefix + "bad and output: \"\"" << missing.errorString();
    }
    void executionTest()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, passed);
        QFETCH(QString, line);
        command_table[cmd_version] = {program, arguments};

        LogCapture log;
        QString reason;
        QCOMPARE(execution_test(&reason), passed);
        // Other log lines are left out by the filter, but the result line must appear exactly
        // once.
        QCOMPARE(log.leveled_lines().filter(QStringLiteral("execution test")), QStringList{line});
        // A passing row expects an empty reason; QString treats null and empty texts as equal
        // here.
        QTEST(reason, "reason");
    }
};

// Builds a main with QCoreApplication, so the tests need no display. The moc file is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(DfuCommandsTest)
#include "dfu_commands_test.moc"
