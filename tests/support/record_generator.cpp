/*
 * Builds a list of made-up upgrade attempts from a seed and can write it into a record store.
 * Generator walks the attempts in time order and gives attempt() a unit number and a start time;
 * the result decides whether the next attempt takes the same unit again. Outcomes that are not
 * whole come from the endings() table. The random draws share one sequence, so adding, removing or
 * reordering a draw changes the values drawn after it. Writing begins each record in the store and
 * finishes it only if the attempt ended.
 */
#include "tests/support/record_generator.h"

#include "base/status_texts.h"
#include "records/record_store.h"

#include <QRandomGenerator>
#include <QUuid>

namespace {

// The index counts, not just the name: it also sets how slow a station's phases are, and index 2
// is the one with the worn port.
const QStringList stations = {QStringLiteral("bench-1"), QStringLiteral("bench-2"),
                              QStringLiteral("bench-3")};
const QStringList bus_paths = {QStringLiteral("1-1"), QStringLiteral("1-2"), QStringLiteral("1-3"),
                               QStringLiteral("1-4")};

// What dfu-util said as a write or a read-back broke off, as the fault campaigns see it.
const QStringList tool_words = {
    QStringLiteral("dfu-util: error get_status: LIBUSB_ERROR_NO_DEVICE\n"
                   "dfu-util: Error during download get_status"),
    QStringLiteral("dfu-util: dfuse_download: libusb_control_transfer returned -4\n"
                   "dfu-util: Error during download"),
    QStringLiteral("dfu-util: error get_status: LIBUSB_ERROR_PIPE"),
    QStringLiteral("dfu-util: dfuse_upload: libusb_control_transfer returned -4"),
    QStringLiteral("dfu-util: error get_status: LIBUSB_ERROR_TIMEOUT"),
    QStringLiteral("dfu-util: Error during special command \"ERASE_PAGE\" get_status"),
};

struct Ending
{
    AttemptResult result;
    QString reason;
    bool with_words;
    int phases; // how many phases it reached: 1 identify, 2 write, 3 return, 4 read back
};

// The order matters: attempt() picks the two cut endings by their positions, 6 and 7, so a new
// entry belongs after them unless those numbers change too.
QList<Ending> endings()
{
    const auto reason = [](const StatusText& text) { return text.english_reason; };
    return {
        {AttemptResult::failed, reason(StatusTexts::verification_failed(QStringLiteral("B2"))),
         false, 4},
        {AttemptResult::failed, reason(StatusTexts::erase_failed()), true, 2},
        {AttemptResult::failed, reason(StatusTexts::read_back_failed()), true, 4},
        {AttemptResult::failed, reason(StatusTexts::unit_not_back(20)), false, 3},
        {AttemptResult::failed, reason(StatusTexts::unit_unreadable()), true, 1},
        {AttemptResult::failed, reason(StatusTexts::not_written()), true, 2},
        {AttemptResult::cut, reason(StatusTexts::upgrade_cut()), true, 2},
        {AttemptResult::cut, reason(StatusTexts::upgrade_cut_unread()), true, 3},
        {AttemptResult::refused,
         reason(StatusTexts::other_product(QStringLiteral("Z4 Flare"), QStringLiteral("Z4 Glint"))),
         false, 1},
        {AttemptResult::refused, reason(StatusTexts::blank_identity()), false, 1},
        {AttemptResult::refused, reason(StatusTexts::write_protected({0, 1})), false, 1},
    };
}

class Generator
{
public:
    explicit Generator(const GeneratedRecords& settings)
        : settings(settings), random(settings.seed), ends(endings())
    {
    }

    QList<AttemptRecord> records()
    {
        QList<AttemptRecord> all;
        all.reserve(settings.attempts);
        // The shifts: 06:00 to 22:00 each day, the attempts spread evenly over them.
        const qint64 shift_ms = 16LL * 3600 * 1000;
        // With the defaults, 57,600,000 ms * 7 / 1000 gives 403,200 ms, an attempt every 6 min
        // 43.2 s. The max keeps zero attempts from dividing by zero.
        const qint64 step_ms = shift_ms * settings.days / std::max(1, settings.attempts);
        int unit = 0;
        bool retry = false;
        for (int i = 0; i < settings.attempts; ++i) {
            if (!retry)
                ++unit;
            const qint64 at = i * step_ms;
            // Whole shifts in at become days, and the remainder counts from 06:00, which holds if
            // settings.from is a midnight. By default attempt 150 has at = 60,480,000: one day and
            // 2,880,000 ms over, so 06:48 on the second day.
            const QDateTime started =
                settings.from.addDays(at / shift_ms).addMSecs(6LL * 3600 * 1000 + at % shift_ms);
            AttemptRecord record = attempt(unit, started);
            // A unit that did not end whole is tried again, most of the time at once.
            retry = !ended_whole(record) && record.result() != AttemptResult::refused &&
                    random.bounded(100) < 75;
            all << record;
        }
        return all;
    }

private:
    static bool ended_whole(const AttemptRecord& record)
    {
        return record.result() == AttemptResult::upgraded ||
               record.result() == AttemptResult::verified;
    }

    AttemptRecord attempt(int unit, const QDateTime& started)
    {
        AttemptRecord record;
        // Station and port follow from the unit number alone, so a retry meets the same ones. The
        // pairs repeat every 12 units: units 11, 23 and so on get index 2 here and the last bus
        // path.
        const int station = unit % stations.size();
        AttemptStart& start = record.start;
        start.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        start.started = started;
        start.station = stations.at(station);
        start.operator_name = QStringLiteral("R. Okafor");
        start.front_end = QStringLiteral("vfu");
        start.front_end_version = QStringLiteral("1.0.0");
        start.tool_version = QStringLiteral("0.11");
        // The unit number is added to a fixed base and padded to 12 hex digits: unit 1 gives
        // 3276365E0001. A retry keeps its unit's serial.
        start.serial =
            QStringLiteral("%1").arg(0x3276365E0000LL + unit, 12, 16, QLatin1Char('0')).toUpper();
        start.bus_path = bus_paths.at(unit / stations.size() % bus_paths.size());
        start.carried_revision = QStringLiteral("B2");
        start.image_sha256 =
            QStringLiteral("9f2c4e0b7a5d3c1e8f6a4b2d0c9e7f5a3b1d8c6e4f2a0b9d7c5e3f1a8b6d4c2e");
        // bench-3's fourth port has a worn connector: most of its transfers break off.
        const bool worn = station == 2 && start.bus_path == bus_paths.last();
        // One draw from 0 to 999 settles the outcome. Ordinarily, below 15 is interrupted, up to
        // 129 takes an ending from the table, up to 179 is verified and the rest is upgraded. On
        // the worn port, below 300 is interrupted, up to 599 is cut, up to 699 takes an ending
        // from the whole table and the rest is upgraded; verified cannot occur there.
        const int draw = int(random.bounded(1000));
        if (draw < (worn ? 300 : 15)) {
            record.ended = false; // interrupted: begun, never ended
            return record;
        }
        record.ended = true;
        AttemptEnd& end = record.end;
        end.product = QStringLiteral("Z4 Glint");
        end.product_type = 43;
        end.revision_before = QStringLiteral("B1");
        int phases = 4;
        if (draw < (worn ? 700 : 130)) {
            const Ending& ending = worn && draw < 600 ? ends.at(6 + draw % 2)
                                                      : ends.at(int(random.bounded(ends.size())));
            end.result = ending.result;
            end.reason = ending.reason;
            phases = ending.phases;
            if (ending.with_words) {
                end.tool_exit_code = 74;
                end.tool_words = tool_words.at(int(random.bounded(tool_words.size())));
            }
            // A failure that got as far as the read-back has the new image's revision on the unit;
            // one that stopped earlier leaves revision_after unset.
            if (ending.result == AttemptResult::failed && phases == 4)
                end.revision_after = QStringLiteral("B2");
        } else {
            end.result = draw < 180 ? AttemptResult::verified : AttemptResult::upgraded;
            end.revision_before =
                end.result == AttemptResult::verified ? QStringLiteral("B2") : QStringLiteral("B1");
            end.revision_after = QStringLiteral("B2");
        }
        set_phases(end, station, phases, end.result == AttemptResult::verified);
        qint64 total = 0;
        // A phase that was not reached keeps its initial value; a negative one must not shorten
        // the total.
        for (qint64 ms : {end.phases.identify_ms, end.phases.write_ms, end.phases.return_ms,
                          end.phases.readback_ms})
            total += std::max<qint64>(ms, 0);
        end.ended = started.addMSecs(total + 50);
        return record;
    }

    // Around the unit's own pace (about 0.005, 4.1, 0.3 and 0.47 s), slower at the stations with
    // older hubs and with a spread of their own.
    void set_phases(AttemptEnd& end, int station, int phases, bool verified)
    {
        // Station 2 runs at 1.24 times the base, so its write takes from 5332 ms to just under
        // 6665 ms. The spread only ever lengthens a phase.
        const double slow = 1.0 + 0.12 * station;
        const auto spread = [&](double base_ms, double width) {
            return qint64(base_ms * slow * (1.0 + width * random.generateDouble()));
        };
        end.phases.identify_ms = spread(180, 0.8);
        // A verified unit reaches phase 4 without being written, so only its identify and
        // read-back times are set.
        if (phases >= 2 && !verified)
            end.phases.write_ms = spread(4300, 0.25);
        if (phases >= 3 && !verified)
            end.phases.return_ms = spread(650, 1.2);
        if (phases >= 4)
            end.phases.readback_ms = spread(560, 0.3);
    }

    const GeneratedRecords settings;
    QRandomGenerator random;
    const QList<Ending> ends;
};

} // namespace

QList<AttemptRecord> generated_records(const GeneratedRecords& settings)
{
    // A new Generator restarts the sequence from the seed; a second records() call on the same one
    // would carry on with later draws.
    return Generator(settings).records();
}

bool write_generated_records(RecordStore& store, const GeneratedRecords& settings, QString* cause)
{
    // Stops at the first refusal by the store and does not take back the records written before
    // it. cause is touched only on failure and must not be null.
    for (AttemptRecord& record : generated_records(settings)) {
        if (!store.begin(record.start) ||
            (record.ended && !store.finish(record.start.id, record.end))) {
            *cause = store.error();
            return false;
        }
    }
    return true;
}

bool write_generated_records(const QString& path, int attempts, QString* cause)
{
    RecordStore store(path);
    if (!store.open()) {
        *cause = store.error();
        return false;
    }
    GeneratedRecords settings;
    settings.attempts = attempts;
    return write_generated_records(store, settings, cause);
}
