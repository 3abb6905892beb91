// The program ends while the worker is busy: with a tool that hangs, during a download, during
// a verification and while a faulty unit holds the worker in its wait. The worker and the flow
// are set up as start-up makes them, and shut_down itself ends them; it must return, and the
// worker must end without its thread being terminated.

#include "app/program_stop.h"
#include "app/startup.h"

#include "base/work_dir.h"
#include "device/fw_info.h"
#include "dfu/process_runner.h"
#include "dfu/simulator_backend.h"
#include "flow/sm_b.h"
#include "worker/sm_a.h"

#include "log/log_window.h"
#include "log/log_window_dialog.h"

#include "tests/support/command_table_guard.h"
#include "tests/support/log_capture.h"
#include "tests/support/stop_lines.h"
#include "tests/support/worker_recorder.h"
#include <QTextBrowser>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const int long_wait_ms = 30000;
const QString hung_tool = QStringLiteral(HELPER_HUNG_TOOL);

// The beginning of the exit line of a run of command, as the runner writes it; every
// command but the listing selects the simulated unit by its serial.
QString exit_line_start(int command, const QStringList& extra)
{
    const CommandLine entry = command_table.value(command);
    const QString serial = command == cmd_list ? QString() : QStringLiteral("3276365E3336");
    QString text;
    QDebug(&text) << "Exit with" << -1 << "from" << program_path(entry.program)
                  << with_unit_selection(entry.arguments, serial) + extra << "returned:";
    return text;
}

} // namespace

class ShutdownFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void quit_while_busy_data();
    void quit_while_busy();
    void worker_lines_at_the_end_reach_the_log_window();

private:
    void set_up_as_start_up_does(bool fastProgress, int hungCommand);

    CommandTableGuard table;
    std::unique_ptr<QTemporaryDir> bus;
    std::unique_ptr<WorkerRecorder> recorder;
};

void ShutdownFaultsTest::initTestCase()
{
    QVERIFY(extract_resources({firmware_bin}, true));
}

void ShutdownFaultsTest::init()
{
    bus = std::make_unique<QTemporaryDir>();
    QVERIFY(bus->isValid());
    qputenv("DFU_SIMULATOR_STATE", bus->path().toLocal8Bit());
}

// A row that failed before shut_down ran leaves the worker behind; end it here.
void ShutdownFaultsTest::cleanup()
{
    if (sm_a) {
        sm_b->stop();
        sm_a->request_stop();
        setup_simulation_config("unplug");
        kill_running_command();
        QVERIFY(sm_a->wait(long_wait_ms));
        delete sm_a;
        sm_a = nullptr;
        delete sm_b;
        sm_b = nullptr;
    }
    recorder.reset();
    table.restore();
    bus.reset();
}

// The worker with the sleeps that start-up gives it, and the flow that starts it.
void ShutdownFaultsTest::set_up_as_start_up_does(bool fastProgress, int hungCommand)
{
    install_simulator(fastProgress);
    if (hungCommand >= 0)
        command_table[hungCommand] = {hung_tool, {}};
    sm_a = new SM_A(work_file_path(firmware_bin), work_file_path(uploaded_FW),
                    work_identification_files(), nullptr);
    sm_a->poll_sleep_ms = 1000;
    sm_a->idle_sleep_ms = 500;
    recorder = std::make_unique<WorkerRecorder>(sm_a);
    const FW_Info desired = desired_FW_info(work_file_path(firmware_bin));
    sm_b = new SM_B(sm_a, desired.product.type, desired.revision);
    QObject::connect(sm_b, &QStateMachine::started, [] { sm_a->start(); });
}

void ShutdownFaultsTest::quit_while_busy_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("fastProgress");
    QTest::addColumn<int>("hungCommand"); // the command that the hanging tool stands in for
    QTest::addColumn<bool>("click");      // the user starts the upgrade in B2
    QTest::addColumn<QString>("busyAt");  // the worker's announcement after which we quit
    QTest::addColumn<int>("endedRun");    // the command whose run shut_down ends, or -1
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("verdict"); // the worker's verification line, if any

    const QString firmware = work_file_path(firmware_bin);
    QTest::newRow("hung listing") << "no_device" << true << int(cmd_list) << false << "scanning"
                                  << int(cmd_list) << QStringList() << "";
    // The download takes about 8 s, longer than shut_down's bound; it is let finish, since a
    // flash write that is cut off leaves the unit without firmware.
    QTest::newRow("download") << "old_firmware" << false << -1 << true << "FwDownloading" << -1
                              << QStringList() << "";
    // A verification ends well within the bound: the worker reaches its stop check.
    QTest::newRow("verification") << "current_firmware" << false << -1 << false << "FwUploading"
                                  << -1 << QStringList() << "Uploaded FW matches";
    const QString read_back = QStringLiteral("0x08000000:%1").arg(QFileInfo(firmware).size());
    QTest::newRow("verification with a hung read-back")
        << "current_firmware" << false << int(cmd_upload_FW) << false << "FwUploading"
        << int(cmd_upload_FW) << QStringList{"-s", read_back, "-U", work_file_path(uploaded_FW)}
        << "Uploaded FW could not be read";
    // The worker sleeps and lists the bus in turn; the stop wakes its sleep, so it ends without
    // a run being ended.
    QTest::newRow("faulty unit kept connected")
        << "otp_upload_fails" << false << -1 << false << "A7" << -1 << QStringList() << "";
}

void ShutdownFaultsTest::quit_while_busy()
{
    QFETCH(QString, situation);
    QFETCH(bool, fastProgress);
    QFETCH(int, hungCommand);
    QFETCH(bool, click);
    QFETCH(QString, busyAt);
    QFETCH(int, endedRun);
    QFETCH(QStringList, extra);
    QFETCH(QString, verdict);

    set_up_as_start_up_does(fastProgress, hungCommand);
    if (click)
        QObject::connect(sm_b->B2, &QState::entered, sm_b,
                         [] { QTimer::singleShot(0, sm_b, &SM_B::do_download); });
    QCOMPARE(setup_simulation_config(situation), 0);
    sm_b->start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(busyAt) >= 1, long_wait_ms);

    LogCapture log;
    QCOMPARE(shut_down(0), 0);
    QVERIFY(sm_a == nullptr);
    QVERIFY(sm_b == nullptr);

    const QStringList lines = log.lines();
    QStringList own{exec_line, waiting_line};
    if (busyAt == "FwDownloading")
        own << download_line;
    if (endedRun >= 0)
        own << busy_line;
    own << dtor_line;
    const QStringList shutdown_lines{exec_line, waiting_line, download_line,
                                     busy_line, dtor_line,    terminate_line};
    QStringList written;
    for (const QString& line : lines)
        if (shutdown_lines.contains(line))
            written << line;
    QCOMPARE(written.join('\n'), own.join('\n'));

    if (endedRun >= 0) {
        // The run that was ended shows up as a crash of the tool, after the warning.
        const QString start = exit_line_start(endedRun, extra);
        const auto ended = std::find_if(lines.begin(), lines.end(),
                                        [&](const QString& l) { return l.startsWith(start); });
        QVERIFY2(ended != lines.end(), qPrintable(lines.join('\n')));
        QVERIFY(lines.indexOf(busy_line) < int(ended - lines.begin()));
    }
    if (!verdict.isEmpty())
        QVERIFY(lines.contains(verdict));
    if (busyAt == "FwDownloading") {
        // The whole image was written: the tool ended on its own, with success.
        QCOMPARE(recorder->count("FwDownloaded"), 1);
        const QString failed = exit_line_start(cmd_download_FW, {work_file_path(firmware_bin)});
        QVERIFY2(lines.filter(failed).isEmpty(), qPrintable(lines.join('\n')));
    }
}

// The worker's last lines (here the exit line of the listing that shut_down ends) come after
// the event loop has ended; they must still reach the log window, and standard error with it,
// before the line of the worker's destructor.
void ShutdownFaultsTest::worker_lines_at_the_end_reach_the_log_window()
{
    log_hub = new LogWindow(nullptr);
    qInstallMessageHandler(message_handler);
    set_up_as_start_up_does(true, cmd_list);
    QCOMPARE(setup_simulation_config("no_device"), 0);
    sm_b->start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("scanning") >= 1, long_wait_ms);

    QCOMPARE(shut_down(0), 0);
    qInstallMessageHandler(nullptr);
    const QString text = log_hub->dialog->text_view->toPlainText();
    delete log_hub;
    const int exit_at = text.indexOf(exit_line_start(cmd_list, {}));
    QVERIFY2(exit_at >= 0, qPrintable(text));
    // In the order written: the worker had ended before its object was deleted.
    QVERIFY2(exit_at < text.indexOf(dtor_line), qPrintable(text));
}

QTEST_MAIN(ShutdownFaultsTest)
#include "shutdown_faults_test.moc"
