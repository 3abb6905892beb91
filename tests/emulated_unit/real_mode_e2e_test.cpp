// The whole program in real-device mode against the emulated unit: start-up unpacks the bundled
// dfu-util and runs it from the working directory, and every run of it reaches the emulated
// bus through the preload environment that the test sets up first. What the window shows after
// every signal of the flow is recorded; the unit's flash is read straight from the emulator.
#include "tests/support/carried_files.h"
#include "tests/support/emulated_bus.h"
#include "tests/support/log_capture.h"
#include "tests/support/program_test_main.h"
#include "tests/support/window_states.h"

#include "app/startup.h"
#include "base/work_dir.h"
#include "dfu/command_table.h"
#include "flow/sm_b.h"
#include "records/record_store.h"
#include "ui/install_button.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"
#include "worker/sm_a.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>

// A helper's failed check ends only the helper; this ends the test function too.
#define CHECKED(call)                                                                              \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace {

const int long_wait_ms = 60000;
const QString second_serial = QStringLiteral("11223344AABB");
const QString old_firmware_path = QStringLiteral(VFU_OLD_FIRMWARE_BIN);

EmulatedBus* bus = nullptr;
// The program's lines up to the test run; during it QtTest takes the messages, so each test
// collects its own.
QStringList startup_lines;

// What the window shows after a signal of the flow: the status text as plain text, the install
// button, and the progress bar with its text.
QStringList snapshots;
// Passes of the worker's scan step, to wait for the worker rather than for the clock. Counted
// in the GUI thread, so in order with the flow's view of the worker's other signals.
int scans = 0;

// What the window shows from the click to the end of a clean upgrade of a B1 unit.
QStringList clean_upgrade()
{
    return written_and_back() +
           QStringList{
               "UploadingVerifying: " + connected + " | disabled | bar: Uploading & verifying",
               "FwMatches: " + revision("B2") + " | disabled | bar: Done. Disconnect USB cable.",
           };
}

void record_window_and_scans()
{
    record_window_states(&snapshots);
    QObject::connect(sm_a, &SM_A::sig_A2_entered, qApp, [] { ++scans; });
}

// The records the program has left in the test's own data folder, oldest first.
QList<AttemptRecord> recorded_attempts()
{
    RecordStore store;
    return store.open() ? store.records() : QList<AttemptRecord>();
}

QString image_digest()
{
    return QString::fromLatin1(
        QCryptographicHash::hash(carried_image(), QCryptographicHash::Sha256).toHex());
}

} // namespace

class RealModeE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void execution_test_runs_the_bundled_tool();
    void older_firmware_is_identified();
    void upgrade_writes_the_carried_image();
    void field_bootloaders_data();
    void field_bootloaders();
    void second_install_recovers_data();
    void second_install_recovers();
    void failed_erase_or_read_data();
    void failed_erase_or_read();
    void write_protected_flash_data();
    void write_protected_flash();
    void read_protected_unit();
    void unit_lost_to_the_worker_data();
    void unit_lost_to_the_worker();
    void another_dfu_device_is_never_opened();
    void swapped_unit_is_identified_from_scratch();
    void bar_follows_the_write();
    void flaky_port_advised_at_second_failure();

private:
    void replace_unit_with_older_firmware();
    void click_install();
    // Clicks and waits until the read-back has found the carried image on the unit.
    void upgrade_to_the_carried_image();
    void wait_for(const QString& snapshot);
    void wait_for_scans(int count);
    QByteArray flash();
    // Waits until the program has ended count more attempts than before; those attempts.
    QList<AttemptRecord> records_after(int before, int count = 1);
    // Waits for the one attempt that ends after the before ones and checks its result.
    void take_one_record(int before, const QString& result, AttemptRecord* record);

    QTemporaryDir tmp;
    std::unique_ptr<LogCapture> log_capture;
};

void RealModeE2ETest::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY(!carried_image().isEmpty());
    log_capture = std::make_unique<LogCapture>();
}

void RealModeE2ETest::cleanupTestCase()
{
    log_capture.reset();
}

void RealModeE2ETest::cleanup()
{
    if (QTest::currentTestFailed())
        std::fprintf(stderr, "The program's log:\n%s\n",
                     qPrintable(log_capture->lines().join('\n')));
}

void RealModeE2ETest::click_install()
{
    QTest::mouseClick(main_window->install_button, Qt::LeftButton);
}

void RealModeE2ETest::upgrade_to_the_carried_image()
{
    click_install();
    CHECKED(wait_for("FwMatches: " + revision("B2") +
                     " | disabled | bar: Done. Disconnect USB cable."));
}

void RealModeE2ETest::wait_for(const QString& snapshot)
{
    QTRY_VERIFY2_WITH_TIMEOUT(snapshots.contains(snapshot), qPrintable(snapshots.join("\n")),
                              long_wait_ms);
}

void RealModeE2ETest::wait_for_scans(int count)
{
    const int target = scans + count;
    QTRY_VERIFY_WITH_TIMEOUT(scans >= target, long_wait_ms);
}

QByteArray RealModeE2ETest::flash()
{
    const QString path = tmp.filePath("flash.bin");
    const int length = carried_image().size();
    if (!bus->ok(QString("dump-flash %1 %2").arg(path).arg(length)))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<AttemptRecord> RealModeE2ETest::records_after(int before, int count)
{
    QList<AttemptRecord> records;
    (void)QTest::qWaitFor(
        [&] {
            records = recorded_attempts();
            return records.size() >= before + count && records.last().ended;
        },
        long_wait_ms);
    return records.mid(before);
}

void RealModeE2ETest::take_one_record(int before, const QString& result, AttemptRecord* record)
{
    const QList<AttemptRecord> records = records_after(before);
    QCOMPARE(records.size(), 1);
    QCOMPARE(attempt_result_name(records.first().result()), result);
    *record = records.first();
}

// The unit is replugged holding B1 and arrives as a new unit. A scan that began after the
// unplug makes sure the worker saw it gone (a flow already in B1 would not tell): a unit
// replugged between two scans of a worker that waits out a failed identification would go
// unseen.
void RealModeE2ETest::replace_unit_with_older_firmware()
{
    QVERIFY(bus->ok("unplug"));
    CHECKED(wait_for_scans(2));
    QTRY_VERIFY_WITH_TIMEOUT(sm_b->configuration().contains(sm_b->B1), long_wait_ms);
    QVERIFY(bus->ok("fault clear"));
    QVERIFY(bus->ok("set-otp-type 43"));
    QVERIFY(bus->ok("load-flash " + old_firmware_path));
    snapshots.clear();
    QVERIFY(bus->ok("plug"));
    CHECKED(wait_for("DifferingRevision: " + revision("B1") + enabled_no_bar));
    snapshots.clear();
}

void RealModeE2ETest::execution_test_runs_the_bundled_tool()
{
    QCOMPARE(tool_directory, work_dir.path());
    const QStringList& lines = startup_lines;
    QCOMPARE(lines.filter("Will use").join('\n'),
             QString("Will use real device (i.e. no option 'use_simulator'.)"));
    // The table names "dfu-util"; the runner finds the unpacked "dfu-util.exe" beside it.
    QCOMPARE(lines.filter("\"-V\"").join('\n'),
             QString("Start  \"%1/dfu-util\" (\"-V\")").arg(work_dir.path()));
    QCOMPARE(lines.filter("execution test").join('\n'),
             QString("Result of execution test: status was ok and output: \"as expected\""));
}

void RealModeE2ETest::older_firmware_is_identified()
{
    CHECKED(wait_for("DifferingRevision: " + revision("B1") + enabled_no_bar));
    const QStringList expected = {
        "UpgradeImpossible: " + no_unit + disabled_no_bar,
        "DeviceConnected: " + connected + disabled_no_bar,
        "UpgradePossible: " + connected + enabled_no_bar,
        "DifferingRevision: " + revision("B1") + enabled_no_bar,
    };
    QCOMPARE(snapshots, expected);
    QVERIFY(sm_b->configuration().contains(sm_b->B2));
    QCOMPARE(int(sm_b->connected_device.device_type), 43);
    QCOMPARE(sm_b->connected_device.FW_revision, QString("B1"));
}

void RealModeE2ETest::upgrade_writes_the_carried_image()
{
    CHECKED(replace_unit_with_older_firmware());
    log_capture->clear();
    const int recorded = recorded_attempts().size();

    CHECKED(upgrade_to_the_carried_image());

    QCOMPARE(snapshots, clean_upgrade());
    QCOMPARE(flash(), carried_image());
    // A clean download and read-back: dfu-util exits 0 every time, so no exit line is written.
    QCOMPARE(log_capture->matching("Exit with"), QStringList());
    QCOMPARE(log_capture->matching("Uploaded FW").join('\n'), QString("Uploaded FW matches"));

    // The attempt on record, from the window's identification to its read-back.
    AttemptRecord r;
    CHECKED(take_one_record(recorded, "upgraded", &r));
    QCOMPARE(r.start.front_end, QString("window"));
    QCOMPARE(r.start.serial, QString("3276365E3336"));
    QCOMPARE(r.start.carried_revision, QString("B2"));
    QCOMPARE(r.start.image_sha256, image_digest());
    QCOMPARE(r.end.product, QString("Z4"));
    QCOMPARE(r.end.product_type, 43);
    QCOMPARE(r.end.revision_before, QString("B1"));
    QCOMPARE(r.end.revision_after, QString("B2"));
    QCOMPARE(r.end.readback_sha256, image_digest());
    QCOMPARE(r.end.first_difference, qint64(-1));
    QCOMPARE(r.end.tool_exit_code, -1);
    QVERIFY(r.end.phases.identify_ms >= 0 && r.end.phases.write_ms >= 0 &&
            r.end.phases.return_ms >= 0 && r.end.phases.readback_ms >= 0);
    // Nothing of the records reaches the log while they are kept.
    QCOMPARE(log_capture->matching("Records"), QStringList());
}

// Bootloaders as the field has them: each unit is upgraded and verified as a well-behaved one
// is, and the window never calls the write cut off.
void RealModeE2ETest::field_bootloaders_data()
{
    QTest::addColumn<QString>("quirk");
    QTest::addColumn<QString>("restore");
    QTest::addColumn<QStringList>("logLines");
    QTest::addColumn<int>("toolExit"); // as the attempt's record keeps it

    QTest::newRow("restarts before answering the leave request")
        << "quirk reset-on-leave"
        << "quirk clear"
        << QStringList{"The whole image was written; the unit restarted before it answered the "
                       "leave request."}
        << 74;
    QTest::newRow("plugged in in the error state") << "quirk error-state"
                                                   << "quirk clear" << QStringList() << -1;
    QTest::newRow("back only after 8 s") << "set restart-ms 8000"
                                         << "set restart-ms 300" << QStringList() << -1;
}

void RealModeE2ETest::field_bootloaders()
{
    QFETCH(QString, quirk);
    QFETCH(QString, restore);
    QFETCH(QStringList, logLines);
    QFETCH(int, toolExit);
    // A quirk of the bootloader shows from the unit's next start on.
    QVERIFY(bus->ok(quirk));
    CHECKED(replace_unit_with_older_firmware());
    log_capture->clear();
    const int recorded = recorded_attempts().size();

    click_install();
    const bool ended = QTest::qWaitFor(
        [] {
            return snapshots.contains("FwMatches: " + revision("B2") +
                                      " | disabled | bar: Done. Disconnect USB cable.");
        },
        long_wait_ms);
    QVERIFY(bus->ok(restore));
    QVERIFY2(ended, qPrintable(snapshots.join("\n")));

    QCOMPARE(snapshots, clean_upgrade());
    QCOMPARE(flash(), carried_image());
    QCOMPARE(log_capture->matching("The whole image was written"), logLines);
    // The read-back decided, whatever the tool's exit code said; both are on record.
    AttemptRecord record;
    CHECKED(take_one_record(recorded, "upgraded", &record));
    QCOMPARE(record.end.tool_exit_code, toolExit);
    QCOMPARE(record.end.readback_sha256, image_digest());
}

void RealModeE2ETest::second_install_recovers_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("replug");
    QTest::addColumn<QStringList>("afterClick");
    QTest::addColumn<int>("downloadExit");
    QTest::addColumn<QStringList>("records"); // the results of the attempts on record

    const int last_byte = carried_image().size() - 1;
    // The unit restarts, reports B2, and the read-back differs.
    const QStringList failed_verification =
        written_and_back() +
        QStringList{
            "UploadingVerifying: " + connected + " | disabled | bar: Uploading & verifying",
            "UpgradePossible: " + connected + " | enabled | bar: Uploading & verifying",
            "FwDiffers: " + verification_failed("B2") + enabled_no_bar,
        };
    // The unit takes every block and comes back by itself, with a readable B2 block.
    QTest::newRow("write corrupted late in the image: B7")
        << QString("corrupt-write %1").arg(last_byte) << false << failed_verification << 0
        << QStringList{"failed"};
    // The firmware block lies in the first 2048 bytes: one written block makes the partial
    // image pass as B2, and only the read-back tells. Until the unit is back, the window says
    // that the write was cut off, and afterwards that it must be written again.
    const QStringList cut_then_failed_verification =
        cut_and_back() +
        QStringList{
            "UploadingVerifying: " + last_upgrade_cut + " | disabled | bar: Uploading & verifying",
            "UpgradePossible: " + last_upgrade_cut + " | enabled | bar: Uploading & verifying",
            "FwDiffers: " + last_upgrade_cut + enabled_no_bar,
        };
    QTest::newRow("download interrupted after 10 blocks, unit plugged in again: B7")
        << QString("unplug-after-blocks 10") << true << cut_then_failed_verification << 74
        << QStringList{"cut", "failed"};
    // The unit drops off after the erase, before the first block: its flash holds no block.
    QTest::newRow("download interrupted, unit plugged in again: B2 with unknown revision")
        << QString("unplug-after-blocks 0") << true
        << cut_and_back() +
               QStringList{
                   "UpgradePossible: " + connected + enabled_no_bar,
                   "DifferingRevision: " + last_upgrade_cut + enabled_no_bar,
               }
        << 74 << QStringList{"cut"};
}

void RealModeE2ETest::second_install_recovers()
{
    QFETCH(QString, fault);
    QFETCH(bool, replug);
    QFETCH(QStringList, afterClick);
    QFETCH(int, downloadExit);
    QFETCH(QStringList, records);
    CHECKED(replace_unit_with_older_firmware());
    QVERIFY(bus->ok("fault " + fault));
    log_capture->clear();
    const int recorded = recorded_attempts().size();

    click_install();
    if (replug) {
        CHECKED(wait_for("UpgradeImpossible: " + upgrade_cut + disabled_no_bar));
        QTRY_COMPARE_WITH_TIMEOUT(bus->status("present"), QString("0"), long_wait_ms);
        // The worker keeps finding no unit, and the window keeps saying what happened.
        CHECKED(wait_for_scans(3));
        QCOMPARE(window_state(), upgrade_cut + disabled_no_bar);
        QVERIFY(bus->ok("plug"));
    }
    CHECKED(wait_for(afterClick.last()));

    QCOMPARE(snapshots, afterClick);
    QVERIFY(flash() != carried_image());
    const QString exitLine =
        QString("Exit with %1 from \"%2/dfu-util\" (\"-d\", \"0483\", \"-S\", \"3276365E3336\", "
                "\"-a\", \"0\", \"-s\", \"0x08000000:leave\", \"-D\"")
            .arg(downloadExit)
            .arg(work_dir.path());
    const QStringList exitLines = log_capture->matching(exitLine);
    QCOMPARE(exitLines.size(), downloadExit == 0 ? 0 : 1);
    // The log of a failed download names its cause in the tool's own words (every failing row
    // here is a unit that dropped off the bus).
    if (downloadExit != 0)
        QVERIFY2(
            exitLines.first().section("and error output:", 1).contains("(LIBUSB_ERROR_NO_DEVICE)"),
            qPrintable(exitLines.first()));
    // A cut write and a failed read-back each leave their attempt; a read-back that failed
    // says where the flash left the image.
    QStringList results;
    for (const AttemptRecord& r : records_after(recorded, records.size()))
        results << attempt_result_name(r.result());
    QCOMPARE(results, records);
    const AttemptRecord last = recorded_attempts().last();
    if (results.last() == "failed")
        QVERIFY2(last.end.first_difference >= 0, qPrintable(last.end.readback_sha256));
    if (results.first() == "cut")
        QCOMPARE(recorded_attempts().at(recorded).end.tool_exit_code, downloadExit);

    snapshots.clear();
    CHECKED(upgrade_to_the_carried_image());
    QCOMPARE(flash(), carried_image());
}

void RealModeE2ETest::failed_erase_or_read_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("afterClick");
    QTest::addColumn<QStringList>("logLines"); // the program's lines that tell the failure
    QTest::addColumn<QString>("result");       // the attempt on record
    QTest::addColumn<QString>("reason");

    // The unit stays on the bus with its first sector erased: identified again, its header
    // names no firmware, and the line tells the failed erase until it is written whole.
    QTest::newRow("erase fails its status request")
        << "erase-status-error"
        << QStringList{
               "DoDownload: " + revision("B1") + enabled_no_bar,
               "B3: " + revision("B1") + " | disabled | bar: Upgrading firmware",
               "UpgradeImpossible: " + erase_failed + disabled_no_bar,
               "DeviceConnected: " + connected + disabled_no_bar,
               "UpgradePossible: " + connected + enabled_no_bar,
               "DifferingRevision: " + erase_failed + enabled_no_bar,
           }
        << QStringList{"info: The unit did not answer the status request of an erase: its flash "
                       "may be erased in part."}
        << "cut"
        << "The unit's flash could not be erased: the unit will not work until its firmware is "
           "written again.";
    // The whole image is written; its read-back brings 100000 bytes and ends well.
    QTest::newRow("read-back ends short")
        << "short-upload 100000"
        << written_and_back() +
               QStringList{
                   "UploadingVerifying: " + connected + " | disabled | bar: Uploading & verifying",
                   "UpgradePossible: " + connected + " | enabled | bar: Uploading & verifying",
                   "FwNotReadBack: " + read_back_failed + enabled_no_bar,
               }
        << QStringList{"info: The upload of the whole image ended after 100000 of 236556 bytes.",
                       "debug: Uploaded FW could not be read"}
        << "failed"
        << "The unit could not be read back, so its firmware was not checked.";
}

// A failed erase and a short read-back as the window tells them, through the real dfu-util:
// never "the unit was not changed", never a verdict on a flash that no one saw. The next click
// writes the unit whole.
void RealModeE2ETest::failed_erase_or_read()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, afterClick);
    QFETCH(QStringList, logLines);
    QFETCH(QString, result);
    QFETCH(QString, reason);
    CHECKED(replace_unit_with_older_firmware());
    QVERIFY(bus->ok("fault " + fault));
    log_capture->clear();
    const int recorded = recorded_attempts().size();

    click_install();
    CHECKED(wait_for(afterClick.last()));

    QCOMPARE(snapshots, afterClick);
    const QStringList leveled = log_capture->leveled_lines();
    QStringList told;
    for (const QString& line : logLines)
        told << leveled.filter(line);
    QCOMPARE(told, logLines);
    QVERIFY(log_capture->matching("Uploaded FW does not match").isEmpty());
    AttemptRecord record;
    CHECKED(take_one_record(recorded, result, &record));
    QCOMPARE(record.end.reason, reason);

    // The next click writes a unit whose flash was touched, and reads again one that could not
    // be read back (its write had landed whole): nothing is written twice.
    snapshots.clear();
    const int erases = bus->status("erases").toInt();
    const bool unread = afterClick.last().startsWith("FwNotReadBack: ");
    CHECKED(upgrade_to_the_carried_image());
    QCOMPARE(flash(), carried_image());
    if (unread)
        QCOMPARE(bus->status("erases").toInt(), erases);
    else
        QVERIFY(bus->status("erases").toInt() > erases);
}

namespace {

// Ends a quirk of unit 0 however the test ends, so that the next test finds a plain unit.
struct QuirkCleared
{
    ~QuirkCleared() { bus->ok("quirk clear"); }
};

// The old firmware as the flash holds it: the rest of the image's length reads FF.
QByteArray old_flash()
{
    QFile file(old_firmware_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    const int length = carried_image().size();
    return bytes.size() >= length ? bytes.left(length)
                                  : bytes + QByteArray(length - bytes.size(), '\xff');
}

} // namespace

void RealModeE2ETest::write_protected_flash_data()
{
    QTest::addColumn<QString>("sectors");
    QTest::addColumn<int>("keptFrom"); // the protected bytes, which keep the old firmware
    QTest::addColumn<int>("keptTo");
    QTest::addColumn<QStringList>("afterClick");
    QTest::addColumn<QString>("revisionAfter"); // as the attempt's record keeps it

    // The header stays B1: the unit comes back offered for an upgrade as before.
    const QString header_kept = write_protected("sectors 0, 1");
    QTest::newRow("first sectors protected: the header stays, B2")
        << "0,1" << 0 << 0x8000
        << written_and_back() +
               QStringList{
                   "UpgradePossible: " + connected + enabled_no_bar,
                   "DifferingRevision: " + header_kept + enabled_no_bar,
               }
        << "B1";
    // The header names B2: only the read-back tells.
    const QString header_landed = write_protected("sectors 4, 5");
    QTest::newRow("later sectors protected: the header lands, B7")
        << "4,5" << 0x10000 << int(carried_image().size())
        << written_and_back() +
               QStringList{
                   "UploadingVerifying: " + connected + " | disabled | bar: Uploading & verifying",
                   "UpgradePossible: " + connected + " | enabled | bar: Uploading & verifying",
                   "FwDiffers: " + header_landed + enabled_no_bar,
               }
        << "B2";
}

// dfu-util writes a write-protected unit as any other and exits 0; the unit keeps its
// protected sectors. The window tells the protection, never "try again" nor a plain failed
// verification, and a second click ends the same way.
void RealModeE2ETest::write_protected_flash()
{
    QFETCH(QString, sectors);
    QFETCH(int, keptFrom);
    QFETCH(int, keptTo);
    QFETCH(QStringList, afterClick);
    QFETCH(QString, revisionAfter);
    const QuirkCleared cleared;
    QVERIFY(bus->ok("quirk write-protect " + sectors));
    CHECKED(replace_unit_with_older_firmware());
    const QString listed = QString(sectors).replace(",", ", ");
    const QStringList logLines = {
        "info: Option bytes: read protection level 0, write-protected sectors: " + listed,
        "info: " + afterClick.last().section(": ", 1).section(" | ", 0, 0),
    };

    // The second click starts from what the first left: the protection's text, and the
    // revision that the unit came back with.
    const QString told = afterClick.last().section(": ", 1);
    const QStringList againAfterClick =
        QStringList{"DoDownload: " + told,
                    "B3: " + revision(revisionAfter) + " | disabled | bar: Upgrading firmware"} +
        afterClick.mid(2);

    for (int click = 1; click <= 2; ++click) {
        snapshots.clear();
        log_capture->clear();
        const int recorded = recorded_attempts().size();
        click_install();
        CHECKED(wait_for(afterClick.last()));
        if (click == 2)
            CHECKED(wait_for_scans(2)); // no verdict of its own comes later

        QCOMPARE(snapshots, click == 1 ? afterClick : againAfterClick);
        QCOMPARE(log_capture->matching("Exit with"), QStringList());
        const QStringList leveled = log_capture->leveled_lines();
        QCOMPARE(leveled.filter("Option bytes:") + leveled.filter("write-protected ("), logLines);
        QCOMPARE(log_capture->matching("try again"), QStringList());
        QCOMPARE(log_capture->matching("Verification failed"), QStringList());
        const QByteArray held = flash();
        const QByteArray image = carried_image();
        QCOMPARE(held.mid(keptFrom, keptTo - keptFrom),
                 old_flash().mid(keptFrom, keptTo - keptFrom));
        QCOMPARE(held.left(keptFrom) + held.mid(keptTo), image.left(keptFrom) + image.mid(keptTo));

        AttemptRecord record;
        CHECKED(take_one_record(recorded, "failed", &record));
        QCOMPARE(record.end.reason, "The unit's flash is write-protected (sectors " + listed +
                                        "): the firmware cannot be written.");
        QCOMPARE(record.end.revision_after, revisionAfter);
        QCOMPARE(record.end.tool_exit_code, -1);
    }
    QVERIFY(sm_b->configuration().contains(revisionAfter == "B1" ? sm_b->B2 : sm_b->B7));

    // Once the protection is gone, the next click writes the unit whole.
    QVERIFY(bus->ok("quirk clear"));
    snapshots.clear();
    CHECKED(upgrade_to_the_carried_image());
    QCOMPARE(flash(), carried_image());
}

// A read-protected unit shows no header: it is told at its identification, and nothing is
// offered, written or put on record.
void RealModeE2ETest::read_protected_unit()
{
    const QuirkCleared cleared;
    QVERIFY(bus->ok("unplug"));
    CHECKED(wait_for_scans(2));
    QTRY_VERIFY_WITH_TIMEOUT(sm_b->configuration().contains(sm_b->B1), long_wait_ms);
    QVERIFY(bus->ok("load-flash " + old_firmware_path));
    QVERIFY(bus->ok("quirk read-protect"));
    snapshots.clear();
    log_capture->clear();
    const int recorded = recorded_attempts().size();
    const int erases = bus->status("erases").toInt();
    QVERIFY(bus->ok("plug"));
    QTRY_COMPARE_WITH_TIMEOUT(window_state(), read_protected + disabled_no_bar, long_wait_ms);
    // The worker lists the bus every 200 ms while it keeps the unit: the window keeps its text.
    QTest::qWait(1000);

    // The flow stays where it was without a unit: it is told nothing of this one.
    QCOMPARE(snapshots, QStringList());
    QCOMPARE(window_state(), read_protected + disabled_no_bar);
    QVERIFY(sm_b->configuration().contains(sm_b->B1));
    const QStringList leveled = log_capture->leveled_lines();
    QCOMPARE(leveled.filter("Option bytes:") + leveled.filter("read-protected"),
             (QStringList{"info: Option bytes: read protection level 1, no sector write-protected",
                          "info: " + read_protected}));
    QCOMPARE(recorded_attempts().size(), recorded);
    QCOMPARE(bus->status("erases").toInt(), erases);
}

void RealModeE2ETest::unit_lost_to_the_worker_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("click");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("shown"); // what the window ends with
    QTest::addColumn<QString>("restore");

    // Two units: no device, and the status line says why.
    QTest::newRow("second unit plugged in: no device")
        << "add-unit " + second_serial << false
        << QStringList{"UpgradeImpossible: " + several_units + disabled_no_bar}
        << several_units + disabled_no_bar << "unplug 1";
    // Two units that report one serial look like one unit to the listing's serials. Unit 2:
    // the row above added unit 1.
    QTest::newRow("second unit with the same serial plugged in: no device")
        << "add-unit 3276365E3336" << false
        << QStringList{"UpgradeImpossible: " + units_share_serial + disabled_no_bar}
        << units_share_serial + disabled_no_bar << "unplug 2";
    // dfu-util reports success; only the bus shows that the unit stays away. The window waits
    // as long as vfu does, then says so.
    QTest::newRow("unit does not come back after the leave")
        << QString("fault no-return") << true
        << QStringList{"DoDownload: " + revision("B1") + enabled_no_bar,
                       "B3: " + revision("B1") + " | disabled | bar: Upgrading firmware",
                       "UpgradeImpossible: " + restarting + restarting_bar}
        << unit_not_back(20) + disabled_no_bar << "plug";
}

void RealModeE2ETest::unit_lost_to_the_worker()
{
    QFETCH(QString, command);
    QFETCH(bool, click);
    QFETCH(QStringList, expected);
    QFETCH(QString, shown);
    QFETCH(QString, restore);
    CHECKED(replace_unit_with_older_firmware());

    QVERIFY(bus->ok(command));
    if (click)
        click_install();
    CHECKED(wait_for(expected.last()));
    CHECKED(wait_for_scans(3)); // the worker keeps looking and still finds no single unit

    QTRY_COMPARE_WITH_TIMEOUT(window_state(), shown, 30000);
    QCOMPARE(snapshots, expected);
    QVERIFY(sm_b->configuration().contains(sm_b->B1));
    QVERIFY(!main_window->install_button->isEnabled());
    QVERIFY(bus->ok(restore));
}

// A development board of another vendor in its own DFU bootloader, with as many alternate
// settings as the unit uses, so that dfu-util without a serial would refuse every transfer.
void RealModeE2ETest::another_dfu_device_is_never_opened()
{
    const QString answer = bus->command("add-foreign-dfu 8D7A1C3B5501 4");
    QVERIFY2(answer.startsWith("ok "), qPrintable(answer));
    const int foreign = answer.mid(3).toInt();
    CHECKED(replace_unit_with_older_firmware());
    log_capture->clear();

    CHECKED(upgrade_to_the_carried_image());

    QCOMPARE(flash(), carried_image());
    QCOMPARE(log_capture->matching("Exit with"), QStringList());
    QCOMPARE(bus->status("claims", foreign), QString("0"));
    QCOMPARE(bus->status("dfu_requests", foreign), QString("0"));
    QVERIFY(bus->ok(QString("unplug %1").arg(foreign)));
}

// The old image with its firmware block naming product 3 (K-10) while the OTP says 43.
QByteArray block_of_another_product()
{
    QFile file(old_firmware_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray image = file.readAll();
    const int block = image.indexOf(QByteArray("\x12\x47\x23\x01", 4));
    if (block < 0 || block > 2048 - 8)
        return {};
    image[block + 4] = 3;
    return image;
}

// One unit is swapped for another within one poll of the worker. The new unit's block names
// another product, so its revision is unknown: nothing of the previous unit (which held the
// carried revision) may carry over, or the flow would verify instead of offering the upgrade.
void RealModeE2ETest::swapped_unit_is_identified_from_scratch()
{
    CHECKED(replace_unit_with_older_firmware());
    CHECKED(upgrade_to_the_carried_image());
    const QString mismatch = tmp.filePath("mismatch.bin");
    {
        QFile file(mismatch);
        const QByteArray image = block_of_another_product();
        QVERIFY(!image.isEmpty());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
    }
    snapshots.clear();

    // No scan in between: the commands take milliseconds, the worker polls once a second.
    QVERIFY(bus->ok("unplug"));
    QVERIFY(bus->ok("set serial 5566778899AA"));
    QVERIFY(bus->ok("load-flash " + mismatch));
    QVERIFY(bus->ok("plug"));
    CHECKED(wait_for("DifferingRevision: " + unknown_revision + enabled_no_bar));
    CHECKED(wait_for_scans(2));

    QCOMPARE(snapshots.filter("UploadingVerifying"), QStringList());
    QVERIFY(sm_b->configuration().contains(sm_b->B2));
    QCOMPARE(sm_b->connected_device.FW_revision, QString());
    QVERIFY(bus->ok("set serial 3276365E3336"));
}

// The bar's values during a slowed download, in the order the window saw them, with a mark
// where the worker reported that dfu-util had ended.
struct BarTrace
{
    QList<int> during; // values shown while dfu-util ran
    QList<int> after;  // values shown after it had ended
    bool ended = false;
};

// dfu-util waits the unit's bwPollTimeout after every erase and every block, so a larger one
// stretches the download to seconds, as on a real unit.
void RealModeE2ETest::bar_follows_the_write()
{
    CHECKED(replace_unit_with_older_firmware());
    QVERIFY(bus->ok("set poll-ms 15"));
    ProgressBar* bar = main_window->progress_bar;
    BarTrace trace;
    QImage halfway;
    const QMetaObject::Connection on_value =
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
            (trace.ended ? trace.after : trace.during) << value;
            if (value >= 60 && halfway.isNull())
                halfway = main_window->grab().toImage();
        });
    const QMetaObject::Connection on_end =
        QObject::connect(sm_a, &SM_A::sig_FwDownloaded, qApp, [&trace] { trace.ended = true; });

    CHECKED(upgrade_to_the_carried_image());
    QObject::disconnect(on_value);
    QObject::disconnect(on_end);
    QVERIFY(bus->ok("set poll-ms 1"));

    QStringList during;
    for (int value : trace.during)
        during << QString::number(value);
    QStringList after;
    for (int value : trace.after)
        after << QString::number(value);
    const QByteArray shown = (during.join(' ') + " | " + after.join(' ')).toUtf8();
    // The bar follows the erase into its first half and the write into its second, never
    // moving back and never full while dfu-util runs; full once it has ended.
    QVERIFY2(std::is_sorted(trace.during.begin(), trace.during.end()), shown.constData());
    QVERIFY2(!trace.during.isEmpty() && trace.during.last() < 100, shown.constData());
    QVERIFY2(std::count_if(trace.during.begin(), trace.during.end(),
                           [](int value) { return value > 0 && value < 50; }) >= 5,
             shown.constData());
    QVERIFY2(std::count_if(trace.during.begin(), trace.during.end(),
                           [](int value) { return value >= 50; }) >= 5,
             shown.constData());
    QVERIFY2(!trace.after.isEmpty() && trace.after.first() == 100, shown.constData());
    QCOMPARE(flash(), carried_image());

    QVERIFY(!halfway.isNull());
    const QString folder = qEnvironmentVariable("E2E_SHOT_DIR", QDir::tempPath());
    QDir().mkpath(folder);
    QVERIFY(halfway.save(folder + "/real-mode-bar-halfway.png"));
}

// A request to the unit is lost on its port: its download fails before the flash is touched,
// and the window offers the unit again. The second such failure says to use another port; a
// download that ends whole makes the port good again for the count.
void RealModeE2ETest::flaky_port_advised_at_second_failure()
{
    CHECKED(replace_unit_with_older_firmware());
    const QString advised = "The firmware could not be written; the unit was not changed. "
                            "Transfers to this unit failed twice on this USB port. Connect it to "
                            "another port, directly (not through a hub).";
    const auto shown = [](const QString& text) {
        return std::any_of(snapshots.begin(), snapshots.end(), [&](const QString& snapshot) {
            return snapshot.endsWith(": " + text + enabled_no_bar);
        });
    };
    for (const QString& text : {not_written, advised}) {
        // At seed 345 one request in fifty is lost, the first of them at once: the download's
        // first status request stalls (LIBUSB_ERROR_PIPE), and the next hundred requests, the
        // identification that follows the failure among them, get through.
        QVERIFY(bus->ok("quirk flaky-port 0.02 345"));
        snapshots.clear();
        click_install();
        QTRY_VERIFY2_WITH_TIMEOUT(shown(text), qPrintable(snapshots.join("\n")), long_wait_ms);
        QVERIFY2(text == advised || !snapshots.join("\n").contains("USB port"),
                 qPrintable(snapshots.join("\n")));
    }
    QVERIFY(bus->ok("quirk clear"));
    snapshots.clear();
    CHECKED(upgrade_to_the_carried_image());
    QCOMPARE(flash(), carried_image());
}

int main(int argc, char* argv[])
{
    // The records of this run's attempts, apart from any earlier run's.
    const QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    // The bus comes first: the execution test in start-up already runs dfu-util on it.
    EmulatedBus emulated_bus;
    if (!emulated_bus.start({"--otp-type", "43", "--flash", old_firmware_path}))
        return 3;
    bus = &emulated_bus;
    LogCapture startup_log; // before start-up: without -l the program keeps this handler

    // The program's own command line: no options, that is, the real device.
    ProgramTestHooks hooks;
    hooks.afterStartUp = [&startup_log] {
        startup_lines = startup_log.lines();
        record_window_and_scans();
        return true;
    };
    return program_test_main<RealModeE2ETest>(argc, argv, {}, hooks);
}

#include "real_mode_e2e_test.moc"
