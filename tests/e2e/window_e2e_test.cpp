// The whole program in a real X server, in simulator mode with the log window: start-up as the
// program does it, a user's clicks, what the window shows after every signal of the flow, and
// screenshots of the steps. Ends with the quit request, as a user would.

#include "app/startup.h"
#include "dfu/simulator_backend.h"
#include "flow/sm_b.h"
#include "log/log_window.h"
#include "log/log_window_dialog.h"
#include "ui/install_button.h"
#include "ui/main_window.h"
#include "ui/progress_bar.h"

#include "tests/support/log_capture.h"
#include "tests/support/program_test_main.h"
#include "tests/support/window_states.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QtTest>

namespace {

const int long_wait_ms = 60000;

QStringList snapshots;

} // namespace

class WindowE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void upgrade_from_older_firmware();
    void failed_verification_lets_the_user_try_again();
    void carried_firmware_is_verified_without_a_click();
    void units_that_cannot_be_upgraded_data();
    void units_that_cannot_be_upgraded();
    void bus_problems_are_explained_data();
    void bus_problems_are_explained();
    void another_dfu_device_changes_nothing();
    void ctrl_l_shows_the_log_beside_the_window();

private:
    void switch_situation(const QString& situation);
    void screenshot(const QString& name);
    void click_install();
    void wait_for(const QString& snapshot);
};

void WindowE2ETest::screenshot(const QString& name)
{
    QTest::qWait(300); // the window repaints what the last signals changed
    const QString folder = qEnvironmentVariable("E2E_SHOT_DIR", QDir::tempPath());
    QDir().mkpath(folder);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    QVERIFY(
        shot.save(QString("%1/%2-%3dpi.png").arg(folder, name).arg(main_window->logicalDpiX())));
}

void WindowE2ETest::click_install()
{
    QTest::mouseClick(main_window->install_button, Qt::LeftButton);
}

void WindowE2ETest::wait_for(const QString& snapshot)
{
    QTRY_VERIFY2_WITH_TIMEOUT(snapshots.contains(snapshot), qPrintable(snapshots.join("\n")),
                              long_wait_ms);
}

// Unplugging first sends the flow back to B1; the new unit then arrives as a new unit.
void WindowE2ETest::switch_situation(const QString& situation)
{
    QCOMPARE(setup_simulation_config("unplug"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(sm_b->configuration().contains(sm_b->B1), long_wait_ms);
    snapshots.clear();
    QCOMPARE(setup_simulation_config(situation), 0);
}

void WindowE2ETest::upgrade_from_older_firmware()
{
    wait_for("DifferingRevision: " + revision("B1") + " | enabled | no bar");
    screenshot("1-older-firmware");

    click_install();
    QCOMPARE(window_state(), revision("B1") + " | enabled | bar: Upgrading firmware");
    QTest::qWait(1500);
    screenshot("2-upgrading");

    wait_for("FwMatches: " + revision("B2") + " | disabled | bar: Done. Disconnect USB cable.");
    QCOMPARE(main_window->progress_bar->value(), main_window->progress_bar->maximum());
    screenshot("3-done");

    const QStringList expected = {
        "UpgradeImpossible: " + no_unit + disabled_no_bar,
        "DeviceConnected: " + connected + disabled_no_bar,
        "UpgradePossible: " + connected + " | enabled | no bar",
        "DifferingRevision: " + revision("B1") + " | enabled | no bar",
        "DoDownload: " + revision("B1") + " | enabled | bar: Upgrading firmware",
        "UpgradeImpossible: " + no_unit + disabled_no_bar,
        "DeviceConnected: " + connected + disabled_no_bar,
        "UploadingVerifying: " + connected + " | disabled | bar: Uploading & verifying",
        "FwMatches: " + revision("B2") + " | disabled | bar: Done. Disconnect USB cable.",
    };
    QCOMPARE(snapshots, expected);
}

void WindowE2ETest::failed_verification_lets_the_user_try_again()
{
    switch_situation("verify_fails");
    wait_for("DifferingRevision: " + revision("B1") + " | enabled | no bar");
    click_install();
    // Never the revision text: beside the carried "B2" it would read like success.
    wait_for("FwDiffers: " + verification_failed("B2") + " | enabled | no bar");
    QCOMPARE(main_window->progress_bar->format(), QString("FW differs"));
    screenshot("4-verification-failed");
}

void WindowE2ETest::carried_firmware_is_verified_without_a_click()
{
    switch_situation("current_firmware");
    wait_for("FwMatches: " + revision("B2") + " | disabled | bar: Done. Disconnect USB cable.");
    QCOMPARE(snapshots.filter("DoDownload").size(), 0);
    screenshot("5-already-current");
}

void WindowE2ETest::units_that_cannot_be_upgraded_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("lastSnapshot");
    QTest::addColumn<QString>("shown");

    QTest::newRow("other product: B8")
        << "other_product"
        << "InvalidProduct: " + other_product_k10 + " | disabled | no bar"
        << other_product_k10 + " | disabled | no bar";
    QTest::newRow("blank OTP: B9") << "blank_otp"
                                   << "DifferingRevision: Connected to a N/A with unknown firmware "
                                      "version. | disabled | no bar"
                                   << blank_identity + " | disabled | no bar";
}

void WindowE2ETest::units_that_cannot_be_upgraded()
{
    QFETCH(QString, situation);
    QFETCH(QString, lastSnapshot);
    QFETCH(QString, shown);

    switch_situation(situation);
    wait_for(lastSnapshot);
    QTest::qWait(500);
    QCOMPARE(snapshots.last(), lastSnapshot);
    QCOMPARE(window_state(), shown);
    screenshot("6-" + situation);
}

// The flow stays in B1 in each of these; only the status line tells the user what is wrong,
// and the log says the same.
void WindowE2ETest::bus_problems_are_explained_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("text");

    QTest::newRow("no permission") << "no_permission" << no_permission;
    QTest::newRow("two units") << "two_units" << several_units;
    QTest::newRow("unit cannot be read") << "otp_upload_fails" << unit_unreadable;
}

void WindowE2ETest::bus_problems_are_explained()
{
    QFETCH(QString, situation);
    QFETCH(QString, text);
    LogCapture log;

    switch_situation(situation);
    QTRY_COMPARE_WITH_TIMEOUT(window_state(), text + " | disabled | no bar", long_wait_ms);
    QVERIFY(sm_b->configuration().contains(sm_b->B1));
    QCOMPARE(log.matching(text), QStringList{text});
    screenshot("8-" + situation);

    // Gone with the unit: the settings' text is back.
    QCOMPARE(setup_simulation_config("unplug"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(window_state(), no_unit + " | disabled | no bar", long_wait_ms);
}

// A development board in its DFU bootloader beside the unit: the unit is still identified,
// upgraded and verified.
void WindowE2ETest::another_dfu_device_changes_nothing()
{
    switch_situation("another_dfu_device");
    wait_for("DifferingRevision: " + revision("B1") + " | enabled | no bar");
    click_install();
    wait_for("FwMatches: " + revision("B2") + " | disabled | bar: Done. Disconnect USB cable.");
}

void WindowE2ETest::ctrl_l_shows_the_log_beside_the_window()
{
    QWidget* dialog = log_hub->dialog;
    QVERIFY(!dialog->isVisible());
    // Window shortcuts act in the active window; without a window manager nobody activates it.
    QApplication::setActiveWindow(main_window);
    QTRY_VERIFY(main_window->isActiveWindow());
    QTest::keyClick(main_window, Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(dialog->isVisible());
    const QRect window = main_window->geometry();
    QCOMPARE(dialog->geometry().topLeft(),
             QPoint(window.left() + window.width() - 1, window.top()));
    QTest::qWait(300);
    screenshot("7-log-window");

    QApplication::setActiveWindow(dialog);
    QTRY_VERIFY(dialog->isActiveWindow());
    QTest::keyClick(dialog, Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(!dialog->isVisible());
}

int main(int argc, char* argv[])
{
    // The program's own command line: simulator and log window.
    ProgramTestHooks hooks;
    hooks.afterStartUp = [] {
        record_window_states(&snapshots);
        return setup_simulation_config("old_firmware") == 0;
    };
    return program_test_main<WindowE2ETest>(argc, argv, {"-s", "-l"}, hooks);
}

#include "window_e2e_test.moc"
