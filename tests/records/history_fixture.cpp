// Writes the records that the tests of "vfu history" read, through the store as the programs
// write them, into the file given: an attempt in each way that one ends, and one that this
// process begins and never ends, so that it reads as interrupted once the process is gone.
//
//   history_fixture FILE
#include "records/record_store.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Puts five attempts, a to e, begun one minute apart, through one store in that order. start() and
// end() fill in what the attempts have in common, and main() overrides what each case needs before
// handing the records over. One flag carries the outcome: after a failed step the remaining store
// calls are skipped, and the store's error goes to stderr with exit code 1. Ids, times and texts
// are fixed, so they are the same in each run.
const QDateTime base_time(QDate(2025, 3, 4), QTime(9, 0, 0, 250), Qt::UTC);

// Offsets count from base_time, so 60 gives 09:01:00.250 UTC. The operator is left unset; attempt
// a fills it in afterwards.
AttemptStart start(const char* id, int offset_s, const char* serial, const char* bus_path)
{
    AttemptStart start;
    start.id = QString::fromLatin1(id);
    start.started = base_time.addSecs(offset_s);
    start.station = QStringLiteral("bench-3");
    start.front_end = QStringLiteral("vfu");
    start.front_end_version = QStringLiteral("1.0.0");
    start.tool_version = QStringLiteral("0.11");
    start.serial = QString::fromLatin1(serial);
    start.bus_path = QString::fromLatin1(bus_path);
    start.carried_revision = QStringLiteral("B2");
    start.image_sha256 = QString(64, QLatin1Char('a'));
    return start;
}

// ms is the whole duration, counted from the start: 14200 for attempt a gives 09:00:14.450. The
// caller sets the later fields, such as the exit code and the read-back digest, where its case has
// them.
AttemptEnd end(const AttemptStart& start, qint64 ms, AttemptResult result)
{
    AttemptEnd end;
    end.ended = start.started.addMSecs(ms);
    end.result = result;
    end.product = QStringLiteral("Z4 Glint");
    end.product_type = 43;
    end.revision_before = QStringLiteral("B1");
    end.phases.identify_ms = 600;
    return end;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: history_fixture FILE\n");
        return 2;
    }
    RecordStore store(QString::fromLocal8Bit(argv[1]));
    bool ok = store.open();

    AttemptStart a = start("a", 0, "3276365E3336", "1-2");
    a.operator_name = QStringLiteral("R. Okafor");
    AttemptEnd a_end = end(a, 14200, AttemptResult::upgraded);
    a_end.revision_after = QStringLiteral("B2");
    a_end.tool_exit_code = 0;
    a_end.readback_sha256 = QString(64, QLatin1Char('a'));
    // The phases add up to the duration given to end(): 600 + 9100 + 2100 + 2400 = 14200.
    a_end.phases = {600, 9100, 2100, 2400};
    ok = ok && store.begin(a) && store.finish(a.id, a_end) && store.mark_sent(a.id);

    AttemptStart b = start("b", 60, "4B31A0C2D9E7", "1-3");
    AttemptEnd b_end = end(b, 15000, AttemptResult::failed);
    b_end.revision_after = QStringLiteral("B1");
    b_end.reason = QStringLiteral("Verification failed, \"block 7\" differs.");
    // Differs from the image's digest of 64 letters a, to go with the failed verification; attempt
    // a reads back the same digest as its image.
    b_end.readback_sha256 = QString(64, QLatin1Char('c'));
    b_end.first_difference = 0x3a2f0;
    b_end.phases = {600, 9000, 2000, 3400};
    ok = ok && store.begin(b) && store.finish(b.id, b_end);

    // The serial of attempt a in lower case, so that a search by serial has both spellings to
    // match.
    AttemptStart c = start("c", 120, "3276365e3336", "1-2");
    AttemptEnd c_end = end(c, 600, AttemptResult::refused);
    c_end.product = QStringLiteral("K-10");
    c_end.product_type = 3;
    c_end.revision_before.clear();
    c_end.reason = QStringLiteral("Connected to a K-10.");
    ok = ok && store.begin(c) && store.finish(c.id, c_end);

    AttemptStart d = start("d", 180, "58F2016A3C44", "1-4");
    AttemptEnd d_end = end(d, 6000, AttemptResult::cut);
    d_end.reason = QStringLiteral("The upgrade was cut off: the unit will not work until its "
                                  "firmware is written again.");
    d_end.tool_exit_code = 74;
    d_end.tool_words = QStringLiteral("dfuse_download: libusb_control_transfer returned -4\n"
                                      "Error during download");
    d_end.phases.write_ms = 5400;
    ok = ok && store.begin(d) && store.finish(d.id, d_end);

    AttemptStart e = start("e", 240, "6A0C7E21B5D8", "1-5");
    ok = ok && store.begin(e);

    if (!ok) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(store.error()));
        return 1;
    }
    return 0;
}
