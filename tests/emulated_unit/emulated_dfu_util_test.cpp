// The real dfu-util against the emulated Z4 Glint bootloader. These tests pin down how the tool
// behaves towards a DfuSe unit: what it prints where, which exit codes it gives, and what it
// does to the unit's memories. They run through both ways in: the real libusb on umockdev's
// test bed, and (VFU_TEST_BUS=state-folder) the emulated libusb on the state folder; the same
// must hold through each.
#include "tests/support/carried_files.h"
#include "tests/support/emulated_bus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString serial = QStringLiteral("3276365E3336");
const QString second_serial = QStringLiteral("11223344AABB");
const QString foreign_serial = QStringLiteral("7A1B2C3D4E5F");
const int ex_cantcreat = 73; // sysexits.h
const int ex_ioerr = 74;

struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Which bus program the table runs against, and how the tool is pointed at it.
struct BusWay
{
    QString program;
    QString preload;
    QString libraryPath;
};

bool onStateFolder()
{
    return qgetenv("VFU_TEST_BUS") == "state-folder";
}

BusWay busWay()
{
    if (onStateFolder())
        return {QStringLiteral(VFU_STATE_BUS), {}, QStringLiteral(VFU_STATE_BUS_LIBUSB_DIR)};
    return {QStringLiteral(VFU_DFU_UNIT_EMULATOR), QStringLiteral(VFU_UMOCKDEV_PRELOAD), {}};
}

ToolRun finish(QProcess& p)
{
    p.waitForFinished(120000);
    ToolRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

ToolRun runTool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(VFU_DFU_UTIL_PATH), arguments);
    return finish(p);
}

// The tool as the unprivileged user "nobody", against the same test bed. runuser itself runs
// without the preload (it must see the real system); only the tool gets it, through env.
ToolRun runToolAsNobody(const QString& bed, const QString& runuser, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_PRELOAD"));
    env.remove(QStringLiteral("UMOCKDEV_DIR"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QStringLiteral("/")); // nobody may not enter the test's folder
    p.start(runuser, QStringList{"-u", "nobody", "--", "env", "UMOCKDEV_DIR=" + bed,
                                 QStringLiteral("LD_PRELOAD=" VFU_UMOCKDEV_PRELOAD),
                                 QStringLiteral(VFU_DFU_UTIL_PATH)} +
                         arguments);
    return finish(p);
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray firmware()
{
    return file_bytes(QStringLiteral(VFU_FIRMWARE_BIN));
}

QByteArray otpWithType(char type)
{
    QByteArray otp(512, char(0xFF));
    otp.replace(0, 5, QByteArray::fromHex("1147230100").left(4) + type);
    return otp;
}

// The "Found DFU" lines of a listing, in the order the tool printed them.
QStringList foundLines(const QString& out)
{
    return out.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^Found ")));
}

QStringList downloadArgs()
{
    return {"-d", "0483", "-a", "0", "-s", "0x08000000:leave", "-D", VFU_FIRMWARE_BIN};
}

// The download as the program runs it for one unit.
QStringList downloadArgsFor(const QStringList& selection)
{
    QStringList arguments = downloadArgs();
    for (int i = 0; i < selection.size(); ++i)
        arguments.insert(2 + i, selection[i]);
    return arguments;
}

// The first line of the tool's output that starts so, or an empty string.
QString firstLineStarting(const QString& out, const QString& start)
{
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(start))
            return line;
    return {};
}

const QString idle_line =
    QStringLiteral("DFU state(2) = dfuIDLE, status(0) = No error condition is present");
const QString unknown_error_line =
    QStringLiteral("DFU state(10) = dfuERROR, status(14) = Something went wrong, but the device "
                   "does not know what it was");
const QString target_error_line = QStringLiteral(
    "DFU state(10) = dfuERROR, status(1) = File is not targeted for use by this device");

const QString banner =
    QStringLiteral("dfu-util 0.11\n\n"
                   "Copyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.\n"
                   "Copyright 2010-2021 Tormod Volden and Stefan Schmidt\n"
                   "This program is Free Software and has ABSOLUTELY NO WARRANTY\n"
                   "Please report bugs to http://sourceforge.net/p/dfu-util/tickets/\n\n");

} // namespace

class EmulatedDfuUtilTest : public QObject
{
    Q_OBJECT

private:
    const BusWay way = busWay();
    EmulatedBus bus{way.program, way.preload, way.libraryPath};
    QTemporaryDir tmp;

    QString path(const QString& name) const { return tmp.filePath(name); }

    // The bus again, its units made by these start options besides the serial.
    bool restartBus(const QStringList& startOptions)
    {
        return bus.start(QStringList{"--serial", serial} + startOptions);
    }

    QByteArray dumpFlash(int length, int unit = 0)
    {
        const QString out = path(QStringLiteral("dump%1.bin").arg(unit));
        QFile::remove(out);
        if (!bus.ok(QStringLiteral("dump-flash %1 %2 %3").arg(out).arg(length).arg(unit)))
            return {};
        return file_bytes(out);
    }

private slots:
    void init()
    {
        QVERIFY(tmp.isValid());
        QVERIFY2(bus.start({"--serial", serial}), "the emulator did not come up");
    }
    void cleanup() { bus.stop(); }

    void listing_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("serials");

        QTest::newRow("one unit") << QStringList{} << QStringList{serial};
        QTest::newRow("two units")
            << QStringList{"add-unit " + second_serial} << QStringList{serial, second_serial};
        QTest::newRow("unit unplugged") << QStringList{"unplug"} << QStringList{};
    }
    void listing()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, serials);
        for (const QString& c : setup)
            QVERIFY2(bus.ok(c), qPrintable(c));

        const ToolRun r = runTool({"-d", "0483", "-l"});

        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith(QLatin1String("dfu-util 0.11\n\n"))); // banner on stdout
        QCOMPARE(r.err, QString());
        const QStringList lines = foundLines(r.out);
        QCOMPARE(lines.size(), 4 * serials.size());
        // Per unit the tool lists the alternate settings from the last to the first.
        const QStringList names = {
            "@Device Feature/0xFFFF0000/01*004 e",
            "@OTP Memory /0x1FFF7800/01*512 e,01*016 e",
            "@Option Bytes  /0x1FFFC000/01*016 e",
            "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg",
        };
        const QRegularExpression form(QString::fromLatin1(
            R"re(^Found DFU: \[0483:df11\] ver=2200, devnum=\d+, cfg=1, intf=0, )re"
            R"re(path="[0-9.-]+", alt=(\d), name="(.*)", serial="(.*)"$)re"));
        for (int i = 0; i < lines.size(); ++i) {
            const auto m = form.match(lines[i]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[i]));
            QCOMPARE(m.captured(1).toInt(), 3 - i % 4);
            QCOMPARE(m.captured(2), names[i % 4]);
            QCOMPARE(m.captured(3), serials[i / 4]);
        }
    }

    void upload_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("expected");

        const QString fw = QStringLiteral(VFU_FIRMWARE_BIN);
        QTest::newRow("OTP area with a type 43 record")
            << QStringList{"set-otp-type 43"} << QStringList{"-a", "2", "-s", "0x1FFF7800:512"}
            << otpWithType(43);
        QByteArray lastSlot(512, char(0xFF));
        lastSlot.replace(496, 8, QByteArray::fromHex("1147230123010203"));
        QTest::newRow("OTP area loaded from a file")
            << QStringList{"load-otp " + path("otp-in.bin")}
            << QStringList{"-a", "2", "-s", "0x1FFF7800:512"} << lastSlot;
        QTest::newRow("first 2048 bytes of flash")
            << QStringList{"load-flash " + fw} << QStringList{"-a", "0", "-s", "0x08000000:2048"}
            << firmware().left(2048);
        QTest::newRow("whole image, last block short")
            << QStringList{"load-flash " + fw}
            << QStringList{"-a", "0", "-s", QStringLiteral("0x08000000:%1").arg(firmware().size())}
            << firmware();
        QTest::newRow("blank flash")
            << QStringList{} << QStringList{"-a", "0", "-s", "0x08000000:4096"}
            << QByteArray(4096, char(0xFF));
    }
    void upload()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, expected);
        if (QTest::currentDataTag() == QLatin1String("OTP area loaded from a file")) {
            QByteArray otp(512, char(0xFF));
            otp.replace(496, 8, QByteArray::fromHex("1147230123010203"));
            QVERIFY(writeAll(path("otp-in.bin"), otp));
        }
        for (const QString& c : setup)
            QVERIFY2(bus.ok(c), qPrintable(c));
        const QString out = path("upload.bin");
        QFile::remove(out);

        const ToolRun r = runTool(QStringList{"-d", "0483"} + arguments + QStringList{"-U", out});

        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains(QLatin1String("Upload done.")));
        QCOMPARE(file_bytes(out), expected);
    }

    // Another vendor's DFU device on the bus is listed beside the unit, whatever `-d 0483`
    // says: the vendor given without a comma restricts only run-time-mode devices.
    void listing_showsForeignDeviceBesideUnit()
    {
        QCOMPARE(bus.command("add-foreign-dfu " + foreign_serial), QString("ok 1"));
        const QString devnum = bus.status("devnum", 1);

        const ToolRun r = runTool({"-d", "0483", "-l"});

        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        const QStringList lines = foundLines(r.out);
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines.contains(QStringLiteral("Found DFU: [1d50:6017] ver=0100, devnum=%1, cfg=1, "
                                               "intf=0, path=\"1-2\", alt=0, name=\"Other vendor "
                                               "firmware\", serial=\"%2\"")
                                    .arg(devnum, foreign_serial)),
                 qPrintable(lines.join('\n')));
        QCOMPARE(lines.filter(QStringLiteral("[0483:df11]")).size(), 4);
        QCOMPARE(lines.filter(QStringLiteral("serial=\"%1\"").arg(serial)).size(), 4);
        // Listing opens the device for its strings but neither claims it nor asks it anything.
        QCOMPARE(bus.status("claims", 1), QString("0"));
        QCOMPARE(bus.status("dfu_requests", 1), QString("0"));
    }

    void foreignDevice_data()
    {
        QTest::addColumn<int>("foreignAlts");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrHas");

        const QStringList otp = {"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512"};
        const QStringList flash = {"-d", "0483", "-a", "0", "-s", "0x08000000:2048"};
        const QStringList bySerial = {"-S", serial};
        // The message ends in a line break of its own, and errx() adds one.
        const QString ambiguous = QStringLiteral("dfu-util: More than one DFU capable USB device "
                                                 "found! Try `--list' and specify the serial "
                                                 "number or disconnect all but one device\n\n");
        QTest::newRow("OTP without -S, foreign device with three settings")
            << 3 << otp << ex_ioerr << ambiguous;
        QTest::newRow("OTP with -S, foreign device with three settings")
            << 3 << bySerial + otp << 0 << QString();
        // dfu-util counts the devices after it has filtered by alternate setting.
        QTest::newRow("OTP without -S, foreign device with one setting")
            << 1 << otp << 0 << QString();
        QTest::newRow("flash without -S, foreign device with one setting")
            << 1 << flash << ex_ioerr << ambiguous;
        QTest::newRow("flash with -S, foreign device with one setting")
            << 1 << bySerial + flash << 0 << QString();
    }
    // With another vendor's DFU device on the bus, only -S picks the unit for certain, and
    // the other device is never claimed nor sent a DFU request, whether the run works or not.
    void foreignDevice()
    {
        QFETCH(int, foreignAlts);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrHas);
        QCOMPARE(bus.command(
                     QStringLiteral("add-foreign-dfu %1 %2").arg(foreign_serial).arg(foreignAlts)),
                 QString("ok 1"));
        const QString out = path("upload.bin");
        QFile::remove(out);

        const ToolRun r = runTool(arguments + QStringList{"-U", out});

        QCOMPARE(r.exitCode, exitCode);
        if (exitCode == 0) {
            QVERIFY(r.out.contains(QLatin1String("Upload done.")));
            const QByteArray expected = arguments.contains("0x1FFF7800:512")
                                            ? otpWithType(43)
                                            : QByteArray(2048, char(0xFF));
            QCOMPARE(file_bytes(out), expected);
            QVERIFY(bus.status("claims", 0).toInt() > 0);
        } else {
            QCOMPARE(r.err, stderrHas); // nothing else: it gives up before it opens anything
            QVERIFY(!QFile::exists(out));
            QCOMPARE(bus.status("claims", 0), QString("0"));
        }
        QCOMPARE(bus.status("claims", 1), QString("0"));
        QCOMPARE(bus.status("dfu_requests", 1), QString("0"));
    }

    // A whole download with -S beside a foreign device: the unit gets the image, leaves and
    // comes back; the other device is left alone.
    void download_bySerialBesideForeignDevice()
    {
        QCOMPARE(bus.command("add-foreign-dfu " + foreign_serial + " 3"), QString("ok 1"));

        const ToolRun r = runTool(QStringList{"-S", serial} + downloadArgs());

        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains(QLatin1String("Download done.\nFile downloaded successfully\n"
                                             "Submitting leave request...\n")));
        QVERIFY(bus.waitPresent() > 0);
        const QByteArray image = firmware();
        QVERIFY(bus.ok(QStringLiteral("dump-flash %1 %2").arg(path("dump.bin")).arg(image.size())));
        QCOMPARE(file_bytes(path("dump.bin")), image);
        QCOMPARE(bus.status("present", 1), QString("1"));
        QCOMPARE(bus.status("claims", 1), QString("0"));
        QCOMPARE(bus.status("dfu_requests", 1), QString("0"));
    }

    void listing_asUnprivilegedUser_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<bool>("unitListed");
        QTest::addColumn<QList<int>>("refused"); // bus units whose open fails

        // Without a udev rule a normal user may open no USB device: libusb needs the node
        // writable, and a node as umockdev makes it is writable by root only.
        QTest::newRow("node as made") << QStringList{} << false << QList<int>{0};
        QTest::newRow("node for root only")
            << QStringList{"set node-mode 0600"} << false << QList<int>{0};
        QTest::newRow("node open to all")
            << QStringList{"set node-mode 0666"} << true << QList<int>{};
        // The mode belongs to the unit, not to one device node: a replug keeps it.
        QTest::newRow("replugged unit keeps its mode")
            << QStringList{"set node-mode 666", "unplug", "plug"} << true << QList<int>{};
        QTest::newRow("foreign device refused, unit open to all")
            << QStringList{"set node-mode 0666", "add-foreign-dfu " + foreign_serial} << true
            << QList<int>{1};
        QTest::newRow("both refused")
            << QStringList{"set node-mode 0600", "add-foreign-dfu " + foreign_serial} << false
            << QList<int>{0, 1};
    }
    // What a user without access to a device node sees: one line per refused device on
    // standard error, that device not listed, and success all the same.
    void listing_asUnprivilegedUser()
    {
        QFETCH(QStringList, setup);
        QFETCH(bool, unitListed);
        QFETCH(QList<int>, refused);
        if (onStateFolder())
            QSKIP("node modes and other users exist on the umockdev bus only");
        if (geteuid() != 0)
            QSKIP("switching to the user nobody needs root");
        const QString runuser = QStandardPaths::findExecutable(
            QStringLiteral("runuser"), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
        if (runuser.isEmpty() || !getpwnam("nobody"))
            QSKIP("runuser or the user nobody is missing");
        for (const QString& c : setup)
            QVERIFY2(bus.ok(c), qPrintable(c));

        const ToolRun r = runToolAsNobody(bus.umockdevDir(), runuser, {"-d", "0483", "-l"});

        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith(banner));
        QCOMPARE(foundLines(r.out).size(), unitListed ? 4 : 0);
        if (unitListed)
            QCOMPARE(foundLines(r.out).filter("serial=\"" + serial + "\"").size(), 4);
        else
            QCOMPARE(r.out, banner);
        const QRegularExpression form(
            QStringLiteral("^dfu-util: Cannot open DFU device (\\S+) found on devnum (\\d+) "
                           "\\(LIBUSB_ERROR_ACCESS\\)$"));
        QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), refused.size());
        lines.sort(); // libusb's order of the devices is not the point; 0483 sorts first
        for (int i = 0; i < refused.size(); ++i) {
            const auto m = form.match(lines[i]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[i]));
            QCOMPARE(m.captured(1), QString(refused[i] == 0 ? "0483:df11" : "1d50:6017"));
            QCOMPARE(m.captured(2), bus.status("devnum", refused[i]));
        }
        // The refusal is the node's mode alone: root still reaches the unit through it.
        QCOMPARE(foundLines(runTool({"-d", "0483", "-l"}).out).filter("[0483:df11]").size(), 4);
    }

    // dfu-util creates its upload file exclusively: an old file is never overwritten.
    void upload_refusesExistingFile()
    {
        const QString out = path("old.bin");
        QVERIFY(writeAll(out, "old"));

        const ToolRun r = runTool({"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U", out});

        QCOMPARE(r.exitCode, ex_cantcreat);
        QVERIFY2(r.err.contains(QLatin1String("Cannot open file")), qPrintable(r.err));
        QCOMPARE(file_bytes(out), QByteArray("old"));
    }

    // The download erases before it writes: flash that held zeros must end up as the image.
    void download_writesFlashLeavesAndComesBack()
    {
        QVERIFY(writeAll(path("zeros.bin"), QByteArray(300000, '\0')));
        QVERIFY(bus.ok("load-flash " + path("zeros.bin")));
        const int devnumBefore = bus.status("devnum").toInt();

        const ToolRun r = runTool(downloadArgs());

        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains(QLatin1String("Erase    done.")));
        QVERIFY(r.out.contains(QLatin1String("Download done.\nFile downloaded successfully\n"
                                             "Submitting leave request...\n"
                                             "Transitioning to dfuMANIFEST state\n")));
        // A raw image without suffix: two warnings, harmless.
        QVERIFY(r.err.contains(QLatin1String("Invalid DFU suffix signature")));
        const int devnumAfter = bus.waitReturn(devnumBefore);
        QVERIFY(devnumAfter > 0);
        QVERIFY(devnumAfter != devnumBefore);

        const QByteArray image = firmware();
        QVERIFY(bus.ok(QStringLiteral("dump-flash %1 %2").arg(path("dump.bin")).arg(300000)));
        const QByteArray dump = file_bytes(path("dump.bin"));
        QCOMPARE(dump.left(image.size()), image);
        // Only the sectors the image touches are erased: the rest of the 128K sector at
        // 0x08020000 reads FF, the next sector still holds its old zeros.
        const int nextSector = 0x40000;
        QCOMPARE(dump.mid(image.size(), nextSector - image.size()),
                 QByteArray(nextSector - image.size(), char(0xFF)));
        QCOMPARE(dump.mid(nextSector), QByteArray(300000 - nextSector, '\0'));
        const QStringList lines = foundLines(runTool({"-d", "0483", "-l"}).out);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].contains(QStringLiteral("devnum=%1,").arg(devnumAfter)));
    }

    void corruptWrite_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("corrupted");

        const int size = firmware().size();
        QTest::newRow("first byte of a block") << 4 * 2048 << true;
        QTest::newRow("last byte of the image, in the short last block") << size - 1 << true;
        QTest::newRow("beyond the image: no block covers it") << size + 10 << false;
    }
    // The tool sees a clean download; only the flash shows the one wrong byte.
    void corruptWrite()
    {
        QFETCH(int, offset);
        QFETCH(bool, corrupted);
        QVERIFY(bus.ok(QStringLiteral("fault corrupt-write %1").arg(offset)));

        const ToolRun r = runTool(downloadArgs());

        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains(QLatin1String("File downloaded successfully")));
        QVERIFY(bus.waitPresent() > 0);
        const QByteArray image = firmware();
        const int length = image.size() + 2048;
        QVERIFY(bus.ok(QStringLiteral("dump-flash %1 %2").arg(path("dump.bin")).arg(length)));
        QByteArray expected = image + QByteArray(2048, char(0xFF));
        if (corrupted)
            expected[offset] = char(expected[offset] ^ 0x01);
        QCOMPARE(file_bytes(path("dump.bin")), expected);
    }

    void faults_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("stdoutHas");
        QTest::addColumn<QStringList>("stderrHas");
        QTest::addColumn<QString>("stdoutLacks");

        const QStringList otpUpload = {"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U"};
        QTest::newRow("unplugged before an upload")
            << QStringList{"unplug"} << otpUpload << ex_ioerr << QStringList{}
            << QStringList{"dfu-util: No DFU capable USB device available"} << "Opening DFU";
        QTest::newRow("two units on the bus")
            << QStringList{"add-unit " + second_serial} << otpUpload << ex_ioerr << QStringList{}
            << QStringList{"More than one DFU capable USB device found!"} << "Opening DFU";
        QTest::newRow("unplugged in the middle of a download")
            << QStringList{"fault unplug-after-blocks 10"} << downloadArgs() << ex_ioerr
            << QStringList{"Erase    done."}
            << QStringList{"libusb_control_transfer returned -4 (LIBUSB_ERROR_NO_DEVICE)",
                           "Error during download"}
            << "File downloaded successfully";
        QTest::newRow("write fails with errTARGET")
            << QStringList{"fault write-error"} << downloadArgs() << ex_ioerr << QStringList{}
            << QStringList{"DFU state(10) = dfuERROR, status(1) = File is not targeted for use "
                           "by this device",
                           "Failed to write whole chunk: -1 of 2048 bytes"}
            << "File downloaded successfully";
        QTest::newRow("download request stalls")
            << QStringList{"fault stall-download"} << downloadArgs() << ex_ioerr << QStringList{}
            << QStringList{"libusb_control_transfer returned -9 (LIBUSB_ERROR_PIPE)"}
            << "File downloaded successfully";
        // A flaky port: seed 3 draws a stall first, seed 1 a garbled request, seed 4 one that is
        // never answered (dfu-util waits out its 5 s), seed 8 at one request in a hundred a stall
        // a third into the write.
        QTest::newRow("port stalls every request")
            << QStringList{"quirk flaky-port 1 3"} << otpUpload << ex_ioerr << QStringList{}
            << QStringList{"dfu-util: error get_status: LIBUSB_ERROR_PIPE"} << "Upload done.";
        QTest::newRow("port garbles every request")
            << QStringList{"quirk flaky-port 1 1"} << otpUpload << ex_ioerr << QStringList{}
            << QStringList{"dfu-util: error get_status: LIBUSB_ERROR_IO"} << "Upload done.";
        QTest::newRow("port answers no request")
            << QStringList{"quirk flaky-port 1 4"} << otpUpload << ex_ioerr << QStringList{}
            << QStringList{"dfu-util: error get_status: LIBUSB_ERROR_TIMEOUT"} << "Upload done.";
        QTest::newRow("port loses a request part-way through a download")
            << QStringList{"quirk flaky-port 0.01 8"} << downloadArgs() << ex_ioerr
            << QStringList{"Erase    done.", "Download\t["}
            << QStringList{"dfuse_download: libusb_control_transfer returned -9 "
                           "(LIBUSB_ERROR_PIPE)",
                           "dfu-util: Error during download"}
            << "File downloaded successfully";
        QTest::newRow("listing sends no DFU request: the flaky port does not show")
            << QStringList{"quirk flaky-port 1 3"} << QStringList{"-d", "0483", "-l"} << 0
            << QStringList{"Found DFU: [0483:df11]"} << QStringList{} << "Cannot open";
        QTest::newRow("flaky port good again at rate 0")
            << QStringList{"quirk flaky-port 1 3", "quirk flaky-port 0"} << downloadArgs() << 0
            << QStringList{"File downloaded successfully"} << QStringList{} << "Error";
        QTest::newRow("flaky port cleared")
            << QStringList{"quirk flaky-port 1 3", "quirk clear"} << downloadArgs() << 0
            << QStringList{"File downloaded successfully"} << QStringList{} << "Error";
        QTest::newRow("unit vanishes before answering the leave")
            << QStringList{"fault vanish-on-leave"} << downloadArgs() << ex_ioerr
            << QStringList{"File downloaded successfully\nSubmitting leave request...\n"}
            << QStringList{"LIBUSB_ERROR_NO_DEVICE"} << "Transitioning to dfuMANIFEST state";
        QTest::newRow("unplugged in the middle of a read-back")
            << QStringList{"fault unplug-after-uploads 5"}
            << QStringList{"-d", "0483", "-a", "0", "-s", "0x08000000:237568", "-U"} << ex_ioerr
            << QStringList{"Upload\t[=                        ]   4%        10240 bytes"}
            << QStringList{"dfu-util: dfuse_upload: libusb_control_transfer returned -4 "
                           "(LIBUSB_ERROR_NO_DEVICE)"}
            << "100%";
    }
    void faults()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, stdoutHas);
        QFETCH(QStringList, stderrHas);
        QFETCH(QString, stdoutLacks);
        for (const QString& c : setup)
            QVERIFY2(bus.ok(c), qPrintable(c));
        // dfu-util uploads only into a file that is not there yet.
        if (arguments.last() == QLatin1String("-U")) {
            QFile::remove(path("upload.bin"));
            arguments << path("upload.bin");
        }

        const ToolRun r = runTool(arguments);

        QCOMPARE(r.exitCode, exitCode);
        QVERIFY(r.out.startsWith(QLatin1String("dfu-util 0.11\n")));
        for (const QString& text : stdoutHas)
            QVERIFY2(r.out.contains(text), qPrintable(r.out.right(400)));
        for (const QString& text : stderrHas)
            QVERIFY2(r.err.contains(text), qPrintable(r.err));
        QVERIFY2(!r.out.contains(stdoutLacks), qPrintable(stdoutLacks));
    }

    // A fault command that names a unit arms that unit alone: the other unit is written as
    // usual, the named one meets the fault.
    void faultOnNamedUnit_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");

        QTest::newRow("write error with its status") << "fault write-error 3 1"
                                                     << "DFU state(10) = dfuERROR, status(3) =";
        QTest::newRow("stalled download") << "fault stall-download 1"
                                          << "LIBUSB_ERROR_PIPE";
        QTest::newRow("unplugged after blocks") << "fault unplug-after-blocks 4 1"
                                                << "LIBUSB_ERROR_NO_DEVICE";
    }
    void faultOnNamedUnit()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        QVERIFY(bus.ok("add-unit " + second_serial));
        QVERIFY2(bus.ok(fault), qPrintable(fault));
        QVERIFY(bus.command("fault clear 2").startsWith("error no such unit"));

        const ToolRun first = runTool(downloadArgsFor({"-S", serial}));
        const ToolRun second = runTool(downloadArgsFor({"-S", second_serial}));

        QCOMPARE(first.exitCode, 0);
        QCOMPARE(second.exitCode, ex_ioerr);
        QVERIFY2(second.err.contains(error) || second.out.contains(error), qPrintable(second.err));
    }

    void flakyPort_badArguments_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        QTest::newRow("no rate") << "quirk flaky-port"
                                 << "error bad rate";
        QTest::newRow("rate above 1") << "quirk flaky-port 1.5"
                                      << "error bad rate";
        QTest::newRow("seed not a number") << "quirk flaky-port 0.5 x"
                                           << "error bad seed";
        QTest::newRow("no such unit") << "quirk flaky-port 0.5 1 7"
                                      << "error no such unit";
        QTest::newRow("unit given after the seed") << "quirk flaky-port 0.5 1 0"
                                                   << "ok";
    }
    void flakyPort_badArguments()
    {
        QFETCH(QString, command);
        QFETCH(QString, answer);
        QCOMPARE(bus.command(command), answer);
    }

    // WinUSB lets one process open a device at a time. The state folder knows the processes
    // that hold a device; umockdev's test bed does not, and refuses the quirk.
    void exclusiveOpen_data()
    {
        QTest::addColumn<bool>("quirk");
        QTest::addColumn<QString>("holder"); // "running", "ended" or "killed" at the tool's run
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QStringList>("stderrHas"); // %1: the unit's device number

        const QStringList list = {"-d", "0483", "-l"};
        const QStringList otpUpload = {"-d", "0483",           "-S", serial, "-a", "2",
                                       "-s", "0x1FFF7800:512", "-U"};
        const QString refused = QStringLiteral(
            "dfu-util: Cannot open DFU device 0483:df11 found on devnum %1 (LIBUSB_ERROR_ACCESS)");
        QTest::newRow("listing while another process holds the unit")
            << true << "running" << list << 0 << false << QStringList{refused};
        QTest::newRow("transfer while another process holds the unit")
            << true << "running" << otpUpload << ex_ioerr << false
            << QStringList{refused, "dfu-util: No DFU capable USB device available"};
        QTest::newRow("listing after the holder ended")
            << true << "ended" << list << 0 << true << QStringList{};
        QTest::newRow("listing after the holder was killed")
            << true << "killed" << list << 0 << true << QStringList{};
        QTest::newRow("unit without the quirk open to both")
            << false << "running" << list << 0 << true << QStringList{};
    }
    void exclusiveOpen()
    {
        QFETCH(bool, quirk);
        QFETCH(QString, holder);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(bool, listed);
        QFETCH(QStringList, stderrHas);
        if (!onStateFolder()) {
            QCOMPARE(bus.command("quirk exclusive-open"),
                     QString("error exclusive-open exists only on the state-folder bus"));
            return;
        }
        if (quirk)
            QVERIFY(bus.ok("quirk exclusive-open"));
        // The holder reads the whole flash at the real pace: about 2 s.
        QVERIFY(bus.ok("pace real"));
        // An upload refuses a file that exists: each run's own.
        QFile::remove(path("held.bin"));
        QFile::remove(path("upload.bin"));
        QProcess reader;
        reader.start(QStringLiteral(VFU_DFU_UTIL_PATH),
                     {"-d", "0483", "-a", "0", "-s", "0x08000000:1048576", "-U", path("held.bin")});
        QTRY_VERIFY_WITH_TIMEOUT(bus.status("claims").toInt() > 0, 10000);
        if (holder == QLatin1String("killed"))
            reader.kill();
        if (holder != QLatin1String("running"))
            QVERIFY(reader.state() == QProcess::NotRunning || reader.waitForFinished(30000));
        if (holder == QLatin1String("ended"))
            QCOMPARE(reader.exitCode(), 0);
        if (arguments.last() == QLatin1String("-U"))
            arguments << path("upload.bin");

        const ToolRun r = runTool(arguments);

        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(foundLines(r.out).size(), listed ? 4 : 0);
        for (const QString& text : stderrHas)
            QVERIFY2(r.err.contains(text.arg(bus.status("devnum"))), qPrintable(r.err));
        if (stderrHas.isEmpty())
            QVERIFY2(!r.err.contains("Cannot open"), qPrintable(r.err));
        reader.kill();
        reader.waitForFinished(30000);
    }

    // dfu-util cannot tell a unit that stays away after the leave: it reports success.
    void leave_unitThatDoesNotComeBack()
    {
        QVERIFY(bus.ok("fault no-return"));

        const ToolRun r = runTool(downloadArgs());

        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains(QLatin1String("Transitioning to dfuMANIFEST state")));
        // It drops off a moment after the tool has ended, and stays away.
        QTRY_COMPARE_WITH_TIMEOUT(bus.status("present"), QString("0"), 10000);
        QCOMPARE(bus.waitPresent(1500), -1);
        QCOMPARE(foundLines(runTool({"-d", "0483", "-l"}).out), QStringList());
    }

    // A failed write leaves the unit in dfuERROR; the next run clears it and works.
    void errorState_isClearedByNextRun()
    {
        QVERIFY(bus.ok("fault write-error"));
        QCOMPARE(runTool(downloadArgs()).exitCode, ex_ioerr);
        QCOMPARE(bus.status("state"), QString("10"));

        const ToolRun r =
            runTool({"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U", path("otp.bin")});

        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains(QLatin1String("DFU state(10) = dfuERROR")));
        QVERIFY(r.out.contains(QLatin1String("Clearing status")));
        QCOMPARE(file_bytes(path("otp.bin")), otpWithType(43));
    }

    void download_interruptedLeavesPartialImage_data()
    {
        QTest::addColumn<bool>("earlierDownload");

        QTest::newRow("fresh unit") << false;
        // The count of blocks starts when the fault is armed, not when the unit was made.
        QTest::newRow("unit that took an image before") << true;
    }
    // A replug in the middle of a download leaves a partly written image behind.
    void download_interruptedLeavesPartialImage()
    {
        QFETCH(bool, earlierDownload);
        if (earlierDownload) {
            const int devnum = bus.status("devnum").toInt();
            QCOMPARE(runTool(downloadArgs()).exitCode, 0);
            QVERIFY(bus.waitReturn(devnum) > 0);
        }
        QVERIFY(bus.ok("fault unplug-after-blocks 10"));
        QCOMPARE(runTool(downloadArgs()).exitCode, ex_ioerr);
        QVERIFY(bus.ok("plug"));

        const QString out = path("partial.bin");
        QFile::remove(out);
        const ToolRun r = runTool({"-d", "0483", "-a", "0", "-s", "0x08000000:32768", "-U", out});

        QCOMPARE(r.exitCode, 0);
        const QByteArray dump = file_bytes(out);
        QCOMPARE(dump.left(10 * 2048), firmware().left(10 * 2048));
        QCOMPARE(dump.mid(10 * 2048), QByteArray(32768 - 10 * 2048, char(0xFF)));
    }

    void resetOnLeave_data()
    {
        QTest::addColumn<QStringList>("startOptions");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("leaves");
        QTest::addColumn<bool>("resets");

        QTest::newRow("start option")
            << QStringList{"--reset-on-leave"} << QStringList{} << 1 << true;
        QTest::newRow("command") << QStringList{} << QStringList{"quirk reset-on-leave"} << 1
                                 << true;
        // A property of the unit's bootloader, not a fault that fires once.
        QTest::newRow("every leave")
            << QStringList{"--reset-on-leave"} << QStringList{} << 2 << true;
        QTest::newRow("cleared") << QStringList{"--reset-on-leave"} << QStringList{"quirk clear"}
                                 << 1 << false;
    }
    // The unit takes the leave request and resets before it answers the status request after
    // it: dfu-util calls the run failed although the image is whole, and the unit comes back
    // with it as after any leave.
    void resetOnLeave()
    {
        QFETCH(QStringList, startOptions);
        QFETCH(QStringList, setup);
        QFETCH(int, leaves);
        QFETCH(bool, resets);
        QVERIFY(restartBus(startOptions));
        for (const QString& c : setup)
            QVERIFY2(bus.ok(c), qPrintable(c));
        const QByteArray image = firmware();
        QVERIFY(writeAll(path("zeros.bin"), QByteArray(image.size(), '\0')));

        for (int leave = 0; leave < leaves; ++leave) {
            QVERIFY(bus.ok("load-flash " + path("zeros.bin")));
            const int devnumBefore = bus.status("devnum").toInt();

            const ToolRun r = runTool(downloadArgs());

            const QString written = QStringLiteral("Download done.\nFile downloaded successfully\n"
                                                   "Submitting leave request...\n");
            if (resets) {
                QCOMPARE(r.exitCode, ex_ioerr);
                QVERIFY2(r.out.endsWith(written), qPrintable(r.out.right(200)));
                QVERIFY2(
                    r.err.endsWith(QLatin1String("\ndfu-util: Error during download get_status\n")),
                    qPrintable(r.err));
            } else {
                QCOMPARE(r.exitCode, 0);
                QVERIFY2(r.out.endsWith(written + "Transitioning to dfuMANIFEST state\n"),
                         qPrintable(r.out.right(200)));
            }
            const int devnumAfter = bus.waitReturn(devnumBefore);
            QVERIFY(devnumAfter > 0);
            QCOMPARE(dumpFlash(image.size()), image);
        }
    }

    void errorState_data()
    {
        QTest::addColumn<QStringList>("startOptions");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<bool>("download"); // else the OTP upload that identifies a unit
        QTest::addColumn<int>("runs");
        QTest::addColumn<QString>("found"); // the state the tool finds the unit in

        QTest::newRow("OTP upload, errUNKNOWN by start option")
            << QStringList{"--error-state"} << QStringList{} << false << 1 << unknown_error_line;
        QTest::newRow("OTP upload, errTARGET by start option")
            << QStringList{"--error-state", "1"} << QStringList{} << false << 1
            << target_error_line;
        QTest::newRow("download, errUNKNOWN by command on the unit on the bus")
            << QStringList{} << QStringList{"quirk error-state"} << true << 1 << unknown_error_line;
        QTest::newRow("download, errTARGET by command before a plug")
            << QStringList{} << QStringList{"unplug", "quirk error-state 0x01", "plug"} << true << 1
            << target_error_line;
        // The bootloader that comes back after the leave starts in the error state again.
        QTest::newRow("two downloads")
            << QStringList{"--error-state"} << QStringList{} << true << 2 << unknown_error_line;
        QTest::newRow("cleared, then plugged again")
            << QStringList{"--error-state"} << QStringList{"quirk clear", "unplug", "plug"} << false
            << 1 << idle_line;
    }
    // A unit whose bootloader starts in dfuERROR: dfu-util says what it found, clears the
    // status and then works as with any unit.
    void errorState()
    {
        QFETCH(QStringList, startOptions);
        QFETCH(QStringList, setup);
        QFETCH(bool, download);
        QFETCH(int, runs);
        QFETCH(QString, found);
        QVERIFY(restartBus(startOptions));
        for (const QString& c : setup)
            QVERIFY2(bus.ok(c), qPrintable(c));
        const QByteArray image = firmware();
        QVERIFY(writeAll(path("zeros.bin"), QByteArray(image.size(), '\0')));
        const bool inError = found != idle_line;

        for (int run = 0; run < runs; ++run) {
            QCOMPARE(bus.status("state"), QString(inError ? "10" : "2"));
            QVERIFY(bus.ok("load-flash " + path("zeros.bin")));
            const QString otp = path("otp.bin");
            QFile::remove(otp);
            const int devnum = bus.status("devnum").toInt();

            const ToolRun r = runTool(
                download ? downloadArgs()
                         : QStringList{"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U", otp});

            QCOMPARE(r.exitCode, 0);
            QCOMPARE(firstLineStarting(r.out, "DFU state("), found);
            QCOMPARE(r.out.contains(QLatin1String("\nClearing status\n")), inError);
            if (download) {
                QVERIFY(r.out.contains(QLatin1String("File downloaded successfully")));
                QVERIFY(bus.waitReturn(devnum) > 0);
                QCOMPARE(dumpFlash(image.size()), image);
            } else {
                QCOMPARE(file_bytes(otp), otpWithType(43));
            }
        }
    }

    void sameSerial_data()
    {
        QTest::addColumn<QStringList>("startOptions");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("chosen");

        const QString old = path("old.bin");
        const QStringList twoByOption = {"--units", "2", "--flash", old};
        const QStringList secondAdded = {"add-unit " + serial, "load-flash " + old + " 1"};
        QTest::newRow("start option, first port") << twoByOption << QStringList{} << 0;
        QTest::newRow("start option, second port") << twoByOption << QStringList{} << 1;
        QTest::newRow("added unit, first port") << QStringList{"--flash", old} << secondAdded << 0;
        QTest::newRow("added unit, second port") << QStringList{"--flash", old} << secondAdded << 1;
    }
    // Two units that report one serial: only their ports tell them apart. -S alone cannot
    // pick one; -S with -p reads and writes the chosen unit and leaves the other alone.
    void sameSerial()
    {
        QFETCH(QStringList, startOptions);
        QFETCH(QStringList, setup);
        QFETCH(int, chosen);
        const QByteArray image = firmware();
        const QByteArray old(image.size(), '\x5A');
        QVERIFY(writeAll(path("old.bin"), old));
        QVERIFY(restartBus(startOptions));
        for (const QString& c : setup)
            QVERIFY2(bus.ok(c), qPrintable(c));
        const int other = 1 - chosen;
        const QString paths[] = {"1-1", "1-2"};

        const QStringList lines = foundLines(runTool({"-d", "0483", "-l"}).out);
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.filter(QStringLiteral("serial=\"%1\"").arg(serial)).size(), 8);
        for (int unit : {0, 1}) {
            const QString place = QStringLiteral("devnum=%1, cfg=1, intf=0, path=\"%2\",")
                                      .arg(bus.status("devnum", unit), paths[unit]);
            QCOMPARE(lines.filter(place).size(), 4);
        }

        const ToolRun ambiguous = runTool(downloadArgsFor({"-S", serial}));
        QCOMPARE(ambiguous.exitCode, ex_ioerr);
        QVERIFY2(ambiguous.err.contains(QLatin1String("More than one DFU capable USB device "
                                                      "found")),
                 qPrintable(ambiguous.err));
        QCOMPARE(bus.status("claims", 0), QString("0"));
        QCOMPARE(bus.status("claims", 1), QString("0"));

        const int devnumBefore = bus.status("devnum", chosen).toInt();
        const ToolRun r = runTool(downloadArgsFor({"-S", serial, "-p", paths[chosen]}));
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains(QLatin1String("File downloaded successfully")));
        QVERIFY(bus.waitReturn(devnumBefore, 10000, chosen) > 0);
        QCOMPARE(dumpFlash(image.size(), chosen), image);
        QCOMPARE(dumpFlash(image.size(), other), old);
        QCOMPARE(bus.status("claims", other), QString("0"));
        QCOMPARE(bus.status("dfu_requests", other), QString("0"));

        for (int unit : {0, 1}) {
            const QString out = path(QStringLiteral("head%1.bin").arg(unit));
            QFile::remove(out);
            const ToolRun read = runTool({"-d", "0483", "-S", serial, "-p", paths[unit], "-a", "0",
                                          "-s", "0x08000000:2048", "-U", out});
            QCOMPARE(read.exitCode, 0);
            QCOMPARE(file_bytes(out), (unit == chosen ? image : old).left(2048));
        }
    }

    void slowReturn_data()
    {
        QTest::addColumn<QStringList>("startOptions");
        QTest::addColumn<QStringList>("setup");

        QTest::newRow("start option") << QStringList{"--restart-ms", "6000"} << QStringList{};
        QTest::newRow("command") << QStringList{} << QStringList{"set restart-ms 6000"};
    }
    // A unit that takes seconds to come back from the leave is off the bus meanwhile: not
    // listed a while after the tool's end, back after about the whole time. The return is long
    // beside the look at 1.5 s: on a loaded machine the tool's end reaches the test late, and
    // the listing itself takes a while.
    void slowReturn()
    {
        QFETCH(QStringList, startOptions);
        QFETCH(QStringList, setup);
        QVERIFY(restartBus(startOptions));
        for (const QString& c : setup)
            QVERIFY2(bus.ok(c), qPrintable(c));

        const ToolRun r = runTool(downloadArgs());
        QElapsedTimer sinceLeave; // the tool exits right after the leave
        sinceLeave.start();

        QCOMPARE(r.exitCode, 0);
        QThread::msleep(static_cast<unsigned long>(qMax<qint64>(0, 1500 - sinceLeave.elapsed())));
        QCOMPARE(foundLines(runTool({"-d", "0483", "-l"}).out), QStringList());
        QVERIFY(bus.waitPresent(15000) > 0);
        QVERIFY2(sinceLeave.elapsed() >= 4500, qPrintable(QString::number(sinceLeave.elapsed())));
        QCOMPARE(foundLines(runTool({"-d", "0483", "-l"}).out).size(), 4);
    }

    void eraseCut_data()
    {
        QTest::addColumn<bool>("earlierDownload");
        QTest::addColumn<int>("erases"); // sector erases before the unit drops off
        QTest::addColumn<int>("erasedBytes");

        QTest::newRow("at the first erase") << false << 0 << 0;
        QTest::newRow("after two 16K sectors") << false << 2 << 2 * 16384;
        QTest::newRow("after the 64K sector") << false << 5 << 128 * 1024;
        // The count of erases starts when the fault is armed, not when the unit was made.
        QTest::newRow("after two, on a unit that took an image before") << true << 2 << 2 * 16384;
    }
    // A unit cut off during the erase pass: the erased sectors read FF, the rest holds what it
    // held, and nothing was written.
    void eraseCut()
    {
        QFETCH(bool, earlierDownload);
        QFETCH(int, erases);
        QFETCH(int, erasedBytes);
        if (earlierDownload) {
            const int devnum = bus.status("devnum").toInt();
            QCOMPARE(runTool(downloadArgs()).exitCode, 0);
            QVERIFY(bus.waitReturn(devnum) > 0);
        }
        const int length = 300000;
        QVERIFY(writeAll(path("zeros.bin"), QByteArray(length, '\0')));
        QVERIFY(bus.ok("load-flash " + path("zeros.bin")));
        const int erasesBefore = bus.status("erases").toInt();
        QVERIFY(bus.ok(QStringLiteral("fault unplug-after-erases %1").arg(erases)));

        const ToolRun r = runTool(downloadArgs());

        QCOMPARE(r.exitCode, ex_ioerr);
        QVERIFY2(r.err.contains(QLatin1String("libusb_control_transfer returned -4 "
                                              "(LIBUSB_ERROR_NO_DEVICE)")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QLatin1String("Error during special command \"ERASE_PAGE\" "
                                              "download")),
                 qPrintable(r.err));
        QVERIFY(!r.out.contains(QLatin1String("Erase    done.")));
        QCOMPARE(bus.status("present"), QString("0"));
        QCOMPARE(bus.status("erases").toInt() - erasesBefore, erases);
        QVERIFY(bus.ok("plug"));
        QCOMPARE(dumpFlash(length),
                 QByteArray(erasedBytes, char(0xFF)) + QByteArray(length - erasedBytes, '\0'));
    }

    // ---- protected flash -------------------------------------------------------------------

    void protection_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("keptBytes");          // from the start of the flash: not written
        QTest::addColumn<QByteArray>("optionBytes"); // as alt 1 shows them
        QTest::addColumn<bool>("flashReadable");

        const QByteArray factory = QByteArray::fromHex("ECAAFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
        const int image = firmware().size();
        QTest::newRow("no protection") << QStringList{} << 0 << factory << true;
        QTest::newRow("sectors 0 and 1 write-protected")
            << QStringList{"quirk write-protect 0,1"} << 2 * 16384
            << QByteArray::fromHex("ECAAFFFFFFFFFFFFFCFFFFFFFFFFFFFF") << true;
        QTest::newRow("sectors 0 to 5 write-protected, by unit number")
            << QStringList{"quirk write-protect 0-5 0"} << image
            << QByteArray::fromHex("ECAAFFFFFFFFFFFFC0FFFFFFFFFFFFFF") << true;
        QTest::newRow("sector 11 write-protected, beyond the image")
            << QStringList{"quirk write-protect 11"} << 0
            << QByteArray::fromHex("ECAAFFFFFFFFFFFFFFF7FFFFFFFFFFFF") << true;
        QTest::newRow("read-protected")
            << QStringList{"quirk read-protect"} << image
            << QByteArray::fromHex("EC00FFFFFFFFFFFFFFFFFFFFFFFFFFFF") << false;
        QTest::newRow("write-protected, then cleared")
            << QStringList{"quirk write-protect 0,1", "quirk clear"} << 0 << factory << true;
    }
    // A unit whose option bytes protect its flash: dfu-util's download succeeds, the protected
    // sectors keep what they held, and a read-protected unit refuses to read its flash out while
    // its option bytes and OTP area stay readable.
    void protection()
    {
        QFETCH(QStringList, setup);
        QFETCH(int, keptBytes);
        QFETCH(QByteArray, optionBytes);
        QFETCH(bool, flashReadable);
        for (const QString& c : setup)
            QVERIFY2(bus.ok(c), qPrintable(c));
        const QByteArray image = firmware();
        QVERIFY(writeAll(path("zeros.bin"), QByteArray(image.size(), '\0')));
        QVERIFY(bus.ok("load-flash " + path("zeros.bin")));
        const int devnum = bus.status("devnum").toInt();
        for (const char* name : {"options.bin", "otp.bin", "header.bin"})
            QFile::remove(path(name));

        const ToolRun download = runTool(downloadArgs());

        QCOMPARE(download.exitCode, 0);
        QVERIFY(download.out.contains(QLatin1String("File downloaded successfully")));
        QVERIFY(bus.waitReturn(devnum) > 0);
        QCOMPARE(dumpFlash(image.size()), QByteArray(keptBytes, '\0') + image.mid(keptBytes));

        const ToolRun options =
            runTool({"-d", "0483", "-a", "1", "-s", "0x1FFFC000:16", "-U", path("options.bin")});
        QCOMPARE(options.exitCode, 0);
        QCOMPARE(file_bytes(path("options.bin")), optionBytes);
        const ToolRun otp =
            runTool({"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U", path("otp.bin")});
        QCOMPARE(otp.exitCode, 0);
        QCOMPARE(file_bytes(path("otp.bin")), otpWithType(43));

        const ToolRun header =
            runTool({"-d", "0483", "-a", "0", "-s", "0x08000000:2048", "-U", path("header.bin")});
        if (flashReadable) {
            QCOMPARE(header.exitCode, 0);
            QCOMPARE(file_bytes(path("header.bin")).size(), 2048);
            return;
        }
        // The refused UPLOAD stalls: dfu-util names it, leaves the file empty and fails.
        QCOMPARE(header.exitCode, ex_ioerr);
        QVERIFY2(
            header.err.contains(QLatin1String("dfu-util: dfuse_upload: libusb_control_transfer "
                                              "returned -9 (LIBUSB_ERROR_PIPE)")),
            qPrintable(header.err));
        QCOMPARE(file_bytes(path("header.bin")), QByteArray());
        QCOMPARE(bus.status("state"), QString("10")); // dfuERROR, errVENDOR
    }

    void writeProtect_refusesBadSectors_data()
    {
        QTest::addColumn<QString>("sectors");
        QTest::newRow("none given") << QString();
        QTest::newRow("beyond sector 11") << QStringLiteral("12");
        QTest::newRow("range backwards") << QStringLiteral("5-3");
        QTest::newRow("not a number") << QStringLiteral("a,b");
    }
    void writeProtect_refusesBadSectors()
    {
        QFETCH(QString, sectors);
        QCOMPARE(bus.command("quirk write-protect " + sectors), QString("error bad sectors"));
    }

    void eraseStatusError_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("erasedBytes");  // the sectors erased, the failing one among them
        QTest::addColumn<QString>("eraseBar"); // the last frame of the erase bar

        QTest::newRow("first erase") << "fault erase-status-error" << 16384 << "0%";
        QTest::newRow("third erase") << "fault erase-status-error 3" << 3 * 16384 << "12%";
    }
    // The status request that carries out an erase stalls: the tool gives up at once (its
    // first poll has no poll timeout to retry with), the sector is erased all the same, and the
    // unit stays on the bus in dfuERROR. The next download clears that, erases again and ends
    // whole.
    void eraseStatusError()
    {
        QFETCH(QString, fault);
        QFETCH(int, erasedBytes);
        QFETCH(QString, eraseBar);
        const int length = 300000;
        QVERIFY(writeAll(path("zeros.bin"), QByteArray(length, '\0')));
        QVERIFY(bus.ok("load-flash " + path("zeros.bin")));
        const int erasesBefore = bus.status("erases").toInt();
        QVERIFY(bus.ok(fault));

        const ToolRun r = runTool(downloadArgs());

        QCOMPARE(r.exitCode, ex_ioerr);
        QVERIFY2(r.err.endsWith(QLatin1String(
                     "dfu-util: Error during special command \"ERASE_PAGE\" get_status\n")),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains(QLatin1String("LIBUSB_ERROR")));
        const QStringList frames = r.out.split(QLatin1Char('\r'));
        QVERIFY2(frames.last().startsWith(QLatin1String("Erase   \t[")), qPrintable(frames.last()));
        QVERIFY2(frames.last().contains(eraseBar), qPrintable(frames.last()));
        QCOMPARE(bus.status("present"), QString("1"));
        QCOMPARE(bus.status("state"), QString("10"));
        QCOMPARE(bus.status("erases").toInt() - erasesBefore, erasedBytes / 16384);
        QCOMPARE(dumpFlash(length),
                 QByteArray(erasedBytes, char(0xFF)) + QByteArray(length - erasedBytes, '\0'));

        const int devnum = bus.status("devnum").toInt();
        const ToolRun again = runTool(downloadArgs());
        QCOMPARE(again.exitCode, 0);
        QVERIFY(again.out.contains(QLatin1String("Clearing status")));
        QVERIFY(again.out.contains(QLatin1String("Erase    done.")));
        QVERIFY(bus.waitReturn(devnum) > 0);
        QCOMPARE(dumpFlash(firmware().size()), firmware());
    }

    void shortUpload_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("fullSize");

        const QStringList otp = {"-a", "2", "-s", "0x1FFF7800:512"};
        const QStringList header = {"-a", "0", "-s", "0x08000000:2048"};
        const int size = firmware().size();
        const QStringList image = {"-a", "0", "-s", QStringLiteral("0x08000000:%1").arg(size)};
        QTest::newRow("OTP area, in its only block") << 100 << otp << 512;
        QTest::newRow("flash header, in its only block") << 1000 << header << 2048;
        QTest::newRow("whole image, in the middle of a block") << 100000 << image << size;
        // A short packet of no bytes at all.
        QTest::newRow("whole image, on a block boundary") << 40 * 2048 << image << size;
    }
    // An upload that ends short: the tool takes the short packet for the end of the memory,
    // shows its bar at 100% of what came, and ends with exit code 0 and a short file. A
    // shorter upload first leaves the fault armed; it fires once.
    void shortUpload()
    {
        QFETCH(int, bytes);
        QFETCH(QStringList, arguments);
        QFETCH(int, fullSize);
        QVERIFY(bus.ok("load-flash " VFU_FIRMWARE_BIN));
        QVERIFY(bus.ok(QStringLiteral("fault short-upload %1").arg(bytes)));
        for (const char* name : {"otp.bin", "short.bin", "whole.bin"})
            QFile::remove(path(QLatin1String(name)));
        const QStringList first = QStringList{"-d", "0483"} + arguments + QStringList{"-U"};
        if (fullSize > 512) {
            // Not longer than the armed length: whole, and the fault stays armed.
            const ToolRun small =
                runTool({"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U", path("otp.bin")});
            QCOMPARE(small.exitCode, 0);
            QCOMPARE(file_bytes(path("otp.bin")), otpWithType(43));
        }

        const ToolRun r = runTool(first + QStringList{path("short.bin")});

        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err.contains(QLatin1String("dfu-util: Error")), false);
        const QString bar = QStringLiteral("Upload\t[=========================] 100%%1 bytes\n"
                                           "Upload done.\n")
                                .arg(bytes, 13);
        QVERIFY2(r.out.contains(bar), qPrintable(r.out.right(200)));
        const QByteArray expected = arguments.contains("2") ? otpWithType(43) : firmware();
        QCOMPARE(file_bytes(path("short.bin")), expected.left(bytes));
        QCOMPARE(bus.status("state"), QString("2"));

        const ToolRun again = runTool(first + QStringList{path("whole.bin")});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(file_bytes(path("whole.bin")), expected.left(fullSize));
    }
};

QTEST_GUILESS_MAIN(EmulatedDfuUtilTest)
#include "emulated_dfu_util_test.moc"
