// A stop request in each step of the worker, against the dfu-util simulator. The request is
// made from the worker's own thread the moment the worker announces the step, so each row
// stops the loop at exactly that point; the row then tells where run ends.

#include "worker/sm_a.h"

#include "dfu/simulator_backend.h"

#include "tests/support/worker_fixture.h"

#include <QtTest>

namespace {

const int long_wait_ms = 30000;

using WorkerSignal = void (SM_A::*)();

// The worker's announcements that a row can stop at, by the recorder's short names.
WorkerSignal worker_signal(const QString& name)
{
    static const QMap<QString, WorkerSignal> signals_by_name{
        {"A1", &SM_A::sig_A1_entered},
        {"NoDevConn", &SM_A::sig_NoDevConn},
        {"scanning", &SM_A::sig_scanning},
        {"A4", &SM_A::sig_A4_entered},
        {"FwDownloading", &SM_A::sig_FwDownloading},
        {"FwUploading", &SM_A::sig_FwUploading},
        {"A7", &SM_A::sig_A7_entered}};
    return signals_by_name.value(name);
}

} // namespace

class WorkerStopsTest : public QObject, protected WorkerFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stop_request_data();
    void stop_request();
    void stop_wakes_a_sleep_data();
    void stop_wakes_a_sleep();

private:
    void simulate(const QString& action) { QCOMPARE(setup_simulation_config(action), 0); }
};

void WorkerStopsTest::initTestCase()
{
    QVERIFY(prepare_simulator());
}

void WorkerStopsTest::init()
{
    QVERIFY(set_up_worker());
}

void WorkerStopsTest::cleanup()
{
    worker->request_stop();
    simulate("unplug"); // a faulty unit that stayed would hold the worker in its wait
    QVERIFY(worker->wait(long_wait_ms));
    tear_down_worker();
}

void WorkerStopsTest::stop_request_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("request");      // what the flow asks for once the unit is identified
    QTest::addColumn<QString>("stopAt");   // the announcement on which the stop is requested
    QTest::addColumn<QStringList>("tail"); // the last announcements of run

    QTest::newRow("A1, at its stop check") << "no_device" << 0 << "A1" << QStringList{"A0", "A1"};
    QTest::newRow("A1, idle sleep without a unit")
        << "no_device" << 0 << "NoDevConn"
        << QStringList{"NoDevConn", "A2", "scanning", "A0", "A1"};
    // A unit found by the scan that was under way is still read completely.
    QTest::newRow("A2, scan that finds a new unit")
        << "old_firmware" << 0 << "scanning"
        << QStringList{"scanning", "readingInfo", "NoDevConn", "DevConn", "A4"};
    // The stop check comes before the request is taken: the download never starts.
    QTest::newRow("A4, polling with a download pending")
        << "old_firmware" << int(SM_A::download_request) << "A4"
        << QStringList{"NoDevConn", "DevConn", "A4"};
    QTest::newRow("A5, during a download")
        << "old_firmware" << int(SM_A::download_request) << "FwDownloading"
        << QStringList{"A5", "FwDownloading", "FwDownloaded", "A0", "A1"};
    QTest::newRow("A6, during a verification")
        << "current_firmware" << int(SM_A::verify_request) << "FwUploading"
        << QStringList{"A6", "FwUploading", "FwUploadedMatches", "A2", "scanning", "A4"};
    // The faulty unit stays connected: the stop alone ends the wait.
    QTest::newRow("A7, waiting with a faulty unit")
        << "otp_upload_fails" << 0 << "A7" << QStringList{"A7", "scanning", "A0", "A1"};
}

void WorkerStopsTest::stop_request()
{
    QFETCH(QString, situation);
    QFETCH(int, request);
    QFETCH(QString, stopAt);
    QFETCH(QStringList, tail);

    // Both run directly in the worker thread, at the exact point of the announcement.
    SM_A* w = worker.get();
    connect(w, &SM_A::sig_DevConn, [w, request] { w->set_request(request); });
    connect(w, worker_signal(stopAt), [w] { w->request_stop(); });
    simulate(situation);
    worker->start();

    QVERIFY(worker->wait(long_wait_ms));

    const QStringList names = recorder->names();
    QCOMPARE(names.mid(names.size() - tail.size()), tail);
    QCOMPARE(recorder->count(stopAt), 1);
}

// The sleep in a row lasts ten minutes: a worker that ends within the test's wait was woken by
// the stop request that came from another thread while it slept.
void WorkerStopsTest::stop_wakes_a_sleep_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("sleepsAfter"); // the announcement after which the worker sleeps
    QTest::addColumn<bool>("longIdleSleep");  // else the poll sleep is the long one

    QTest::newRow("idle sleep without a unit") << "no_device"
                                               << "NoDevConn" << true;
    QTest::newRow("poll sleep with an identified unit") << "old_firmware"
                                                        << "A4" << false;
    QTest::newRow("A7 wait with a faulty unit") << "otp_upload_fails"
                                                << "A7" << false;
}

void WorkerStopsTest::stop_wakes_a_sleep()
{
    QFETCH(QString, situation);
    QFETCH(QString, sleepsAfter);
    QFETCH(bool, longIdleSleep);
    const unsigned long ten_minutes_ms = 600000;
    if (longIdleSleep)
        worker->idle_sleep_ms = ten_minutes_ms;
    else
        worker->poll_sleep_ms = ten_minutes_ms;
    first_pass = false; // the idle sleep comes before the first scan too
    simulate(situation);
    worker->start();

    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(sleepsAfter) >= 1, long_wait_ms);
    worker->request_stop();
    QVERIFY(worker->wait(long_wait_ms));
}

QTEST_GUILESS_MAIN(WorkerStopsTest)
#include "worker_stops_test.moc"
