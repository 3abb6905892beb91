// The whole program in real-device mode, each run in a process of its own, against the unit
// emulated behind the libusb calls that dfu-util makes (tests/emulated_unit, the state-folder
// bus): the same test on Linux, and under Wine on the Windows build, whose dfu-util.exe is
// built from the same source. The program is driven through its remote control; its temporary
// folder (and so its working folder with the unpacked tool) is set for each run.
#include "tests/support/carried_files.h"
#include "tests/support/emulated_bus.h"
#include "tests/support/remote_program.h"
#include "tests/support/window_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

const int long_wait_ms = 180000;

const QString done = " | disabled | bar: Done. Disconnect USB cable.";

QByteArray bar_text(const QList<int>& values)
{
    QStringList texts;
    for (int value : values)
        texts << QString::number(value);
    return texts.join(' ').toUtf8();
}

// A run whose log is shown when the test that made it fails.
class ProgramRun : public RemoteProgram
{
public:
    ~ProgramRun()
    {
        if (QTest::currentTestFailed())
            qWarning("The program's log:\n%s", qPrintable(log().join('\n')));
    }
};

} // namespace

class ProgramUpgradeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void upgrade_data();
    void upgrade();
    void cut_write_is_told_until_written_again_data();
    void cut_write_is_told_until_written_again();
    void stop_during_write_data();
    void stop_during_write();
    void second_instance_touches_nothing();
    void records_that_cannot_be_kept_data();
    void records_that_cannot_be_kept();

private:
    void start_program(ProgramRun& program, const QString& tempFolder = "Temp",
                       const QString& dataHome = QString());
    void start_with_older_unit(ProgramRun& program, const QString& tempFolder = "Temp",
                               const QString& dataHome = QString());
    void upgrade_to_the_end(ProgramRun& program);
    void quit(ProgramRun& program);
    QByteArray flash();
    QStringList upgrade_folders(const QString& tempFolder);

    QTemporaryDir tmp;
    // On Linux the children load the emulated libusb in place of the system's.
    EmulatedBus bus{QStringLiteral(VFU_STATE_BUS), QString(),
                    QStringLiteral(VFU_STATE_BUS_LIBUSB_DIR)};
};

void ProgramUpgradeTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY(!carried_image().isEmpty());
}

void ProgramUpgradeTest::init()
{
    QVERIFY(bus.start({"--otp-type", "43", "--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
}

void ProgramUpgradeTest::cleanup()
{
    bus.stop();
}

// The program with its temporary folder in tempFolder (below the test's own folder), its log
// on standard error; its records in dataHome where one is given.
void ProgramUpgradeTest::start_program(ProgramRun& program, const QString& tempFolder,
                                       const QString& dataHome)
{
    const QString temp = tmp.filePath(tempFolder);
    QVERIFY(QDir().mkpath(temp));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    set_program_folders(env, temp, tmp.path());
    // On Windows the test's Wine prefix takes the local application data folder from it too.
    if (!dataHome.isEmpty())
        env.insert("XDG_DATA_HOME", QDir::toNativeSeparators(dataHome));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QVERIFY(program.start(QStringLiteral(VFU_REMOTE_PROGRAM), {"-l"}, env));
}

void ProgramUpgradeTest::start_with_older_unit(ProgramRun& program, const QString& tempFolder,
                                               const QString& dataHome)
{
    start_program(program, tempFolder, dataHome);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(program.waitForSnapshot("DifferingRevision: " + revision("B1") + enabled_no_bar,
                                     long_wait_ms),
             qPrintable(program.snapshots().join('\n')));
    program.clear();
}

void ProgramUpgradeTest::upgrade_to_the_end(ProgramRun& program)
{
    QCOMPARE(program.command("click"), QString("ok click"));
    QVERIFY2(program.waitForSnapshot("FwMatches: " + revision("B2") + done, long_wait_ms),
             qPrintable(program.snapshots().join('\n')));
    QCOMPARE(flash(), carried_image());
}

// Q, as a user ends it: exit code 0, and the working folder is gone.
void ProgramUpgradeTest::quit(ProgramRun& program)
{
    QCOMPARE(program.command("key Q"), QString("ok key Q"));
    QVERIFY(program.waitForEnd(long_wait_ms));
    QCOMPARE(program.exitCode(), 0);
}

QByteArray ProgramUpgradeTest::flash()
{
    const QString path = tmp.filePath("flash.bin");
    QFile::remove(path);
    if (!bus.ok(QString("dump-flash %1 %2").arg(path).arg(carried_image().size())))
        return {};
    return file_bytes(path);
}

QStringList ProgramUpgradeTest::upgrade_folders(const QString& tempFolder)
{
    return QDir(tmp.filePath(tempFolder)).entryList({"upgrade_*"}, QDir::Dirs);
}

void ProgramUpgradeTest::upgrade_data()
{
    QTest::addColumn<QString>("tempFolder");

    QTest::newRow("plain temporary folder") << "Temp";
    // A user's folder in another script: dfu-util's narrow command line could not name it.
    QTest::newRow("temporary folder with a blank and letters outside Windows-1252")
        << QString::fromUtf8("\xC4\x8C"
                             "apek \xC3\x9C"
                             "nal \xE7\x8E\x8B/Temp");
}

// Identify, write with the tool's own progress, restart, read back: B6, and the unit's flash
// is the carried image byte for byte.
void ProgramUpgradeTest::upgrade()
{
    QFETCH(QString, tempFolder);
    ProgramRun program;
    start_with_older_unit(program, tempFolder);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(upgrade_folders(tempFolder).size(), 1);

    upgrade_to_the_end(program);
    if (QTest::currentTestFailed())
        return;

    const QStringList expected =
        written_and_back() +
        QStringList{
            "UploadingVerifying: " + connected + " | disabled | bar: Uploading & verifying",
            "FwMatches: " + revision("B2") + done,
        };
    QCOMPARE(program.snapshots(), expected);
    // The bar followed the erase into its first half and the write into its second.
    const QList<int> bar = program.bar();
    const QByteArray shown = bar_text(bar);
    QVERIFY2(std::count_if(bar.begin(), bar.end(), [](int v) { return v > 0 && v < 50; }) > 0,
             shown.constData());
    QVERIFY2(std::count_if(bar.begin(), bar.end(), [](int v) { return v >= 50 && v < 100; }) > 0,
             shown.constData());
    const QStringList log = program.log();
    // Log lines carry their level before and the (empty) source location after the text.
    QCOMPARE(
        log.filter("Result of execution test: status was ok and output: \"as expected\"").size(),
        1);
    QCOMPARE(log.filter("Exit with").join('\n'), QString());

    quit(program);
    QCOMPARE(upgrade_folders(tempFolder), QStringList());
}

void ProgramUpgradeTest::cut_write_is_told_until_written_again_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("back");

    // The firmware block lies in the first 2048 bytes: it passes as B2, the read-back tells.
    // Back, the unit is still told to be cut off, until it is written whole.
    QTest::newRow("cut after 10 blocks") << "unplug-after-blocks 10"
                                         << "FwDiffers: " + last_upgrade_cut + enabled_no_bar;
    QTest::newRow("cut after the erase")
        << "unplug-after-blocks 0"
        << "DifferingRevision: " + last_upgrade_cut + enabled_no_bar;
}

// The unit drops off the bus in the middle of the write. The window says so for as long as no
// unit is identified; the unit, powered up again in its bootloader, is written whole.
void ProgramUpgradeTest::cut_write_is_told_until_written_again()
{
    QFETCH(QString, fault);
    QFETCH(QString, back);
    ProgramRun program;
    start_with_older_unit(program);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(bus.ok("fault " + fault));

    QCOMPARE(program.command("click"), QString("ok click"));
    const QString cut = "UpgradeImpossible: " + upgrade_cut + disabled_no_bar;
    QVERIFY2(program.waitForSnapshot(cut, long_wait_ms),
             qPrintable(program.snapshots().join('\n')));
    QCOMPARE(bus.status("present"), QString("0"));
    program.poll(3000); // the worker scans the empty bus again and again
    QCOMPARE(program.state(), upgrade_cut + disabled_no_bar);

    QVERIFY(bus.ok("plug"));
    QVERIFY2(program.waitForSnapshot(back, long_wait_ms),
             qPrintable(program.snapshots().join('\n')));
    QVERIFY(flash() != carried_image());
    upgrade_to_the_end(program);
    if (QTest::currentTestFailed())
        return;
    quit(program);
}

void ProgramUpgradeTest::stop_during_write_data()
{
    QTest::addColumn<QString>("stop");

    QTest::newRow("Q") << "key Q";
    QTest::newRow("window closed") << "close";
}

// A stop in the middle of the write waits for it: the window stays and says why, the write
// ends whole, and then the program ends with 0.
void ProgramUpgradeTest::stop_during_write()
{
    QFETCH(QString, stop);
    ProgramRun program;
    start_with_older_unit(program);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(bus.ok("set poll-ms 40")); // dfu-util waits that long after every block

    QCOMPARE(program.command("click"), QString("ok click"));
    QVERIFY2(program.waitForBar(55, long_wait_ms), bar_text(program.bar()).constData());
    QCOMPARE(program.command(stop), "ok " + stop);
    const QString shown = program.state();
    QVERIFY2(shown.startsWith(still_writing + " | disabled | bar: Upgrading firmware"),
             qPrintable(shown));

    QVERIFY(program.waitForEnd(long_wait_ms));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(bus.ok("set poll-ms 1"));
    QCOMPARE(bus.waitPresent(30000) > 0, true);
    QCOMPARE(flash(), carried_image());
    QCOMPARE(program.log().filter("Exit with").join('\n'), QString());
}

// A second start while the first one holds the unit says so and ends, without a tool run.
void ProgramUpgradeTest::second_instance_touches_nothing()
{
    ProgramRun first;
    start_with_older_unit(first);
    if (QTest::currentTestFailed())
        return;
    const QString claims = bus.status("claims");
    const QString requests = bus.status("dfu_requests");

    ProgramRun second;
    start_program(second);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(second.waitForEnd(long_wait_ms));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(second.log().contains(already_running), qPrintable(second.log().join('\n')));
    QCOMPARE(second.log().filter("Start ").join('\n'), QString());
    QCOMPARE(bus.status("claims"), claims);
    QCOMPARE(bus.status("dfu_requests"), requests);

    QCOMPARE(first.state(), revision("B1") + enabled_no_bar);
    quit(first);
}

void ProgramUpgradeTest::records_that_cannot_be_kept_data()
{
    QTest::addColumn<bool>("folder"); // a folder where the records file belongs, else a file
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("damaged file") << false << QByteArray("not a database\n").repeated(300);
    QTest::newRow("a folder in the file's place") << true << QByteArray();
}

// The upgrade runs as ever; the log says once why its record is not kept, and the file that is
// in the way stays as it was.
void ProgramUpgradeTest::records_that_cannot_be_kept()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, content);
    const QString dataHome = tmp.filePath("data-" + QString(QTest::currentDataTag()));
    const QString store = dataHome + "/vantelo-firmware-upgrade/records.sqlite";
    QVERIFY(QDir().mkpath(folder ? store : QFileInfo(store).path()));
    if (!folder) {
        QFile file(store);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
    }

    ProgramRun program;
    start_with_older_unit(program, "Temp", dataHome);
    if (QTest::currentTestFailed())
        return;
    upgrade_to_the_end(program);
    if (QTest::currentTestFailed())
        return;

    const QStringList said =
        program.log().filter("Records are not kept: " + QDir::toNativeSeparators(store) + ": ");
    QVERIFY2(said.size() == 1, qPrintable(program.log().join('\n')));
    if (!folder)
        QCOMPARE(file_bytes(store), content);
    QVERIFY(QFileInfo(store).isDir() == folder);
    quit(program);
}

QTEST_GUILESS_MAIN(ProgramUpgradeTest)
#include "program_upgrade_test.moc"
