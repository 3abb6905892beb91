// The simulator back-end and the dfu-util simulator script, driven through the same device
// operations that the worker uses. Every test gets its own simulator state folder, so tests
// running in parallel never share a simulated unit.

#include "base/work_dir.h"
#include "dfu/command_table.h"
#include "dfu/device_operations.h"
#include "dfu/dfu_commands.h"
#include "dfu/process_runner.h"
#include "dfu/simulator_backend.h"

#include "tests/support/command_table_guard.h"
#include "tests/support/log_capture.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Upper limit of the polling in downloads(), which ends as soon as the unit is listed again. With
// the restart set to 2000 ms, it leaves room for a heavily loaded machine without slowing a
// passing run.
const int long_wait_ms = 30000;
const QString script_name = QStringLiteral("dfu-util_simulator.sh");

// The path climbs from the simulator's own folder, so it does not depend on the working directory.
// Downloads and verifications both use this one image.
QString carried_image()
{
    return simulator_file(QStringLiteral("../resources/firmware.bin"));
}

// A unit's identification from scratch, as the worker does it for a new serial.
DeviceInfo identify(const QString& serial = QString())
{
    // A failure is only logged, and info is returned as the call left it, so callers must check
    // valid or the fields they need. An empty serial leaves the choice to the tool, which works
    // only while a single unit can be meant.
    DeviceInfo info;
    const ProcessResult result = identify_device(serial, info, work_identification_files());
    if (result.exitCode != 0)
        qWarning() << "identification failed:" << result.exitCode << result.output;
    return info;
}
} // namespace

// Qt Test calls init() and cleanup() around each data row, not just each function. A row therefore
// starts with the simulator installed in the command table and an empty state folder, which the
// script finds through the environment. set_up() then puts a situation into that folder, and the
// device operations under test run the script against it. What one command changes there, such as
// a download, is what the next one sees.
class SimulatorBackendTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void command_lines_data();
    void command_lines();
    void new_entry_gets_the_sub_command_alone();
    void script_is_an_executable_program();
    void version_passes_the_execution_test();

    void listing_shows_four_interfaces_in_the_tools_form();
    void listings_data();
    void listings();
    void identification_data();
    void identification();
    void failing_identification_data();
    void failing_identification();
    void carried_firmware_verifies();
    void downloads_data();
    void downloads();
    void plugging_keeps_the_units_memory_data();
    void plugging_keeps_the_units_memory();
    void unknown_situation_changes_nothing_data();
    void unknown_situation_changes_nothing();

private:
    void set_up(const QString& situation);
    // Lies inside the state folder, so read-backs vanish with it. Valid only between init() and
    // cleanup(), because state is null outside them.
    QString upload_path() const { return state->filePath(QStringLiteral("uploaded_FW.bin")); }

    // Made with the test object, before init() first installs the simulator, so the copy it keeps
    // is the program's own table.
    CommandTableGuard table;
    std::unique_ptr<QTemporaryDir> state;
};

void SimulatorBackendTest::initTestCase()
{
    // Long enough that the gap after a download is seen even on a busy machine.
    qputenv("DFU_SIMULATOR_RESTART_MS", "2000");
}

void SimulatorBackendTest::init()
{
    // Installing starts from the program's own entries, whatever the row before left in the table.
    table.restore();
    // Fast progress is on for every test; command_lines() alone installs again with the row's own
    // choice.
    install_simulator(true);
    state = std::make_unique<QTemporaryDir>();
    QVERIFY(state->isValid());
    // Child processes inherit the variable, so it has to be set before the first command of the
    // test runs.
    qputenv("DFU_SIMULATOR_STATE", state->path().toLocal8Bit());
}

void SimulatorBackendTest::cleanup()
{
    // Destroying the object deletes the folder with everything the simulator and the read-backs
    // wrote. The variable goes on naming the deleted folder until the next init() replaces it.
    state.reset();
    table.restore();
}

void SimulatorBackendTest::set_up(const QString& situation)
{
    // A failed QCOMPARE returns from this helper only: the calling test is marked as failed but
    // carries on with its next line.
    QCOMPARE(setup_simulation_config(situation), 0);
}

void SimulatorBackendTest::command_lines_data()
{
    QTest::addColumn<bool>("fastProgress");
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("arguments");

    // The tool's fixed arguments follow the sub-command unchanged.
    struct Line
    {
        const char* name;
        int command;
        QStringList arguments;
    };
    // Each list begins with the simulator's sub-command, followed by the arguments of the real
    // tool. There is one entry for each of the eight commands whose count command_lines() checks.
    const QList<Line> lines = {
        {"version", cmd_version, {"version", "-V"}},
        {"list", cmd_list, {"list", "-d", "0483", "-l"}},
        {"OTP upload",
         cmd_upload_OTP,
         {"upload_OTP", "-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U"}},
        {"firmware block upload",
         cmd_upload_FW_info,
         {"upload_FW", "-d", "0483", "-a", "0", "-s", "0x08000000:2048", "-U"}},
        {"firmware upload", cmd_upload_FW, {"upload_FW", "-d", "0483", "-a", "0"}},
        {"download",
         cmd_download_FW,
         {"download_FW", "-d", "0483", "-a", "0", "-s", "0x08000000:leave", "-D"}},
        {"set-up", cmd_setup_config, {"setup_prepared_config"}},
        {"option bytes upload",
         cmd_upload_option_bytes,
         {"upload_option_bytes", "-d", "0483", "-a", "1", "-s", "0x1FFFC000:16", "-U"}},
    };
    for (const bool fast : {false, true}) {
        for (const Line& line : lines) {
            QStringList arguments = QStringList{"--dfu-util-command"} + line.arguments;
            // Index 2 is the place after "--dfu-util-command" and the sub-command, so the listing
            // becomes: --dfu-util-command list --fast-progress -d 0483 -l.
            if (fast)
                arguments.insert(2, "--fast-progress");
            const QString name = QString(line.name) + (fast ? ", fast progress" : "");
            QTest::newRow(qPrintable(name)) << fast << line.command << arguments;
        }
    }
}

void SimulatorBackendTest::command_lines()
{
    QFETCH(bool, fastProgress);
    QFETCH(int, command);
    QFETCH(QStringList, arguments);

    // init() has already installed the simulator with fast progress. Going back to the original
    // table first keeps that installation out of the arguments compared below.
    table.restore();
    install_simulator(fastProgress);

    // A command added to the table fails here until the count is raised, a reminder to give it a
    // line in the data as well.
    QCOMPARE(command_table.size(), 8);
    QCOMPARE(command_table.value(command).program, simulator_dir() + "/" + script_name);
    QCOMPARE(command_table.value(command).arguments, arguments);
}

void SimulatorBackendTest::new_entry_gets_the_sub_command_alone()
{
    // The number must not be a key of the table: an existing entry would bring its own arguments,
    // and the point here is that a new one has none.
    const int unused = 42;
    simulate_command(unused, "list", false);
    // take() also removes the entry, so the table is back to its former size.
    const CommandLine line = command_table.take(unused);
    QCOMPARE(line.program, simulator_file(script_name));
    QCOMPARE(line.arguments, QStringList({"--dfu-util-command", "list"}));
}

void SimulatorBackendTest::script_is_an_executable_program()
{
    // An absolute folder lets the script start from any working directory.
    QVERIFY(QFileInfo(simulator_dir()).isAbsolute());
    const QFileInfo script(simulator_file(script_name));
    QVERIFY2(script.isFile(), qPrintable(script.filePath()));
    QVERIFY(script.isExecutable());
}

void SimulatorBackendTest::version_passes_the_execution_test()
{
    QVERIFY(execution_test());
}

void SimulatorBackendTest::listing_shows_four_interfaces_in_the_tools_form()
{
    // The comparison is exact, down to the blanks inside the names and the order from alt=3 to
    // alt=0. The flash layout adds up to 4 x 16 + 64 + 7 x 128 = 1024 KB.
    const QString prefix =
        R"(Found DFU: [0483:df11] ver=2200, devnum=7, cfg=1, intf=0, path="1-1.4", )";
    const QString serial = R"(, serial="3276365E3336")";
    const QStringList expected = {
        prefix + R"(alt=3, name="@Device Feature/0xFFFF0000/01*004 e")" + serial,
        prefix + R"(alt=2, name="@OTP Memory /0x1FFF7800/01*512 e,01*016 e")" + serial,
        prefix + R"(alt=1, name="@Option Bytes  /0x1FFFC000/01*016 e")" + serial,
        prefix + R"(alt=0, name="@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg")" +
            serial,
    };

    const ProcessResult result = run_command(cmd_list);
    QCOMPARE(result.exitCode, 0);
    // Checked before the cut below, which drops that many characters without looking at them.
    QVERIFY(result.output.startsWith(expected_version_banner));
    QCOMPARE(result.output.mid(expected_version_banner.size()).split('\n', Qt::SkipEmptyParts),
             expected);
}

void SimulatorBackendTest::listings_data()
{
    // The enum travels as int, so it needs no registration as a Qt metatype. An error does not
    // imply an empty serial list: two units give error 1 with two serials, and the three-interface
    // listing gives error 1 with one.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("scanError");
    QTest::addColumn<int>("serialCount");

    QTest::newRow("nothing set up") << "" << int(one_dfu_device) << 0 << 1;
    QTest::newRow("one unit") << "old_firmware" << int(one_dfu_device) << 0 << 1;
    QTest::newRow("no unit") << "no_device" << int(no_dfu_device) << 1 << 0;
    QTest::newRow("two units") << "two_units" << int(multiple_dfu_devices) << 1 << 2;
    QTest::newRow("three interfaces") << "bad_listing" << int(invalid_dfu_device) << 1 << 1;
    QTest::newRow("another vendor's DFU device")
        << "another_dfu_device" << int(one_dfu_device) << 0 << 1;
    QTest::newRow("no permission") << "no_permission" << int(no_dfu_device) << 1 << 0;
}

void SimulatorBackendTest::listings()
{
    QFETCH(QString, situation);
    QFETCH(int, kind);
    QFETCH(int, scanError);
    QFETCH(int, serialCount);

    // The empty name stands for a state folder nobody has set up. It must not reach set_up(),
    // because an empty situation is rejected.
    if (!situation.isEmpty())
        set_up(situation);

    const ProcessResult listing = run_command(cmd_list);
    // The listing exits with 0 in every row, even without a unit or without permission, so the
    // kind has to come from the text alone.
    QCOMPARE(listing.exitCode, 0);
    QCOMPARE(int(parse_device_list(listing.output).kind), kind);

    const ScanResult scan = scan_devices();
    QCOMPARE(scan.error, scanError);
    QCOMPARE(scan.serials.size(), serialCount);
    // Units are addressed by serial, so two equal serials would make them impossible to tell
    // apart.
    if (serialCount == 2)
        QVERIFY(scan.serials.at(0) != scan.serials.at(1));
}

void SimulatorBackendTest::identification_data()
{
    // The columns depend on each other: without a valid OTP area the type is 0, and without a
    // valid firmware block the revision is empty. Blank and unknown OTP contents both give type 0,
    // and only otpBlank separates them.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<bool>("otpValid");
    QTest::addColumn<bool>("otpBlank");
    QTest::addColumn<bool>("fwValid");
    QTest::addColumn<QString>("revision");

    QTest::newRow("nothing set up") << "" << 43 << true << false << true << "B1";
    QTest::newRow("old firmware") << "old_firmware" << 43 << true << false << true << "B1";
    QTest::newRow("current firmware") << "current_firmware" << 43 << true << false << true << "B2";
    QTest::newRow("blank OTP") << "blank_otp" << 0 << false << true << false << "";
    QTest::newRow("other product") << "other_product" << 3 << true << false << false << "";
    QTest::newRow("unknown type") << "unknown_type" << 0 << false << false << false << "";
    QTest::newRow("product mismatch") << "product_mismatch" << 43 << true << false << false << "";
    QTest::newRow("no firmware block") << "no_firmware_block" << 43 << true << false << false << "";
    // The fault lies in the listing only; the transfers still work.
    QTest::newRow("three interfaces") << "bad_listing" << 43 << true << false << true << "B1";
    // The serial picks the one unit, whatever else is on the bus.
    QTest::newRow("two units") << "two_units" << 43 << true << false << true << "B1";
    QTest::newRow("another vendor's DFU device")
        << "another_dfu_device" << 43 << true << false << true << "B1";
}

void SimulatorBackendTest::identification()
{
    QFETCH(QString, situation);
    QFETCH(int, deviceType);
    QFETCH(bool, otpValid);
    QFETCH(bool, otpBlank);
    QFETCH(bool, fwValid);
    QFETCH(QString, revision);

    if (!situation.isEmpty())
        set_up(situation);

    DeviceInfo info;
    const ProcessResult result =
        identify_device(QStringLiteral("3276365E3336"), info, work_identification_files());
    // Holds for every row: a blank OTP area or a missing firmware block is a result of the
    // identification, not a failure of it.
    QCOMPARE(result.exitCode, 0);
    QVERIFY(info.valid);
    QCOMPARE(int(info.device_type), deviceType);
    QCOMPARE(info.otp.valid, otpValid);
    QCOMPARE(info.otp.blank, otpBlank);
    QCOMPARE(info.fw.valid, fwValid);
    QCOMPARE(info.FW_revision, revision);
}

void SimulatorBackendTest::failing_identification_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("serial");

    const QString unit = QStringLiteral("3276365E3336");
    QTest::newRow("OTP upload fails") << "otp_upload_fails" << unit;
    QTest::newRow("no unit") << "no_device" << unit;
    QTest::newRow("a unit that has gone") << "old_firmware"
                                          << "2058327A4B31";
    // Without a serial the tool cannot choose between two units, while the same situation with a
    // serial is identified in identification().
    QTest::newRow("two units, no serial") << "two_units" << QString();
    // The scan counts one unit here, yet a transfer without a serial still fails.
    QTest::newRow("another vendor's DFU device, no serial") << "another_dfu_device" << QString();
    QTest::newRow("no permission") << "no_permission" << unit;
}

void SimulatorBackendTest::failing_identification()
{
    QFETCH(QString, situation);
    QFETCH(QString, serial);
    set_up(situation);

    DeviceInfo info;
    const ProcessResult result = identify_device(serial, info, work_identification_files());
    QVERIFY(result.exitCode != 0);
    // The worker shows this text as the device error.
    QVERIFY(!result.output.isEmpty());
    // A failed identification must not leave a result that looks usable.
    QVERIFY(!info.valid);
}

void SimulatorBackendTest::carried_firmware_verifies()
{
    set_up("current_firmware");
    // The situation already holds the carried image, so it verifies without a download.
    QVERIFY(verify_firmware(QString(), carried_image(), upload_path()));

    // Each read-back is a fresh file of exactly the requested length.
    QCOMPARE(upload_firmware(QString(), upload_path(), 100), 0);
    // The verification above left its read-back under the same path; had that file stayed, the
    // size would not be 100.
    QCOMPARE(file_size(upload_path()), 100);
}

void SimulatorBackendTest::downloads_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("downloadSucceeds");
    QTest::addColumn<bool>("blockReadable");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<bool>("verified");

    QTest::newRow("upgrade") << "old_firmware" << true << true << "B2" << true;
    // The download succeeds and the block reads as B2, so only the comparison of the whole image
    // reveals the difference.
    QTest::newRow("read-back differs") << "verify_fails" << true << true << "B2" << false;
    // A failed download leaves the old firmware in place, still readable as B1, whereas the
    // interrupted one below leaves no readable block.
    QTest::newRow("download fails") << "download_fails" << false << true << "B1" << false;
    QTest::newRow("interrupted download")
        << "interrupted_download" << false << false << "" << false;
}

void SimulatorBackendTest::downloads()
{
    QFETCH(QString, situation);
    QFETCH(bool, downloadSucceeds);
    QFETCH(bool, blockReadable);
    QFETCH(QString, revision);
    QFETCH(bool, verified);

    set_up(situation);
    QCOMPARE(download_firmware(QString(), carried_image()).exit_code == 0, downloadSucceeds);

    // The unit restarts: it leaves the listing, and transfers fail meanwhile.
    const ScanResult gone = scan_devices();
    // Expected in all four rows, since the unit restarts after a failed download too. The checks
    // up to the wait have to finish within the 2000 ms restart.
    QCOMPARE(gone.error, 1);
    QVERIFY(gone.serials.isEmpty());
    DeviceInfo during;
    QVERIFY(identify_device(QString(), during, work_identification_files()).exitCode != 0);

    // The macro evaluates scan_devices() anew at each poll, so every try is a fresh listing.
    QTRY_COMPARE_WITH_TIMEOUT(scan_devices().error, 0, long_wait_ms);
    const DeviceInfo info = identify();
    QVERIFY(info.valid);
    QCOMPARE(int(info.device_type), 43);
    QCOMPARE(info.fw.valid, blockReadable);
    QCOMPARE(info.FW_revision, revision);
    QCOMPARE(verify_firmware(QString(), carried_image(), upload_path()), verified);
}

void SimulatorBackendTest::plugging_keeps_the_units_memory_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("revision");

    QTest::newRow("current firmware") << "current_firmware"
                                      << "B2";
    QTest::newRow("product mismatch") << "product_mismatch"
                                      << "";
    // A situation without a unit still has one in the drawer: plugging attaches it.
    QTest::newRow("no unit") << "no_device"
                             << "B1";
}

void SimulatorBackendTest::plugging_keeps_the_units_memory()
{
    QFETCH(QString, situation);
    QFETCH(QString, revision);

    set_up(situation);
    set_up("unplug");
    QCOMPARE(scan_devices().error, 1);
    // Besides failing, the download must not touch the unplugged unit: in the "no unit" row a
    // write would turn B1 into B2, which the last check would show.
    QCOMPARE(download_firmware(QString(), carried_image()).exit_code, 74);

    set_up("plug");
    const ScanResult scan = scan_devices();
    QCOMPARE(scan.error, 0);
    // The same serial comes back, so plugging returns the same unit and not a new one.
    QCOMPARE(scan.serials, QStringList{"3276365E3336"});
    const DeviceInfo info = identify();
    QCOMPARE(int(info.device_type), 43);
    QCOMPARE(info.FW_revision, revision);
}

void SimulatorBackendTest::unknown_situation_changes_nothing_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("unknown name") << "no_such_situation";
    QTest::newRow("empty name") << "";
    // Differs from a valid name only in the blank, so a near match must be refused as well.
    QTest::newRow("name with a blank") << "old firmware";
}

void SimulatorBackendTest::unknown_situation_changes_nothing()
{
    QFETCH(QString, name);

    // Chosen because its revision is B2: a fall back to the state of an empty folder would show as
    // B1 at the end.
    set_up("current_firmware");
    int code = 0;
    {
        LogCapture log;
        code = setup_simulation_config(name);
        QVERIFY(code != 0);
        const QString line =
            QString("Failed to setup simulation config  \"%1\" with code %2").arg(name).arg(code);
        // Comparing the whole list demands exactly one such message, carrying the same code that
        // the call returned.
        QCOMPARE(log.matching("Failed to setup"), QStringList{line});
    }

    QCOMPARE(scan_devices().error, 0);
    QCOMPARE(identify().FW_revision, QString("B2"));
}

// Runs on a QCoreApplication, so no display is needed. The moc include that follows is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(SimulatorBackendTest)
#include "simulator_backend_test.moc"
