// A seeded fault campaign for "vfu upgrade": every round gives the emulated unit the older
// firmware, arms one of its faults with parameters drawn from the seed, runs
// "vfu upgrade --all --json", puts the unit back on the bus when the fault took it off, runs a
// plain "vfu upgrade --all --json" again, and after each run checks what the JSON, the exit
// code, the records and the unit's own flash and counters must agree on. Whatever the first run
// met, the second must leave the unit whole.
//
// Each round draws from (seed, round) alone, so one round replays by itself:
//   VFU_CAMPAIGN_SEED=3 VFU_CAMPAIGN_ROUND=4 build/tests/cli/vfu_fault_campaign_test
// VFU_CAMPAIGN_SEED and VFU_CAMPAIGN_ROUNDS run one seed for that many rounds instead of the
// fixed ones (bench/fault_campaign.sh). Every round prints one line for that script to sum up:
//   round seed=3 round=4 kind=no-return fault="no-return" extra="" first=failed
//   second=upgraded seconds=22.1 ok front=upgrade
// (one line; "violations=N" in place of "ok" for a round that broke an invariant). What every
// campaign shares is tests/support/fault_campaign.h.
#include "tests/support/fault_campaign.h"
#include "tests/support/vfu_test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace campaign;

// Rounds of each fixed seed. A sanitizer tree runs every test; there a round is much slower,
// and one per seed still shows what the sanitizers see.
#ifdef VFU_CAMPAIGN_SANITIZED
constexpr int rounds_per_seed = 1;
#else
constexpr int rounds_per_seed = 4;
#endif
constexpr int fixed_seeds = 6;

const QString not_written_reason =
    QStringLiteral("The firmware could not be written; the unit was not changed.");

// What one run left, as the round's checks and its line need it.
struct RunResult
{
    QString json;   // the unit's result in the JSON; empty when there is none
    QString record; // that of its record; empty when there is none
    bool holdsImage = false;

    QString shown() const { return record.isEmpty() ? (json.isEmpty() ? "none" : json) : record; }
};

} // namespace

class VfuFaultCampaignTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void campaign_data();
    void campaign();

private:
    bool resetUnit();
    bool backOnTheBus();
    QByteArray flash();
    RunResult attempt(const QString& run, bool plain, Violations& violations);

    UnitsBus bus;
    QTemporaryDir scratch;
    QProcessEnvironment env;
};

void VfuFaultCampaignTest::initTestCase()
{
    QVERIFY(scratch.isValid());
    QVERIFY(!carried_image().isEmpty());
    QVERIFY(carried_image() != file_bytes(QStringLiteral(VFU_OLD_FIRMWARE_BIN)));
}

void VfuFaultCampaignTest::campaign_data()
{
    add_rows(fixed_seeds, rounds_per_seed);
}

// The unit as a bench gets it: the older firmware, no fault, no quirk, the usual return.
bool VfuFaultCampaignTest::resetUnit()
{
    const QStringList commands = {"load-flash " + QStringLiteral(VFU_OLD_FIRMWARE_BIN),
                                  "fault clear", "quirk clear", "set restart-ms 300"};
    for (const QString& command : commands) {
        if (!bus->ok(command))
            return false;
    }
    return backOnTheBus();
}

// A fault may have taken the unit off the bus for good: plugging it in starts its bootloader
// afresh, with the flash as the fault left it.
bool VfuFaultCampaignTest::backOnTheBus()
{
    if (bus->status("present") == "0")
        bus->command("plug 0");
    return bus->waitPresent() > 0;
}

// The start of the flash, as long as the image, read through the bus as the unit holds it
// now; empty when the bus did not answer.
QByteArray VfuFaultCampaignTest::flash()
{
    const QString dump = scratch.filePath("flash.bin");
    QFile::remove(dump);
    if (!bus->ok(QStringLiteral("dump-flash %1 %2").arg(dump).arg(carried_image().size())))
        return {};
    return file_bytes(dump);
}

// One "vfu upgrade --all --json" and the invariants that hold after any run; `plain` for the
// run after the fault's, which must leave the unit whole.
RunResult VfuFaultCampaignTest::attempt(const QString& run, bool plain, Violations& violations)
{
    const auto expect = [&](bool holds, const QString& what) {
        violations.expect(holds, run, what);
    };
    RunResult result;
    const QByteArray before = flash();
    expect(!before.isEmpty(), "the flash could not be dumped before the run");
    const bool heldImage = before == carried_image();
    const int blocks_before = bus->status("blocks").toInt();
    const int erases_before = bus->status("erases").toInt();
    const int records_before = vfu_history(env).size();

    const VfuRun vfu = run_vfu({"upgrade", "--all", "--json"}, env);
    const QString said = vfu.output + vfu.errors;
    expect(vfu.exitCode >= 0, "vfu did not end: " + said);
    const QJsonArray units = QJsonDocument::fromJson(vfu.output).object().value("units").toArray();
    expect(units.size() == 1, "the JSON does not report the one unit: " + said);
    const QJsonObject unit = units.at(0).toObject();
    result.json = unit.value("result").toString();
    const QString reason = unit.value("reason").toString();
    const bool whole = result.json == "upgraded" || result.json == "verified";

    const QByteArray after = flash();
    expect(!after.isEmpty(), "the flash could not be dumped after the run");
    result.holdsImage = after == carried_image();
    const int blocks = bus->status("blocks").toInt() - blocks_before;
    const int erases = bus->status("erases").toInt() - erases_before;

    // The result against the flash.
    expect(whole || result.json == "failed", "result " + result.json + ": " + said);
    if (whole) {
        expect(result.holdsImage, result.json + " but the flash is not the image");
        expect(unit.value("revision_after").toString() == "B2",
               result.json + " with revision_after " + unit.value("revision_after").toString());
    }
    if (result.json == "failed")
        expect(!result.holdsImage || starts_with_one_of(reason, unread_reasons),
               "failed with the image on the flash: " + reason);
    if (reason == not_written_reason)
        expect(after == before && blocks == 0 && erases == 0,
               QStringLiteral("\"not changed\" after %1 written blocks, %2 erased sectors")
                   .arg(blocks)
                   .arg(erases));
    expect(vfu.exitCode == (whole ? 0 : 1),
           QStringLiteral("exit code %1 for %2").arg(vfu.exitCode).arg(result.json));

    // Nothing written twice: a unit that holds the image is not written, and no attempt
    // writes the image more than once.
    expect(blocks <= image_blocks() && erases <= image_sectors(),
           QStringLiteral("%1 blocks written, %2 sectors erased").arg(blocks).arg(erases));
    if (heldImage)
        expect(blocks == 0 && result.json == "verified",
               QStringLiteral("a unit holding the image: %1 blocks written, %2")
                   .arg(blocks)
                   .arg(result.json));
    if (result.json == "upgraded")
        expect(blocks == image_blocks(), QStringLiteral("upgraded by %1 blocks").arg(blocks));

    const QString texts = reason + ' ' + unit.value("fix").toString() + ' ' + vfu.errors;
    expect(!names_foreign_cause(texts), "a cause that did not happen: " + texts);

    // Exactly one record per attempt, ended, saying what the JSON says.
    const QJsonArray records = vfu_history(env);
    expect(records.size() == records_before + 1,
           QStringLiteral("%1 new records").arg(records.size() - records_before));
    if (!records.isEmpty()) {
        const QJsonObject record = records.last().toObject();
        result.record = record.value("result").toString();
        const bool cut = cut_reasons.contains(reason);
        expect(result.record == (cut ? "cut" : result.json),
               "record " + result.record + " for " + result.json + ": " + reason);
        expect(record.value("reason").toString() == reason,
               "the record's reason: " + record.value("reason").toString());
    }
    for (const QJsonValue& record : records) {
        const QString ended = record.toObject().value("result").toString();
        expect(ended != "running" && ended != "interrupted", "a record left " + ended);
    }

    if (plain) {
        expect(whole && result.holdsImage, "the plain attempt did not end whole: " + said);
        expect(blocks == (heldImage ? 0 : image_blocks()),
               QStringLiteral("the plain attempt wrote %1 blocks").arg(blocks));
    }
    return result;
}

void VfuFaultCampaignTest::campaign()
{
    QFETCH(quint32, seed);
    QFETCH(int, firstRound);
    QFETCH(int, lastRound);
    QFETCH(bool, knownFaults);

    // Records of the row's own: each attempt must leave exactly one.
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QVERIFY(bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());

    QStringList failures;
    for (int round = firstRound; round <= lastRound; ++round) {
        QRandomGenerator random = round_random(seed, round);
        const Fault fault = draw_fault(random);
        const QString here = where(seed, round, fault);
        if (!knownFaults && known_fault(fault)) {
            qInfo().noquote() << here << "left out: a known fault";
            continue;
        }
        QVERIFY2(resetUnit(), qPrintable(here + ": the unit was not reset"));
        QVERIFY2(bus->ok(fault.command()), qPrintable(here));
        if (!fault.extra.isEmpty())
            QVERIFY2(bus->ok(fault.extra), qPrintable(here));

        QElapsedTimer timer;
        timer.start();
        Violations violations;
        const RunResult first = attempt("first run", false, violations);
        // The plain attempt meets the unit as the fault left it, the fault itself spent.
        QVERIFY(bus->ok("fault clear"));
        QVERIFY2(backOnTheBus(), qPrintable(here + ": the unit is not back"));
        const RunResult second = attempt("second run", true, violations);
        report_round("upgrade", seed, round, fault, first.shown(), second.shown(), timer.elapsed(),
                     violations, failures);
    }
    VFU_CAMPAIGN_VERIFY(failures);
}

QTEST_GUILESS_MAIN(VfuFaultCampaignTest)

#include "vfu_fault_campaign_test.moc"
