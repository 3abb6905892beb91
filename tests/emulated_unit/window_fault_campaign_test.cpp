// The seeded fault campaign of the window program (what every campaign shares:
// tests/support/fault_campaign.h). The whole program runs in this process in real-device mode
// on Qt's offscreen platform, against the unit of the state-folder bus. Every round gives the
// unit the older firmware, arms one fault drawn from the seed, clicks the upgrade button once,
// waits for the flow to settle, plugs the unit in again when the fault took it off the bus, and
// clicks once more: that plain second attempt must end in B6 with the image in the flash.
//
//   VFU_CAMPAIGN_SEED=3 VFU_CAMPAIGN_ROUND=4 build/tests/emulated_unit/window_fault_campaign_test
//   VFU_CAMPAIGN_SEED=42 VFU_CAMPAIGN_ROUNDS=50
//   build/tests/emulated_unit/window_fault_campaign_test
//
// Every round prints the campaigns' round line with front=window; first= and second= are the
// flow's state with what the status line says, e.g. B1:cut or B6:ok.
#include "tests/support/carried_files.h"
#include "tests/support/emulated_bus.h"
#include "tests/support/fault_campaign.h"
#include "tests/support/log_capture.h"
#include "tests/support/program_test_main.h"
#include "tests/support/window_states.h"

#include "flow/sm_b.h"
#include "records/record_store.h"
#include "ui/install_button.h"
#include "ui/main_window.h"
#include "worker/sm_a.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <utility>

namespace {

using namespace campaign;

#ifdef VFU_CAMPAIGN_SANITIZED
constexpr int rounds_per_seed = 1;
constexpr int fixed_seeds = 2;
#else
constexpr int rounds_per_seed = 1;
constexpr int fixed_seeds = 4;
#endif
const int settle_ms = 60000; // a unit that is not back is told after 20 s

EmulatedBus* bus = nullptr;
QStringList snapshots; // what the window showed after each signal of the flow
int scans = 0;         // passes of the worker's scan step
// Attempts the flow began: each download, and each read-back begun while no attempt was open.
int attempts_begun = 0;

// The program's log goes to program_log, and is shown for a round that broke an invariant; the
// campaign's own lines go on to QtTest.
QtMessageHandler qtest_handler = nullptr;
QMutex log_mutex;
QStringList program_log;

void keep_program_log(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith("round seed=") || text.startsWith("seed ")) {
        qtest_handler(type, context, text);
        return;
    }
    QMutexLocker lock(&log_mutex);
    program_log << text;
}

QStringList take_program_log()
{
    QMutexLocker lock(&log_mutex);
    return std::exchange(program_log, {});
}

QList<AttemptRecord> recorded_attempts()
{
    RecordStore store;
    return store.open() ? store.records() : QList<AttemptRecord>();
}

bool all_ended(const QList<AttemptRecord>& records)
{
    return std::all_of(records.begin(), records.end(),
                       [](const AttemptRecord& r) { return r.ended; });
}

void follow_the_flow()
{
    record_window_states(&snapshots);
    QObject::connect(sm_a, &SM_A::sig_A2_entered, qApp, [] { ++scans; });
    QObject::connect(sm_b->B3, &QState::entered, qApp, [] { ++attempts_begun; });
    // The read-back of a download belongs to its attempt, still open; one of a unit plugged in
    // after its attempt ended (a cut write, a unit not back in time) is an attempt of its own.
    QObject::connect(sm_b->B4, &QState::entered, qApp, [] {
        if (all_ended(recorded_attempts()))
            ++attempts_begun;
    });
}

// The status line, without the button and the bar.
QString status_text()
{
    return window_state().section(" | ", 0, 0);
}

// The flow's state and what the status line says of it, for the round line.
QString shown()
{
    const QList<QPair<QState*, QString>> states = {
        {sm_b->B1, "B1"}, {sm_b->B2, "B2"}, {sm_b->B3, "B3"}, {sm_b->B4, "B4"}, {sm_b->B5, "B5"},
        {sm_b->B6, "B6"}, {sm_b->B7, "B7"}, {sm_b->B8, "B8"}, {sm_b->B9, "B9"}};
    QString state = "none";
    for (const auto& s : states) {
        if (sm_b->configuration().contains(s.first))
            state = s.second;
    }
    const QString status = status_text();
    const QList<QPair<QString, QString>> texts = {{upgrade_cut, "cut"},
                                                  {last_upgrade_cut, "last-cut"},
                                                  {not_written, "not-written"},
                                                  {unit_not_back(20), "not-back"},
                                                  {verification_failed("B2"), "differs"},
                                                  {unit_unreadable, "unreadable"},
                                                  {erase_failed, "erase-failed"},
                                                  {read_back_failed, "not-read-back"},
                                                  {restarting, "restarting"}};
    for (const auto& text : texts) {
        if (status == text.first)
            return state + ':' + text.second;
    }
    return state + ":ok";
}

// One round in six cuts the read-back after the write instead (the identification of the unit,
// before the click and after its return, reads one block of the flash each).
Fault draw_window_fault(QRandomGenerator& random)
{
    if (random.bounded(6) == 0)
        return {
            "unplug-after-uploads", QString::number(random.bounded(2, image_blocks() + 2)), {}, 0};
    return draw_fault(random);
}

} // namespace

class WindowFaultCampaignTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void campaign_data();
    void campaign();

private:
    bool resetUnit();
    bool settled();
    bool waitToSettle();
    QByteArray flash();
    void attempt(const QString& run, bool plain, Violations& violations, QString& result);

    QTemporaryDir tmp;
};

void WindowFaultCampaignTest::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY(!carried_image().isEmpty());
    QVERIFY(carried_image() != file_bytes(QStringLiteral(VFU_OLD_FIRMWARE_BIN)));
    qtest_handler = qInstallMessageHandler(keep_program_log);
}

void WindowFaultCampaignTest::cleanupTestCase()
{
    qInstallMessageHandler(qtest_handler);
}

void WindowFaultCampaignTest::campaign_data()
{
    add_rows(fixed_seeds, rounds_per_seed);
}

QByteArray WindowFaultCampaignTest::flash()
{
    const QString path = tmp.filePath("flash.bin");
    QFile::remove(path);
    if (!bus->ok(QString("dump-flash %1 %2").arg(path).arg(carried_image().size())))
        return {};
    return file_bytes(path);
}

// The unit replugged with the older firmware, no fault, no quirk, the usual return, and shown
// as such. The worker must see it gone first: a scan that began after the unplug, in B1.
bool WindowFaultCampaignTest::resetUnit()
{
    if (!bus->ok("unplug"))
        return false;
    const int target = scans + 2;
    if (!QTest::qWaitFor(
            [&] { return scans >= target && sm_b->configuration().contains(sm_b->B1); }, settle_ms))
        return false;
    const QStringList commands = {"fault clear", "quirk clear", "set restart-ms 300",
                                  "load-flash " + QStringLiteral(VFU_OLD_FIRMWARE_BIN)};
    for (const QString& command : commands) {
        if (!bus->ok(command))
            return false;
    }
    if (!bus->ok("plug"))
        return false;
    return QTest::qWaitFor(
        [] {
            return sm_b->configuration().contains(sm_b->B2) &&
                   window_state() == revision("B1") + enabled_no_bar;
        },
        settle_ms);
}

// The flow has come to rest: a verdict on the flash (B6, B7), a read-back that could not be
// made (B5), a unit offered again (B2, B9), or no unit, the fault having taken it off the bus,
// with the text that says what happened.
bool WindowFaultCampaignTest::settled()
{
    const QSet<QAbstractState*> now = sm_b->configuration();
    if (now.contains(sm_b->B5) || now.contains(sm_b->B6) || now.contains(sm_b->B7) ||
        now.contains(sm_b->B9) || now.contains(sm_b->B8))
        return true;
    if (now.contains(sm_b->B2))
        return !snapshots.filter(QRegularExpression("^B3: ")).isEmpty();
    if (!now.contains(sm_b->B1) || status_text() == restarting)
        return false;
    // A unit that could not be read is left alone until it is connected again, as its text asks.
    return bus->status("present") == "0" || status_text() == unit_unreadable;
}

// Settled, and still so after one more scan of the worker.
bool WindowFaultCampaignTest::waitToSettle()
{
    if (!QTest::qWaitFor([this] { return settled(); }, settle_ms))
        return false;
    const int target = scans + 1;
    (void)QTest::qWaitFor([&] { return scans >= target; }, 10000);
    return QTest::qWaitFor([this] { return settled(); }, settle_ms);
}

// One click, the wait for the flow to settle (with the unit plugged in again when the fault
// took it off the bus), and the invariants that hold after any click; `plain` for the click
// after the fault's, which must end in B6. result: what the window showed at the end.
void WindowFaultCampaignTest::attempt(const QString& run, bool plain, Violations& violations,
                                      QString& result)
{
    const auto expect = [&](bool holds, const QString& what) {
        violations.expect(holds, run, what);
    };
    const bool heldImage = flash() == carried_image();
    const int blocks_before = bus->status("blocks").toInt();
    const int erases_before = bus->status("erases").toInt();
    const int records_before = recorded_attempts().size();
    const int begun_before = attempts_begun;
    snapshots.clear();

    // A unit that could not be read back (B5) is read again by the click, not written.
    const bool unread = sm_b->configuration().contains(sm_b->B5);
    const QString started =
        unread ? QStringLiteral("^UploadingVerifying: ") : QStringLiteral("^B3: ");
    QTest::mouseClick(main_window->install_button, Qt::LeftButton);
    expect(QTest::qWaitFor([&] { return !snapshots.filter(QRegularExpression(started)).isEmpty(); },
                           10000),
           "the click started no download or read-back: " + window_state());
    expect(waitToSettle(), "the flow did not settle: " + snapshots.join("\n"));
    const QString left = shown();
    // What the window says the flash holds, against the flash, where the flow came to rest and
    // again after the replug.
    const auto check_text = [&](const QString& where) {
        const QString status = status_text();
        const bool holds = flash() == carried_image();
        // The cut write's own text says only that the unit could not be read back.
        if (status == last_upgrade_cut || status == erase_failed ||
            status == verification_failed("B2"))
            expect(!holds, "\"" + status + "\" with the image on the flash, " + where);
        if (sm_b->configuration().contains(sm_b->B7))
            expect(!holds, "B7 with the image on the flash, " + where);
    };
    check_text("before the replug");
    // A unit the fault took off the bus is plugged in again, the fault spent; one that could not
    // be read is connected again, as its text asks.
    (void)bus->ok("fault clear");
    if (status_text() == unit_unreadable && bus->status("present") == "1") {
        expect(bus->ok("unplug"), "the unit could not be unplugged");
        // As a user does: the unit stays off until the window has seen it go.
        expect(QTest::qWaitFor([] { return status_text() == no_unit; }, settle_ms),
               "the window did not see the unit go: " + window_state());
    }
    if (bus->status("present") == "0") {
        const QByteArray off = flash();
        expect(!sm_b->configuration().contains(sm_b->B6) || off == carried_image(),
               "B6 with the unit off the bus");
        expect(bus->ok("plug"), "the unit could not be plugged in");
        expect(QTest::qWaitFor([] { return !sm_b->configuration().contains(sm_b->B1); }, settle_ms),
               "the flow did not see the unit back");
        expect(waitToSettle(), "the flow did not settle after the replug: " + snapshots.join("\n"));
    }
    result = left == shown() ? left : left + ',' + shown();

    const bool holdsImage = flash() == carried_image();
    const int blocks = bus->status("blocks").toInt() - blocks_before;
    const int erases = bus->status("erases").toInt() - erases_before;
    const bool b6 = sm_b->configuration().contains(sm_b->B6);
    const bool b7 = sm_b->configuration().contains(sm_b->B7);

    // The verdict against the flash.
    for (const QString& snapshot : snapshots) {
        if (snapshot.startsWith("FwMatches: "))
            expect(holdsImage, "B6 but the flash is not the image");
    }
    check_text("at the end");
    const QString status = status_text();
    if (status == not_written)
        expect(blocks == 0 && erases == 0,
               QStringLiteral("\"not changed\" after %1 written blocks, %2 erased sectors")
                   .arg(blocks)
                   .arg(erases));
    for (const QString& snapshot : snapshots) {
        // The no-unit text names the cable that the unit needs, no cause.
        const QString text = snapshot.section(": ", 1).section(" | ", 0, 0);
        if (text != no_unit)
            expect(!names_foreign_cause(text), "a cause that did not happen: " + text);
    }

    // Nothing written twice.
    expect(blocks <= image_blocks() && erases <= image_sectors(),
           QStringLiteral("%1 blocks written, %2 sectors erased").arg(blocks).arg(erases));
    // A cut at the image's last blocks, which hold only erased bytes, leaves the image whole.
    if (b6)
        expect(heldImage || blocks >= needed_blocks(),
               QStringLiteral("B6 after %1 written blocks").arg(blocks));

    // One record for each attempt the flow began, every one ended.
    QList<AttemptRecord> records;
    (void)QTest::qWaitFor(
        [&] {
            records = recorded_attempts();
            return records.size() >= records_before + attempts_begun - begun_before &&
                   all_ended(records);
        },
        10000);
    expect(records.size() - records_before == attempts_begun - begun_before,
           QStringLiteral("%1 new records for %2 attempts")
               .arg(records.size() - records_before)
               .arg(attempts_begun - begun_before));
    expect(all_ended(records), "a record left running");
    if (!records.isEmpty() && (b6 || b7)) {
        const QString last = attempt_result_name(records.last().result());
        expect(b6 ? (last == "upgraded" || last == "verified") : last == "failed",
               "the last record says " + last + " in " + shown());
    }

    if (plain) {
        expect(b6 && holdsImage, "the plain attempt did not end in B6: " + shown());
        expect(blocks == (heldImage ? 0 : image_blocks()),
               QStringLiteral("the plain attempt wrote %1 blocks").arg(blocks));
    }
}

void WindowFaultCampaignTest::campaign()
{
    QFETCH(quint32, seed);
    QFETCH(int, firstRound);
    QFETCH(int, lastRound);
    QFETCH(bool, knownFaults);

    QStringList failures;
    for (int round = firstRound; round <= lastRound; ++round) {
        QRandomGenerator random = round_random(seed, round);
        const Fault fault = draw_window_fault(random);
        const QString here = where(seed, round, fault);
        if (!knownFaults && known_fault(fault, "window")) {
            qInfo().noquote() << here << "left out: a known fault";
            continue;
        }
        QVERIFY2(resetUnit(), qPrintable(here + ": the unit was not reset: " + window_state()));
        take_program_log();
        QVERIFY2(bus->ok(fault.command()), qPrintable(here));
        if (!fault.extra.isEmpty())
            QVERIFY2(bus->ok(fault.extra), qPrintable(here));

        QElapsedTimer timer;
        timer.start();
        Violations violations;
        QString first;
        attempt("first click", false, violations, first);
        QString second = first;
        // A unit already verified whole offers no click: that is its plain end.
        if (!sm_b->configuration().contains(sm_b->B6))
            attempt("second click", true, violations, second);
        report_round("window", seed, round, fault, first, second, timer.elapsed(), violations,
                     failures);
        const QStringList log = take_program_log();
        if (!violations.found().isEmpty())
            std::fprintf(stderr, "The program's log in that round:\n%s\n",
                         qPrintable(log.join('\n')));
    }
    VFU_CAMPAIGN_VERIFY(failures);
}

int main(int argc, char* argv[])
{
    // The records of this run's attempts, apart from any earlier run's.
    const QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    // The bus comes first: the execution test in start-up already runs dfu-util on it.
    EmulatedBus emulated_bus(QStringLiteral(VFU_STATE_BUS), QString(),
                             QStringLiteral(VFU_STATE_BUS_LIBUSB_DIR));
    if (!emulated_bus.start({"--otp-type", "43", "--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}))
        return 3;
    bus = &emulated_bus;
    LogCapture startup_log; // keeps start-up's lines out of the test's output

    ProgramTestHooks hooks;
    hooks.afterStartUp = [] {
        follow_the_flow();
        return true;
    };
    return program_test_main<WindowFaultCampaignTest>(argc, argv, {}, hooks);
}

#include "window_fault_campaign_test.moc"
