// What the seeded fault campaigns share, whichever front end they drive: the emulated unit's
// faults a round draws from, the faults known to break an invariant, the texts that name a cause
// no fault makes, the invariants a round broke, the rounds the environment asks for, and the
// line each round prints for bench/fault_campaign.sh.
//
// Each round draws from (seed, round) alone, so one round replays by itself:
//   VFU_CAMPAIGN_SEED=3 VFU_CAMPAIGN_ROUND=4 <campaign test>
// VFU_CAMPAIGN_SEED and VFU_CAMPAIGN_ROUNDS run one seed for that many rounds instead of the
// fixed ones.
#pragma once

#include "tests/support/carried_files.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace campaign {

// The emulator's faults of a write, as "fault <kind>" names them.
inline const QStringList write_fault_kinds = {
    "unplug-after-blocks", "unplug-after-erases", "write-error",
    "stall-download",      "vanish-on-leave",     "no-return",
    "corrupt-write",       "erase-status-error",  "short-upload"};

// Words of causes that no fault of a campaign makes: a text naming one sends the bench the
// wrong way.
inline const QStringList foreign_causes = {"permission", "udev", "zadig", "cable", "damaged"};

// The reasons of a cut: read back and not the image, not read back (the unit left the bus), an
// erase that failed its status request.
inline const QStringList cut_reasons = {
    QStringLiteral(
        "The upgrade was cut off: the unit will not work until its firmware is written again."),
    QStringLiteral(
        "The upgrade was cut off and the unit could not be read back: write its firmware again."),
    QStringLiteral("The unit's flash could not be erased: the unit will not work until its "
                   "firmware is written again.")};

// The starts of reasons that claim nothing of the flash, which may then hold the image: the
// unit did not come back, a cut write's unit left the bus, an upload failed or came short.
inline const QStringList unread_reasons = {
    QStringLiteral("The unit did not come back on the bus"),
    QStringLiteral("The upgrade was cut off and the unit could not be read back"),
    QStringLiteral("The unit could not be read")};

inline bool starts_with_one_of(const QString& reason, const QStringList& starts)
{
    for (const QString& start : starts) {
        if (reason.startsWith(start))
            return true;
    }
    return false;
}

constexpr int block_size = 2048; // of a DfuSe download and upload

inline int image_blocks()
{
    return (carried_image().size() + block_size - 1) / block_size;
}

// The blocks up to the image's last byte that is not an erased one's (0xFF): written so far, the
// flash holds the image.
inline int needed_blocks()
{
    const QByteArray& image = carried_image();
    int last = image.size() - 1;
    while (last >= 0 && image.at(last) == '\xFF')
        --last;
    return last / block_size + 1;
}

// The sectors that writing the image erases: the STM32F4's 4 x 16 KB, 64 KB, then 128 KB each.
inline int image_sectors()
{
    int covered = 0;
    int sectors = 0;
    while (covered < carried_image().size()) {
        covered += sectors < 4 ? 16 * 1024 : sectors == 4 ? 64 * 1024 : 128 * 1024;
        ++sectors;
    }
    return sectors;
}

// One round's fault: what it arms before the first attempt, and what else the unit does then.
struct Fault
{
    QString kind;
    QString parameter; // empty when the fault takes none
    QString extra;     // a quirk or a slower return, for both attempts; empty for none
    int unit = 0;      // the unit it is armed on; unit 0 is named by no number

    // The command that arms it, e.g. "fault write-error 3 1"; write-error without its status
    // names errTARGET (1) before a unit number.
    QString command() const
    {
        QString armed = "fault " + kind;
        if (!parameter.isEmpty())
            armed += ' ' + parameter;
        else if (kind == "write-error" && unit != 0)
            armed += " 1";
        return unit == 0 ? armed : armed + ' ' + QString::number(unit);
    }
    // The fault as the round line names it: its command without "fault ".
    QString armed() const { return command().mid(int(qstrlen("fault "))); }
    QString name() const { return extra.isEmpty() ? armed() : armed() + ", " + extra; }
};

// One write fault with its parameter drawn; one round in five adds a unit that resets on the
// leave, or one slow to come back (well within the front ends' 20 s).
inline Fault draw_fault(QRandomGenerator& random)
{
    Fault fault;
    fault.kind = write_fault_kinds.at(random.bounded(write_fault_kinds.size()));
    if (fault.kind == "unplug-after-blocks")
        fault.parameter = QString::number(random.bounded(image_blocks() + 1));
    else if (fault.kind == "unplug-after-erases")
        fault.parameter = QString::number(random.bounded(image_sectors() + 1));
    else if (fault.kind == "corrupt-write")
        fault.parameter = QString::number(random.bounded(carried_image().size()));
    else if (fault.kind == "write-error" && random.bounded(2) == 1)
        fault.parameter = QString::number(random.bounded(1, 16)); // a DFU bStatus
    else if (fault.kind == "erase-status-error")
        fault.parameter = QString::number(random.bounded(1, image_sectors() + 1));
    else if (fault.kind == "short-upload") // the identity area, the header or the read-back
        fault.parameter = QString::number(
            random.bounded(QList<int>{512, 2048, carried_image().size()}.at(random.bounded(3))));
    if (random.bounded(5) == 0)
        fault.extra = random.bounded(2) == 0
                          ? QStringLiteral("quirk reset-on-leave")
                          : QStringLiteral("set restart-ms %1").arg(random.bounded(1000, 6001));
    return fault;
}

// The random source of one round.
inline QRandomGenerator round_random(quint32 seed, int round)
{
    const quint32 seeds[] = {seed, quint32(round)};
    return QRandomGenerator(seeds, 2);
}

// Faults where the front ends are known to break an invariant, left out of the fixed seeds (a
// seed given to a test still draws them, so that they replay and a long campaign counts them).
// None is known today; the campaigns found and had mended a cut at the image's last block (its
// bytes all erased: the flash held the image while vfu said it would not work) and a read-back
// cut after a whole write (the window said the unit lacked the firmware).
inline bool known_fault(const Fault& /*fault*/, const QString& /*front*/ = QString())
{
    return false;
}

inline bool names_foreign_cause(const QString& text)
{
    for (const QString& word : foreign_causes) {
        if (text.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The invariants a round broke, each with where.
class Violations
{
public:
    void expect(bool holds, const QString& run, const QString& what)
    {
        if (!holds)
            found_ << run + ": " + what;
    }
    const QStringList& found() const { return found_; }

private:
    QStringList found_;
};

// The _data() table of a campaign: one row per fixed seed with its rounds, or the one seed (and
// round, or rounds) that the environment names. Columns: seed, firstRound, lastRound and
// knownFaults (rounds that draw a known fault run too).
inline void add_rows(int fixedSeeds, int roundsPerSeed)
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("firstRound");
    QTest::addColumn<int>("lastRound");
    QTest::addColumn<bool>("knownFaults");

    bool given = false;
    const quint32 seed = qEnvironmentVariable("VFU_CAMPAIGN_SEED").toUInt(&given);
    bool one = false;
    const int round = qEnvironmentVariableIntValue("VFU_CAMPAIGN_ROUND", &one);
    bool counted = false;
    const int rounds = qEnvironmentVariableIntValue("VFU_CAMPAIGN_ROUNDS", &counted);
    const int last = counted ? rounds : roundsPerSeed;
    if (given) {
        QTest::addRow("seed %u", seed) << seed << (one ? round : 1) << (one ? round : last) << true;
        return;
    }
    for (quint32 fixed = 1; fixed <= quint32(fixedSeeds); ++fixed)
        QTest::addRow("seed %u", fixed) << fixed << 1 << last << false;
}

// Where a round is, as its failures name it: "seed 3 round 4 (stall-download)".
inline QString where(quint32 seed, int round, const Fault& fault)
{
    return QStringLiteral("seed %1 round %2 (%3)").arg(seed).arg(round).arg(fault.name());
}

// The line a round prints for bench/fault_campaign.sh, e.g.
//   round seed=3 round=4 kind=no-return fault="no-return" extra="" first=failed
//   second=upgraded seconds=22.1 ok front=upgrade
// (one line; "violations=N" in place of "ok" for a round that broke an invariant). front names
// the campaign: upgrade, verify, watch or window.
inline QString round_line(const QString& front, quint32 seed, int round, const Fault& fault,
                          const QString& first, const QString& second, qint64 elapsedMs,
                          int violations)
{
    const QString verdict =
        violations == 0 ? QStringLiteral("ok") : QStringLiteral("violations=%1").arg(violations);
    return QStringLiteral("round seed=%1 round=%2 kind=%3 fault=\"%4\" extra=\"%5\" first=%6 "
                          "second=%7 seconds=%8 %9 front=%10")
        .arg(seed)
        .arg(round)
        .arg(fault.kind, fault.armed(), fault.extra, first, second)
        .arg(static_cast<double>(elapsedMs) / 1000.0, 0, 'f', 1)
        .arg(verdict, front);
}

// Prints the round's line and its violations, and adds them, with where, to failures.
inline void report_round(const QString& front, quint32 seed, int round, const Fault& fault,
                         const QString& first, const QString& second, qint64 elapsedMs,
                         const Violations& violations, QStringList& failures)
{
    qInfo().noquote() << round_line(front, seed, round, fault, first, second, elapsedMs,
                                    int(violations.found().size()));
    for (const QString& violation : violations.found()) {
        failures << where(seed, round, fault) + ", " + violation;
        qWarning().noquote() << failures.last();
    }
}

// The end of a campaign's row: fails with every violation and how to replay a round.
#define VFU_CAMPAIGN_VERIFY(failures)                                                              \
    QVERIFY2((failures).isEmpty(),                                                                 \
             qPrintable((failures).join('\n') +                                                    \
                        QStringLiteral("\nreplay a round with VFU_CAMPAIGN_SEED=<seed> "           \
                                       "VFU_CAMPAIGN_ROUND=<round>")))

} // namespace campaign
