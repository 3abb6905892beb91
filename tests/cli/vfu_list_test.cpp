// "vfu list" as a bench user meets it: the executable unpacks the dfu-util it carries, which
// talks to emulated units (or the simulator script stands in for it), and its table, its JSON
// and its exit code are read from outside.
#include "tests/support/vfu_test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString first_serial = QStringLiteral("3276365E3336");
const QString second_serial = QStringLiteral("4B31A0C2D9E7");
const QString third_serial = QStringLiteral("58F2016A3C44");

// The keys of every unit in the JSON, whatever the unit's state.
const QStringList unit_keys = {
    "bus_path",       "detail",       "fix",    "installed_revision", "needs",
    "product",        "product_type", "reason", "same_serial_as",     "serial",
    "written_in_part"};

// The values that a unit of the listing must show; a null QVariant stands for JSON's null.
QVariantMap unit(const QVariant& serial, const QString& needs, const QVariant& installed,
                 const QVariant& product = QStringLiteral("Z4"))
{
    return {{"serial", serial},
            {"needs", needs},
            {"installed_revision", installed},
            {"product", product}};
}

} // namespace

class VfuListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emulatedUnits_data();
    void emulatedUnits();
    void simulatedUnits_data();
    void simulatedUnits();
    void commandLine_data();
    void commandLine();
    void noWorkingFolder();
    void serialHoldingAPath();
    void unitsThatShareASerial();
    void afterACut_data();
    void afterACut();

private:
    void checkListing(const QList<QVariantMap>& expected, int exitCode);

    QTemporaryDir scratch;
    QString blank_otp;
};

void VfuListTest::initTestCase()
{
    QVERIFY(scratch.isValid());
    blank_otp = scratch.filePath("blank_otp.bin");
    QFile file(blank_otp);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(512, '\xFF')), qint64(512));
}

// Both outputs of one listing: the JSON's units (with every key, whatever the unit's state)
// and the table's rows, each with the unit's serial first and what it needs last.
void VfuListTest::checkListing(const QList<QVariantMap>& expected, int exitCode)
{
    const VfuRun json = run_vfu({"list", "--json"});
    QCOMPARE(json.exitCode, exitCode);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.output, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonObject carried = document.object().value("carried").toObject();
    QCOMPARE(carried.value("revision").toString(), QStringLiteral("B2"));
    QCOMPARE(carried.value("product_type").toInt(), 43);
    const QJsonArray units = document.object().value("units").toArray();
    QCOMPARE(units.size(), expected.size());
    QStringList paths;
    for (const QJsonValue& value : units) {
        QCOMPARE(value.toObject().keys(), unit_keys);
        paths << value.toObject().value("bus_path").toString();
    }
    // Each unit sits at a place of its own on the bus.
    QVERIFY(!paths.contains(QString()));
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), paths.size());
    for (const QVariantMap& want : expected) {
        const QJsonObject found = unit_with_serial(units, want.value("serial").toString());
        const QJsonObject wanted = QJsonObject::fromVariantMap(want);
        for (const QString& key : wanted.keys())
            QVERIFY2(found.value(key) == wanted.value(key),
                     qPrintable(key + ": " + QJsonDocument(found).toJson()));
    }

    const VfuRun text = run_vfu({"list"});
    QCOMPARE(text.exitCode, exitCode);
    const QString table = QString::fromUtf8(text.output);
    for (const QVariantMap& want : expected) {
        const QRegularExpression row(
            QStringLiteral("^%1\\s.*\\s%2$")
                .arg(want.value("serial").toString(), want.value("needs").toString()),
            QRegularExpression::MultilineOption);
        QVERIFY2(row.match(table).hasMatch(), qPrintable(table));
    }
    if (expected.isEmpty())
        QVERIFY2(table.contains("No unit is connected"), qPrintable(table));
}

void VfuListTest::emulatedUnits_data()
{
    QTest::addColumn<QStringList>("busArguments");
    QTest::addColumn<QStringList>("busCommands"); // %1: an OTP area of 0xFF bytes
    QTest::addColumn<QList<QVariantMap>>("expected");
    QTest::addColumn<int>("exitCode");

    const QString current = QStringLiteral(VFU_FIRMWARE_BIN);
    const QString old = QStringLiteral(VFU_OLD_FIRMWARE_BIN);
    QTest::newRow("no unit") << QStringList{"--unplugged"} << QStringList{} << QList<QVariantMap>{}
                             << 2;
    QTest::newRow("current unit") << QStringList{"--flash", current} << QStringList{}
                                  << QList<QVariantMap>{unit(first_serial, "current", "B2")} << 0;
    QTest::newRow("older revision") << QStringList{"--flash", old} << QStringList{}
                                    << QList<QVariantMap>{unit(first_serial, "upgrade", "B1")} << 0;
    // A flash without a firmware block has no revision at all: it needs the firmware too.
    QTest::newRow("empty flash") << QStringList{} << QStringList{}
                                 << QList<QVariantMap>{unit(first_serial, "upgrade", QVariant())}
                                 << 0;
    QVariantMap other = unit(first_serial, "another product", QVariant(), "K-10");
    other.insert("product_type", 3);
    other.insert("reason", "Connected to a K-10.");
    other.insert("fix", "This tool upgrades only the Z4 Glint.");
    QTest::newRow("another product") << QStringList{"--otp-type", "3", "--flash", current}
                                     << QStringList{} << QList<QVariantMap>{other} << 0;
    // A blank identity names no product.
    QVariantMap blank = unit(first_serial, "blank OTP", QVariant(), QVariant());
    blank.insert("product_type", QVariant());
    blank.insert("reason", "This unit cannot be identified: its identity area is blank.");
    blank.insert("fix", "Please contact service.");
    QTest::newRow("blank OTP") << QStringList{"--flash", current} << QStringList{"load-otp %1"}
                               << QList<QVariantMap>{blank} << 0;
    // Units added to the bus hold an empty flash; each is read through its own serial.
    QTest::newRow("three units") << QStringList{"--flash", current}
                                 << QStringList{"add-unit " + second_serial,
                                                "add-unit " + third_serial}
                                 << QList<QVariantMap>{unit(first_serial, "current", "B2"),
                                                       unit(second_serial, "upgrade", QVariant()),
                                                       unit(third_serial, "upgrade", QVariant())}
                                 << 0;
    // Each unit is given a flash of its own: the older firmware goes to the second unit only.
    QTest::newRow("units with their own firmware")
        << QStringList{"--flash", current}
        << QStringList{"add-unit " + second_serial, "load-flash " + old + " 1"}
        << QList<QVariantMap>{unit(first_serial, "current", "B2"),
                              unit(second_serial, "upgrade", "B1")}
        << 0;
}

void VfuListTest::emulatedUnits()
{
    QFETCH(QStringList, busArguments);
    QFETCH(QStringList, busCommands);
    QFETCH(QList<QVariantMap>, expected);
    QFETCH(int, exitCode);

    // vfu's dfu-util loads the emulated libusb in place of the system's.
    EmulatedBus bus{QStringLiteral(VFU_STATE_BUS), QString(),
                    QStringLiteral(VFU_STATE_BUS_LIBUSB_DIR)};
    QVERIFY(bus.start(busArguments));
    for (QString command : busCommands)
        QVERIFY2(bus.ok(command.replace("%1", blank_otp)), qPrintable(command));
    checkListing(expected, exitCode);
}

void VfuListTest::simulatedUnits_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QList<QVariantMap>>("expected");
    QTest::addColumn<int>("exitCode");

    const QStringList list = {"list"};
    const QStringList upgrade = {"upgrade", "--all"};
    QTest::newRow("older revision")
        << "old_firmware" << list << QList<QVariantMap>{unit(first_serial, "upgrade", "B1")} << 0;
    QTest::newRow("two units") << "two_units" << list
                               << QList<QVariantMap>{unit(first_serial, "upgrade", "B1"),
                                                     unit("2058327A4B31", "upgrade", "B1")}
                               << 0;
    // The tool lists no unit that it may not open; it only says so on standard error.
    QVariantMap denied = unit(QVariant(), "cannot be opened", QVariant(), QVariant());
    denied.insert("bus_path", QVariant());
    denied.insert("reason", "The unit is connected, but you have no permission to open it.");
    QTest::newRow("no permission") << "no_permission" << list << QList<QVariantMap>{denied} << 0;
    QTest::newRow("no unit") << "no_device" << list << QList<QVariantMap>{} << 2;
    // A type byte that the catalogue does not know names no product.
    QVariantMap unknown = unit(first_serial, "another product", QVariant(), QVariant());
    unknown.insert("product_type", 0x32);
    unknown.insert("reason", "Connected to a unit of an unknown product (type byte 50).");
    QTest::newRow("unknown product type")
        << "unknown_type" << list << QList<QVariantMap>{unknown} << 0;

    // What the unit holds after a failed write, and the tool's own words.
    const QVariantMap not_written = {
        {"serial", first_serial},
        {"result", "failed"},
        {"reason", "The firmware could not be written; the unit was not changed."},
        {"detail", "Error during download get_status"},
        {"revision_after", "B1"}};
    QTest::newRow("download fails before the erase")
        << "download_fails" << upgrade << QList<QVariantMap>{not_written} << 1;
    const QVariantMap cut = {
        {"serial", first_serial},
        {"result", "failed"},
        {"reason", "The upgrade was cut off and the unit could not be read back: write its "
                   "firmware again."},
        {"detail", "Error during download: LIBUSB_ERROR_NO_DEVICE"},
        {"revision_after", QVariant()}};
    QTest::newRow("download breaks off")
        << "interrupted_download" << upgrade << QList<QVariantMap>{cut} << 1;
    // A refusal says what to do, as the window does.
    const QVariantMap blank = {
        {"serial", first_serial},
        {"result", "refused"},
        {"reason", "This unit cannot be identified: its identity area is blank."},
        {"fix", "Please contact service."}};
    QTest::newRow("blank identity refused")
        << "blank_otp" << upgrade << QList<QVariantMap>{blank} << 1;
}

// The simulator script's units, with "-s", which stay in a folder of the test's own.
void VfuListTest::simulatedUnits()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, command);
    QFETCH(QList<QVariantMap>, expected);
    QFETCH(int, exitCode);
    if (!simulator_runs)
        QSKIP("the simulator script needs a bash");

    QTemporaryDir state;
    QVERIFY(state.isValid());
    qputenv("DFU_SIMULATOR_STATE", QFile::encodeName(state.path()));
    QProcess setup;
    setup.setStandardOutputFile(QProcess::nullDevice());
    setup.start("bash",
                {VFU_SIMULATOR_SCRIPT, "--dfu-util-command", "setup_prepared_config", situation});
    QVERIFY(setup.waitForFinished());
    QCOMPARE(setup.exitCode(), 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const VfuRun json = run_vfu(QStringList{"--simulator"} + command + QStringList{"--json"}, env);
    QCOMPARE(json.exitCode, exitCode);
    const QJsonArray units = QJsonDocument::fromJson(json.output).object().value("units").toArray();
    QCOMPARE(units.size(), expected.size());
    for (int i = 0; i < units.size(); ++i) {
        const QJsonObject wanted = QJsonObject::fromVariantMap(expected.at(i));
        for (const QString& key : wanted.keys())
            QVERIFY2(units.at(i).toObject().value(key) == wanted.value(key),
                     qPrintable(key + ": " + json.output));
    }
    qunsetenv("DFU_SIMULATOR_STATE");
}

void VfuListTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    const QString tryHelp = QStringLiteral("\nTry 'vfu --help'.\n");
    QTest::newRow("no command") << QStringList{} << 64 << QString()
                                << "vfu: no command given" + tryHelp;
    QTest::newRow("unknown command")
        << QStringList{"flash"} << 64 << QString() << "vfu: unknown command 'flash'" + tryHelp;
    QTest::newRow("unknown option") << QStringList{"list", "--colour"} << 64 << QString()
                                    << "vfu: unknown option '--colour'" + tryHelp;
    QTest::newRow("option of another command")
        << QStringList{"list", "--all"} << 64 << QString()
        << "vfu: list does not take --all (only upgrade, verify do)" + tryHelp;
    // An option of another command is refused by its name, whatever its value, wherever it
    // stands.
    QTest::newRow("option of another command, with a wrong value")
        << QStringList{"list", "--jobs", "x"} << 64 << QString()
        << "vfu: list does not take --jobs (only upgrade, verify, watch do)" + tryHelp;
    QTest::newRow("option of another command before it, with a wrong value")
        << QStringList{"--jobs=x", "list"} << 64 << QString()
        << "vfu: list does not take --jobs (only upgrade, verify, watch do)" + tryHelp;
    // Short options grouped as other tools take them: "-sv" is "-s -v".
    QTest::newRow("grouped short options, one unknown")
        << QStringList{"-sx", "list"} << 64 << QString() << "vfu: unknown option '-x'" + tryHelp;
    QTest::newRow("second command") << QStringList{"list", "list"} << 64 << QString()
                                    << "vfu: unexpected argument 'list'" + tryHelp;
    QTest::newRow("version")
        << QStringList{"--version"} << 0
        << "vfu 1.0.0\ncarries firmware B2 for the Z4 Glint, and dfu-util 0.11\n"
        << QString();
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: vfu [options] <command>"
                          << QString();
    QTest::newRow("help beside a wrong option")
        << QStringList{"--bogus", "-h"} << 0 << "Usage: vfu [options] <command>" << QString();
}

void VfuListTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    const VfuRun run = run_vfu(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(run.output).startsWith(output), run.output.constData());
    QCOMPARE(run.errors, errors);
}

// Without its private folder vfu cannot unpack its tool: it says so and fails. The temporary
// folder's variable names a regular file, so the folder cannot be made.
void VfuListTest::noWorkingFolder()
{
    const QString file = scratch.filePath("not_a_folder");
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(temp_variable, QDir::toNativeSeparators(file));
    const VfuRun run = run_vfu({"list"}, env);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.startsWith("vfu: Cannot create the working folder"),
             qPrintable(run.errors));
    QVERIFY(run.output.isEmpty());
}

// The serial comes from the unit. The listing takes only hex serials, as the window does, so
// a unit whose serial reads like a path is passed over, and nothing is made from its serial.
// The working folder is <scratch>/tmp/upgrade_XXXXXX: a folder made from that serial as it
// stands would be <scratch>/escaped.
void VfuListTest::serialHoldingAPath()
{
    EmulatedBus bus{QStringLiteral(VFU_STATE_BUS), QString(),
                    QStringLiteral(VFU_STATE_BUS_LIBUSB_DIR)};
    QVERIFY(bus.start({"--unplugged"}));
    QVERIFY(bus.ok("add-unit ../../escaped"));
    QVERIFY(QDir().mkpath(scratch.filePath("tmp")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(temp_variable, QDir::toNativeSeparators(scratch.filePath("tmp")));

    const VfuRun run = run_vfu({"list"}, env);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.output.contains("No unit is connected"), run.output.constData());
    QVERIFY(!QFileInfo::exists(scratch.filePath("escaped")));
}

// Two units that report one serial are both listed, each read through its own place (they hold
// different firmware) and marked.
void VfuListTest::unitsThatShareASerial()
{
    EmulatedBus bus{QStringLiteral(VFU_STATE_BUS), QString(),
                    QStringLiteral(VFU_STATE_BUS_LIBUSB_DIR)};
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_FIRMWARE_BIN), "--units", "2"}));
    QVERIFY(bus.ok(QStringLiteral("load-flash %1 1").arg(VFU_OLD_FIRMWARE_BIN)));

    const VfuRun json = run_vfu({"list", "--json"});
    QCOMPARE(json.exitCode, 0);
    const QJsonArray units = QJsonDocument::fromJson(json.output).object().value("units").toArray();
    QCOMPARE(units.size(), 2);
    const QJsonObject first = units.at(0).toObject();
    const QJsonObject second = units.at(1).toObject();
    QCOMPARE(first.value("serial").toString(), first_serial);
    QCOMPARE(second.value("serial").toString(), first_serial);
    QVERIFY(first.value("bus_path").toString() != second.value("bus_path").toString());
    QCOMPARE(first.value("installed_revision").toString(), QStringLiteral("B2"));
    QCOMPARE(second.value("installed_revision").toString(), QStringLiteral("B1"));
    QCOMPARE(first.value("same_serial_as").toArray(), QJsonArray{second.value("bus_path")});
    QCOMPARE(second.value("same_serial_as").toArray(), QJsonArray{first.value("bus_path")});

    const VfuRun text = run_vfu({"list"});
    QCOMPARE(text.exitCode, 0);
    const QString note = QStringLiteral("%1 (%2) (upgrade):\n    same serial as the unit at %3\n")
                             .arg(first_serial, second.value("bus_path").toString(),
                                  first.value("bus_path").toString());
    QVERIFY2(text.output.contains(note.toUtf8()), qPrintable(text.output));
}

// A write cut after its first blocks leaves a header that names the carried revision: the
// records of this station say what the header cannot. Each row cuts the write of unit 0 after
// 10 blocks, plugs it in again and runs the rounds that follow, all with the records in one
// folder; the listing then reads that folder, or one without a records file.
void VfuListTest::afterACut_data()
{
    QTest::addColumn<QList<QStringList>>("rounds");
    QTest::addColumn<bool>("listsRecords");
    QTest::addColumn<QString>("cell");     // the table's last column
    QTest::addColumn<QVariantMap>("json"); // the unit's keys in the JSON

    const QStringList upgrade = {"upgrade", "-S", first_serial};
    const QStringList verify = {"verify", "-S", first_serial};
    const QVariantMap cut = {
        {"needs", "upgrade"},
        {"installed_revision", "B2"},
        {"written_in_part", true},
        {"reason", "Its header names firmware B2, but its last upgrade on record was cut off: "
                   "the rest of its flash is not that firmware."},
        {"fix", "Write the firmware with: vfu upgrade -S " + first_serial}};
    const QVariantMap current = {{"needs", "current"},
                                 {"installed_revision", "B2"},
                                 {"written_in_part", false},
                                 {"reason", QVariant()},
                                 {"fix", QVariant()}};
    QTest::newRow("cut after 10 blocks, then list: written in part")
        << QList<QStringList>{} << true << "upgrade (written in part)" << cut;
    // A verification reads the flash and leaves it as the cut left it.
    QTest::newRow("cut after 10 blocks, verify, then list: still written in part")
        << QList<QStringList>{verify, verify} << true << "upgrade (written in part)" << cut;
    QTest::newRow("cut after 10 blocks, plain upgrade, then list: current")
        << QList<QStringList>{upgrade} << true << "current" << current;
    // Without records the header is all there is: "current" is what it claims.
    QTest::newRow("cut after 10 blocks, no records file: current as the header claims")
        << QList<QStringList>{} << false << "current" << current;
}

void VfuListTest::afterACut()
{
    QFETCH(QList<QStringList>, rounds);
    QFETCH(bool, listsRecords);
    QFETCH(QString, cell);
    QFETCH(QVariantMap, json);

    QTemporaryDir data;
    QTemporaryDir other;
    QVERIFY(data.isValid() && other.isValid());
    EmulatedBus bus{QStringLiteral(VFU_STATE_BUS), QString(),
                    QStringLiteral(VFU_STATE_BUS_LIBUSB_DIR)};
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    // The bus has put its folder in the environment by now.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    QVERIFY(bus.ok("fault unplug-after-blocks 10"));
    QCOMPARE(run_vfu({"upgrade", "-S", first_serial}, env).exitCode, 1);
    QVERIFY(bus.ok("plug 0"));
    QVERIFY(bus.waitPresent() > 0);
    for (const QStringList& round : rounds)
        run_vfu(round, env);

    QProcessEnvironment listing = env;
    if (!listsRecords)
        listing.insert(QStringLiteral("XDG_DATA_HOME"), other.path());
    const VfuRun text = run_vfu({"list"}, listing);
    QCOMPARE(text.exitCode, 0);
    const QString row =
        QStringLiteral("%1  1-1       Z4       B2         %2\n").arg(first_serial, cell);
    QVERIFY2(text.output.contains(row.toUtf8()), text.output.constData());
    // The reason and what to do follow the table, as for any unit that needs them.
    const QString notes =
        json.value("reason").isNull()
            ? QString()
            : QStringLiteral("\n%1 (written in part):\n    %2\n    %3\n")
                  .arg(first_serial, json.value("reason").toString(), json.value("fix").toString());
    QVERIFY2(text.output.endsWith(notes.isEmpty() ? row.toUtf8() : notes.toUtf8()),
             text.output.constData());

    const VfuRun document = run_vfu({"list", "--json"}, listing);
    QCOMPARE(document.exitCode, 0);
    const QJsonObject unit =
        QJsonDocument::fromJson(document.output).object().value("units").toArray().at(0).toObject();
    QCOMPARE(unit.keys(), unit_keys);
    const QJsonObject wanted = QJsonObject::fromVariantMap(json);
    for (const QString& key : wanted.keys())
        QVERIFY2(unit.value(key) == wanted.value(key),
                 qPrintable(key + ": " + QJsonDocument(unit).toJson()));
    // Listing keeps no records: it makes no file where there was none.
    if (!listsRecords)
        QVERIFY(QDir(other.path()).isEmpty());
}

QTEST_GUILESS_MAIN(VfuListTest)
#include "vfu_list_test.moc"
