// "vfu upgrade" and "vfu verify" as a bench user meets them: the executable writes and reads
// emulated units through the dfu-util that it carries, and what the units hold afterwards is
// read from the bus's own files, never from vfu's report.
#include "base/instance_lock.h"
#include "tests/support/vfu_test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// No bus argument in these tests names this serial, so it is what the emulated bus gives unit 0
// unasked, and with --units 2 the second unit reports it too.
const QString first_serial = QStringLiteral("3276365E3336");
// Bus index and list index differ by one: added_serials.at(0) is unit 1 on the bus, at(2) is unit
// 3. The list bounds with_added_units to a count of 3.
const QStringList added_serials = {QStringLiteral("4B31A0C2D9E7"), QStringLiteral("58F2016A3C44"),
                                   QStringLiteral("6A0C7E21B5D8")};

// The keys of every unit in the JSON, whatever the unit's result.
const QStringList unit_keys = {
    "bus_path",       "detail",          "fix",     "reason", "result",
    "revision_after", "revision_before", "seconds", "serial", "written_after_mismatch"};

// What a unit of the report must show; a null QVariant stands for JSON's null.
QVariantMap unit(const QString& serial, const QString& result, const QVariant& before,
                 const QVariant& after)
{
    // A row that also cares about "reason" or "detail" inserts it into the returned map.
    // checkReport compares just the keys that the map holds, so whatever is left out here is not
    // compared by value.
    return {{"serial", serial},
            {"result", result},
            {"revision_before", before},
            {"revision_after", after}};
}

// Units that share a serial are told apart by their places.
QJsonObject unit_at(const QJsonArray& units, const QString& path)
{
    for (const QJsonValue& value : units) {
        if (value.toObject().value("bus_path").toString() == path)
            return value.toObject();
    }
    return {};
}

// The bus's units: unit 0 as started, then the added ones, each with the older firmware.
QStringList with_added_units(int count)
{
    // For a count of 1 the result is "add-unit 4B31A0C2D9E7", then "load-flash <old firmware> 1".
    // The order matters, since a unit has to be on the bus before its flash can be filled. The arg
    // calls use up %1 here, so the replacement that startBus makes finds nothing in these
    // commands.
    QStringList commands;
    for (int i = 0; i < count; ++i)
        commands << "add-unit " + added_serials.at(i)
                 << QStringLiteral("load-flash %1 %2").arg(VFU_OLD_FIRMWARE_BIN).arg(i + 1);
    return commands;
}

} // namespace

class VfuUpgradeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void upgrade_data();
    void upgrade();
    void verify_data();
    void verify();
    void afterACut_data();
    void afterACut();
    void failedEraseOrRead_data();
    void failedEraseOrRead();
    void unknownSerial_data();
    void unknownSerial();
    void badUsage_data();
    void badUsage();
    void progressInLog_data();
    void progressInLog();
    void refusedWhileAnotherRuns_data();
    void refusedWhileAnotherRuns();
    void stopFinishesUnitsInProgress();
    void unitsThatShareASerial();
    void serialThatTwoUnitsShare();
    void unitsOpenToOneProcess();
    void flakyPortAdvisedAtSecondFailure();

private:
    // Returns a bool instead of using QVERIFY inside, because QVERIFY leaves only the function it
    // stands in; the caller's own QVERIFY is what ends the test.
    bool startBus(const QStringList& arguments, const QStringList& commands);
    // A failed check in here marks the test as failed but returns only to the caller, which goes
    // on to look at the units' flash.
    void checkReport(const VfuRun& run, const QList<QVariantMap>& expected);

    UnitsBus bus;
    QTemporaryDir scratch;
    QString blank_otp;
};

void VfuUpgradeTest::initTestCase()
{
    QVERIFY(scratch.isValid());
    QVERIFY(!carried_image().isEmpty());
    blank_otp = scratch.filePath("blank_otp.bin");
    QFile file(blank_otp);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(512, '\xFF')), qint64(512));
    // The carried image with its last byte changed: its header names the carried revision.
    QByteArray altered = carried_image();
    altered[altered.size() - 1] = char(altered.at(altered.size() - 1) ^ 0x01);
    QFile alteredFile(scratch.filePath("altered.bin"));
    QVERIFY(alteredFile.open(QIODevice::WriteOnly));
    QCOMPARE(alteredFile.write(altered), qint64(altered.size()));
}

bool VfuUpgradeTest::startBus(const QStringList& arguments, const QStringList& commands)
{
    if (!bus.start(arguments))
        return false;
    // Each command is a copy, since replace changes the string in place: "load-otp %1" becomes
    // "load-otp <scratch>/blank_otp.bin", and a command without %1 passes as it is.
    for (QString command : commands) {
        // The first command that the bus does not accept ends the setup, so that no test runs
        // against a half-prepared bus.
        if (!bus->ok(command.replace("%1", blank_otp)))
            return false;
    }
    return true;
}

void VfuUpgradeTest::checkReport(const VfuRun& run, const QList<QVariantMap>& expected)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.output, &error);
    QVERIFY2(error.error == QJsonParseError::NoError,
             qPrintable(error.errorString() + "\n" + run.output + run.errors));
    const QJsonObject carried = document.object().value("carried").toObject();
    QCOMPARE(carried.value("revision").toString(), QStringLiteral("B2"));
    const QJsonArray units = document.object().value("units").toArray();
    QCOMPARE(units.size(), expected.size());
    for (const QJsonValue& value : units) {
        QCOMPARE(value.toObject().keys(), unit_keys);
        QVERIFY(value.toObject().value("seconds").isDouble());
        QVERIFY(!value.toObject().value("bus_path").toString().isEmpty());
    }
    for (const QVariantMap& want : expected) {
        const QJsonObject found = want.contains("bus_path")
                                      ? unit_at(units, want.value("bus_path").toString())
                                      : unit_with_serial(units, want.value("serial").toString());
        const QJsonObject wanted = QJsonObject::fromVariantMap(want);
        for (const QString& key : wanted.keys())
            QVERIFY2(found.value(key) == wanted.value(key),
                     qPrintable(key + ": " + QJsonDocument(found).toJson()));
    }
}

void VfuUpgradeTest::upgrade_data()
{
    QTest::addColumn<QStringList>("busArguments");
    QTest::addColumn<QStringList>("busCommands"); // %1: an OTP area of 0xFF bytes
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QVariantMap>>("expected");
    QTest::addColumn<QList<int>>("written");   // units whose flash is the image afterwards
    QTest::addColumn<QList<int>>("untouched"); // units never erased nor written
    QTest::addColumn<int>("exitCode");

    const QString current = QStringLiteral(VFU_FIRMWARE_BIN);
    const QString old = QStringLiteral(VFU_OLD_FIRMWARE_BIN);
    const QStringList one = {"upgrade", "-S", first_serial, "--json"};
    QTest::newRow("older unit upgraded")
        << QStringList{"--flash", old} << QStringList{} << one
        << QList<QVariantMap>{unit(first_serial, "upgraded", "B1", "B2")} << QList<int>{0}
        << QList<int>{} << 0;
    QList<QVariantMap> four = {unit(first_serial, "upgraded", "B1", "B2")};
    for (const QString& serial : added_serials)
        four << unit(serial, "upgraded", "B1", "B2");
    QTest::newRow("four older units at once") << QStringList{"--flash", old} << with_added_units(3)
                                              << QStringList{"upgrade", "--all", "--json"} << four
                                              << QList<int>{0, 1, 2, 3} << QList<int>{} << 0;
    QTest::newRow("one unit at a time") << QStringList{"--flash", old} << with_added_units(1)
                                        << QStringList{"--json", "upgrade", "--jobs", "1", "--all"}
                                        << four.mid(0, 2) << QList<int>{0, 1} << QList<int>{} << 0;
    QTest::newRow("current unit verified, not rewritten")
        << QStringList{"--flash", current} << QStringList{} << one
        << QList<QVariantMap>{unit(first_serial, "verified", "B2", "B2")} << QList<int>{}
        << QList<int>{0} << 0;
    QTest::newRow("current unit rewritten with --force")
        << QStringList{"--flash", current} << QStringList{} << one + QStringList{"--force"}
        << QList<QVariantMap>{unit(first_serial, "upgraded", "B2", "B2")} << QList<int>{0}
        << QList<int>{} << 0;
    // Only the named unit is written, whatever else is on the bus.
    QTest::newRow("named unit beside another")
        << QStringList{"--flash", old} << with_added_units(1)
        << QStringList{"upgrade", "--serial", added_serials.at(0), "--json"}
        << QList<QVariantMap>{unit(added_serials.at(0), "upgraded", "B1", "B2")} << QList<int>{1}
        << QList<int>{0} << 0;

    QVariantMap other = unit(first_serial, "refused", QVariant(), QVariant());
    other.insert("reason", "Connected to a K-10.");
    QTest::newRow("another product refused")
        << QStringList{"--otp-type", "3", "--flash", old} << QStringList{} << one
        << QList<QVariantMap>{other} << QList<int>{} << QList<int>{0} << 1;
    QVariantMap blank = unit(first_serial, "refused", QVariant(), QVariant());
    blank.insert("reason", "This unit cannot be identified: its identity area is blank.");
    QTest::newRow("blank OTP refused")
        << QStringList{"--flash", old} << QStringList{"load-otp %1"} << one
        << QList<QVariantMap>{blank} << QList<int>{} << QList<int>{0} << 1;
    QTest::newRow("blank OTP written when allowed")
        << QStringList{"--flash", old} << QStringList{"load-otp %1"}
        << one + QStringList{"--allow-blank-otp"}
        << QList<QVariantMap>{unit(first_serial, "upgraded", QVariant(), "B2")} << QList<int>{0}
        << QList<int>{} << 0;
    // One refused unit fails the run; the others are written all the same.
    QTest::newRow("refused unit among others")
        << QStringList{"--flash", old} << with_added_units(1) + QStringList{"load-otp %1"}
        << QStringList{"upgrade", "--all", "--json"}
        << QList<QVariantMap>{blank, unit(added_serials.at(0), "upgraded", "B1", "B2")}
        << QList<int>{1} << QList<int>{0} << 1;

    // A failed write leaves the unit in need of the firmware; the run says why and fails.
    QVariantMap cut = unit(first_serial, "failed", "B1", QVariant());
    cut.insert("reason", "The upgrade was cut off: the unit will not work until its firmware "
                         "is written again.");
    // The unit stays on the bus: its read-back shows the flash that the write left.
    QTest::newRow("write fails") << QStringList{"--flash", old} << QStringList{"fault write-error"}
                                 << one << QList<QVariantMap>{cut} << QList<int>{} << QList<int>{}
                                 << 1;
    // A unit that left the bus cannot be read back: the reason claims no more than that, even
    // where the flash holds the image (a cut at its last block, which holds only erased bytes).
    QVariantMap cut_unread = cut;
    cut_unread.insert("reason", "The upgrade was cut off and the unit could not be read back: "
                                "write its firmware again.");
    const int last_block = (carried_image().size() + 2047) / 2048 - 1;
    QTest::newRow("unit unplugged during the write")
        << QStringList{"--flash", old}
        << QStringList{"fault unplug-after-blocks " + QString::number(last_block)} << one
        << QList<QVariantMap>{cut_unread} << QList<int>{} << QList<int>{} << 1;
    QVariantMap gone = unit(first_serial, "failed", "B1", QVariant());
    gone.insert("reason", "The unit did not come back on the bus within 20 s after the write. "
                          "Disconnect it, start it in its bootloader again and verify it.");
    gone.insert("detail", QVariant());
    QTest::newRow("unit does not come back")
        << QStringList{"--flash", old} << QStringList{"fault no-return"} << one
        << QList<QVariantMap>{gone} << QList<int>{} << QList<int>{} << 1;

    // Serials are hexadecimal numbers: their case does not matter, nor how -S is joined to one.
    QTest::newRow("serial in lower case, joined to -S")
        << QStringList{"--flash", old} << QStringList{}
        << QStringList{"upgrade", "-S" + first_serial.toLower(), "--json"}
        << QList<QVariantMap>{unit(first_serial, "upgraded", "B1", "B2")} << QList<int>{0}
        << QList<int>{} << 0;

    // Bootloaders as the field has them. dfu-util fails a whole write whose leave request the
    // unit does not answer; the read-back shows that the unit holds the image.
    const QList<QVariantMap> upgraded = {unit(first_serial, "upgraded", "B1", "B2")};
    QTest::newRow("unit restarts before answering the leave request")
        << QStringList{"--flash", old, "--reset-on-leave"} << QStringList{} << one << upgraded
        << QList<int>{0} << QList<int>{} << 0;
    QTest::newRow("unit plugged in in the error state")
        << QStringList{"--flash", old, "--error-state"} << QStringList{} << one << upgraded
        << QList<int>{0} << QList<int>{} << 0;
    QTest::newRow("unit back only after 8 s")
        << QStringList{"--flash", old, "--restart-ms", "8000"} << QStringList{} << one << upgraded
        << QList<int>{0} << QList<int>{} << 0;
    // A write that broke off is a cut, whatever else failed.
    QTest::newRow("unit unplugged during the write, restarting before the leave")
        << QStringList{"--flash", old, "--reset-on-leave"}
        << QStringList{"fault unplug-after-blocks 10"} << one << QList<QVariantMap>{cut_unread}
        << QList<int>{} << QList<int>{} << 1;

    // A protected flash takes the write without keeping it: its read-back fails, and the unit's
    // option bytes tell why. Nothing this tool does would change that, so it says so.
    const QString unprotect = QStringLiteral("A service unprotect removes the protection and "
                                             "erases the unit; this tool never does it.");
    QVariantMap writeProtected = unit(first_serial, "failed", "B1", QVariant());
    writeProtected.insert("reason", "The unit's flash is write-protected (sectors 0, 1): the "
                                    "firmware cannot be written.");
    writeProtected.insert("fix", unprotect);
    QTest::newRow("write-protected unit")
        << QStringList{"--flash", old} << QStringList{"quirk write-protect 0,1"} << one
        << QList<QVariantMap>{writeProtected} << QList<int>{} << QList<int>{} << 1;
    QVariantMap verifiedProtected = writeProtected;
    verifiedProtected.insert("revision_after", "B1");
    QTest::newRow("write-protected unit, verified")
        << QStringList{"--flash", old} << QStringList{"quirk write-protect 0,1"}
        << QStringList{"verify", "-S", first_serial, "--json"}
        << QList<QVariantMap>{verifiedProtected} << QList<int>{} << QList<int>{0} << 1;
    // Its header names the carried revision; the flash that differs is not written in vain.
    QVariantMap alteredProtected = unit(first_serial, "failed", "B2", "B2");
    alteredProtected.insert("reason", "The unit's flash is write-protected (sectors 4, 5): the "
                                      "firmware cannot be written.");
    alteredProtected.insert("fix", unprotect);
    alteredProtected.insert("written_after_mismatch", false);
    QTest::newRow("write-protected unit whose header names the carried revision")
        << QStringList{"--flash", scratch.filePath("altered.bin")}
        << QStringList{"quirk write-protect 4,5"} << one << QList<QVariantMap>{alteredProtected}
        << QList<int>{} << QList<int>{0} << 1;
    // Write protection beyond the image keeps nothing of it from the flash.
    QTest::newRow("write protection beyond the image")
        << QStringList{"--flash", old} << QStringList{"quirk write-protect 11"} << one << upgraded
        << QList<int>{0} << QList<int>{} << 0;
    // Its flash cannot even be read: the identification tells it, and nothing is written.
    QVariantMap readProtected = unit(first_serial, "failed", QVariant(), QVariant());
    readProtected.insert("reason", "The unit's flash is read-protected: its firmware can be "
                                   "neither written nor read back.");
    readProtected.insert("fix", unprotect);
    QTest::newRow("read-protected unit")
        << QStringList{"--flash", old} << QStringList{"quirk read-protect"} << one
        << QList<QVariantMap>{readProtected} << QList<int>{} << QList<int>{0} << 1;
    QTest::newRow("read-protected unit, verified")
        << QStringList{"--flash", old} << QStringList{"quirk read-protect"}
        << QStringList{"verify", "-S", first_serial, "--json"} << QList<QVariantMap>{readProtected}
        << QList<int>{} << QList<int>{0} << 1;
}

void VfuUpgradeTest::upgrade()
{
    QFETCH(QStringList, busArguments);
    QFETCH(QStringList, busCommands);
    QFETCH(QStringList, arguments);
    QFETCH(QList<QVariantMap>, expected);
    QFETCH(QList<int>, written);
    QFETCH(QList<int>, untouched);
    QFETCH(int, exitCode);

    QVERIFY(startBus(busArguments, busCommands));
    const VfuRun run = run_vfu(arguments);
    // QVERIFY2 rather than QCOMPARE, so that a wrong exit code is shown with what vfu printed.
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.output + run.errors));
    checkReport(run, expected);
    for (int index : written)
        QVERIFY2(bus.holdsImage(index), qPrintable(QString::number(index)));
    for (int index : untouched)
        QVERIFY2(bus.neverWritten(index), qPrintable(QString::number(index)));
}

void VfuUpgradeTest::verify_data()
{
    QTest::addColumn<QStringList>("busArguments");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QVariantMap>>("expected");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("commands"); // to the bus before vfu runs

    const QString current = QStringLiteral(VFU_FIRMWARE_BIN);
    const QString old = QStringLiteral(VFU_OLD_FIRMWARE_BIN);
    // As the fault campaign's verify rounds found it: a unit that holds the image and leaves
    // the bus in the middle of its read-back is not called one without the image.
    QVariantMap unread = unit(first_serial, "failed", "B2", "B2");
    unread.insert("reason", "The unit could not be read back, so its firmware was not checked.");
    unread.insert("fix", "Disconnect it and connect it again to read it again.");
    QTest::newRow("current unit leaving the bus during its read-back")
        << QStringList{"--flash", current} << QStringList{"verify", "--all", "--json"}
        << QList<QVariantMap>{unread} << 1 << QStringList{"fault unplug-after-uploads 30"};
    QTest::newRow("current unit") << QStringList{"--flash", current}
                                  << QStringList{"verify", "--all", "--json"}
                                  << QList<QVariantMap>{unit(first_serial, "verified", "B2", "B2")}
                                  << 0 << QStringList();
    QVariantMap older = unit(first_serial, "failed", "B1", "B1");
    older.insert("reason", "Verification failed: the unit does not hold firmware version B2.");
    QTest::newRow("older unit") << QStringList{"--flash", old}
                                << QStringList{"verify", "-S", first_serial, "--json"}
                                << QList<QVariantMap>{older} << 1 << QStringList();
    QVariantMap other = unit(first_serial, "refused", QVariant(), QVariant());
    other.insert("reason", "Connected to a K-10.");
    QTest::newRow("another product") << QStringList{"--otp-type", "3", "--flash", current}
                                     << QStringList{"verify", "--all", "--json"}
                                     << QList<QVariantMap>{other} << 1 << QStringList();
    QTest::newRow("no unit") << QStringList{"--unplugged"}
                             << QStringList{"verify", "--all", "--json"} << QList<QVariantMap>{}
                             << 2 << QStringList();
}

// Verifying never writes, whatever the unit holds.
void VfuUpgradeTest::verify()
{
    QFETCH(QStringList, busArguments);
    QFETCH(QStringList, arguments);
    QFETCH(QList<QVariantMap>, expected);
    QFETCH(int, exitCode);
    QFETCH(QStringList, commands);

    QVERIFY(startBus(busArguments, commands));
    const VfuRun run = run_vfu(arguments);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.output + run.errors));
    checkReport(run, expected);
    if (!expected.isEmpty())
        QVERIFY(bus.neverWritten(0));
}

// The round that a write cut after its first blocks leaves: the unit's header names the carried
// revision over a flash that is not the image. Each row cuts the write of unit 0 after 10
// blocks, plugs the unit in again, and runs the rounds that follow; the last one is checked.
void VfuUpgradeTest::afterACut_data()
{
    QTest::addColumn<QStringList>("busArguments");
    QTest::addColumn<QStringList>("cutRound");        // the arguments of the round that is cut
    QTest::addColumn<QList<QStringList>>("rounds");   // the rounds after it
    QTest::addColumn<QStringList>("beforeLast");      // bus commands before the last round
    QTest::addColumn<QList<QVariantMap>>("expected"); // of the last round's JSON
    QTest::addColumn<QStringList>("stages");          // the last round's stage lines
    QTest::addColumn<int>("blocks");                  // the blocks that the last round writes
    QTest::addColumn<bool>("holdsImage");             // unit 0 afterwards
    QTest::addColumn<QStringList>("records");         // unit 0's, oldest first
    QTest::addColumn<int>("exitCode");

    const QString old = QStringLiteral(VFU_OLD_FIRMWARE_BIN);
    const QStringList one = {"upgrade", "-S", first_serial, "--json"};
    const QStringList verify = {"verify", "-S", first_serial, "--json"};
    const int image_blocks = (carried_image().size() + 2047) / 2048;
    const QStringList checked = {"identifying", "reading back"};
    const QStringList rewritten = checked + QStringList{"its flash differs from the image: "
                                                        "writing it",
                                                        "erasing", "writing"};
    const QStringList written_whole =
        rewritten + QStringList{"waiting for the unit to come back", "reading back"};
    const QString verification_failed =
        "Verification failed: the unit does not hold firmware version B2.";
    const QString cut_reason = "The upgrade was cut off and the unit could not be read back: "
                               "write its firmware again.";

    QVariantMap whole = unit(first_serial, "upgraded", "B2", "B2");
    whole.insert("written_after_mismatch", true);
    whole.insert("reason", QVariant());
    QTest::newRow("cut after 10 blocks, then plain upgrade: written whole")
        << QStringList{"--flash", old} << one << QList<QStringList>{one} << QStringList{}
        << QList<QVariantMap>{whole} << written_whole << image_blocks << true
        << QStringList{"cut", "upgraded"} << 0;

    QVariantMap verified = unit(first_serial, "verified", "B2", "B2");
    verified.insert("written_after_mismatch", false);
    QTest::newRow("cut, written whole, then plain upgrade: verified, not rewritten")
        << QStringList{"--flash", old} << one << QList<QStringList>{one, one} << QStringList{}
        << QList<QVariantMap>{verified} << checked << 0 << true
        << QStringList{"cut", "upgraded", "verified"} << 0;

    QVariantMap cut_again = unit(first_serial, "failed", "B2", QVariant());
    cut_again.insert("written_after_mismatch", true);
    cut_again.insert("reason", cut_reason);
    QTest::newRow("cut after 10 blocks, then upgrade cut again: cut, flash not the image")
        << QStringList{"--flash", old} << one << QList<QStringList>{one}
        << QStringList{"fault unplug-after-blocks 10"} << QList<QVariantMap>{cut_again} << rewritten
        << 10 << false << QStringList{"cut", "cut"} << 1;

    QVariantMap told = unit(first_serial, "failed", "B2", "B2");
    told.insert("reason", verification_failed);
    told.insert("fix", "Write the firmware with: vfu upgrade -S " + first_serial);
    told.insert("written_after_mismatch", false);
    QTest::newRow("cut after 10 blocks, then verify: says how to write it")
        << QStringList{"--flash", old} << one << QList<QStringList>{verify} << QStringList{}
        << QList<QVariantMap>{told} << checked << 0 << false << QStringList{"cut", "failed"} << 1;

    // -S refuses a serial that two connected units report: the fix says what does work.
    QVariantMap shared = told;
    shared.insert("fix", "Write the firmware with: vfu upgrade --all, or connect only this unit "
                         "and run vfu upgrade -S " +
                             first_serial);
    shared.insert("bus_path", "1-1");
    QVariantMap verified_beside = verified;
    verified_beside.insert("bus_path", "1-2");
    QTest::newRow("two units of one serial, one cut, then verify: says how to write it")
        << QStringList{"--flash", old, "--units", "2"}
        << QStringList{"upgrade", "--all", "--jobs", "1", "--json"}
        << QList<QStringList>{{"verify", "--all", "--json"}} << QStringList{}
        << QList<QVariantMap>{shared, verified_beside} << QStringList{} << 0 << false
        << QStringList{"cut", "failed"} << 1;
}

void VfuUpgradeTest::afterACut()
{
    QFETCH(QStringList, busArguments);
    QFETCH(QStringList, cutRound);
    QFETCH(QList<QStringList>, rounds);
    QFETCH(QStringList, beforeLast);
    QFETCH(QList<QVariantMap>, expected);
    QFETCH(QStringList, stages);
    QFETCH(int, blocks);
    QFETCH(bool, holdsImage);
    QFETCH(QStringList, records);
    QFETCH(int, exitCode);

    // Records of this row's own: each attempt must leave exactly one.
    QTemporaryDir data;
    QVERIFY(data.isValid());

    QVERIFY(startBus(busArguments, {"fault unplug-after-blocks 10"}));
    // The bus has put its folder in the environment by now.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    const VfuRun cut = run_vfu(cutRound, env);
    QVERIFY2(cut.exitCode == 1, qPrintable(cut.output + cut.errors));
    QVERIFY(bus->ok("plug 0"));
    QVERIFY(bus->waitPresent() > 0);
    VfuRun run;
    for (int i = 0; i < rounds.size(); ++i) {
        if (i + 1 == rounds.size()) {
            for (const QString& command : beforeLast)
                QVERIFY(bus->ok(command));
        }
        const int blocks_before = bus->status("blocks").toInt();
        run = run_vfu(rounds.at(i), env);
        if (i + 1 == rounds.size())
            QCOMPARE(bus->status("blocks").toInt() - blocks_before, blocks);
    }
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.output + run.errors));
    checkReport(run, expected);
    // With --json the stage lines still go to standard error.
    if (!stages.isEmpty()) {
        QStringList lines;
        for (const QString& stage : stages)
            lines << first_serial + ' ' + stage;
        QCOMPARE(run.errors.split('\n', Qt::SkipEmptyParts), lines);
    }
    QCOMPARE(bus.holdsImage(0), holdsImage);

    const VfuRun history = run_vfu({"history", "--json", "-S", first_serial}, env);
    QCOMPARE(history.exitCode, 0);
    QStringList results;
    for (const QByteArray& line : history.output.split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (!record.isEmpty() && record.value("bus_path").toString() == "1-1")
            results << record.value("result").toString();
    }
    QCOMPARE(results, records);
}

void VfuUpgradeTest::failedEraseOrRead_data()
{
    QTest::addColumn<QString>("flash");        // what unit 0 holds at the start
    QTest::addColumn<QString>("fault");        // armed before the first round
    QTest::addColumn<QString>("command");      // "upgrade" or "verify", both rounds
    QTest::addColumn<QVariantMap>("failed");   // the first round's unit
    QTest::addColumn<QStringList>("stages");   // the first round's stage lines
    QTest::addColumn<bool>("touched");         // the first round erased or wrote
    QTest::addColumn<QString>("secondResult"); // the plain round after it

    const QString old = QStringLiteral(VFU_OLD_FIRMWARE_BIN);
    const QString current = QStringLiteral(VFU_FIRMWARE_BIN);
    const QStringList written = {"identifying", "erasing", "writing",
                                 "waiting for the unit to come back", "reading back"};
    const QString unreadable = "The unit could not be read.";

    // The sector is erased but the tool cannot say so: the unit must be written again.
    QVariantMap erase = unit(first_serial, "failed", "B1", QVariant());
    erase.insert("reason", "The unit's flash could not be erased: the unit will not work until "
                           "its firmware is written again.");
    erase.insert("detail", "Error during special command \"ERASE_PAGE\" get_status");
    QTest::newRow("first erase fails its status request, then written whole")
        << old << "fault erase-status-error"
        << "upgrade" << erase << QStringList{"identifying", "erasing", "reading back"} << true
        << "upgraded";
    QTest::newRow("third erase fails its status request, then written whole")
        << old << "fault erase-status-error 3"
        << "upgrade" << erase << QStringList{"identifying", "erasing", "reading back"} << true
        << "upgraded";

    // A short read-back claims no difference: it says that the unit could not be read back.
    QVariantMap readBack = unit(first_serial, "failed", "B1", QVariant());
    readBack.insert("reason", "The unit could not be read back, so its firmware was not checked.");
    readBack.insert("fix", "Disconnect it and connect it again to read it again.");
    readBack.insert("detail", "The upload of the whole image ended after 100000 of 236556 bytes.");
    QTest::newRow("read-back after the write ends short, then verified")
        << old << "fault short-upload 100000"
        << "upgrade" << readBack << written << true << "verified";
    QVariantMap verifyShort = readBack;
    verifyShort.insert("revision_before", "B2");
    verifyShort.insert("revision_after", "B2");
    QTest::newRow("verify's read-back ends short, then verified")
        << current << "fault short-upload 100000"
        << "verify" << verifyShort << QStringList{"identifying", "reading back"} << false
        << "verified";

    // A short identification upload is a unit that could not be read: neither blank nor of
    // another product, nor without firmware. Nothing is written.
    QVariantMap header = unit(first_serial, "failed", QVariant(), QVariant());
    header.insert("reason", unreadable);
    header.insert("detail", "The upload of the firmware header ended after 1000 of 2048 bytes.");
    QTest::newRow("header upload ends short, then written whole")
        << old << "fault short-upload 1000"
        << "upgrade" << header << QStringList{"identifying"} << false << "upgraded";
    QVariantMap otp = header;
    otp.insert("detail", "The upload of the OTP area ended after 100 of 512 bytes.");
    QTest::newRow("OTP upload ends short, then written whole")
        << old << "fault short-upload 100"
        << "upgrade" << otp << QStringList{"identifying"} << false << "upgraded";
}

// Field faults that end a round of vfu failed, told in its own words: an erase whose status
// request fails, and uploads that the tool ends well with a short file. The next plain round
// needs nothing else to end whole.
void VfuUpgradeTest::failedEraseOrRead()
{
    QFETCH(QString, flash);
    QFETCH(QString, fault);
    QFETCH(QString, command);
    QFETCH(QVariantMap, failed);
    QFETCH(QStringList, stages);
    QFETCH(bool, touched);
    QFETCH(QString, secondResult);
    const QStringList round = {command, "-S", first_serial, "--json"};
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QVERIFY(startBus({"--flash", flash}, {fault}));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());

    const VfuRun first = run_vfu(round, env);

    QVERIFY2(first.exitCode == 1, qPrintable(first.output + first.errors));
    checkReport(first, {failed});
    QVERIFY(!first.output.contains("Verification failed"));
    QVERIFY(!first.output.contains("flash_differs"));
    QStringList lines;
    for (const QString& stage : stages)
        lines << first_serial + ' ' + stage;
    QCOMPARE(first.errors.split('\n', Qt::SkipEmptyParts), lines);
    QCOMPARE(bus.neverWritten(0), !touched);

    const int erases = bus->status("erases").toInt();
    const VfuRun second = run_vfu(round, env);

    QVERIFY2(second.exitCode == 0, qPrintable(second.output + second.errors));
    const QJsonObject unit0 = unit_with_serial(
        QJsonDocument::fromJson(second.output).object().value("units").toArray(), first_serial);
    QCOMPARE(unit0.value("result").toString(), secondResult);
    QCOMPARE(unit0.value("revision_after").toString(), QStringLiteral("B2"));
    QVERIFY(bus.holdsImage(0));
    // A unit whose erase failed is erased again, from its first sector on.
    if (secondResult == QLatin1String("upgraded"))
        QVERIFY(bus->status("erases").toInt() > erases);
}

void VfuUpgradeTest::unknownSerial_data()
{
    QTest::addColumn<QStringList>("serials");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("errors");

    const QString unknown = QStringLiteral("0A0B0C0D0E0F");
    // The message also lists what is connected, so a mistyped serial can be compared with the real
    // one. In the row with two serials only the unknown one is named as missing.
    const QString message =
        "no unit with serial " + unknown + " is connected (connected: " + first_serial + ")";
    QTest::newRow("unknown serial") << QStringList{unknown} << false << message;
    // The connected unit is not written either: the bench meant another set of units.
    QTest::newRow("one of two unknown") << QStringList{first_serial, unknown} << false << message;
    QTest::newRow("unknown serial, JSON") << QStringList{unknown} << true << message;
}

// Nothing is written; with --json standard output still holds a document, which says why and
// names the carried firmware, read before the bus was.
void VfuUpgradeTest::unknownSerial()
{
    QFETCH(QStringList, serials);
    QFETCH(bool, json);
    QFETCH(QString, errors);

    QVERIFY(startBus({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}, {}));
    QStringList arguments = {"upgrade"};
    for (const QString& serial : serials)
        arguments << "-S" << serial;
    if (json)
        arguments << "--json";
    const VfuRun run = run_vfu(arguments);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errors, "vfu: " + errors + "\n");
    if (json) {
        const QJsonObject document = QJsonDocument::fromJson(run.output).object();
        QCOMPARE(document.value("format").toInt(), 1);
        const QJsonObject carried = document.value("carried").toObject();
        QCOMPARE(carried.value("revision").toString(), QStringLiteral("B2"));
        QCOMPARE(carried.value("product_type").toInt(), 43);
        QCOMPARE(document.value("units").toArray().size(), 0);
        QCOMPARE(document.value("error").toString(), errors);
    } else {
        QVERIFY(run.output.isEmpty());
    }
    QVERIFY(bus.neverWritten(0));
}

void VfuUpgradeTest::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("upgrade without units")
        << QStringList{"upgrade"} << "upgrade needs -S SERIAL (once per unit) or --all";
    QTest::newRow("verify without units")
        << QStringList{"verify", "--json"} << "verify needs -S SERIAL (once per unit) or --all";
    QTest::newRow("-S without value")
        << QStringList{"upgrade", "-S"} << "option '--serial' (-S) needs a serial";
    // A word that begins with a dash is not taken as the serial; otherwise "--all" would be
    // swallowed as a value and the run would look for a unit of that name.
    QTest::newRow("-S followed by an option")
        << QStringList{"upgrade", "-S", "--all"} << "option '--serial' (-S) needs a serial";
    QTest::newRow("-S with --all") << QStringList{"upgrade", "-S", first_serial, "--all"}
                                   << "upgrade: give either -S SERIAL or --all, not both";
    QTest::newRow("--jobs 0") << QStringList{"upgrade", "--all", "--jobs", "0"}
                              << "--jobs needs a whole number of 1 or more, not '0'";
    // Unlike -S, --jobs does take a following word that begins with a dash, so the message can
    // quote '-1' instead of reporting a missing value.
    QTest::newRow("--jobs -1") << QStringList{"upgrade", "--all", "--jobs", "-1"}
                               << "--jobs needs a whole number of 1 or more, not '-1'";
    QTest::newRow("--jobs word") << QStringList{"upgrade", "--all", "--jobs=many"}
                                 << "--jobs needs a whole number of 1 or more, not 'many'";
    // A missing value is reported like a wrong one, quoted as an empty string.
    QTest::newRow("--jobs without value") << QStringList{"upgrade", "--all", "--jobs"}
                                          << "--jobs needs a whole number of 1 or more, not ''";
    QTest::newRow("verify never forces") << QStringList{"verify", "--all", "--force"}
                                         << "verify does not take --force (only upgrade, watch do)";
    QTest::newRow("list takes no serial")
        << QStringList{"list", "-S", first_serial}
        << "list does not take -S (only upgrade, verify, history do)";
    QTest::newRow("unknown option")
        << QStringList{"upgrade", "--all", "--bogus"} << "unknown option '--bogus'";
}

void VfuUpgradeTest::badUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    // No bus is started: a usage error has to be found from the arguments alone, whatever is
    // connected.
    const VfuRun run = run_vfu(arguments);
    // 64 is kept for usage errors, so a script can tell them from the 1 and 2 that concern units.
    QCOMPARE(run.exitCode, 64);
    QCOMPARE(run.errors, "vfu: " + error + "\nTry 'vfu --help'.\n");
    QVERIFY(run.output.isEmpty());
}

void VfuUpgradeTest::progressInLog_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("stages");
    QTest::addColumn<QString>("result");

    QTest::newRow("upgrade") << "upgrade"
                             << QStringList{"identifying", "erasing", "writing",
                                            "waiting for the unit to come back", "reading back"}
                             << "upgraded  [0-9.]+ s";
    // The unit holds the older firmware, so verifying it fails. The erasing and writing stages
    // must be absent, since the list is compared as a whole.
    QTest::newRow("verify") << "verify" << QStringList{"identifying", "reading back"}
                            << "failed  [0-9.]+ s  Verification failed: .*";
}

// Standard output is no terminal here: a line at each new stage, then the unit's result line.
void VfuUpgradeTest::progressInLog()
{
    QFETCH(QString, command);
    QFETCH(QStringList, stages);
    QFETCH(QString, result);

    QVERIFY(startBus({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}, {}));
    // Neither --json nor --all is given, so this is the plain output for one named unit. The
    // pattern below has no multiline option, so its ^ and $ bind to the whole output and a second
    // line would not match.
    const VfuRun run = run_vfu({command, "-S", first_serial});
    // Standard output holds the result line alone, for a script; the stages go to standard error.
    QVERIFY2(QRegularExpression(QStringLiteral("^%1  %2\n$").arg(first_serial, result))
                 .match(QString::fromUtf8(run.output))
                 .hasMatch(),
             qPrintable(run.output + run.errors));
    QStringList expected;
    for (const QString& stage : stages)
        expected << first_serial + ' ' + stage;
    // Equality of the lists demands each stage once and in order, with no other line between.
    // Skipping empty parts drops only the piece after the last line break.
    QCOMPARE(run.errors.split('\n', Qt::SkipEmptyParts), expected);
}

void VfuUpgradeTest::refusedWhileAnotherRuns_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("list") << QStringList{"list"};
    QTest::newRow("upgrade") << QStringList{"upgrade", "--all"};
    QTest::newRow("verify") << QStringList{"verify", "-S", first_serial, "--json"};
    QTest::newRow("watch") << QStringList{"watch"};
}

// The window program, or another vfu, holds the lock of the runtime folder: vfu says so and
// opens no unit.
void VfuUpgradeTest::refusedWhileAnotherRuns()
{
    QFETCH(QStringList, arguments);

    QVERIFY(startBus({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}, {}));
    // A runtime folder of the test's own keeps this lock apart from that of a window or a vfu
    // really running on the machine. The lock is declared after the folder and is therefore
    // released before the folder is removed.
    QTemporaryDir runtime;
    InstanceLock window(runtime.path());
    QVERIFY(window.claim());
    const VfuRun run = run_vfu(arguments, QProcessEnvironment::systemEnvironment(), runtime.path());
    QCOMPARE(run.exitCode, 1);
    // The test process itself holds the lock here, so its own name and process id are what vfu has
    // to report.
    const QString message = QStringLiteral("%1 (process %2) holds the units; end it first.")
                                .arg(QCoreApplication::applicationName())
                                .arg(QCoreApplication::applicationPid());
    QCOMPARE(run.errors, "vfu: " + message + "\n");
    // A script that asked for JSON gets a document that says why.
    if (arguments.contains("--json")) {
        const QJsonObject document = QJsonDocument::fromJson(run.output).object();
        QCOMPARE(document.value("error").toString(), message);
        QCOMPARE(document.value("units").toArray().size(), 0);
        QCOMPARE(document.value("format").toInt(), 1);
    } else {
        QVERIFY(run.output.isEmpty());
    }
    QVERIFY(bus.neverWritten(0));
    // An unwritten flash would not show a unit that was merely opened and read; the count of
    // claims does.
    QCOMPARE(bus->status("claims"), QStringLiteral("0"));
}

// Ctrl-C twice while the first of two units is written, one unit at a time: that unit is
// finished, the other is never started, and vfu ends with a failure.
void VfuUpgradeTest::stopFinishesUnitsInProgress()
{
    QVERIFY(startBus({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}, with_added_units(1)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), private_runtime_dir());
    // Started by hand instead of through run_vfu, because the signals have to reach vfu while it
    // is still running.
    QProcess vfu;
    vfu.setProcessEnvironment(env);
    vfu.start(QStringLiteral(VFU_CLI), {"upgrade", "--all", "--jobs", "1"});
    QByteArray output;
    QByteArray errors;
    // Both streams are added to what came before, since a stage line can arrive in pieces and the
    // checks at the end need the whole text.
    const auto read = [&] {
        output += vfu.readAllStandardOutput();
        errors += vfu.readAllStandardError();
    };
    // The stage lines come on standard error.
    const bool writing = QTest::qWaitFor(
        [&] {
            vfu.waitForReadyRead(100);
            read();
            // The end of vfu also ends the wait, so an early failure shows at once instead of
            // after 60 s.
            return errors.contains(" writing\n") || vfu.state() == QProcess::NotRunning;
        },
        60000);
    // processId() is 0 once vfu has ended, and kill with 0 would signal the test's own process
    // group, so this check has to come before the two signals.
    QVERIFY2(writing && vfu.processId() > 0, errors.constData());
    ::kill(pid_t(vfu.processId()), SIGINT);
    ::kill(pid_t(vfu.processId()), SIGINT);
    QVERIFY(vfu.waitForFinished(120000));
    // Takes in what vfu printed between the last read and its end, including the result lines
    // checked below.
    read();

    // A process killed by the signal would count as CrashExit; a normal exit shows that vfu
    // handled both and ended by itself.
    QCOMPARE(vfu.exitStatus(), QProcess::NormalExit);
    QCOMPARE(vfu.exitCode(), 1);
    QVERIFY2(errors.contains("vfu: stopping: no further unit is started; vfu ends once the units "
                             "in progress are finished.\n"),
             errors.constData());
    // Which unit goes first is not assumed but read from the first stage line: "3276365E3336
    // identifying" gives "3276365E3336".
    const QString written = QString::fromUtf8(errors.left(errors.indexOf(' ')));
    const int written_index = written == first_serial ? 0 : 1;
    QVERIFY2(QRegularExpression("^" + written + "  upgraded  ", QRegularExpression::MultilineOption)
                 .match(QString::fromUtf8(output))
                 .hasMatch(),
             output.constData());
    // The unit that was never started still gets a result line, with 0.0 s, so that no unit drops
    // out of the account.
    QVERIFY2(output.contains("  failed  0.0 s  Not started: vfu was stopped.\n"),
             output.constData());
    QVERIFY(bus.holdsImage(written_index));
    // 1 - written_index is the other of the two units: 0 gives 1, and 1 gives 0.
    QVERIFY(bus.neverWritten(1 - written_index));
}

// As WinUSB has it, each unit open to one process at a time, at the pace of real units: the
// jobs' runs never keep each other from a unit, and no unit is told to lack permission.
void VfuUpgradeTest::unitsOpenToOneProcess()
{
    QVERIFY(startBus({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)},
                     with_added_units(1) + QStringList{"quirk exclusive-open 0",
                                                       "quirk exclusive-open 1", "pace real"}));
    const VfuRun run = run_vfu({"upgrade", "--all", "--jobs", "2", "--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));
    checkReport(run, {unit(first_serial, "upgraded", "B1", "B2"),
                      unit(added_serials.at(0), "upgraded", "B1", "B2")});
    QVERIFY2(!run.output.contains("permission") && !run.errors.contains("permission"),
             qPrintable(run.output + run.errors));
    const int blocks = (carried_image().size() + 2047) / 2048;
    for (int index : {0, 1}) {
        QVERIFY(bus.holdsImage(index));
        QCOMPARE(bus->status("blocks", index).toInt(), blocks);
    }
}

// Every request to the unit is lost on its port. Each run of vfu sees the unit once, so the
// records of this station count: the second failure at the same place advises another port, in
// place of the failure's own fix; an upgrade that ends well there starts the count again.
void VfuUpgradeTest::flakyPortAdvisedAtSecondFailure()
{
    const QString advice = QStringLiteral(
        "Transfers to this unit failed twice on this USB port. Connect it to another port, "
        "directly (not through a hub).");
    QTemporaryDir data;
    QVERIFY(data.isValid());
    // Seed 3 makes the first request lost a stall: dfu-util names LIBUSB_ERROR_PIPE.
    QVERIFY(startBus({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}, {"quirk flaky-port 1 3"}));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    const QStringList upgrade = {"upgrade", "--all", "--json"};
    const auto fix_of = [&](const VfuRun& run) {
        const QJsonArray units =
            QJsonDocument::fromJson(run.output).object().value("units").toArray();
        return unit_with_serial(units, first_serial).value("fix");
    };

    const VfuRun first = run_vfu(upgrade, env);
    QVERIFY2(first.exitCode == 1, qPrintable(first.output + first.errors));
    checkReport(first, {unit(first_serial, "failed", QVariant(), QVariant())});
    QVERIFY2(first.output.contains("LIBUSB_ERROR_PIPE"), qPrintable(first.output));
    QVERIFY2(fix_of(first) != QJsonValue(advice), qPrintable(first.output));
    const VfuRun second = run_vfu(upgrade, env);
    QCOMPARE(fix_of(second), QJsonValue(advice));
    QVERIFY(bus->ok("quirk clear"));
    QVERIFY(run_vfu(upgrade, env).exitCode == 0);
    QVERIFY(bus->ok("quirk flaky-port 1 3"));
    const VfuRun after_success = run_vfu(upgrade, env);
    QVERIFY2(after_success.exitCode == 1, qPrintable(after_success.output));
    QVERIFY2(fix_of(after_success) != QJsonValue(advice), qPrintable(after_success.output));

    // The records keep each attempt's place, so that a line of them shows which port fails.
    const VfuRun history = run_vfu({"history", "--json"}, env);
    QCOMPARE(history.exitCode, 0);
    const QList<QByteArray> lines = history.output.trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    for (const QByteArray& line : lines)
        QCOMPARE(QJsonDocument::fromJson(line).object().value("bus_path").toString(),
                 QStringLiteral("1-1"));
}

// The macro only defines main for the class declared above, so it may stand before the last two
// tests. Their place in the run comes from the class, not from here. The guiless form needs no
// display.
QTEST_GUILESS_MAIN(VfuUpgradeTest)

// Two units that report one serial are each identified, written, waited for and read back
// exactly once, addressed by their places on the bus.
void VfuUpgradeTest::unitsThatShareASerial()
{
    // --units 2 puts two units with the same serial on the bus, and unit 1 gets the older firmware
    // by a command of its own, so both have to be upgraded.
    QVERIFY(startBus({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN), "--units", "2"},
                     {QStringLiteral("load-flash %1 1").arg(VFU_OLD_FIRMWARE_BIN)}));

    const VfuRun run = run_vfu({"upgrade", "--all", "--json"});

    QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));
    const QJsonArray units = QJsonDocument::fromJson(run.output).object().value("units").toArray();
    QCOMPARE(units.size(), 2);
    QStringList paths;
    for (const QJsonValue& value : units) {
        QCOMPARE(value.toObject().value("serial").toString(), first_serial);
        QCOMPARE(value.toObject().value("result").toString(), QStringLiteral("upgraded"));
        paths << value.toObject().value("bus_path").toString();
    }
    // removeDuplicates returns how many entries it removed, so 0 means that the two reports name
    // different places.
    QCOMPARE(paths.removeDuplicates(), 0);
    // Rounds up to whole blocks of 2048 bytes: 4096 bytes give 6143 / 2048 = 2, and 4097 bytes
    // give 6144 / 2048 = 3.
    const int blocks = (carried_image().size() + 2047) / 2048;
    for (int index : {0, 1}) {
        QVERIFY(bus.holdsImage(index));
        // The flash alone cannot show a repeated write, since it would look the same; the block
        // count would then be twice as high.
        QCOMPARE(bus->status("blocks", index).toInt(), blocks);
    }
}

// A serial that two units share names neither: nothing is written, and the message names both
// places.
void VfuUpgradeTest::serialThatTwoUnitsShare()
{
    QVERIFY(startBus({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN), "--units", "2"}, {}));

    const VfuRun run = run_vfu({"upgrade", "-S", first_serial});

    QCOMPARE(run.exitCode, 1);
    // The pattern has no end anchor, so the message may go on with advice after this sentence.
    // Each place only has to be a word without spaces.
    QVERIFY2(QRegularExpression("^vfu: 2 units report serial " + first_serial +
                                " \\(at (\\S+) and (\\S+)\\); nothing was written\\.")
                 .match(run.errors)
                 .hasMatch(),
             qPrintable(run.errors));
    QVERIFY(bus.neverWritten(0));
    // Both units are checked, since writing either one would mean that vfu had picked between two
    // equal serials.
    QVERIFY(bus.neverWritten(1));
}

#include "vfu_upgrade_test.moc"
