// The worker loop against the dfu-util simulator (fast progress, short sleeps). Every test has
// its own simulated bus, so tests never see each other's units.

#include "worker/sm_a.h"

#include "dfu/simulator_backend.h"

#include "tests/support/worker_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// An upper bound, not a pause: the QTRY waits end as soon as their condition holds, so the full 20
// seconds pass only when a test is failing.
const int long_wait_ms = 20000;
}

// The tests steer the worker from outside, by changing the simulated bus or setting a request, and
// then compare the names the recorder collected. QObject has to stay the first base, as moc
// requires.
class SmATest : public QObject, protected WorkerFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stop_while_idle();
    void two_units_are_no_unit();
    void unit_that_stays_is_identified_once();
    void unplugged_and_replugged_unit_is_identified_again();
    void unit_swapped_between_scans_is_identified_without_A0();
    void failed_identification_waits_until_removed();
    void download_goes_back_through_A0();
    void verification_goes_back_to_A2_data();
    void verification_goes_back_to_A2();
    void unknown_request_keeps_the_rhythm();
    void request_pending_when_unit_goes_is_dropped();

private:
    // These helpers are not slots, since Qt Test would run each private slot as a test.
    void start_with(const QString& situation);
    void simulate(const QString& action);
    void wait_for_identification(int times = 1);
    void wait_for_passes(const QString& step, int passes);
};

void SmATest::initTestCase()
{
    QVERIFY(prepare_simulator());
}

void SmATest::init()
{
    QVERIFY(set_up_worker());
}

// Runs after every test and every data row. The worker is stopped before the fixture is torn down;
// if it does not stop in time, the check returns and the tear-down is skipped.
void SmATest::cleanup()
{
    QVERIFY(stop_worker(long_wait_ms));
    tear_down_worker();
}

void SmATest::start_with(const QString& situation)
{
    // The bus is set up before the thread starts, so that the first scan already sees the
    // situation.
    simulate(situation);
    worker->start();
}

// A failed check in a helper returns from the helper only: the test is recorded as failed but goes
// on to its next statement.
void SmATest::simulate(const QString& action)
{
    QCOMPARE(setup_simulation_config(action), 0);
}

// The count runs from the start of the test, so waiting for a second identification takes 2, not
// 1.
void SmATest::wait_for_identification(int times)
{
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("DevConn") >= times, long_wait_ms);
}

void SmATest::wait_for_passes(const QString& step, int passes)
{
    // Counts from the moment of the call: with 5 A4 entries recorded and passes 2, the wait ends
    // at 7.
    const int target = recorder->count(step) + passes;
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(step) >= target, long_wait_ms);
}

void SmATest::stop_while_idle()
{
    start_with("no_device");
    wait_for_passes("A1", 3);
    worker->request_stop();
    QVERIFY(worker->wait(long_wait_ms));

    const QStringList names = recorder->names();
    // Idle passes report NoDevConn after A1, so a record ending in A0, A1 shows that the stop took
    // effect before the last pass could report.
    QCOMPARE(names.mid(names.size() - 2), QStringList({"A0", "A1"}));
    QCOMPARE(recorder->count("readingInfo"), 0);
    // Every pass but the last, which stopped at its check, reports that nothing is connected.
    QCOMPARE(recorder->count("NoDevConn"), recorder->count("A1") - 1);
}

void SmATest::two_units_are_no_unit()
{
    start_with("two_units");
    wait_for_passes("A1", 4);
    QCOMPARE(recorder->count("readingInfo"), 0);
    QCOMPARE(recorder->count("A4"), 0);
    // Four A1 entries guarantee only three reports, because the fourth pass may still be running
    // when the wait ends.
    QVERIFY(recorder->count("NoDevConn") >= 3);
}

void SmATest::unit_that_stays_is_identified_once()
{
    start_with("old_firmware");
    wait_for_identification();
    wait_for_passes("A4", 4);

    QCOMPARE(recorder->count("readingInfo"), 1);
    QCOMPARE(recorder->count("DevConn"), 1);
    QCOMPARE(recorder->count("A0"), 1); // only the start
    // Twelve names cover the start, the identification and one rescan. The rescan goes A2,
    // scanning, A4 with no second readingInfo, because the unit is still the same.
    const QStringList first = recorder->names().mid(0, 12);
    QCOMPARE(first, QStringList({"A0", "A1", "NoDevConn", "A2", "scanning", "readingInfo",
                                 "NoDevConn", "DevConn", "A4", "A2", "scanning", "A4"}));
    const DeviceInfo info = worker->current_device_info();
    QVERIFY(info.valid);
    QCOMPARE(info.device_type, quint8(43));
    QCOMPARE(info.FW_revision, QString("B1"));
}

void SmATest::unplugged_and_replugged_unit_is_identified_again()
{
    start_with("old_firmware");
    wait_for_identification();
    simulate("unplug");
    // With a unit present the worker circles between A2 and A4, so new A1 entries prove that it
    // has noticed the removal and the info can be checked.
    wait_for_passes("A1", 2);
    QCOMPARE(worker->current_device_info().valid, false);
    simulate("plug");
    wait_for_identification(2);
    QCOMPARE(recorder->count("readingInfo"), 2);
    QCOMPARE(worker->current_device_info().FW_revision, QString("B1"));
}

// Another unit in place of the first between two scans: the simulator's record of the unit on
// the bus gets a new serial.
void SmATest::unit_swapped_between_scans_is_identified_without_A0()
{
    start_with("old_firmware");
    wait_for_identification();
    const int before = recorder->size();
    // Only the serial is rewritten and the unit's entry stays on the bus, so the worker must
    // notice the new unit without passing through A0.
    QFile serial(bus->path() + "/units/1/serial");
    QVERIFY(serial.open(QIODevice::WriteOnly | QIODevice::Truncate));
    serial.write("4A5B6C7D8E9F\n");
    serial.close();
    wait_for_identification(2);

    const QStringList after = recorder->since(before);
    QCOMPARE(after.count("A0"), 0);
    QCOMPARE(after.mid(after.indexOf("readingInfo"), 3),
             QStringList({"readingInfo", "NoDevConn", "DevConn"}));
}

void SmATest::failed_identification_waits_until_removed()
{
    start_with("otp_upload_fails");
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A7") == 1, long_wait_ms);
    QTest::qWait(300); // many poll periods: the A7 wait must stay silent
    const QStringList names = recorder->names();
    // With no length given, mid() runs to the end of the record, so this also proves that nothing
    // was added during the wait above.
    QCOMPARE(names.mid(names.indexOf("DeviceError")),
             QStringList({"DeviceError", "A7", "scanning"}));
    QCOMPARE(recorder->count("DeviceError"), 1);
    QCOMPARE(recorder->count("DevConn"), 0);
    QVERIFY(!recorder->error_messages().first().isEmpty());

    const int before = recorder->size();
    simulate("unplug");
    wait_for_passes("A1", 2);
    // The first name after the unplugging must be A0: removal is what ends the A7 wait, and it
    // brings no second DeviceError.
    QCOMPARE(recorder->names().at(before), QString("A0"));
    QCOMPARE(recorder->count("DeviceError"), 1);
}

void SmATest::download_goes_back_through_A0()
{
    start_with("old_firmware");
    wait_for_identification();
    const int before = recorder->size();
    worker->set_request(SM_A::download_request);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("FwDownloaded") == 1, long_wait_ms);
    // FwDownloaded alone is too early for the comparison below, which also needs the three names
    // that follow it.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->since(before).contains("NoDevConn"), long_wait_ms);

    QStringList after = recorder->since(before);
    // Ordinary scans may be recorded before the worker picks up the request, so the comparison
    // starts at A5.
    after = after.mid(after.indexOf("A5"), 6);
    QCOMPARE(after, QStringList({"A5", "FwDownloading", "FwDownloaded", "A0", "A1", "NoDevConn"}));
    QCOMPARE(worker->get_request(), int(SM_A::no_request));

    // The unit restarts and comes back holding the carried image.
    wait_for_identification(2);
    QCOMPARE(worker->current_device_info().FW_revision, QString("B2"));
}

// Qt Test pairs this table with the test by name, so the _data suffix must follow the test's exact
// name. Each row gives a bus situation and the verdict it must lead to.
void SmATest::verification_goes_back_to_A2_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("verdict");

    QTest::newRow("carried image") << "current_firmware"
                                   << "FwUploadedMatches";
    QTest::newRow("read-back differs") << "verify_fails"
                                       << "FwUploadedDiffers";
}

void SmATest::verification_goes_back_to_A2()
{
    QFETCH(QString, situation);
    QFETCH(QString, verdict);

    start_with(situation);
    wait_for_identification();
    const int before = recorder->size();
    worker->set_request(SM_A::verify_request);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(verdict) == 1, long_wait_ms);
    // Further A4 passes make sure that the A2 and scanning entries after the verdict are recorded
    // before they are compared.
    wait_for_passes("A4", 2);

    QStringList after = recorder->since(before);
    after = after.mid(after.indexOf("A6"), 5);
    QCOMPARE(after, QStringList({"A6", "FwUploading", verdict, "A2", "scanning"}));
    QCOMPARE(recorder->count("A0"), 1);
    QCOMPARE(recorder->count("DevConn"), 1);
    // The expected verdict was already seen once, so a sum of 1 means that the opposite verdict
    // never came.
    QCOMPARE(recorder->count("FwUploadedMatches") + recorder->count("FwUploadedDiffers"), 1);
}

void SmATest::unknown_request_keeps_the_rhythm()
{
    start_with("old_firmware");
    wait_for_identification();
    worker->set_request(7);
    // Several passes give the worker time to act on the value; neither A5 nor A6 may appear, and
    // no restart through A0.
    wait_for_passes("A4", 4);
    QCOMPARE(recorder->count("A5"), 0);
    QCOMPARE(recorder->count("A6"), 0);
    QCOMPARE(recorder->count("A0"), 1);
}

void SmATest::request_pending_when_unit_goes_is_dropped()
{
    start_with("old_firmware");
    wait_for_identification();
    simulate("unplug");
    // Waits until the worker has noticed the removal, so that the request really arrives while no
    // unit is there.
    wait_for_passes("A1", 1);
    worker->set_request(SM_A::download_request); // a click that came too late
    // One more A1 entry lets the worker meet the request while idle, before the unit is back.
    wait_for_passes("A1", 1);
    simulate("plug");
    wait_for_identification(2);
    // A request that had survived would lead to A5 during these passes.
    wait_for_passes("A4", 3);
    QCOMPARE(recorder->count("A5"), 0);
    QCOMPARE(worker->get_request(), int(SM_A::no_request));
}

// A core application is enough here, so the tests need no display. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SmATest)
#include "sm_a_test.moc"
