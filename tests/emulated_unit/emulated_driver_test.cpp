// The program's own dfu-util driver (scan, identification, download, verification) with the
// real dfu-util found on the search path, against the emulated Z4 Glint bootloader.
#include "tests/support/emulated_bus.h"

#include "base/work_dir.h"
#include "device/fw_info.h"
#include "dfu/command_table.h"
#include "dfu/device_operations.h"
#include "dfu/dfu_commands.h"

#include <QFile>
#include <QtTest>

namespace {

// The emulator is started with this serial, and identification, download and verification select
// the unit by it, so a scan of the untouched bus must report exactly this string.
const QString serial = QStringLiteral("3276365E3336");
const QString second_serial = QStringLiteral("11223344AABB");
// VFU_FIRMWARE_BIN must expand to a string literal, since QStringLiteral accepts nothing else. The
// same image is preloaded into flash, downloaded, and read for the expected revision.
const QString firmware_path = QStringLiteral(VFU_FIRMWARE_BIN);

} // namespace

// Qt Test calls init() and cleanup() around each data row, so every row gets a freshly started
// bus, and a fault or unplug in one row cannot leak into the next. The _data methods run before
// init() and may only build rows, not talk to the bus.
class EmulatedDriverTest : public QObject
{
    Q_OBJECT

private:
    EmulatedBus bus;

private slots:
    void initTestCase()
    {
        // The built-in table runs "dfu-util" from the search path: Debian's tool.
        tool_directory.clear();
        // A failure here makes Qt Test skip all the test functions.
        QVERIFY(work_dir.isValid());
    }
    void init() { QVERIFY2(bus.start({"--serial", serial}), "the emulator did not come up"); }
    void cleanup() { bus.stop(); }

    void scan_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("serials");

        QTest::newRow("one unit") << QString() << 0 << QStringList{serial};
        // The list comparison is order-sensitive: the unit present from the start comes first,
        // then the added one.
        QTest::newRow("two units")
            << "add-unit " + second_serial << 1 << QStringList{serial, second_serial};
        // Zero and two units both give error 1; only the serial list tells them apart.
        QTest::newRow("no unit") << "unplug" << 1 << QStringList{};
    }
    void scan()
    {
        QFETCH(QString, setup);
        QFETCH(int, error);
        QFETCH(QStringList, serials);
        if (!setup.isEmpty())
            QVERIFY(bus.ok(setup));

        const ScanResult r = scan_devices();

        QCOMPARE(r.error, error);
        QCOMPARE(r.serials, serials);
    }

    void identify_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<bool>("fwValid");
        QTest::addColumn<bool>("revisionSet");

        QTest::newRow("type 43 running the carried image")
            << QStringList{"set-otp-type 43", "load-flash " + firmware_path} << 0 << true << 43
            << true << true;
        QTest::newRow("type 43 with blank flash")
            << QStringList{"set-otp-type 43"} << 0 << true << 43 << false << false;
        // The flash holds the same image as in the first row, yet with type 3 the firmware must
        // count as invalid and the revision stay empty, while the unit itself is still identified.
        QTest::newRow("type 3 unit with a type 43 image")
            << QStringList{"set-otp-type 3", "load-flash " + firmware_path} << 0 << true << 3
            << false << false;
        QTest::newRow("unplugged after the scan")
            << QStringList{"unplug"} << 74 << false << 0 << false << false;
    }
    void identify()
    {
        QFETCH(QStringList, setup);
        QFETCH(int, exitCode);
        QFETCH(bool, valid);
        QFETCH(int, deviceType);
        QFETCH(bool, fwValid);
        QFETCH(bool, revisionSet);
        // Commands run in list order, and the first one refused ends the row with its own text as
        // the message.
        for (const QString& c : setup)
            QVERIFY2(bus.ok(c), qPrintable(c));
        DeviceInfo info;

        const ProcessResult r = identify_device(serial, info, work_identification_files());

        QCOMPARE(r.exitCode, exitCode);
        // The banner is expected in the unplugged row too, where the tool exits with 74.
        QVERIFY(r.output.startsWith(QLatin1String("dfu-util 0.11\n")));
        QCOMPARE(info.valid, valid);
        QCOMPARE(int(info.device_type), deviceType);
        QCOMPARE(info.fw.valid, fwValid);
        // The expected revision comes from the image file itself, so replacing the image needs no
        // edit here.
        const QString carried = read_FW_info(firmware_path).revision;
        QCOMPARE(info.FW_revision, revisionSet ? carried : QString());
    }

    void downloadAndVerify_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("downloadExit");
        QTest::addColumn<bool>("comesBack");
        QTest::addColumn<bool>("verified");

        QTest::newRow("clean download") << QString() << 0 << true << true;
        QTest::newRow("write fails") << "write-error" << 74 << false << false;
        // The whole image is in flash even though the tool reports a failure.
        QTest::newRow("unit vanishes before answering the leave")
            << "vanish-on-leave" << 74 << false << true;
    }
    void downloadAndVerify()
    {
        QFETCH(QString, fault);
        QFETCH(int, downloadExit);
        QFETCH(bool, comesBack);
        QFETCH(bool, verified);
        if (!fault.isEmpty())
            QVERIFY(bus.ok("fault " + fault));
        // Must be read before the download: a unit that comes back has a new device number, and
        // waitReturn() needs the old one to compare with.
        const int devnumBefore = bus.status("devnum").toInt();

        QCOMPARE(download_firmware(serial, firmware_path).exit_code, downloadExit);

        // After a failed download the unit may still be on the bus, and then nothing is done; it
        // is plugged in only if it has left.
        if (comesBack)
            QVERIFY(bus.waitReturn(devnumBefore) > 0);
        else if (bus.status("present") == QLatin1String("0"))
            QVERIFY(bus.ok("plug")); // the user plugs the unit in again
        // The tool sees a unit that was just plugged in only once the bus has announced it,
        // which takes a moment on a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(scan_devices().error, 0, 20000);
        const QString upload = work_file_path(uploaded_FW);
        // The result follows what is in flash, not the download's exit code: both fault rows exit
        // with 74, but only the failed write must not verify.
        QCOMPARE(verify_firmware(serial, firmware_path, upload), verified);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include has to follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(EmulatedDriverTest)
#include "emulated_driver_test.moc"
