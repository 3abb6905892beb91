// The unit vanishes at each step of the upgrade flow: worker and flow machine together
// against the dfu-util simulator. Wherever it goes, the flow must end in B1, with nothing left
// of the unit in the flow's record or in the worker's pending request.

#include "flow/sm_b.h"
#include "worker/sm_a.h"

#include "base/work_dir.h"
#include "device/fw_info.h"
#include "dfu/simulator_backend.h"

#include "tests/support/worker_fixture.h"

#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {
const int long_wait_ms = 30000;
}

class UnitVanishesTest : public QObject, protected WorkerFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unit_vanishes_data();
    void unit_vanishes();

private:
    QState* state_named(const QString& name) const;
    QString state() const;
    void simulate(const QString& action) { QCOMPARE(setup_simulation_config(action), 0); }
    void unplug_once();

    std::unique_ptr<SM_B> flow;
    QStringList visited;
    // Set by whichever thread pulls the unit; the second attempt does nothing.
    std::atomic<bool> unplugged{false};
    std::atomic<int> unplug_result{-1};
};

void UnitVanishesTest::initTestCase()
{
    QVERIFY(prepare_simulator());
}

void UnitVanishesTest::init()
{
    QVERIFY(set_up_worker());
    const FW_Info desired = desired_FW_info(work_file_path(firmware_bin));
    flow = std::make_unique<SM_B>(worker.get(), desired.product.type, desired.revision);
    visited.clear();
    unplugged = false;
    unplug_result = -1;
    for (QState* s :
         {flow->B1, flow->B2, flow->B3, flow->B4, flow->B5, flow->B6, flow->B7, flow->B8, flow->B9})
        connect(s, &QState::entered, this, [this, s] { visited << s->objectName().left(2); });
    connect(flow.get(), &QStateMachine::started, worker.get(), [this] { worker->start(); });
}

void UnitVanishesTest::cleanup()
{
    flow->stop();
    QVERIFY(stop_worker(long_wait_ms));
    flow.reset(); // the flow holds the worker, so it goes first
    tear_down_worker();
}

QState* UnitVanishesTest::state_named(const QString& name) const
{
    for (QState* s :
         {flow->B1, flow->B2, flow->B3, flow->B4, flow->B5, flow->B6, flow->B7, flow->B8, flow->B9})
        if (s->objectName().startsWith(name + ':'))
            return s;
    return nullptr;
}

QString UnitVanishesTest::state() const
{
    const auto states = flow->configuration();
    return states.isEmpty() ? QString() : (*states.begin())->objectName().left(2);
}

// Runs in the GUI thread or in the worker thread, so it records its result for the test.
void UnitVanishesTest::unplug_once()
{
    if (!unplugged.exchange(true))
        unplug_result = setup_simulation_config("unplug");
}

void UnitVanishesTest::unit_vanishes_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("clickIn");    // where the user presses the install button
    QTest::addColumn<QString>("goneIn");     // the flow's state when the unit goes
    QTest::addColumn<QString>("workerStep"); // if set: the unit goes as the worker enters it
    QTest::addColumn<QStringList>("after");  // the states that the loss leads to

    QTest::newRow("B2") << "old_firmware"
                        << ""
                        << "B2"
                        << "" << QStringList{"B1"};
    QTest::newRow("B3") << "old_firmware"
                        << "B2"
                        << "B3"
                        << "" << QStringList{"B1"};
    // The worker verifies before it scans again: the read-back cannot be made (B5, no claim of
    // a difference), then the loss shows.
    QTest::newRow("B4") << "current_firmware"
                        << ""
                        << "B4"
                        << "A6" << QStringList{"B5", "B1"};
    QTest::newRow("B6") << "current_firmware"
                        << ""
                        << "B6"
                        << "" << QStringList{"B1"};
    QTest::newRow("B7") << "verify_fails"
                        << "B2"
                        << "B7"
                        << "" << QStringList{"B1"};
    QTest::newRow("B8") << "other_product"
                        << ""
                        << "B8"
                        << "" << QStringList{"B1"};
    QTest::newRow("B9") << "blank_otp"
                        << ""
                        << "B9"
                        << "" << QStringList{"B1"};
}

void UnitVanishesTest::unit_vanishes()
{
    QFETCH(QString, situation);
    QFETCH(QString, clickIn);
    QFETCH(QString, goneIn);
    QFETCH(QString, workerStep);
    QFETCH(QStringList, after);

    if (!clickIn.isEmpty())
        connect(state_named(clickIn), &QState::entered, flow.get(),
                [this] { QTimer::singleShot(0, flow.get(), &SM_B::do_download); });
    if (workerStep == "A6") // in the worker thread, before the read-back starts
        connect(worker.get(), &SM_A::sig_A6_entered, [this] { unplug_once(); });
    else
        connect(state_named(goneIn), &QState::entered, this, [this] { unplug_once(); });

    simulate(situation);
    flow->start();
    QTRY_COMPARE_WITH_TIMEOUT(unplug_result.load(), 0, long_wait_ms);
    QTRY_COMPARE_WITH_TIMEOUT(state(), QString("B1"), long_wait_ms);

    // A few more idle passes: the flow stays in B1 and nothing of the unit remains.
    const int passes = recorder->count("A1") + 3;
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("A1") >= passes, long_wait_ms);
    QCOMPARE(visited.count(goneIn), 1);
    QCOMPARE(visited.mid(visited.indexOf(goneIn) + 1), after);
    QCOMPARE(flow->connected_device.valid, false);
    QCOMPARE(worker->get_request(), int(SM_A::no_request));
}

QTEST_GUILESS_MAIN(UnitVanishesTest)
#include "unit_vanishes_test.moc"
