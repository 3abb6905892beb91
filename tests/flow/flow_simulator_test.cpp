// The whole flow, worker and flow machine together, against the dfu-util simulator, without a
// window: the roads that a user's unit takes.

#include "flow/sm_b.h"
#include "worker/sm_a.h"

#include "base/work_dir.h"
#include "device/fw_info.h"
#include "dfu/simulator_backend.h"

#include "tests/support/simulated_bus.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
const int long_wait_ms = 30000;
}

// Each test gets a new bus directory, worker and flow from init, sets the scene with start_with,
// then follows the flow through state() and the visited list. B1 and B2 occur both as state names
// and as firmware revisions; the two have nothing to do with each other.
class FlowSimulatorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void upgrade_from_older_firmware();
    void failed_verification_then_install_again();
    void carried_firmware_is_verified_without_a_click();
    void units_the_flow_cannot_upgrade_data();
    void units_the_flow_cannot_upgrade();

private:
    void start_with(const QString& situation);
    QString state() const;
    void wait_for_state(const QString& name);
    void simulate(const QString& action) { QCOMPARE(setup_simulation_config(action), 0); }

    // Members are destroyed in reverse order of declaration, which gives the same order as
    // cleanup: flow, worker, bus.
    std::unique_ptr<QTemporaryDir> bus;
    std::unique_ptr<SM_A> worker;
    std::unique_ptr<SM_B> flow;
    // Every state entered, in order, including short-lived ones that polling state() could miss.
    QStringList visited;
};

void FlowSimulatorTest::initTestCase()
{
    install_simulator(true);
    QVERIFY(extract_resources({firmware_bin}, true));
    // The upgrade test expects the unit to end at this revision, so other carried firmware stops
    // the run here.
    QCOMPARE(desired_FW_info(work_file_path(firmware_bin)).revision, QString("B2"));
}

void FlowSimulatorTest::init()
{
    bus = own_simulated_bus();
    QVERIFY(bus->isValid());
    worker = fast_worker();
    const FW_Info desired = desired_FW_info(work_file_path(firmware_bin));
    flow = std::make_unique<SM_B>(worker.get(), desired.product.type, desired.revision);
    visited.clear();
    for (QState* s :
         {flow->B1, flow->B2, flow->B3, flow->B4, flow->B6, flow->B7, flow->B8, flow->B9})
        connect(s, &QState::entered, this, [this, s] { visited << s->objectName().left(2); });
    // The machine emits started once it is in its initial state, so the worker announces nothing
    // before the flow can react.
    connect(flow.get(), &QStateMachine::started, worker.get(), [this] { worker->start(); });
}

void FlowSimulatorTest::cleanup()
{
    flow->stop();
    worker->request_stop();
    // The thread has to end before its object is destroyed. The flow was given a plain pointer to
    // the worker, so it is released first.
    QVERIFY(worker->wait(long_wait_ms));
    flow.reset();
    worker.reset();
    bus.reset();
}

void FlowSimulatorTest::start_with(const QString& situation)
{
    simulate(situation);
    flow->start();
}

QString FlowSimulatorTest::state() const
{
    const auto states = flow->configuration();
    // The configuration is empty until the machine has started; after that the first two
    // characters of the name identify the state.
    return states.isEmpty() ? QString() : (*states.begin())->objectName().left(2);
}

void FlowSimulatorTest::wait_for_state(const QString& name)
{
    QTRY_COMPARE_WITH_TIMEOUT(state(), name, long_wait_ms);
}

void FlowSimulatorTest::upgrade_from_older_firmware()
{
    start_with("old_firmware");
    wait_for_state("B2");
    QCOMPARE(flow->connected_device.FW_revision, QString("B1"));

    flow->do_download();
    wait_for_state("B6");
    // The second B1 is the unit dropping off the bus after the download; it returns with the
    // desired revision and so goes to B4 instead of B2.
    QCOMPARE(visited, QStringList({"B1", "B2", "B3", "B1", "B4", "B6"}));
    QCOMPARE(flow->connected_device.FW_revision, QString("B2"));
}

void FlowSimulatorTest::failed_verification_then_install_again()
{
    start_with("verify_fails");
    wait_for_state("B2");
    flow->do_download();
    wait_for_state("B7");
    QCOMPARE(visited, QStringList({"B1", "B2", "B3", "B1", "B4", "B7"}));

    flow->do_download();
    // The first attempt left one B3 and one B4 in the list, so a count of 2 proves a new visit
    // even if the flow has already moved on.
    QTRY_VERIFY_WITH_TIMEOUT(visited.count("B3") == 2, long_wait_ms);
    QTRY_VERIFY_WITH_TIMEOUT(visited.count("B4") == 2, long_wait_ms);
}

void FlowSimulatorTest::carried_firmware_is_verified_without_a_click()
{
    // The spy has to exist before the flow starts, or an early click signal would go uncounted.
    QSignalSpy clicks(flow.get(), &SM_B::sig_DoDownload);
    start_with("current_firmware");
    wait_for_state("B6");
    QCOMPARE(visited, QStringList({"B1", "B4", "B6"}));
    QCOMPARE(clicks.count(), 0);
}

void FlowSimulatorTest::units_the_flow_cannot_upgrade_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("deviceType");

    QTest::newRow("other product") << "other_product"
                                   << "B8" << 3;
    QTest::newRow("blank OTP") << "blank_otp"
                               << "B9" << 0;
}

void FlowSimulatorTest::units_the_flow_cannot_upgrade()
{
    QFETCH(QString, situation);
    QFETCH(QString, target);
    QFETCH(int, deviceType);

    start_with(situation);
    wait_for_state(target);
    QCOMPARE(int(flow->connected_device.device_type), deviceType);

    // Unplugging brings the flow back to B1.
    simulate("unplug");
    wait_for_state("B1");
}

QTEST_GUILESS_MAIN(FlowSimulatorTest)
#include "flow_simulator_test.moc"
