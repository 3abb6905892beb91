// "vfu watch" as a service bench meets it: vfu runs until Ctrl-C while the test plugs and
// unplugs emulated units on the state-folder bus, and what the units hold afterwards is read
// from the bus's own files, never from vfu's lines.
#include "tests/support/vfu_test_support.h"
#include "tests/support/watch_run.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

const QString first_serial = QStringLiteral("3276365E3336");
const QString added_serial = QStringLiteral("4B31A0C2D9E7");
const QString stop_message = QStringLiteral(
    "vfu: stopping: no further unit is started; vfu ends once the units in progress are "
    "finished.\n");
const QString still_stopping = QStringLiteral(
    "vfu: still stopping: waiting for the units in progress, since a cut write leaves a unit "
    "without firmware.\n");

const QString denied = QStringLiteral(
    "vfu: The unit is connected, but you have no permission to open it.\n"
    "Install the udev rule (scripts/install-udev-rule.sh), then reconnect the unit.\n");
const QString port_advice = QStringLiteral(
    "Transfers to this unit failed twice on this USB port. Connect it to another port, directly "
    "(not through a hub).");

// A unit's result line: the time of day, serial, result, seconds, the reason where there is one.
QRegularExpression result_line(const QString& serial, const QString& result)
{
    return QRegularExpression(
        QStringLiteral("^[0-9]{2}:[0-9]{2}:[0-9]{2}  %1  %2  [0-9]+\\.[0-9] s.*$")
            .arg(serial, result),
        QRegularExpression::MultilineOption);
}

// vfu's own messages on standard error, without the stage lines beside them.
QString vfu_messages(const QString& errors)
{
    QString messages;
    for (const QString& line : errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("vfu: ")))
            messages += line + QLatin1Char('\n');
    }
    return messages;
}

// A unit's stage line, on standard error.
QRegularExpression stage_line(const QString& serial, const QString& stage)
{
    return QRegularExpression(QStringLiteral("^%1 %2$").arg(serial, stage),
                              QRegularExpression::MultilineOption);
}

QString summary(int upgraded, int verified, int refused, int failed, int cut)
{
    return QStringLiteral("Units: %1 upgraded, %2 verified, %3 refused, %4 failed, %5 cut.\n")
        .arg(upgraded)
        .arg(verified)
        .arg(refused)
        .arg(failed)
        .arg(cut);
}

} // namespace

class VfuWatchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takesUnit_data();
    void takesUnit();
    void replugStartsNewRound();
    void unitsWaitForAFreePlace();
    void waitingUnitAccountedForAtStop();
    void cutWriteTakenAgain();
    void unitsThatShareASerial();
    void stopFinishesWrite();
    void unitThatCannotBeOpened();
    void unitsOpenToOneProcess();
    void unitHeldByAnotherProgram();
    void flakyPortAdvisedAtSecondFailure();
    void badUsage_data();
    void badUsage();

private:
    QString output(const WatchRun& run) const { return run.output + run.errors; }

    UnitsBus bus;
};

void VfuWatchTest::initTestCase()
{
    QVERIFY(!carried_image().isEmpty());
}

void VfuWatchTest::takesUnit_data()
{
    QTest::addColumn<QStringList>("busArguments");
    QTest::addColumn<bool>("pluggedLater"); // after vfu has started watching
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("written"); // else never erased nor written
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("exitCode");

    const QString current = QStringLiteral(VFU_FIRMWARE_BIN);
    const QString old = QStringLiteral(VFU_OLD_FIRMWARE_BIN);
    QTest::newRow("unit there from the start upgraded")
        << QStringList{"--flash", old} << false << QStringList{} << "upgraded" << true
        << summary(1, 0, 0, 0, 0) << 0;
    QTest::newRow("unit plugged in later upgraded")
        << QStringList{"--flash", old, "--unplugged"} << true << QStringList{"--jobs", "2"}
        << "upgraded" << true << summary(1, 0, 0, 0, 0) << 0;
    QTest::newRow("current unit verified, not rewritten")
        << QStringList{"--flash", current} << false << QStringList{} << "verified" << false
        << summary(0, 1, 0, 0, 0) << 0;
    QTest::newRow("current unit rewritten with --force")
        << QStringList{"--flash", current, "--unplugged"} << true << QStringList{"--force"}
        << "upgraded" << true << summary(1, 0, 0, 0, 0) << 0;
    QTest::newRow("another product refused")
        << QStringList{"--otp-type", "3", "--flash", old} << false << QStringList{} << "refused"
        << false << summary(0, 0, 1, 0, 0) << 1;
    // dfu-util fails the whole write, as the unit restarts before it answers the leave request:
    // no cut, and its return belongs to its job.
    QTest::newRow("unit restarting before the leave answer upgraded")
        << QStringList{"--flash", old, "--reset-on-leave"} << false << QStringList{} << "upgraded"
        << true << summary(1, 0, 0, 0, 0) << 0;
}

// Each unit once while it stays connected: after its result line further listings leave it be.
void VfuWatchTest::takesUnit()
{
    QFETCH(QStringList, busArguments);
    QFETCH(bool, pluggedLater);
    QFETCH(QStringList, options);
    QFETCH(QString, result);
    QFETCH(bool, written);
    QFETCH(QString, summary);
    QFETCH(int, exitCode);

    QVERIFY(bus.start(busArguments));
    WatchRun run(options);
    QVERIFY2(run.waitFor(QRegularExpression("^Watching for units.*Ctrl-C ends\\.$",
                                            QRegularExpression::MultilineOption)),
             qPrintable(output(run)));
    if (pluggedLater)
        QVERIFY(bus->ok("plug 0"));
    QVERIFY2(run.waitFor(result_line(first_serial, result)), qPrintable(output(run)));
    // A few listings go by; the unit is not taken again.
    QTest::qWait(1500);
    QVERIFY(run.stop());
    QCOMPARE(run.matches(stage_line(first_serial, "identifying")), 1);
    QVERIFY2(run.output.endsWith(summary), qPrintable(output(run)));
    QCOMPARE(vfu_messages(run.errors), stop_message);
    QCOMPARE(run.exitCode(), exitCode);
    QVERIFY(written ? bus.holdsImage(0) : bus.neverWritten(0));
}

// Unplugged and plugged in again, the unit is a new round: it is read back again, and as it
// now holds the image it is verified.
void VfuWatchTest::replugStartsNewRound()
{
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    WatchRun run;
    QVERIFY2(run.waitFor(result_line(first_serial, "upgraded")), qPrintable(output(run)));
    QVERIFY(bus->ok("unplug 0"));
    QTest::qWait(1000);
    QVERIFY(bus->ok("plug 0"));
    QVERIFY2(run.waitFor(result_line(first_serial, "verified")), qPrintable(output(run)));
    QVERIFY(run.stop());
    QVERIFY2(run.output.endsWith(summary(1, 1, 0, 0, 0)), qPrintable(output(run)));
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(bus.holdsImage(0));
}

// Two units there from the start, one at a time: the second is shown waiting at once, starts
// only once the first has ended, and both are written.
void VfuWatchTest::unitsWaitForAFreePlace()
{
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    QVERIFY(bus->ok("add-unit " + added_serial));
    QVERIFY(bus->ok(QStringLiteral("load-flash %1 1").arg(VFU_OLD_FIRMWARE_BIN)));
    WatchRun run({"--jobs", "1"});
    QVERIFY2(run.waitFor(result_line("[0-9A-F]{12}", "upgraded"), 2), qPrintable(output(run)));
    QVERIFY(run.stop());
    const QStringList stages = run.errors.split(QLatin1Char('\n'));
    const QString first = stages.filter(" identifying").first().section(QLatin1Char(' '), 0, 0);
    const QString second = first == first_serial ? added_serial : first_serial;
    const auto line_of = [&](const QString& line) { return stages.indexOf(line); };
    const int second_waits = line_of(second + " waiting for a free place");
    const int first_done = line_of(first + " reading back");
    const int second_begins = line_of(second + " identifying");
    QVERIFY2(second_waits >= 0 && second_waits < first_done && first_done < second_begins,
             qPrintable(output(run)));
    QVERIFY2(run.output.endsWith(summary(2, 0, 0, 0, 0)), qPrintable(output(run)));
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(bus.holdsImage(0));
    QVERIFY(bus.holdsImage(1));
}

// A unit still waiting for a place when vfu stops is accounted for: it ends as failed, never
// touched, and the run fails.
void VfuWatchTest::waitingUnitAccountedForAtStop()
{
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    QVERIFY(bus->ok("add-unit " + added_serial));
    QVERIFY(bus->ok("pace real"));
    WatchRun run({"--jobs", "1"});
    QVERIFY2(run.waitFor(QRegularExpression(" waiting for a free place$",
                                            QRegularExpression::MultilineOption)),
             qPrintable(output(run)));
    QVERIFY(run.stop());
    QVERIFY2(run.matches(QRegularExpression(
                 "^[0-9:]{8}  [0-9A-F]{12}  failed  0\\.0 s  Not started: vfu was stopped\\.$",
                 QRegularExpression::MultilineOption)) == 1,
             qPrintable(output(run)));
    QVERIFY2(run.output.endsWith(summary(1, 0, 0, 1, 0)), qPrintable(output(run)));
    QCOMPARE(run.exitCode(), 1);
    QVERIFY(bus.neverWritten(0) != bus.neverWritten(1));
}

// Pulled off the bus in the middle of its write, the unit is reported cut; back on the bus it
// is taken again and written in full.
void VfuWatchTest::cutWriteTakenAgain()
{
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN), "--unplugged"}));
    QVERIFY(bus->ok("fault unplug-after-blocks 20"));
    WatchRun run;
    QVERIFY(bus->ok("plug 0"));
    QVERIFY2(run.waitFor(result_line(first_serial, "cut")), qPrintable(output(run)));
    QVERIFY2(run.output.contains("  The upgrade was cut off and the unit could not be read back: "
                                 "write its firmware again."),
             qPrintable(output(run)));
    QVERIFY(!bus.holdsImage(0));
    QVERIFY(bus->ok("plug 0"));
    QVERIFY2(run.waitFor(result_line(first_serial, "upgraded")), qPrintable(output(run)));
    QVERIFY(run.stop());
    QVERIFY2(run.output.endsWith(summary(1, 0, 0, 0, 1)), qPrintable(output(run)));
    QCOMPARE(run.exitCode(), 1);
    QVERIFY(bus.holdsImage(0));
}

// Two units that report one serial are two units: each is taken, written once and named by
// its place.
void VfuWatchTest::unitsThatShareASerial()
{
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN), "--units", "2"}));
    QVERIFY(bus->ok(QStringLiteral("load-flash %1 1").arg(VFU_OLD_FIRMWARE_BIN)));
    WatchRun run;
    const QRegularExpression upgraded = result_line(first_serial + " \\([0-9.-]+\\)", "upgraded");
    QVERIFY2(run.waitFor(upgraded, 2), qPrintable(output(run)));
    QTest::qWait(1500);
    QVERIFY(run.stop());
    QCOMPARE(run.matches(upgraded), 2);
    QVERIFY2(run.output.endsWith(summary(2, 0, 0, 0, 0)), qPrintable(output(run)));
    QCOMPARE(run.exitCode(), 0);
    const int blocks = (carried_image().size() + 2047) / 2048;
    for (int index : {0, 1}) {
        QVERIFY(bus.holdsImage(index));
        QCOMPARE(bus->status("blocks", index).toInt(), blocks);
    }
}

// Ctrl-C during a write, at the pace of a real unit: the message comes at once, the write is
// finished, a unit plugged in afterwards is left alone, and a second Ctrl-C changes nothing but
// says so.
void VfuWatchTest::stopFinishesWrite()
{
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    QVERIFY(bus->ok("pace real"));
    WatchRun run;
    QVERIFY2(run.waitFor(stage_line(first_serial, "writing")), qPrintable(output(run)));
    run.signal(SIGINT);
    QVERIFY2(run.waitForErrors(stop_message), qPrintable(output(run)));
    QCOMPARE(run.matches(result_line(first_serial, "upgraded")), 0);
    QVERIFY(bus->ok("add-unit " + added_serial));
    QVERIFY(bus->ok(QStringLiteral("load-flash %1 1").arg(VFU_OLD_FIRMWARE_BIN)));
    run.signal(SIGINT);
    QVERIFY2(run.waitForErrors(still_stopping), qPrintable(output(run)));
    QVERIFY(run.finish());
    QCOMPARE(vfu_messages(run.errors), stop_message + still_stopping);
    QVERIFY2(run.waitFor(result_line(first_serial, "upgraded")), qPrintable(output(run)));
    QVERIFY2(run.output.endsWith(summary(1, 0, 0, 0, 0)), qPrintable(output(run)));
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(bus.holdsImage(0));
    QVERIFY(!run.output.contains(added_serial));
    QVERIFY(bus.neverWritten(1));
}

// A unit that the tool may not open is never taken, but the bench is told, once, why nothing
// happens to it and what to do. The simulator stands in for dfu-util here: the emulated bus
// opens every unit.
void VfuWatchTest::unitThatCannotBeOpened()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    qputenv("DFU_SIMULATOR_STATE", QFile::encodeName(state.path()));
    QProcess setup;
    setup.setStandardOutputFile(QProcess::nullDevice());
    setup.start("bash", {VFU_SIMULATOR_SCRIPT, "--dfu-util-command", "setup_prepared_config",
                         "no_permission"});
    QVERIFY(setup.waitForFinished());
    QCOMPARE(setup.exitCode(), 0);

    WatchRun run({"--simulator"});
    QVERIFY2(run.waitForErrors(denied), qPrintable(output(run)));
    // Several listings later it is still said only once.
    QTest::qWait(1500);
    QVERIFY(run.stop());
    qunsetenv("DFU_SIMULATOR_STATE");
    QCOMPARE(run.errors.count(denied), 1);
    QVERIFY2(!run.errors.contains("identifying"), qPrintable(output(run)));
    QVERIFY2(run.output.endsWith(summary(0, 0, 0, 0, 0)), qPrintable(output(run)));
    QCOMPARE(run.exitCode(), 0);
}

// As WinUSB has it, each unit open to one process at a time, at the pace of real units so that
// the listings meet the writes: a unit that a listing cannot open while one of vfu's own runs
// holds it is busy. Neither unit is told to lack permission, left out or taken twice.
void VfuWatchTest::unitsOpenToOneProcess()
{
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    QVERIFY(bus->ok("add-unit " + added_serial));
    for (const char* command : {"quirk exclusive-open 0", "quirk exclusive-open 1", "pace real"})
        QVERIFY(bus->ok(command));
    WatchRun run({"--jobs", "2"});
    for (const QString& serial : {first_serial, added_serial})
        QVERIFY2(run.waitFor(result_line(serial, "upgraded")), qPrintable(output(run)));
    // Listings go by while each unit sits on the bus with its result.
    QTest::qWait(1500);
    QVERIFY(run.stop());
    for (const QString& serial : {first_serial, added_serial})
        QCOMPARE(run.matches(stage_line(serial, "identifying")), 1);
    QVERIFY2(!output(run).contains("permission"), qPrintable(output(run)));
    QCOMPARE(vfu_messages(run.errors), stop_message);
    QVERIFY2(run.output.endsWith(summary(2, 0, 0, 0, 0)), qPrintable(output(run)));
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(bus.holdsImage(0));
    QVERIFY(bus.holdsImage(1));
}

// A unit that another program holds while none of vfu's runs is in progress cannot be told from
// one this user may not open: the bench gets the permission text, once, as before. Once that
// program lets it go, the unit is taken.
void VfuWatchTest::unitHeldByAnotherProgram()
{
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    QVERIFY(bus->ok("quirk exclusive-open"));
    QVERIFY(bus->ok("pace real"));
    QTemporaryDir folder;
    QProcess holder; // reads the whole flash: about 2 s at the real pace
    holder.start(QStringLiteral(VFU_DFU_UTIL_PATH),
                 {"-d", "0483", "-S", first_serial, "-a", "0", "-s", "0x08000000:1048576", "-U",
                  folder.filePath("held.bin")});
    QTRY_VERIFY_WITH_TIMEOUT(bus->status("claims").toInt() > 0, 10000);

    WatchRun run;
    QVERIFY2(run.waitForErrors(denied), qPrintable(output(run)));
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(holder.exitCode(), 0);
    QVERIFY2(run.waitFor(result_line(first_serial, "upgraded")), qPrintable(output(run)));
    QVERIFY(run.stop());
    QCOMPARE(run.errors.count(denied), 1);
    QVERIFY2(run.output.endsWith(summary(1, 0, 0, 0, 0)), qPrintable(output(run)));
    QVERIFY(bus.holdsImage(0));
}

// Every request to the unit is lost on its port: the first failure is only a failure, the
// second at the same place advises another port. Records of their own, so that no earlier
// attempt on the unit counts.
void VfuWatchTest::flakyPortAdvisedAtSecondFailure()
{
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    // Seed 3 makes the first request lost a stall: dfu-util names LIBUSB_ERROR_PIPE.
    QVERIFY(bus->ok("quirk flaky-port 1 3"));
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    WatchRun run({}, env);
    const QRegularExpression failed = result_line(first_serial, "failed");
    QVERIFY2(run.waitFor(failed), qPrintable(output(run)));
    QVERIFY2(run.output.contains("LIBUSB_ERROR_PIPE"), qPrintable(output(run)));
    QVERIFY2(!run.output.contains(port_advice), qPrintable(output(run)));
    QVERIFY(bus->ok("unplug"));
    QTest::qWait(1000);
    QVERIFY(bus->ok("plug"));
    QVERIFY2(run.waitFor(failed, 2), qPrintable(output(run)));
    QVERIFY(run.stop());
    QCOMPARE(run.output.count(port_advice), 1);
    const QString second = run.output.section(QLatin1Char('\n'), -3, -3);
    QVERIFY2(second.contains(first_serial + "  failed") && second.contains(port_advice),
             qPrintable(run.output));
    QVERIFY2(run.output.endsWith(summary(0, 0, 0, 2, 0)), qPrintable(output(run)));
    QCOMPARE(run.exitCode(), 1);
    QVERIFY(bus.neverWritten(0));
}

void VfuWatchTest::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("no JSON")
        << QStringList{"watch", "--json"}
        << "watch does not take --json (only list, upgrade, verify, history do)";
    QTest::newRow("no serial") << QStringList{"watch", "-S", first_serial}
                               << "watch does not take -S (only upgrade, verify, history do)";
    QTest::newRow("no --all") << QStringList{"watch", "--all"}
                              << "watch does not take --all (only upgrade, verify do)";
    QTest::newRow("--jobs 0") << QStringList{"watch", "--jobs", "0"}
                              << "--jobs needs a whole number of 1 or more, not '0'";
}

void VfuWatchTest::badUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    QProcess vfu;
    vfu.start(QStringLiteral(VFU_CLI), arguments);
    QVERIFY(vfu.waitForFinished(30000));
    QCOMPARE(vfu.exitCode(), 64);
    QCOMPARE(QString::fromUtf8(vfu.readAllStandardError()),
             "vfu: " + error + "\nTry 'vfu --help'.\n");
    QVERIFY(vfu.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(VfuWatchTest)
#include "vfu_watch_test.moc"
