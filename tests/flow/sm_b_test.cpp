// The upgrade flow against a stand-in worker whose thread never runs: the test emits the
// worker's signals itself and chooses the unit that it announces to the guards.

#include "flow/sm_b.h"
#include "worker/sm_a.h"

#include "tests/support/log_capture.h"
#include "tests/support/stdout_capture.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Drives the state machine through its states by emitting worker signals, then checks the state
// reached, the signals and log lines on the way, and the request left with the worker. A new
// worker and flow are made before each test and share no state with the next. Tests bring the flow
// to B1 or further first and act from there, because a signal that arrives in the wrong state is
// ignored. Transitions run through the event loop, so a state is polled for after each step, and a
// fixed wait is used where nothing may change.
const quint8 expected_type = 43;
// This is a firmware revision, although the flow has a state called B2 too. A unit with revision
// "B2" goes to state B4; one of the expected type with another revision, such as "B1", goes to
// state B2.
const QString desired_revision = QStringLiteral("B2");

class StandInWorker : public SM_A
{
public:
    StandInWorker() : SM_A("firmware.bin", "uploaded_FW.bin", {}) {}
};

// Builds a unit that was read completely. The type fills the low byte of the product word and the
// upper 24 bits stay set: type 43 (0x2B) gives 0xFFFFFF2B.
DeviceInfo record(quint8 type, const QString& revision)
{
    DeviceInfo info;
    info.valid = true;
    info.device_type = type;
    info.otp.valid = true;
    info.otp.product = ProductInfo(0xFFFFFF00u | type);
    info.FW_revision = revision;
    return info;
}

// Type, revision and otp.valid keep their defaults, so the blank flag is what sets this unit
// apart.
DeviceInfo blank_record()
{
    DeviceInfo info;
    info.valid = true;
    info.otp.blank = true;
    return info;
}

} // namespace

// QTest::addColumn and QFETCH need DeviceInfo as a metatype. The macro has to stand outside any
// namespace and before the first use.
Q_DECLARE_METATYPE(DeviceInfo)

class SmBTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void routes_identified_unit_data();
    void routes_identified_unit();
    void ignores_signals_without_transition_data();
    void ignores_signals_without_transition();
    void leaving_B1_refreshes_connected_device();
    void signals_and_lines_on_the_way_to_B2();
    void B9_has_no_entered_line();
    void requests_download_and_verification();
    void upgrade_round_trip();

private:
    QString current_state() const;
    void start_in_B1();
    void connect_unit(const DeviceInfo& info);
    void drive_to(const QString& state);

    // Declared before the flow, so it is also destroyed after it, in the same order as in
    // cleanup().
    std::unique_ptr<StandInWorker> worker;
    std::unique_ptr<SM_B> flow;
};

void SmBTest::init()
{
    worker = std::make_unique<StandInWorker>();
    flow = std::make_unique<SM_B>(worker.get(), expected_type, desired_revision);
}

void SmBTest::cleanup()
{
    // The flow was given a plain pointer to the worker, so it has to go first.
    flow.reset();
    worker.reset();
}

// Gives the first two characters of the active state's object name, or an empty string while the
// machine is not running. It takes whichever element the set yields first, so it relies on a
// single active state.
QString SmBTest::current_state() const
{
    const auto states = flow->configuration();
    return states.isEmpty() ? QString() : (*states.begin())->objectName().left(2);
}

void SmBTest::start_in_B1()
{
    // start() only schedules the entry into the initial state; the polling below runs the event
    // loop until B1 is active.
    flow->start();
    QTRY_COMPARE(current_state(), QString("B1"));
}

void SmBTest::connect_unit(const DeviceInfo& info)
{
    // The record goes out before the connection signal, so that it is there when the guards choose
    // the way out of B1.
    emit worker->sig_UnitIdentified({QStringLiteral("1A2B3C4D5E6F"), info});
    emit worker->sig_DevConn();
}

// Moves the flow from B1 along the way the worker's reports would take it.
void SmBTest::drive_to(const QString& state)
{
    start_in_B1();
    // Each way starts in B1. A state without an entry makes at() throw.
    const std::map<QString, std::function<void()>> ways = {
        {"B1", [] {}},
        {"B2", [this] { connect_unit(record(expected_type, "B1")); }},
        {"B3",
         [this] {
             connect_unit(record(expected_type, "B1"));
             // B2 must be active before the click, since do_download() has no effect in B1.
             QTRY_COMPARE(current_state(), QString("B2"));
             flow->do_download();
         }},
        {"B4", [this] { connect_unit(record(expected_type, desired_revision)); }},
        {"B6",
         [this] {
             connect_unit(record(expected_type, desired_revision));
             // The verdict counts only in B4; sent earlier, it would be lost and the flow would
             // stay in B4.
             QTRY_COMPARE(current_state(), QString("B4"));
             emit worker->sig_FwUploadedMatches();
         }},
        {"B7",
         [this] {
             connect_unit(record(expected_type, desired_revision));
             QTRY_COMPARE(current_state(), QString("B4"));
             emit worker->sig_FwUploadedDiffers();
         }},
        {"B8", [this] { connect_unit(record(3, "B2")); }},
        {"B9", [this] { connect_unit(blank_record()); }},
    };
    ways.at(state)();
    QTRY_COMPARE(current_state(), state);
}

// guard_lines is how many trace lines the type check prints before a way is settled: none for B9,
// one for B8, two for B2 and three for B4. A record that is not valid costs two and leaves the
// flow in B1.
void SmBTest::routes_identified_unit_data()
{
    QTest::addColumn<DeviceInfo>("unit");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("guard_lines");

    // With type 43 and revision "B2" this unit would go to B4 if its OTP were not blank, so the
    // row shows that blank takes precedence.
    DeviceInfo blank_of_expected_type = blank_record();
    blank_of_expected_type.device_type = expected_type;
    blank_of_expected_type.FW_revision = desired_revision;
    // valid is left at its default here; the type matches, so only the missing validity keeps the
    // flow in B1.
    DeviceInfo unread;
    unread.device_type = expected_type;

    QTest::newRow("blank OTP") << blank_record() << "B9" << 0;
    QTest::newRow("blank OTP whatever its type and revision")
        << blank_of_expected_type << "B9" << 0;
    QTest::newRow("other product type") << record(3, desired_revision) << "B8" << 1;
    QTest::newRow("other revision") << record(expected_type, "B1") << "B2" << 2;
    QTest::newRow("desired revision") << record(expected_type, desired_revision) << "B4" << 3;
    QTest::newRow("empty revision") << record(expected_type, "") << "B2" << 2;
    QTest::newRow("revision differing in case") << record(expected_type, "b2") << "B2" << 2;
    QTest::newRow("record not valid") << unread << "B1" << 2;
    DeviceInfo unread_other = unread;
    unread_other.device_type = 3;
    QTest::newRow("record not valid, another type") << unread_other << "B1" << 2;
    DeviceInfo unread_blank = blank_record();
    unread_blank.valid = false;
    QTest::newRow("blank OTP, record not valid") << unread_blank << "B9" << 0;
}

void SmBTest::routes_identified_unit()
{
    QFETCH(DeviceInfo, unit);
    QFETCH(QString, target);
    QFETCH(int, guard_lines);

    start_in_B1();
    // Capturing starts once B1 is reached, so only output caused by the connection is counted.
    StdoutCapture out;
    connect_unit(unit);
    // B1 is already active, so the comparison alone would pass before the signal had been handled.
    if (target == "B1")
        QTest::qWait(50); // nothing may happen; give the queued transition a chance
    QTRY_COMPARE(current_state(), target);

    // QtTest writes its own report to standard output as well; keep the guard trace.
    const QStringList lines = out.lines().filter(QRegularExpression("^device_has_valid_type"));
    QCOMPARE(lines.size(), guard_lines);
    // The 43 is written out and has to follow expected_type. For record(3, "B2") the line reads
    // "device_has_valid_type(43): valid 1, device_type: 3".
    const QString expected_line = QString("device_has_valid_type(43): valid %1, device_type: %2")
                                      .arg(unit.valid ? 1 : 0)
                                      .arg(unit.device_type);
    for (const QString& line : lines)
        QCOMPARE(line, expected_line);
}

void SmBTest::ignores_signals_without_transition_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("signal");

    // B2 and B7 are left out because a download does start from them.
    const QStringList no_download = {"B1", "B3", "B4", "B6", "B8"};
    for (const QString& state : no_download)
        QTest::addRow("DoDownload in %s", qPrintable(state)) << state << "DoDownload";
    QTest::newRow("NoDevConn in B1") << "B1"
                                     << "NoDevConn";
    QTest::newRow("NoDevConn in B4") << "B4"
                                     << "NoDevConn";
    QTest::newRow("FwDownloading in B3") << "B3"
                                         << "FwDownloading";
    QTest::newRow("FwDownloaded in B3") << "B3"
                                        << "FwDownloaded";
    QTest::newRow("DevConn in B2") << "B2"
                                   << "DevConn";
    QTest::newRow("FwUploadedMatches in B2") << "B2"
                                             << "FwUploadedMatches";
    QTest::newRow("DeviceError in B1") << "B1"
                                       << "DeviceError";
}

void SmBTest::ignores_signals_without_transition()
{
    QFETCH(QString, state);
    QFETCH(QString, signal);
    drive_to(state);

    // The keys must match the signal column of the data function, or at() throws.
    const std::map<QString, std::function<void()>> emitters = {
        {"DoDownload", [this] { flow->do_download(); }},
        {"NoDevConn", [this] { emit worker->sig_NoDevConn(); }},
        {"FwDownloading", [this] { emit worker->sig_FwDownloading(); }},
        {"FwDownloaded", [this] { emit worker->sig_FwDownloaded(); }},
        {"DevConn", [this] { emit worker->sig_DevConn(); }},
        {"FwUploadedMatches", [this] { emit worker->sig_FwUploadedMatches(); }},
        {"DeviceError", [this] { emit worker->sig_DeviceError("gone"); }},
    };
    emitters.at(signal)();
    // The state is right from the start, so polling would succeed at once; a wrong transition
    // needs this time to show.
    QTest::qWait(50);
    QCOMPARE(current_state(), state);
}

void SmBTest::leaving_B1_refreshes_connected_device()
{
    drive_to("B2");
    QCOMPARE(flow->connected_device.FW_revision, QString("B1"));

    // Losing the unit must also clear its stored record, or the old revision "B1" would outlive
    // the connection.
    emit worker->sig_NoDevConn();
    QTRY_COMPARE(current_state(), QString("B1"));
    QCOMPARE(flow->connected_device.valid, false);
    QCOMPARE(flow->connected_device.FW_revision, QString());

    // On the way to B8 and B9 too.
    connect_unit(record(3, "X9"));
    QTRY_COMPARE(current_state(), QString("B8"));
    QCOMPARE(flow->connected_device.device_type, quint8(3));
    QCOMPARE(flow->connected_device.FW_revision, QString("X9"));
}

void SmBTest::signals_and_lines_on_the_way_to_B2()
{
    // Connected before the start, while the capture begins only in B1, so the lines of entering B1
    // stay out of the exact list below.
    flow->add_debug_connections();
    start_in_B1();
    LogCapture log;
    connect_unit(record(expected_type, "B1"));
    QTRY_COMPARE(current_state(), QString("B2"));

    const QStringList expected = {
        "Device connected with:\n DeviceInfo:\n\tDevice type:\t43\n\tFW_revision:\tB1\n",
        "\"SM_B: /sig_DeviceConnected\"",
        "\"SM_B: /sig_UpgradePossible\"",
        "\"SM_B: /sig_DifferingRevision\"",
        "\"SM_B: entered B2: Conn. to (DFU-SE) dev. with diff. FW rev.\"",
    };
    QCOMPARE(log.lines(), expected);
}

void SmBTest::B9_has_no_entered_line()
{
    flow->add_debug_connections();
    start_in_B1();
    LogCapture log;
    connect_unit(blank_record());
    QTRY_COMPARE(current_state(), QString("B9"));
    // Gives a late "entered" line time to appear before its absence is checked.
    QTest::qWait(20);
    QCOMPARE(log.matching("entered").size(), 0);
    // mid(1) skips the first signal line; the rest must be exactly these two, in this order.
    QCOMPARE(log.matching("SM_B: /sig_").mid(1),
             QStringList({"\"SM_B: /sig_UpgradeImpossible\"", "\"SM_B: /sig_DifferingRevision\""}));
}

void SmBTest::requests_download_and_verification()
{
    drive_to("B3");
    QCOMPARE(worker->get_request(), int(SM_A::download_request));

    // The second half needs a machine that has not run yet. cleanup() comes first because init()
    // replaces the worker before the flow, which would leave the old flow with a destroyed worker.
    cleanup();
    init();
    drive_to("B4");
    QCOMPARE(worker->get_request(), int(SM_A::verify_request));
}

// The road of one upgrade: a click in B2, the unit restarts, comes back with the carried
// revision, is verified; and a failed verification lets the user try again.
void SmBTest::upgrade_round_trip()
{
    // Created before drive_to(), which already makes the first download request.
    QSignalSpy download_requests(flow.get(), &SM_B::sig_DoDownload);
    drive_to("B3");
    // Neither download signal moves the flow out of B3; the unit's disappearance takes it back to
    // B1.
    emit worker->sig_FwDownloading();
    emit worker->sig_FwDownloaded();
    emit worker->sig_NoDevConn();
    QTRY_COMPARE(current_state(), QString("B1"));

    connect_unit(record(expected_type, desired_revision));
    QTRY_COMPARE(current_state(), QString("B4"));
    emit worker->sig_FwUploadedDiffers();
    QTRY_COMPARE(current_state(), QString("B7"));

    flow->do_download();
    QTRY_COMPARE(current_state(), QString("B3"));
    // One request came from the click in B2 and one from the retry in B7.
    QCOMPARE(download_requests.count(), 2);
}

// Provides an event loop, which the state machine needs, without requiring a display.
QTEST_GUILESS_MAIN(SmBTest)
#include "sm_b_test.moc"
