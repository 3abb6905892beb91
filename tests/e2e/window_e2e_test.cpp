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
// What the window showed, sampled as often as it can repaint: each state once, as it appeared.
QStringList samples;

void sample_window_state()
{
    const QString state = window_state();
    if (samples.isEmpty() || samples.last() != state)
        samples << state;
}

} // namespace

class WindowE2ETest : public QObject
{
    Q_OBJECT

private slots:
    void upgrade_from_older_firmware();
    void what_the_user_sees_through_an_upgrade_data();
    void what_the_user_sees_through_an_upgrade();
    void a_unit_that_does_not_come_back_is_told();
    void a_click_that_starts_nothing_shows_nothing_data();
    void a_click_that_starts_nothing_shows_nothing();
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
    QCOMPARE(window_state(), revision("B1") + " | disabled | bar: Upgrading firmware");
    QTest::qWait(1500);
    screenshot("2-upgrading");
    QTRY_COMPARE_WITH_TIMEOUT(window_state(), restarting + restarting_bar, long_wait_ms);
    screenshot("2b-restarting");

    wait_for("FwMatches: " + revision("B2") + " | disabled | bar: Done. Disconnect USB cable.");
    QCOMPARE(main_window->progress_bar->value(), main_window->progress_bar->maximum());
    screenshot("3-done");

    const QStringList expected =
        QStringList{
            "UpgradeImpossible: " + no_unit + disabled_no_bar,
            "DeviceConnected: " + connected + disabled_no_bar,
            "UpgradePossible: " + connected + " | enabled | no bar",
            "DifferingRevision: " + revision("B1") + " | enabled | no bar",
        } +
        written_and_back() +
        QStringList{
            "UploadingVerifying: " + connected + " | disabled | bar: Uploading & verifying",
            "FwMatches: " + revision("B2") + " | disabled | bar: Done. Disconnect USB cable.",
        };
    QCOMPARE(snapshots, expected);
}

// Every state the window shows from the click to the end, as the user sees it: never the no-unit
// text or an idle-looking window while the upgrade runs, every failure on the status line. A
// failure's text stays for its unit, and the next click on it writes it whole.
void WindowE2ETest::what_the_user_sees_through_an_upgrade_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QString>("shot");
    // What the unit, connected again as it was, shows before the next click.
    QTest::addColumn<QString>("offeredAgain");

    const QString writing = revision("B1") + " | disabled | bar: Upgrading firmware";
    QTest::newRow("older firmware")
        << "old_firmware"
        << QStringList{writing, restarting + restarting_bar,
                       connected + " | disabled | bar: Uploading & verifying",
                       revision("B2") + " | disabled | bar: Done. Disconnect USB cable."}
        << "9-upgraded" << revision("B1") + enabled_no_bar;
    QTest::newRow("the write fails before the flash is touched")
        << "download_fails"
        << QStringList{writing, not_written + disabled_no_bar, not_written + enabled_no_bar}
        << "10-download-fails" << not_written + enabled_no_bar;
    QTest::newRow("the write is cut off")
        << "interrupted_download"
        << QStringList{writing, upgrade_cut + disabled_no_bar, last_upgrade_cut + enabled_no_bar}
        << "11-cut" << last_upgrade_cut + enabled_no_bar;
}

void WindowE2ETest::what_the_user_sees_through_an_upgrade()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, seen);
    QFETCH(QString, shot);
    QFETCH(QString, offeredAgain);

    switch_situation(situation);
    wait_for("DifferingRevision: " + revision("B1") + enabled_no_bar);
    samples.clear();
    click_install();
    QTRY_COMPARE_WITH_TIMEOUT(samples.size(), seen.size(), long_wait_ms);
    QCOMPARE(samples.at(1), seen.at(1));
    screenshot(shot);
    QTest::qWait(3000); // nothing more comes
    QCOMPARE(samples, seen);

    // The same unit once more, without the fault: the text stays until the click.
    switch_situation("old_firmware");
    QTRY_COMPARE_WITH_TIMEOUT(window_state(), offeredAgain, long_wait_ms);
    samples.clear();
    click_install();
    wait_for("FwMatches: " + revision("B2") + " | disabled | bar: Done. Disconnect USB cable.");
    QCOMPARE(samples.filter(no_unit), QStringList());
}

// Unplugged while it restarts, the unit is waited for as long as vfu waits; connected again, it is
// read back.
void WindowE2ETest::a_unit_that_does_not_come_back_is_told()
{
    switch_situation("old_firmware");
    wait_for("DifferingRevision: " + revision("B1") + enabled_no_bar);
    click_install();
    QTRY_COMPARE_WITH_TIMEOUT(window_state(), restarting + restarting_bar, long_wait_ms);
    QCOMPARE(setup_simulation_config("unplug"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(window_state(), unit_not_back(20) + disabled_no_bar, 30000);
    screenshot("12-not-back");

    QCOMPARE(setup_simulation_config("plug"), 0);
    wait_for("FwMatches: " + revision("B2") + " | disabled | bar: Done. Disconnect USB cable.");
}

// The A key enables the button in any state, and a click then asks the flow for a download;
// where the flow does not move, the window stays as it was.
void WindowE2ETest::a_click_that_starts_nothing_shows_nothing_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("shown");

    QTest::newRow("another product") << "other_product" << other_product_k10;
    QTest::newRow("no unit") << "no_device" << no_unit;
}

void WindowE2ETest::a_click_that_starts_nothing_shows_nothing()
{
    QFETCH(QString, situation);
    QFETCH(QString, shown);

    switch_situation(situation);
    QTRY_COMPARE_WITH_TIMEOUT(window_state(), shown + disabled_no_bar, long_wait_ms);
    QTest::qWait(2000); // the bus is read again; nothing changes
    samples.clear();
    QTest::qWait(100);
    QTest::keyClick(main_window, Qt::Key_A);
    click_install();
    QTest::qWait(3000);
    const QStringList seen{shown + disabled_no_bar, shown + enabled_no_bar};
    QCOMPARE(samples, seen);
    QCOMPARE(snapshots.filter("DoDownload").size(), 1);
    // The button as it was: A toggles it back.
    QTest::keyClick(main_window, Qt::Key_A);
    QCOMPARE(window_state(), shown + disabled_no_bar);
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
        auto* sampler = new QTimer(main_window);
        QObject::connect(sampler, &QTimer::timeout, sample_window_state);
        sampler->start(10);
        return setup_simulation_config("old_firmware") == 0;
    };
    return program_test_main<WindowE2ETest>(argc, argv, {"-s", "-l"}, hooks);
}

#include "window_e2e_test.moc"
