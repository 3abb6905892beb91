// The seeded fault campaign of vfu's other commands on the state-folder bus (what every campaign
// shares: tests/support/fault_campaign.h):
// - verify: a unit that holds the image or the older firmware, and a fault drawn from the seed:
//   one that cuts its read-back (unplug-after-uploads) or one of a write, which verify must never
//   meet as it never writes. Then a plain "vfu upgrade", which must leave the unit whole.
// - watch: two or three units on the bus, each with a fault of its own, under one "vfu watch";
//   a unit that the fault took off the bus is plugged in again, any other replugged, and the
//   round that watch starts for it is the plain second attempt, which must leave it whole.
//
//   VFU_CAMPAIGN_SEED=3 VFU_CAMPAIGN_ROUND=1 build/tests/cli/vfu_bench_campaign_test verify
//   VFU_CAMPAIGN_SEED=42 VFU_CAMPAIGN_ROUNDS=20 build/tests/cli/vfu_bench_campaign_test watch
//
// Every round prints the campaigns' round line (front=verify, or front=watch with one line per
// unit).
#include "tests/support/fault_campaign.h"
#include "tests/support/vfu_test_support.h"
#include "tests/support/watch_run.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace campaign;

// A sanitizer tree runs every test much slower: one short row of each there.
#ifdef VFU_CAMPAIGN_SANITIZED
constexpr int verify_seeds = 2;
constexpr int verify_rounds = 2;
constexpr int watch_seeds = 1;
#else
constexpr int verify_seeds = 6;
constexpr int verify_rounds = 4;
constexpr int watch_seeds = 3;
#endif
constexpr int watch_rounds = 1; // a round has every unit's fault; one may wait out 20 s

const QStringList serials = {"3276365E3336", "4B31A0C2D9E7", "58F2016A3C44"};

const QString unread_reason_start = QStringLiteral("The unit could not be read back");
// Identification reads the unit's first flash block too; a few more than the read-back's blocks
// leave some rounds whose fault never fires.
Fault draw_verify_fault(QRandomGenerator& random)
{
    if (random.bounded(3) == 2) {
        Fault fault = draw_fault(random);
        fault.extra.clear(); // verify never leaves: a quirk of the leave is no fault of its
        return fault;
    }
    return {"unplug-after-uploads", QString::number(random.bounded(image_blocks() + 4)), {}, 0};
}

// The quirk or slower return that draw_fault adds, for the fault's own unit where it is one.
QString extra_command(const Fault& fault)
{
    if (fault.unit == 0 || !fault.extra.startsWith("quirk "))
        return fault.extra;
    return fault.extra + ' ' + QString::number(fault.unit);
}

// A result line of vfu watch: time of day, serial, result, seconds, the reason.
const QRegularExpression result_line(
    QStringLiteral(
        "^[0-9]{2}:[0-9]{2}:[0-9]{2}  ([0-9A-F]{12})  ([a-z]+)  [0-9]+\\.[0-9] s ?(.*)$"),
    QRegularExpression::MultilineOption);

// Any result line of that serial.
QRegularExpression result_line_of(const QString& serial)
{
    return QRegularExpression(QStringLiteral("^[0-9:]{8}  %1  [a-z]+  ").arg(serial),
                              QRegularExpression::MultilineOption);
}

struct WatchResult
{
    QString result;
    QString reason;
};

// The result lines of each serial, in the order vfu wrote them.
QMap<QString, QList<WatchResult>> watch_results(const QString& output)
{
    QMap<QString, QList<WatchResult>> results;
    for (auto it = result_line.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        results[match.captured(1)] << WatchResult{match.captured(2), match.captured(3).trimmed()};
    }
    return results;
}

} // namespace

class VfuBenchCampaignTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verify_data();
    void verify();
    void watch_data();
    void watch();

private:
    bool resetUnits(int count);
    bool backOnTheBus(int unit);
    QString verifyAttempt(Violations& violations);
    QString plainUpgrade(Violations& violations);
    void checkWatchUnit(int unit, const QList<WatchResult>& results, bool heldAfterFirst,
                        int firstBlocks, int secondBlocks, Violations& violations);

    UnitsBus bus;
    QProcessEnvironment env;
};

void VfuBenchCampaignTest::initTestCase()
{
    QVERIFY(!carried_image().isEmpty());
    QVERIFY(carried_image() != file_bytes(QStringLiteral(VFU_OLD_FIRMWARE_BIN)));
}

// A bus of its own for the round, with count units that hold the older firmware, and records
// of the round's own.
bool VfuBenchCampaignTest::resetUnits(int count)
{
    if (!bus.start({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN), "--serial", serials.at(0)}))
        return false;
    for (int unit = 1; unit < count; ++unit) {
        if (!bus->ok("add-unit " + serials.at(unit)) ||
            !bus->ok(QStringLiteral("load-flash %1 %2").arg(VFU_OLD_FIRMWARE_BIN).arg(unit)))
            return false;
    }
    return true;
}

bool VfuBenchCampaignTest::backOnTheBus(int unit)
{
    if (bus->status("present", unit) == "0")
        bus->command(QStringLiteral("plug %1").arg(unit));
    return bus->command(QStringLiteral("wait-present 10000 %1").arg(unit), 15000).startsWith("ok");
}

void VfuBenchCampaignTest::verify_data()
{
    add_rows(verify_seeds, verify_rounds);
}

// "vfu verify --all --json" once, and what must hold after it; the unit's result.
QString VfuBenchCampaignTest::verifyAttempt(Violations& violations)
{
    const auto expect = [&](bool holds, const QString& what) {
        violations.expect(holds, "verify", what);
    };
    const bool holdsImage = bus.holdsImage(0);
    const int records_before = vfu_history(env).size();

    const VfuRun vfu = run_vfu({"verify", "--all", "--json"}, env);
    const QString said = vfu.output + vfu.errors;
    const QJsonArray units = QJsonDocument::fromJson(vfu.output).object().value("units").toArray();
    expect(units.size() == 1, "the JSON does not report the one unit: " + said);
    const QJsonObject unit = units.at(0).toObject();
    const QString result = unit.value("result").toString();
    const QString reason = unit.value("reason").toString();
    // The fault cut the read-back when it took the unit off the bus.
    const bool cut = bus->status("present") == "0";

    expect(result == "verified" || result == "failed", "result " + result + ": " + said);
    expect(result != "verified" || (holdsImage && !cut),
           QStringLiteral("verified, holding the image %1, read-back cut %2")
               .arg(holdsImage)
               .arg(cut));
    if (result == "failed")
        expect(!holdsImage || starts_with_one_of(reason, unread_reasons),
               "failed with the image on the flash: " + reason);
    if (cut)
        expect(reason.startsWith(unread_reason_start),
               "a cut read-back's reason does not say so: " + reason);
    expect(vfu.exitCode == (result == "verified" ? 0 : 1),
           QStringLiteral("exit code %1 for %2").arg(vfu.exitCode).arg(result));
    expect(bus.neverWritten(0), "verify wrote the unit");
    expect(bus.holdsImage(0) == holdsImage, "verify changed the flash");
    const QString texts = reason + ' ' + unit.value("fix").toString() + ' ' + vfu.errors;
    expect(!names_foreign_cause(texts), "a cause that did not happen: " + texts);

    const QJsonArray records = vfu_history(env);
    expect(records.size() == records_before + 1,
           QStringLiteral("%1 new records").arg(records.size() - records_before));
    if (!records.isEmpty()) {
        const QJsonObject record = records.last().toObject();
        expect(record.value("result").toString() == result,
               "record " + record.value("result").toString() + " for " + result);
        expect(record.value("reason").toString() == reason,
               "the record's reason: " + record.value("reason").toString());
    }
    return result.isEmpty() ? QStringLiteral("none") : result;
}

// The plain "vfu upgrade --all --json" after a fault: the unit ends whole, written once when
// it did not hold the image.
QString VfuBenchCampaignTest::plainUpgrade(Violations& violations)
{
    const auto expect = [&](bool holds, const QString& what) {
        violations.expect(holds, "plain upgrade", what);
    };
    const bool heldImage = bus.holdsImage(0);
    const int blocks_before = bus->status("blocks").toInt();
    const int records_before = vfu_history(env).size();

    const VfuRun vfu = run_vfu({"upgrade", "--all", "--json"}, env);
    const QJsonObject unit =
        QJsonDocument::fromJson(vfu.output).object().value("units").toArray().at(0).toObject();
    const QString result = unit.value("result").toString();
    const int blocks = bus->status("blocks").toInt() - blocks_before;
    expect((result == "upgraded" || result == "verified") && bus.holdsImage(0) && vfu.exitCode == 0,
           QStringLiteral("%1, exit code %2: %3").arg(result).arg(vfu.exitCode).arg(vfu.errors));
    expect(blocks == (heldImage ? 0 : image_blocks()),
           QStringLiteral("%1 blocks written").arg(blocks));
    const QJsonArray records = vfu_history(env);
    expect(records.size() == records_before + 1 &&
               records.last().toObject().value("result").toString() == result,
           QStringLiteral("%1 new records").arg(records.size() - records_before));
    return result.isEmpty() ? QStringLiteral("none") : result;
}

void VfuBenchCampaignTest::verify()
{
    QFETCH(quint32, seed);
    QFETCH(int, firstRound);
    QFETCH(int, lastRound);
    QFETCH(bool, knownFaults);

    QStringList failures;
    for (int round = firstRound; round <= lastRound; ++round) {
        QRandomGenerator random = round_random(seed, round);
        const bool holdsImage = random.bounded(2) == 0;
        const Fault fault = draw_verify_fault(random);
        const QString here = where(seed, round, fault);
        if (!knownFaults && known_fault(fault)) {
            qInfo().noquote() << here << "left out: a known fault";
            continue;
        }
        QTemporaryDir data;
        QVERIFY(data.isValid());
        // The bus first: the children's environment names it.
        QVERIFY2(resetUnits(1), qPrintable(here + ": no bus"));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        if (holdsImage)
            QVERIFY(bus->ok("load-flash " + QStringLiteral(VFU_FIRMWARE_BIN)));
        QVERIFY2(bus->ok(fault.command()), qPrintable(here));
        qInfo().noquote() << here
                          << (holdsImage ? "on a unit that holds the image"
                                         : "on a unit with the older firmware");

        QElapsedTimer timer;
        timer.start();
        Violations violations;
        const QString first = verifyAttempt(violations);
        QVERIFY(bus->ok("fault clear"));
        QVERIFY2(backOnTheBus(0), qPrintable(here + ": the unit is not back"));
        const QString second = plainUpgrade(violations);
        for (const QJsonValue& record : vfu_history(env)) {
            const QString ended = record.toObject().value("result").toString();
            violations.expect(ended != "running" && ended != "interrupted", "records",
                              "a record left " + ended);
        }
        report_round("verify", seed, round, fault, first, second, timer.elapsed(), violations,
                     failures);
    }
    VFU_CAMPAIGN_VERIFY(failures);
}

void VfuBenchCampaignTest::watch_data()
{
    add_rows(watch_seeds, watch_rounds);
}

// One unit's two result lines under watch: the fault's and the plain one after the replug.
void VfuBenchCampaignTest::checkWatchUnit(int unit, const QList<WatchResult>& results,
                                          bool heldAfterFirst, int firstBlocks, int secondBlocks,
                                          Violations& violations)
{
    const QString run = "unit " + QString::number(unit);
    const auto expect = [&](bool holds, const QString& what) {
        violations.expect(holds, run, what);
    };
    expect(results.size() == 2, QStringLiteral("%1 result lines").arg(results.size()));
    if (results.isEmpty())
        return;
    const WatchResult& first = results.first();
    const bool whole = first.result == "upgraded" || first.result == "verified";
    expect(whole || first.result == "failed" || first.result == "cut",
           "result " + first.result + ": " + first.reason);
    if (whole)
        expect(heldAfterFirst, first.result + " but the flash is not the image");
    else
        expect(!heldAfterFirst || starts_with_one_of(first.reason, unread_reasons),
               first.result + " with the image on the flash: " + first.reason);
    expect(first.result != "cut" || starts_with_one_of(first.reason, cut_reasons),
           "cut with the reason " + first.reason);
    expect(firstBlocks <= image_blocks() &&
               (first.result != "upgraded" || firstBlocks == image_blocks()),
           QStringLiteral("%1 by %2 blocks").arg(first.result).arg(firstBlocks));
    for (const WatchResult& result : results)
        expect(!names_foreign_cause(result.reason),
               "a cause that did not happen: " + result.reason);
    if (results.size() < 2)
        return;
    const WatchResult& second = results.at(1);
    expect((second.result == "upgraded" || second.result == "verified") && bus.holdsImage(unit),
           "the plain attempt did not end whole: " + second.result + " " + second.reason);
    expect(secondBlocks == (heldAfterFirst ? 0 : image_blocks()),
           QStringLiteral("the plain attempt wrote %1 blocks").arg(secondBlocks));

    // Exactly one record per attempt, each saying what its line says.
    const QJsonArray records = vfu_history(env, {"-S", serials.at(unit)});
    expect(records.size() == 2, QStringLiteral("%1 records").arg(records.size()));
    for (int i = 0; i < records.size() && i < results.size(); ++i) {
        const QString recorded = records.at(i).toObject().value("result").toString();
        expect(recorded == results.at(i).result,
               "record " + recorded + " for the line's " + results.at(i).result);
    }
}

void VfuBenchCampaignTest::watch()
{
    QFETCH(quint32, seed);
    QFETCH(int, firstRound);
    QFETCH(int, lastRound);
    QFETCH(bool, knownFaults);

    QStringList failures;
    for (int round = firstRound; round <= lastRound; ++round) {
        QRandomGenerator random = round_random(seed, round);
        const int count = random.bounded(2, 4);
        QList<Fault> faults;
        for (int unit = 0; unit < count; ++unit) {
            faults << draw_fault(random);
            faults.last().unit = unit;
        }
        const bool known = std::any_of(faults.begin(), faults.end(),
                                       [](const Fault& fault) { return known_fault(fault); });
        if (!knownFaults && known) {
            qInfo().noquote() << where(seed, round, faults.first()) << "left out: a known fault";
            continue;
        }
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QVERIFY2(resetUnits(count), qPrintable(where(seed, round, faults.first())));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        for (const Fault& fault : faults) {
            QVERIFY2(bus->ok(fault.command()), qPrintable(fault.command()));
            if (!fault.extra.isEmpty())
                QVERIFY2(bus->ok(extra_command(fault)), qPrintable(extra_command(fault)));
        }

        QElapsedTimer timer;
        timer.start();
        WatchRun run({"--jobs", "3"}, env);
        // Each unit's first result; then the unit is back on the bus (replugged when the fault
        // left it there) for the plain attempt.
        QList<bool> held;
        QList<int> firstBlocks;
        for (int unit = 0; unit < count; ++unit) {
            (void)run.waitFor(result_line_of(serials.at(unit)), 1, 90000);
            held << bus.holdsImage(unit);
            firstBlocks << bus->status("blocks", unit).toInt();
        }
        for (int unit = 0; unit < count; ++unit) {
            QVERIFY(bus->ok(QStringLiteral("fault clear %1").arg(unit)));
            QVERIFY(bus->ok(QStringLiteral("quirk clear %1").arg(unit)));
            if (bus->status("present", unit) == "1") {
                QVERIFY(bus->ok(QStringLiteral("unplug %1").arg(unit)));
                QTest::qWait(1500); // watch sees it gone before it is back
            }
            QVERIFY2(backOnTheBus(unit),
                     qPrintable(QStringLiteral("unit %1 is not back").arg(unit)));
        }
        for (int unit = 0; unit < count; ++unit)
            (void)run.waitFor(result_line_of(serials.at(unit)), 2, 60000);
        // SIGTERM, which vfu takes as it takes Ctrl-C: a campaign started in the background
        // of a script (bench/fault_campaign.sh --jobs) hands its children SIGINT ignored.
        run.signal(SIGTERM);
        if (!run.finish()) {
            QString armed;
            for (const Fault& fault : faults)
                armed += fault.name() + "; ";
            qWarning().noquote() << run.output + run.errors;
            QFAIL(qPrintable(where(seed, round, faults.first()) +
                             ": vfu watch did not end after SIGTERM; faults " + armed));
        }

        const QMap<QString, QList<WatchResult>> results = watch_results(run.output);
        bool all_whole = true;
        for (const QList<WatchResult>& lines : results) {
            for (const WatchResult& line : lines)
                all_whole = all_whole && (line.result == "upgraded" || line.result == "verified");
        }
        for (int unit = 0; unit < count; ++unit) {
            Violations violations;
            checkWatchUnit(unit, results.value(serials.at(unit)), held.at(unit),
                           firstBlocks.at(unit),
                           bus->status("blocks", unit).toInt() - firstBlocks.at(unit), violations);
            violations.expect(run.exitCode() == (all_whole ? 0 : 1), "watch",
                              QStringLiteral("exit code %1").arg(run.exitCode()));
            violations.expect(!names_foreign_cause(run.errors), "watch",
                              "a cause that did not happen: " + run.errors);
            const QList<WatchResult> lines = results.value(serials.at(unit));
            report_round("watch", seed, round, faults.at(unit),
                         lines.isEmpty() ? "none" : lines.first().result,
                         lines.size() < 2 ? "none" : lines.at(1).result, timer.elapsed(),
                         violations, failures);
        }
        for (const QJsonValue& record : vfu_history(env)) {
            const QString ended = record.toObject().value("result").toString();
            if (ended == "running" || ended == "interrupted")
                failures << where(seed, round, faults.first()) + ", a record left " + ended;
        }
    }
    VFU_CAMPAIGN_VERIFY(failures);
}

QTEST_GUILESS_MAIN(VfuBenchCampaignTest)

#include "vfu_bench_campaign_test.moc"
