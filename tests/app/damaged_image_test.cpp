// The whole program, in simulator mode, started with a damaged carried image: one byte of the
// unpacked "firmware.bin" is flipped after start-up has unpacked it, before it checks it. The
// window says why no unit can be upgraded, the install button never enables (not even with the A
// key), and a click writes nothing to the unit that is offered the upgrade.
#include "tests/support/log_capture.h"
#include "tests/support/program_test_main.h"
#include "tests/support/simulated_bus.h"
#include "tests/support/window_states.h"

#include "app/startup.h"
#include "base/work_dir.h"
#include "dfu/simulator_backend.h"
#include "flow/sm_b.h"
#include "ui/install_button.h"
#include "ui/main_window.h"
#include "worker/sm_a.h"

#include <QApplication>
#include <QFile>
#include <QtTest>

namespace {

const int long_wait_ms = 60000;
const QString damaged =
    "The program's files are damaged, so no unit can be upgraded. Reinstall the program.";

QStringList startup_lines;
QStringList snapshots;
int scans = 0;

// Flips one byte of the unpacked "firmware.bin", which start-up leaves read-only. Start-up
// checks the image inside the event loop, once start_up() has returned.
bool damage_unpacked_image()
{
    QFile file(work_file_path(firmware_bin));
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray image = file.readAll();
    image[1000] = char(image[1000] ^ 0x01);
    return file.seek(0) && file.write(image) == image.size();
}

} // namespace

class DamagedImageTest : public QObject
{
    Q_OBJECT

private slots:
    void failed_checks_are_logged();
    void unit_with_older_firmware_is_not_offered_the_upgrade();
};

void DamagedImageTest::failed_checks_are_logged()
{
    const QStringList expected = {
        "Carried firmware check failed: firmware.dfu does not hold firmware.bin as its one "
        "element at 0x08000000",
        "Carried firmware check failed: the SHA-256 of firmware.bin is not the one built in",
    };
    QCOMPARE(startup_lines.filter("Carried firmware"), expected);
}

void DamagedImageTest::unit_with_older_firmware_is_not_offered_the_upgrade()
{
    QTRY_VERIFY2_WITH_TIMEOUT(sm_b->configuration().contains(sm_b->B2),
                              qPrintable(snapshots.join('\n')), long_wait_ms);
    const QStringList expected = {
        "UpgradeImpossible: " + damaged + disabled_no_bar,
        "DeviceConnected: " + connected + disabled_no_bar,
        "UpgradePossible: " + connected + disabled_no_bar,
        "DifferingRevision: " + damaged + disabled_no_bar,
    };
    QCOMPARE(snapshots, expected);

    LogCapture log;
    QTest::keyClick(main_window, Qt::Key_A);
    QVERIFY(!main_window->install_button->isEnabled());
    QTest::mouseClick(main_window->install_button, Qt::LeftButton);
    const int target = scans + 3; // the worker would take a download request within a poll
    QTRY_VERIFY_WITH_TIMEOUT(scans >= target, long_wait_ms);

    QCOMPARE(snapshots, expected);
    QVERIFY(sm_b->configuration().contains(sm_b->B2));
    QCOMPARE(log.matching("download_FW"), QStringList());
    QCOMPARE(sm_b->connected_device.FW_revision, QString("B1"));
}

int main(int argc, char* argv[])
{
    const auto bus = own_simulated_bus();
    LogCapture startup_log;
    ProgramTestHooks hooks;
    hooks.afterStartUp = [&startup_log] {
        if (!damage_unpacked_image())
            return false;
        record_window_states(&snapshots);
        QObject::connect(sm_a, &SM_A::sig_A2_entered, qApp, [] { ++scans; });
        const bool configured = setup_simulation_config("old_firmware") == 0;
        // The image is checked inside the event loop, before the flow starts.
        const bool started = QTest::qWaitFor([] { return sm_b->isRunning(); }, long_wait_ms);
        startup_lines = startup_log.lines();
        return configured && started;
    };
    return program_test_main<DamagedImageTest>(argc, argv, {"-s"}, hooks);
}

#include "damaged_image_test.moc"
