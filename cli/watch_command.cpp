#include "cli/watch_command.h"

#include "base/status_texts.h"
#include "cli/cli_arguments.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/job_records.h"
#include "cli/job_settings.h"
#include "cli/progress_board.h"
#include "cli/stop_gate.h"
#include "cli/unit_job.h"
#include "cli/unit_opening.h"
#include "cli/unit_report.h"
#include "cli/unit_return.h"
#include "cli/unit_rounds.h"
#include "dfu/dfu_commands.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTime>

#include <atomic>

namespace {

// A unit starts well within a second of its plugging in, the listing's own time included,
// and the bus is not kept busier than the window's worker keeps it.
constexpr unsigned long poll_ms = 300;

// A bench log (vfu watch >> bench.log) must say when each unit ended: its line begins with
// the time of day.
QString timed_line(const UnitOutcome& outcome)
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") +
           outcome_line(outcome);
}

const QList<UnitResult> all_results = {UnitResult::upgraded, UnitResult::verified,
                                       UnitResult::refused, UnitResult::failed, UnitResult::cut};

class BenchWatch
{
public:
    BenchWatch(const JobSettings& settings, int jobs)
        : settings(settings), jobs(jobs), board({}, stdout_is_terminal(), write_out, write_err)
    {
        pool.setMaxThreadCount(jobs);
    }

    // Until the gate is stopped and every unit in progress has ended.
    void run(StopGate& gate)
    {
        gate.run(
            [&] {
                while (!gate.stopped()) {
                    take_due_units(gate);
                    QThread::msleep(poll_ms);
                }
                pool.waitForDone();
                end_waiting(stopped_before_start());
            },
            [this](const std::function<void()>& write) { board.interject(write); });
    }

    int count(UnitResult result) const { return counts.value(int(result)); }

private:
    void take_due_units(const StopGate& gate)
    {
        int ticket = 0;
        {
            QMutexLocker lock(&mutex);
            ticket = rounds.begin_listing();
        }
        const UnitListing listing = list_units(UnitSelector(), settings.listing_log);
        report_listing(listing);
        if (!listing.listed)
            return;
        QStringList keys;
        for (const ListedUnit& unit : listing.units)
            keys << unit.key();
        QMutexLocker lock(&mutex);
        keys += units_held(listing);
        end_waiting_units_gone(keys);
        const QStringList due = rounds.due(keys, ticket);
        for (const ListedUnit& unit : listing.units) {
            if (gate.stopped())
                return;
            if (!due.contains(unit.key()))
                continue;
            const bool shared = !paths_sharing_serial(listing.units, unit).isEmpty();
            if (rounds.working_count() < jobs)
                start(unit, shared);
            else
                wait_for_place(unit, shared);
        }
    }

    // The units that a listing left out because one of our runs held them: they are on the bus
    // under the device number they were last listed with. Called with the mutex held.
    QStringList units_held(const UnitListing& listing)
    {
        for (const ListedUnit& unit : listing.units)
            devnums.insert(unit.key(), unit.devnum);
        QStringList held;
        for (auto it = devnums.cbegin(); it != devnums.cend(); ++it) {
            if (listing.busy.contains(it.value()))
                held << it.key();
        }
        return held;
    }

    // A listing that fails is said once, not at every poll; so is a unit that the tool may
    // not open, which would otherwise sit on the bench without a word.
    void report_listing(const UnitListing& listing)
    {
        if (listing.listed && listing.unopened > unopened)
            board.interject([] { fail(StatusTexts::no_permission().shown); });
        if (listing.listed)
            unopened = listing.unopened;
        if (listing.listed == listed)
            return;
        listed = listing.listed;
        if (!listed)
            board.interject([&] { fail(StatusTexts::tool_cannot_run(listing.detail).shown); });
    }

    // A unit beyond the places is shown at once, so that the bench sees it was noticed; it
    // keeps its line when its turn comes. Called with the mutex held.
    void wait_for_place(const ListedUnit& unit, bool serial_shared)
    {
        if (waiting.contains(unit.key()))
            return;
        const int line = board.add(unit_label(unit.serial, unit.path, serial_shared));
        board.update(line, JobPhase::waiting_for_place, -1);
        waiting.insert(unit.key(), {unit, line, serial_shared});
    }

    // A unit that left the bus before its turn, or one still waiting when vfu stops, ends as
    // failed: it was seen, and never worked on. Called with the mutex held.
    void end_waiting_units_gone(const QStringList& listed)
    {
        const QStringList keys = waiting.keys();
        for (const QString& key : keys) {
            if (!listed.contains(key))
                end_waiting_unit(key, QStringLiteral("Not started: it left the bus before a "
                                                     "place was free."));
        }
    }

    void end_waiting(const QString& reason)
    {
        QMutexLocker lock(&mutex);
        const QStringList keys = waiting.keys();
        for (const QString& key : keys)
            end_waiting_unit(key, reason);
    }

    void end_waiting_unit(const QString& key, const QString& reason)
    {
        const WaitingUnit unit = waiting.take(key);
        UnitOutcome outcome;
        outcome.serial = unit.unit.serial;
        outcome.path = unit.unit.path;
        outcome.serial_shared = unit.serial_shared;
        outcome.reason = reason;
        board.finish(unit.line, timed_line(outcome));
        ++counts[int(UnitResult::failed)];
    }

    // Called with the mutex held.
    void start(const ListedUnit& unit, bool serial_shared)
    {
        rounds.start(unit.key());
        const int line = waiting.contains(unit.key())
                             ? waiting.take(unit.key()).line
                             : board.add(unit_label(unit.serial, unit.path, serial_shared));
        // What a write that did not end left may begin as the image does: the job reads back a
        // unit whose header names the carried revision, and writes it when its flash is not the
        // image. Forcing a write would write a unit twice whose write had landed whole (one
        // that did not come back in time).
        pool.start([this, unit, line, serial_shared] { work(unit, line, serial_shared); });
    }

    void work(const ListedUnit& unit, int line, bool serial_shared)
    {
        const JobProgress progress = [&](JobPhase phase, int percent) {
            board.update(line, phase, percent);
        };
        UnitOutcome outcome = run_unit_job(unit, settings, progress);
        outcome.serial_shared = serial_shared;
        // A write that broke off, by the tool's own report: the bench must know to write the
        // unit again. A unit that has left the bus meanwhile starts a new round when it is back.
        if (outcome.cut)
            outcome.result = UnitResult::cut;
        const bool gone = !unit_listed(unit.selector(), settings.listing_log);
        board.finish(line, timed_line(outcome));
        QMutexLocker lock(&mutex);
        rounds.end(unit.key(), gone);
        ++counts[int(outcome.result)];
    }

    struct WaitingUnit
    {
        ListedUnit unit;
        int line = -1;
        bool serial_shared = false;
    };

    const JobSettings& settings;
    const int jobs;
    ProgressBoard board;
    QThreadPool pool;
    QMutex mutex;
    UnitRounds rounds;
    QHash<QString, WaitingUnit> waiting; // by key: units seen while every place was taken
    QHash<int, int> counts;              // by UnitResult
    QHash<QString, int> devnums;         // by key: the device number each unit was last listed with
    bool listed = true;                  // the last listing's, for report_listing
    int unopened = 0;                    // units the last listing could not open
};

QString summary(const BenchWatch& watch)
{
    QStringList tallies;
    for (UnitResult result : all_results)
        tallies << QStringLiteral("%1 %2").arg(watch.count(result)).arg(result_name(result));
    return QStringLiteral("Units: ") + tallies.join(QStringLiteral(", ")) + QLatin1Char('.');
}

bool all_done(const BenchWatch& watch)
{
    return watch.count(UnitResult::refused) + watch.count(UnitResult::failed) +
               watch.count(UnitResult::cut) ==
           0;
}

int run_watch(const CliRequest& request)
{
    FW_Info carried;
    if (!prepare_carried(request, &carried))
        return exit_failure;
    const std::unique_ptr<JobRecords> records = open_job_records(request, carried);
    JobSettings settings = job_settings(request, carried);
    settings.records = records.get();
    const int given = request.options.value(QStringLiteral("--jobs")).toInt();
    const int jobs = given > 0 ? given : default_jobs;

    write_out(QStringLiteral("Watching for units in their bootloader (USB 0483:df11), %1 at a "
                             "time at most; Ctrl-C ends.\n")
                  .arg(jobs)
                  .toUtf8());
    StopGate gate(QStringLiteral("still stopping: waiting for the units in progress, since a "
                                 "cut write leaves a unit without firmware."));
    BenchWatch watch(settings, jobs);
    watch.run(gate);
    write_out(summary(watch).toUtf8() + '\n');
    return all_done(watch) ? exit_done : exit_failure;
}

} // namespace

const Command watch_command = [] {
    Command command;
    command.name = QStringLiteral("watch");
    command.description = QStringList{
        QStringLiteral("bench mode, until Ctrl-C: upgrades every unit that is plugged in, as "
                       "upgrade does, once each time it is plugged in; then counts the results")};
    command.usage = QStringList{QStringLiteral("watch [options]")};
    command.examples =
        QStringList{QStringLiteral("vfu watch"),
                    QStringLiteral("vfu watch --jobs 2 --operator \"R. Okafor\" >> bench.log")};
    command.options = job_options(true);
    command.options << OptionUse{QStringLiteral("--jobs"),
                                 QStringLiteral("at most N units at once (default: 4)")};
    command.holds_units = true;
    command.run = run_watch;
    return command;
}();
