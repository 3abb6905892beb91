/*
 * Sends real Qt messages through message_handler and checks the two places they end up: the
 * dialog's text and standard error. init() installs the handler; the tests that need a hub create
 * it in log_hub, and cleanup() restores the earlier handler and deletes what is left. The delivery
 * tests start a StderrCapture after the hub exists, issue messages from the GUI or a worker
 * thread, and compare the outcome. A fatal message ends its process, so that case runs in a helper
 * program.
 */
#include "log/log_window.h"
#include "log/log_window_dialog.h"
#include "tests/log/stderr_capture.h"

#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

enum class Issue
{
    Debug,
    Info,
    Warning,
    Critical
};

// Issues one message through Qt's message functions, as the program's code does.
void issue(Issue kind, const char* text)
{
    switch (kind) {
    case Issue::Debug:
        // The fixed "%s" format keeps a percent sign in the text from being read as a conversion.
        qDebug("%s", text);
        break;
    case Issue::Info:
        qInfo("%s", text);
        break;
    case Issue::Warning:
        qWarning("%s", text);
        break;
    case Issue::Critical:
        qCritical("%s", text);
        break;
    }
}

} // namespace

// Test tables store their cells by metatype, so addColumn<Issue> and QFETCH need this declaration;
// QList<Issue> is covered by it too. The macro must stand at global scope, outside the namespace
// above.
Q_DECLARE_METATYPE(Issue)

class LogWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this pair around each data row, not just each function, so no hub carries over
    // from one row to the next.
    void init();
    void cleanup();

    void gui_thread_message_is_delivered_at_once_data();
    void gui_thread_message_is_delivered_at_once();
    void worker_thread_messages_arrive_in_order_data();
    void worker_thread_messages_arrive_in_order();
    void worker_messages_pending_for_deleted_hub_are_dropped();
    void message_without_hub_is_lost_data();
    void message_without_hub_is_lost();
    void toggle_places_dialog_beside_main_window_data();
    void toggle_places_dialog_beside_main_window();
    void fatal_message_aborts_data();
    void fatal_message_aborts();

private:
    QtMessageHandler previous_ = nullptr;
};

void LogWindowTest::init()
{
    previous_ = qInstallMessageHandler(message_handler);
}

void LogWindowTest::cleanup()
{
    // The earlier handler goes back first, so a message issued while the hub is being destroyed no
    // longer enters message_handler. Where a test has deleted the hub itself, log_hub is null and
    // the delete does nothing.
    qInstallMessageHandler(previous_);
    delete log_hub.data();
}

void LogWindowTest::gui_thread_message_is_delivered_at_once_data()
{
    QTest::addColumn<Issue>("kind");
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QByteArray>("errorLine");
    // The two outputs differ: the dialog shows no prefix for info and capitals for critical, while
    // standard error has the type and the source location on each line. The location reads
    // (null):0, (null) only in a build without Qt's message log context, the default for release
    // builds.
    QTest::newRow("debug") << Issue::Debug << "Debug: abc"
                           << QByteArray("Debug: abc ((null):0, (null))\n");
    QTest::newRow("info") << Issue::Info << "abc" << QByteArray("Info: abc ((null):0, (null))\n");
    QTest::newRow("critical") << Issue::Critical << "CRITICAL: abc"
                              << QByteArray("Critical: abc ((null):0, (null))\n");
}

void LogWindowTest::gui_thread_message_is_delivered_at_once()
{
    QFETCH(Issue, kind);
    QFETCH(QString, paragraph);
    QFETCH(QByteArray, errorLine);
    log_hub = new LogWindow;

    StderrCapture capture;
    issue(kind, "abc");
    // No event is processed: the message must be complete when the call returns.
    const QByteArray written = capture.finish();

    QCOMPARE(log_hub->dialog->text_view->toPlainText(), paragraph);
    QCOMPARE(written, errorLine);
}

void LogWindowTest::worker_thread_messages_arrive_in_order_data()
{
    QTest::addColumn<QList<Issue>>("kinds");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("paragraphs");
    QTest::addColumn<QByteArray>("errorLines");

    QTest::newRow("each type") << QList<Issue>{Issue::Debug, Issue::Info, Issue::Warning,
                                               Issue::Critical}
                               << QStringList{"A0 entered", "scan", "no device", "bad"}
                               << "Debug: A0 entered\nscan\nWarning: no device\nCRITICAL: bad"
                               << QByteArray("Debug: A0 entered ((null):0, (null))\n"
                                             "Info: scan ((null):0, (null))\n"
                                             "Warning: no device ((null):0, (null))\n"
                                             "Critical: bad ((null):0, (null))\n");

    QList<Issue> kinds;
    QStringList texts;
    QStringList paragraphs;
    QByteArray lines;
    // Even numbers are debug and odd ones info: 0 gives the paragraph "Debug: poll 0", 1 gives
    // plain "poll 1" but the error line starts "Info: poll 1". A swapped or missing message
    // therefore breaks both comparisons.
    for (int i = 0; i < 300; ++i) {
        const QString text = QString("poll %1").arg(i);
        kinds << (i % 2 ? Issue::Info : Issue::Debug);
        texts << text;
        paragraphs << (i % 2 ? text : "Debug: " + text);
        lines += (i % 2 ? "Info: " : "Debug: ") + text.toLatin1() + " ((null):0, (null))\n";
    }
    QTest::newRow("many messages") << kinds << texts << paragraphs.join('\n') << lines;
}

void LogWindowTest::worker_thread_messages_arrive_in_order()
{
    QFETCH(QList<Issue>, kinds);
    QFETCH(QStringList, texts);
    QFETCH(QString, paragraphs);
    QFETCH(QByteArray, errorLines);
    log_hub = new LogWindow;

    StderrCapture capture;
    // The lambda borrows kinds and texts by reference; wait() below returns only once the thread
    // has ended, so they outlive its use of them.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < kinds.size(); ++i)
            issue(kinds[i], texts[i].toLatin1().constData());
    }));
    worker->start();
    QVERIFY(worker->wait());
    // Every message has been posted by now; delivering the posted events shows them all.
    QCoreApplication::sendPostedEvents();
    // The capture must end after delivery: a worker's message reaches standard error when its
    // event is handled, not when it is issued.
    const QByteArray written = capture.finish();

    QCOMPARE(log_hub->dialog->text_view->toPlainText(), paragraphs);
    QCOMPARE(written, errorLines);
}

void LogWindowTest::worker_messages_pending_for_deleted_hub_are_dropped()
{
    log_hub = new LogWindow;

    StderrCapture capture;
    std::unique_ptr<QThread> worker(QThread::create([] { qDebug("late"); }));
    worker->start();
    QVERIFY(worker->wait());
    // The worker has ended, so its message is already queued for the hub. Qt discards the events
    // posted to an object when that object is destroyed, which leaves sendPostedEvents() nothing
    // to deliver.
    delete log_hub.data();
    QCoreApplication::sendPostedEvents();

    QCOMPARE(capture.finish(), QByteArray());
}

void LogWindowTest::message_without_hub_is_lost_data()
{
    QTest::addColumn<bool>("hubDeleted");
    // This row relies on cleanup() having deleted any hub of an earlier test; the other one relies
    // on log_hub becoming null by itself when its hub is deleted.
    QTest::newRow("hub never set") << false;
    QTest::newRow("hub deleted") << true;
}

void LogWindowTest::message_without_hub_is_lost()
{
    QFETCH(bool, hubDeleted);
    if (hubDeleted) {
        log_hub = new LogWindow;
        delete log_hub.data();
    }
    QVERIFY(log_hub.isNull());

    StderrCapture capture;
    qWarning("lost");
    QCOMPARE(capture.finish(), QByteArray());
}

void LogWindowTest::toggle_places_dialog_beside_main_window_data()
{
    QTest::addColumn<QRect>("firstPlace");
    QTest::addColumn<QRect>("movedPlace");
    QTest::addColumn<QSize>("userSize");
    QTest::newRow("moved right and up")
        << QRect(100, 120, 665, 517) << QRect(300, 40, 665, 517) << QSize(450, 250);
    // The width changes as well, so the second place must come from the current geometry: 20 + 800
    // - 1 = 819, not 684 as with the old width.
    QTest::newRow("moved left and resized")
        << QRect(400, 300, 665, 517) << QRect(20, 310, 800, 600) << QSize(700, 500);
}

void LogWindowTest::toggle_places_dialog_beside_main_window()
{
    QFETCH(QRect, firstPlace);
    QFETCH(QRect, movedPlace);
    QFETCH(QSize, userSize);
    // Window system chatter must not go through the log window here.
    qInstallMessageHandler(previous_);
    log_hub = new LogWindow;
    LogWindowDialog* dialog = log_hub->dialog;
    QMainWindow main;
    main.setGeometry(firstPlace);
    main.show();
    QVERIFY(!dialog->isVisible());

    log_hub->toggle_visibility(&main);
    QVERIFY(dialog->isVisible());
    // The dialog's left edge lies on the main window's last pixel column: 100 + 665 - 1 = 764 in
    // the first row, with the top at 120. 600 by 400 is the size before any resizing.
    QCOMPARE(dialog->geometry(),
             QRect(firstPlace.left() + firstPlace.width() - 1, firstPlace.top(), 600, 400));

    // The new size has to survive hiding, while the position is worked out again at the next
    // showing.
    dialog->resize(userSize);
    log_hub->toggle_visibility(&main);
    QVERIFY(!dialog->isVisible());

    main.setGeometry(movedPlace);
    log_hub->toggle_visibility(&main);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->geometry(),
             QRect(QPoint(movedPlace.left() + movedPlace.width() - 1, movedPlace.top()), userSize));
}

void LogWindowTest::fatal_message_aborts_data()
{
    QTest::addColumn<QString>("thread");
    QTest::newRow("gui thread") << "gui";
    QTest::newRow("worker thread") << "worker";
}

void LogWindowTest::fatal_message_aborts()
{
    QFETCH(QString, thread);
    QTemporaryDir runtime; // private, so Qt has nothing to say about it on standard error
    QVERIFY(runtime.isValid());
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    helper.setProcessEnvironment(env);
    helper.start(LOG_FATAL_HELPER, {thread});
    QVERIFY(helper.waitForFinished(60000));

    // An abort counts as CrashExit; a helper that merely returned an error code would give
    // NormalExit. The exact comparison after it also fails on any extra line, hence the prepared
    // environment.
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    QCOMPARE(helper.readAllStandardError(), QByteArray("Fatal: boom ((null):0, (null))\n"));
}

QTEST_MAIN(LogWindowTest)
#include "log_window_test.moc"
