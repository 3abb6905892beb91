// The whole program on a desktop (Xvfb with the openbox window manager) in real-device mode
// against the emulated unit, whose downloads are slowed down so that a stop can come in the
// middle of a flash write. Stops from outside (signals to the program and to its process
// group), the quit key and the window manager's close button, while idle and during a
// download; quits at random phases of the worker's poll; a second instance.
#include "tests/support/carried_files.h"
#include "tests/support/emulated_bus.h"
#include "tests/support/stop_lines.h"
#include "tests/support/window_texts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <QTemporaryDir>
#include <QtTest>
#include <limits>

#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace {

const int long_wait_ms = 120000;
const QString window_title = QStringLiteral("Vantelo Firmware Upgrade Tool");
// bwPollTimeout: dfu-util sleeps that long after each block, so a download takes seconds.
const int slow_poll_ms = 80;
// The install button's centre in the window at 96 DPI (design pixels).
const int button_x = 332;
const int button_y = 437;

const QString identified = QStringLiteral("\"SM_A: /sig_DevConn\"");
const QString downloaded = QStringLiteral("\"SM_A: /sig_FwDownloaded\"");
const QString handler_reset = QStringLiteral("Msg-handler reset");
const QString trying = QStringLiteral("Trying to stop sm_A");

QString received(const QString& signal_name)
{
    return "Received " + signal_name + " - stopping as on a quit request";
}

// The lines of the stop, in the order written; every other line is left out.
QStringList stop_lines(const QStringList& lines)
{
    const QStringList kinds{still_writing, download_line, downloaded, handler_reset,  trying,
                            exec_line,     waiting_line,  dtor_line,  terminate_line, busy_line};
    QStringList result;
    for (const QString& line : lines)
        if (kinds.contains(line) || line.startsWith("Received "))
            result << line;
    return result;
}

// X tools run without the emulated bus's preload.
QString run_tool(const QString& program, const QStringList& arguments, int* exit_code = nullptr)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_PRELOAD");
    env.remove("UMOCKDEV_DIR");
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    tool.waitForFinished(30000);
    if (exit_code)
        *exit_code = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// A child that leads a process group of its own, with SIGINT handled by default, as a program
// started from an interactive shell: the terminal's Ctrl-C goes to that group.
class TerminalJob : public QProcess
{
protected:
    void setupChildProcess() override
    {
        setpgid(0, 0);
        signal(SIGINT, SIG_DFL);
    }
};

// One run of the program, with a runtime folder (where its instance lock lies) and a
// temporary folder (where its working directory goes) given by the test. Its messages come on
// standard error, one per line.
class ProgramRun
{
public:
    ProgramRun(const QString& runtime_dir, const QString& temp_dir)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_dir);
        env.insert("TMPDIR", temp_dir);
        env.insert("QT_FONT_DPI", "96");
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VFU_PROGRAM), QStringList());
    }
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    bool wait_for_line(const QString& line, int timeout_ms = long_wait_ms)
    {
        QDeadlineTimer deadline(timeout_ms);
        while (!lines().contains(line)) {
            if (process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            process.waitForReadyRead(50);
        }
        return true;
    }
    bool wait_for_end(int timeout_ms = long_wait_ms)
    {
        const bool ended = process.waitForFinished(timeout_ms);
        lines();
        return ended;
    }
    QStringList lines()
    {
        output += process.readAll();
        return QString::fromLocal8Bit(output).split('\n');
    }
    void signal(int signo) { ::kill(pid_t(process.processId()), signo); }
    void signal_group(int signo) { ::kill(-pid_t(process.processId()), signo); }
    qint64 pid() const { return process.processId(); }
    bool running() const { return process.state() == QProcess::Running; }
    int exit_code() const
    {
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The main window's X id, once it is mapped.
    QString window()
    {
        return run_tool("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                                    QString::number(pid()), "--name", window_title})
            .section('\n', 0, 0);
    }
    void click_install()
    {
        run_tool("xdotool", {"mousemove", "--window", window(), QString::number(button_x),
                             QString::number(button_y), "click", "1"});
    }
    void press_quit_key()
    {
        run_tool("xdotool", {"windowactivate", "--sync", window(), "key", "q"});
    }
    void close_window() { run_tool("wmctrl", {"-i", "-c", window()}); }
    // The window's pixels as the X server holds them.
    QByteArray window_pixels() { return grab(window()); }

    static QByteArray grab(const QString& id)
    {
        QProcess xwd;
        xwd.start("xwd", {"-id", id, "-silent"});
        xwd.waitForFinished(30000);
        return xwd.readAllStandardOutput();
    }

private:
    TerminalJob process;
    QByteArray output;
};

bool window_listed(const QString& title)
{
    return run_tool("wmctrl", {"-l"}).contains(title);
}

} // namespace

class DesktopStopsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void stop_while_idle_data();
    void stop_while_idle();
    void stop_during_download_data();
    void stop_during_download();
    void quit_at_random_phases_of_the_poll();
    void second_instance_ends_at_once();
    void lock_of_a_crashed_run_is_taken_over();

private:
    enum How
    {
        by_signal,
        by_signal_to_group,
        by_quit_key,
        by_close
    };
    void stop(ProgramRun& run, How how, int signo);
    std::unique_ptr<ProgramRun> start_identified(const QString& runtime_dir);
    void check_no_working_dir();
    QByteArray flash();

    QProcess window_manager;
    std::unique_ptr<EmulatedBus> bus;
    std::unique_ptr<QTemporaryDir> scratch;
    QString runtime_dir;
    QString temp_dir;
};

void DesktopStopsTest::initTestCase()
{
    QVERIFY(!carried_image().isEmpty());
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs inside Xvfb only");
    window_manager.start("openbox", QStringList());
    QVERIFY(window_manager.waitForStarted());
    // On a loaded machine the window manager can take many seconds to take over the display.
    int status = 1;
    for (int i = 0; i < 600 && status != 0; ++i) {
        run_tool("wmctrl", {"-m"}, &status);
        if (status != 0)
            QTest::qWait(100);
    }
    QCOMPARE(status, 0);
}

void DesktopStopsTest::cleanupTestCase()
{
    window_manager.terminate();
    window_manager.waitForFinished(10000);
}

void DesktopStopsTest::init()
{
    scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch->isValid());
    runtime_dir = scratch->filePath("runtime");
    temp_dir = scratch->filePath("tmp");
    QVERIFY(QDir().mkpath(runtime_dir));
    QVERIFY(
        QFile::setPermissions(runtime_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(temp_dir));
    bus = std::make_unique<EmulatedBus>();
    QVERIFY(bus->start({"--otp-type", "43", "--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    QVERIFY(bus->ok(QString("set poll-ms %1").arg(slow_poll_ms)));
}

void DesktopStopsTest::cleanup()
{
    bus.reset();
    scratch.reset();
}

// The run once the program has identified the unit; none, after showing what the program
// wrote, when it did not: the caller's QVERIFY then ends the test at once.
std::unique_ptr<ProgramRun> DesktopStopsTest::start_identified(const QString& runtime)
{
    auto run = std::make_unique<ProgramRun>(runtime, temp_dir);
    if (run->wait_for_line(identified))
        return run;
    qWarning().noquote() << "The unit was not identified. The program's output:\n"
                         << run->lines().join('\n');
    return nullptr;
}

void DesktopStopsTest::stop(ProgramRun& run, How how, int signo)
{
    switch (how) {
    case by_signal:
        run.signal(signo);
        break;
    case by_signal_to_group:
        run.signal_group(signo);
        break;
    case by_quit_key:
        run.press_quit_key();
        break;
    case by_close:
        run.close_window();
        break;
    }
}

void DesktopStopsTest::check_no_working_dir()
{
    QCOMPARE(QDir(temp_dir).entryList({"upgrade_*"}, QDir::AllEntries), QStringList());
}

QByteArray DesktopStopsTest::flash()
{
    const QString path = scratch->filePath("flash.bin");
    QFile::remove(path);
    if (!bus->ok(QString("dump-flash %1 %2").arg(path).arg(carried_image().size())))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void DesktopStopsTest::stop_while_idle_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("signo");
    QTest::addColumn<QStringList>("expected");
    const QStringList shutDown{exec_line, waiting_line, dtor_line};
    const QStringList quitRequest = QStringList{handler_reset, trying} + shutDown;
    QTest::newRow("SIGTERM (logout, kill, a service manager)")
        << int(by_signal) << int(SIGTERM) << QStringList{received("SIGTERM")} + quitRequest;
    QTest::newRow("SIGHUP (the terminal is closed)")
        << int(by_signal) << int(SIGHUP) << QStringList{received("SIGHUP")} + quitRequest;
    QTest::newRow("SIGINT (Ctrl-C)")
        << int(by_signal) << int(SIGINT) << QStringList{received("SIGINT")} + quitRequest;
    QTest::newRow("quit key") << int(by_quit_key) << 0 << quitRequest;
    // The end of the event loop alone: the message handler stays until the program ends.
    QTest::newRow("close button of the window manager") << int(by_close) << 0 << shutDown;
}

void DesktopStopsTest::stop_while_idle()
{
    QFETCH(int, how);
    QFETCH(int, signo);
    QFETCH(QStringList, expected);
    auto run = start_identified(runtime_dir);
    QVERIFY(run);
    QVERIFY(run->running());

    stop(*run, How(how), signo);
    QVERIFY(run->wait_for_end());
    QCOMPARE(run->exit_code(), 0);
    QCOMPARE(stop_lines(run->lines()), expected);
    check_no_working_dir();
}

void DesktopStopsTest::stop_during_download_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("signo");
    QTest::addColumn<QString>("receivedLine"); // empty when no signal is involved

    QTest::newRow("SIGTERM") << int(by_signal) << int(SIGTERM) << received("SIGTERM");
    QTest::newRow("SIGHUP") << int(by_signal) << int(SIGHUP) << received("SIGHUP");
    QTest::newRow("SIGINT") << int(by_signal) << int(SIGINT) << received("SIGINT");
    // Ctrl-C in the terminal the program was started from: dfu-util must not get it.
    QTest::newRow("SIGINT to the process group (Ctrl-C in a terminal)")
        << int(by_signal_to_group) << int(SIGINT) << received("SIGINT");
    QTest::newRow("quit key") << int(by_quit_key) << 0 << QString();
    QTest::newRow("close button of the window manager") << int(by_close) << 0 << QString();
}

// The window stays up, repaints (the progress bar moves) and says why; a second request changes
// nothing; the program ends once the whole image is written, without a verification.
void DesktopStopsTest::stop_during_download()
{
    QFETCH(int, how);
    QFETCH(int, signo);
    QFETCH(QString, receivedLine);
    auto run = start_identified(runtime_dir);
    QVERIFY(run);
    QVERIFY(run->running());
    const int blocks_before = bus->status("blocks").toInt();
    run->click_install();
    QTRY_VERIFY_WITH_TIMEOUT(bus->status("blocks").toInt() > blocks_before + 5, long_wait_ms);

    stop(*run, How(how), signo);
    QVERIFY(run->wait_for_line(still_writing));
    QVERIFY(!run->lines().contains(downloaded)); // the stop came during the write
    QVERIFY(window_listed(window_title));
    const QByteArray before = run->window_pixels();
    QTest::qWait(2000); // the bar moves by a step every 600 ms
    QVERIFY(run->running());
    QVERIFY(window_listed(window_title));
    QVERIFY(!before.isEmpty());
    const QByteArray after = run->window_pixels();
    QVERIFY(after != before);
    stop(*run, How(how), signo);

    QVERIFY(run->wait_for_end());
    QCOMPARE(run->exit_code(), 0);
    QStringList actual = stop_lines(run->lines());
    QStringList expected{still_writing, download_line, downloaded};
    if (how != by_close)
        expected << handler_reset << trying;
    expected << exec_line << waiting_line << dtor_line;
    if (!receivedLine.isEmpty()) {
        // The second signal is seen, whenever it came, and changes nothing.
        QCOMPARE(actual.count(receivedLine), 2);
        actual.removeAt(actual.lastIndexOf(receivedLine));
        expected.prepend(receivedLine);
    }
    QCOMPARE(actual, expected);
    QVERIFY(run->lines().filter("Uploaded FW").isEmpty());
    QCOMPARE(flash(), carried_image());
    check_no_working_dir();
}

// The worker sleeps between its listings; a quit at any point ends it without terminating it.
void DesktopStopsTest::quit_at_random_phases_of_the_poll()
{
    // VFU_TEST_SEED replays the waits of a run that failed.
    bool given = false;
    int seed = qEnvironmentVariableIntValue("VFU_TEST_SEED", &given);
    if (!given)
        seed = QRandomGenerator::global()->bounded(std::numeric_limits<int>::max());
    QRandomGenerator random{quint32(seed)};
    qInfo().noquote() << QString("Random waits from seed %1 (replay: VFU_TEST_SEED=%1)").arg(seed);
    for (int i = 0; i < 8; ++i) {
        auto run = start_identified(runtime_dir);
        QVERIFY(run);
        QVERIFY(run->running());
        QTest::qWait(random.bounded(1500));
        run->press_quit_key();
        QVERIFY(run->wait_for_end());
        QCOMPARE(run->exit_code(), 0);
        const QStringList lines = run->lines();
        QVERIFY2(!lines.contains(terminate_line) && !lines.contains(busy_line),
                 qPrintable(lines.join('\n')));
        check_no_working_dir();
    }
}

// The second start says so and ends without a single dfu-util run; the first goes on.
void DesktopStopsTest::second_instance_ends_at_once()
{
    auto first = start_identified(runtime_dir);
    QVERIFY(first);
    QVERIFY(first->running());

    ProgramRun second(runtime_dir, temp_dir);
    QVERIFY(second.wait_for_line(already_running));
    const QString box = run_tool("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                                             QString::number(second.pid())})
                            .section('\n', 0, 0);
    run_tool("xdotool", {"windowactivate", "--sync", box, "key", "Return"});
    QVERIFY(second.wait_for_end());
    QVERIFY(second.exit_code() != 0);
    QCOMPARE(second.lines().filter("Start ").join('\n'), QString());
    QCOMPARE(second.lines().filter("execution test").join('\n'), QString());

    QVERIFY(first->running());
    first->press_quit_key();
    QVERIFY(first->wait_for_end());
    QCOMPARE(first->exit_code(), 0);
    check_no_working_dir();
}

void DesktopStopsTest::lock_of_a_crashed_run_is_taken_over()
{
    {
        auto crashed = start_identified(runtime_dir);
        QVERIFY(crashed);
        QVERIFY(crashed->running());
        crashed->signal(SIGKILL);
        QVERIFY(crashed->wait_for_end());
    }
    auto next = start_identified(runtime_dir);
    QVERIFY(next);
    QVERIFY(next->running());
    next->press_quit_key();
    QVERIFY(next->wait_for_end());
    QCOMPARE(next->exit_code(), 0);
}

QTEST_GUILESS_MAIN(DesktopStopsTest)
#include "desktop_stops_test.moc"
