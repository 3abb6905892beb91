#include "cli/unit_command.h"

#include "base/status_texts.h"
#include "cli/cli_arguments.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/job_records.h"
#include "cli/job_settings.h"
#include "cli/list_report.h"
#include "cli/progress_board.h"
#include "cli/report_fields.h"
#include "cli/side_by_side.h"
#include "cli/stop_gate.h"
#include "cli/unit_job.h"
#include "cli/unit_opening.h"
#include "cli/unit_report.h"
#include "device/fw_info.h"
#include "dfu/dfu_commands.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdio>

namespace {

// Serials are hexadecimal: "3276365e3336" names the unit that reports "3276365E3336".
QList<ListedUnit> units_with_serial(const UnitListing& listing, const QString& serial)
{
    QList<ListedUnit> units;
    for (const ListedUnit& unit : listing.units) {
        if (unit.serial.compare(serial, Qt::CaseInsensitive) == 0)
            units << unit;
    }
    return units;
}

QString connected_serials(const UnitListing& listing)
{
    QStringList serials;
    for (const ListedUnit& unit : listing.units) {
        if (!serials.contains(unit.serial))
            serials << unit.serial;
    }
    if (serials.isEmpty())
        return QStringLiteral("no unit is connected");
    return QStringLiteral("connected: ") + serials.join(QStringLiteral(", "));
}

// Every serial named on the command line must name exactly one connected unit, or nothing is
// written at all: a serial that two units share would leave to chance which unit is written.
// What is wrong with each, one line each; empty when all is well.
QStringList serial_problems(const UnitListing& listing, const QStringList& serials)
{
    QStringList problems;
    for (const QString& serial : serials) {
        const QList<ListedUnit> units = units_with_serial(listing, serial);
        if (units.isEmpty()) {
            problems << QStringLiteral("no unit with serial %1 is connected (%2)")
                            .arg(serial, connected_serials(listing));
            continue;
        }
        if (units.size() == 1)
            continue;
        QStringList paths;
        for (const ListedUnit& unit : units)
            paths << unit.path;
        problems << QStringLiteral("%1 units report serial %2 (at %3); nothing was written. Use "
                                   "--all, or connect only the unit to work on.")
                        .arg(units.size())
                        .arg(serial, paths.join(QStringLiteral(" and ")));
    }
    return problems;
}

// The units named by -S, each once.
QStringList named_serials(const CliRequest& request)
{
    return request.options.distinct_texts(QStringLiteral("--serial"));
}

bool all_chosen(const CliRequest& request)
{
    return request.has(QStringLiteral("--all"));
}

QList<ListedUnit> chosen_units(const UnitListing& listing, const CliRequest& request)
{
    if (all_chosen(request))
        return listing.units;
    QList<ListedUnit> units;
    for (const QString& serial : named_serials(request))
        units << units_with_serial(listing, serial);
    return units;
}

// A unit that the tool may not open cannot be worked with; --all reports it all the same.
UnitOutcome unopened_outcome()
{
    UnitOutcome outcome;
    const StatusText text = StatusTexts::no_permission();
    outcome.reason = text.shown_reason;
    outcome.fix = text.shown_fix;
    return outcome;
}

bool all_done(const QList<UnitOutcome>& outcomes)
{
    return std::all_of(outcomes.begin(), outcomes.end(), [](const UnitOutcome& outcome) {
        return outcome.result == UnitResult::upgraded || outcome.result == UnitResult::verified;
    });
}

QStringList labels_of(const QList<ListedUnit>& units)
{
    QStringList labels;
    for (const ListedUnit& unit : units)
        labels << unit_label(unit.serial, unit.path, !paths_sharing_serial(units, unit).isEmpty());
    return labels;
}

// A unit that a stop kept from starting; it was never opened for writing.
UnitOutcome not_started(const ListedUnit& unit)
{
    UnitOutcome outcome;
    outcome.serial = unit.serial;
    outcome.path = unit.path;
    outcome.reason = stopped_before_start();
    return outcome;
}

// Runs the jobs side by side. Without --json the board follows each unit and shows its result
// line as soon as it ends; with it, standard output holds the JSON object only.
QList<UnitOutcome> work_on(const QList<ListedUnit>& units, const CliRequest& request,
                           const JobSettings& settings, StopGate& gate)
{
    QVector<UnitOutcome> outcomes(units.size());
    QVector<bool> started(units.size(), false);
    QMutex outcomes_mutex;
    const bool shown = !request.has(QStringLiteral("--json"));
    // The stage lines of a log or a pipe go to standard error, so that standard output holds
    // the result lines (or the JSON) alone; with --json they follow the work there too.
    ProgressBoard board(
        labels_of(units), shown && stdout_is_terminal(),
        [shown](const QByteArray& bytes) {
            if (shown)
                write_out(bytes);
        },
        write_err);
    const auto job = [&](int index) {
        {
            QMutexLocker lock(&outcomes_mutex);
            started[index] = true;
        }
        const JobProgress progress = [&board, index](JobPhase phase, int percent) {
            board.update(index, phase, percent);
        };
        UnitOutcome outcome = run_unit_job(units.at(index), settings, progress);
        outcome.serial_shared = !paths_sharing_serial(units, units.at(index)).isEmpty();
        // verify never writes: it says how to, unless the unit's flash is protected and the
        // job said what to do instead.
        if (!settings.write && outcome.flash_differs && outcome.fix.isEmpty())
            outcome.fix = rewrite_fix(outcome.serial, outcome.serial_shared);
        board.finish(index, outcome_line(outcome));
        QMutexLocker lock(&outcomes_mutex);
        outcomes[index] = outcome;
    };
    const int jobs = request.options.value(QStringLiteral("--jobs")).toInt();
    const int at_once = jobs > 0 ? jobs : std::min(int(units.size()), default_jobs);
    gate.run([&] { run_side_by_side(units.size(), at_once, job, [&] { return !gate.stopped(); }); },
             [&board](const std::function<void()>& write) { board.interject(write); });
    for (int index = 0; index < units.size(); ++index) {
        if (started.at(index))
            continue;
        outcomes[index] = not_started(units.at(index));
        board.finish(index, outcome_line(outcomes.at(index)));
    }
    return outcomes.toList();
}

int run_unit_command(const CliRequest& request)
{
    const OpenedUnits opened = open_units(request);
    if (!opened.opened)
        return exit_failure;
    const FW_Info& carried = opened.carried;
    const UnitListing& listing = opened.listing;
    const bool json = request.has(QStringLiteral("--json"));
    const QStringList problems = serial_problems(listing, named_serials(request));
    if (!problems.isEmpty())
        return fail(problems.join(QStringLiteral("\nvfu: ")));

    const QList<ListedUnit> units = chosen_units(listing, request);
    const int unopened = all_chosen(request) ? listing.unopened : 0;
    if (units.isEmpty() && unopened == 0) {
        if (json)
            write_out(outcomes_json({}, carried));
        else
            write_out(no_unit_line().toUtf8());
        return exit_no_unit;
    }

    StopGate gate;
    const std::unique_ptr<JobRecords> records = open_job_records(request, carried);
    JobSettings settings = job_settings(request, carried);
    settings.records = records.get();
    QList<UnitOutcome> outcomes = work_on(units, request, settings, gate);
    // After the board: its lines are final by now.
    for (int i = 0; i < unopened; ++i) {
        outcomes << unopened_outcome();
        if (!json)
            write_out(outcome_line(outcomes.last()).toUtf8() + '\n');
    }
    if (json)
        write_out(outcomes_json(outcomes, carried));
    return all_done(outcomes) && !gate.stopped() ? exit_done : exit_failure;
}

// Only these two are told which units to work on; list and watch take whatever is on the bus.
QString check_choice(CliRequest& request)
{
    const QString& name = request.command->name;
    const bool all = all_chosen(request);
    const bool named = !named_serials(request).isEmpty();
    if (all && named)
        return QStringLiteral("%1: give either -S SERIAL or --all, not both").arg(name);
    if (!all && !named)
        return QStringLiteral("%1 needs -S SERIAL (once per unit) or --all").arg(name);
    return QString();
}

// What upgrade and verify both take, as the help tells of it.
Command unit_command(const QString& name)
{
    Command command;
    command.name = name;
    command.options = {
        {QStringLiteral("--serial"), QStringLiteral("the unit with USB serial S (repeatable)")},
        {QStringLiteral("--all"), QStringLiteral("every connected unit")},
        {QStringLiteral("--jobs"),
         QStringLiteral("at most N units at once (default: all chosen units, up to 4)")},
        json_document_option(),
    };
    command.options += job_options(name == QLatin1String("upgrade"));
    command.holds_units = true;
    command.check = check_choice;
    command.run = run_unit_command;
    return command;
}

} // namespace

const Command upgrade_command = [] {
    Command command = unit_command(QStringLiteral("upgrade"));
    command.usage = QStringList{QStringLiteral("upgrade (-S SERIAL ... | --all) [options]")};
    command.description = QStringList{
        QStringLiteral("writes the carried firmware to the chosen units, waits for each to come "
                       "back and compares its whole flash with the image; a unit whose header "
                       "names the carried revision is read back first, and written only when its "
                       "flash is not the image")};
    command.examples =
        QStringList{QStringLiteral("vfu upgrade --all"),
                    QStringLiteral("vfu upgrade -S 4B31A0C2D9E7 -S 58F2016A3C44 --jobs 2"),
                    QStringLiteral("vfu upgrade --all --operator \"R. Okafor\" --station bench-3")};
    return command;
}();

const Command verify_command = [] {
    Command command = unit_command(QStringLiteral("verify"));
    command.usage = QStringList{QStringLiteral("verify (-S SERIAL ... | --all) [options]")};
    command.description =
        QStringList{QStringLiteral("compares the whole flash of the chosen units with the "
                                   "carried image; never writes")};
    command.examples =
        QStringList{QStringLiteral("vfu verify --all"),
                    QStringLiteral("vfu verify -S 4B31A0C2D9E7 --json > verify.json")};
    return command;
}();
