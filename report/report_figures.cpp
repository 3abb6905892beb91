/*
 * Counts attempt records into the figures of a report in a single pass. add() books a row into the
 * totals and keeps the latest attempt of its unit; finish() turns what was kept into the unit
 * count and the units to look at. Rows must come oldest first, as a unit's first row decides its
 * first-pass yield and its last row whether it needs a look.
 */
#include "report/report_figures.h"

#include <algorithm>

namespace {

constexpr qint64 hour_ms = 3600 * 1000LL;

bool is_failure(AttemptResult result)
{
    return result == AttemptResult::failed || result == AttemptResult::cut ||
           result == AttemptResult::interrupted;
}

bool has_reason(AttemptResult result)
{
    // Differs from is_failure() in two results: a refusal has a reason to count but is no failure,
    // and an interrupted attempt is a failure whose reason is not counted.
    return result == AttemptResult::failed || result == AttemptResult::cut ||
           result == AttemptResult::refused;
}

// A unit's serial in one case: the records keep it as the programs saw it.
QString unit_key(const QString& serial)
{
    return serial.toUpper();
}

} // namespace

qint64 ResultCounts::total() const
{
    qint64 sum = 0;
    for (qint64 count : of)
        sum += count;
    return sum;
}

bool ended_whole(AttemptResult result)
{
    return result == AttemptResult::upgraded || result == AttemptResult::verified;
}

double ReportFigures::first_pass_yield() const
{
    return units == 0 ? 0.0 : double(first_pass_units) / double(units);
}

void FigureCounter::add(const ReportRow& row)
{
    ++figures.attempts;
    ++figures.results[row.result];
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(row.started_ms, Qt::UTC);
    if (figures.attempts == 1)
        figures.first_started = started;
    figures.last_started = started;
    count_hour(row);

    auto unit = units.find(unit_key(row.serial));
    if (unit == units.end()) {
        // Only a unit's first row counts towards yield, at that row's station: a unit that fails
        // at bench-1 and is then upgraded at bench-2 gives bench-1 one unit and no first pass, and
        // bench-2 nothing.
        unit = units.insert(unit_key(row.serial), UnitState());
        StationYield& station = figures.stations[row.station];
        ++station.units;
        if (ended_whole(row.result)) {
            ++station.first_pass;
            ++figures.first_pass_units;
        }
    }
    unit->last = {row.serial, started,    row.station,   row.bus_path,
                  row.result, row.reason, row.tool_words};

    if (has_reason(row.result))
        ++figures.reasons[row.reason];
    if (is_failure(row.result))
        ++figures.ports[row.station + QStringLiteral(" ") + row.bus_path][row.result];
    auto& phases = figures.phases[row.station];
    for (int phase = 0; phase < phase_count; ++phase) {
        // A negative time means the phase was not reached, while zero still counts; the cap keeps
        // the narrowing to 32 bits from wrapping.
        if (row.phase_ms[phase] >= 0)
            phases[phase].push_back(qint32(std::min<qint64>(row.phase_ms[phase], INT32_MAX)));
    }
}

// The attempts of each hour, and the distinct units of the current one: rows come oldest
// first, so an hour is done once a later one begins.
void FigureCounter::count_hour(const ReportRow& row)
{
    // A start at 7,500,000 ms lies 300,000 ms into its hour, which gives 7,200,000.
    const qint64 this_hour = row.started_ms - row.started_ms % hour_ms;
    ++figures.per_hour[this_hour][row.result];
    if (this_hour != hour) {
        hour = this_hour;
        hour_units.clear();
    }
    hour_units.insert(unit_key(row.serial));
    // Strictly greater, so the earlier of two equally busy hours stays.
    if (hour_units.size() > figures.busiest_hour_units) {
        figures.busiest_hour_units = hour_units.size();
        figures.busiest_hour = QDateTime::fromMSecsSinceEpoch(hour, Qt::UTC);
    }
}

ReportFigures FigureCounter::finish()
{
    figures.units = units.size();
    for (const UnitState& unit : qAsConst(units)) {
        if (!ended_whole(unit.last.result))
            figures.to_look_at << unit.last;
    }
    std::sort(figures.to_look_at.begin(), figures.to_look_at.end(),
              [](const UnitToLookAt& a, const UnitToLookAt& b) {
                  // The serial settles equal times, since the hash yields its units in no fixed
                  // order.
                  return a.started != b.started ? a.started < b.started : a.serial < b.serial;
              });
    units.clear();
    return std::move(figures);
}
