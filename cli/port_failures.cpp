#include "cli/port_failures.h"

#include "base/status_texts.h"
#include "dfu/download_outcome.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

// This process's count, by unit key, for when no records are kept. Jobs end in threads of their
// own.
QMutex tally_mutex;
QHash<QString, int> tally;

int count_in_process(const ListedUnit& unit, const UnitOutcome& outcome)
{
    QMutexLocker lock(&tally_mutex);
    int& failures = tally[unit.key()];
    if (port_broke_attempt(outcome))
        ++failures;
    else if (outcome.result == UnitResult::upgraded || outcome.result == UnitResult::verified)
        failures = 0;
    return failures;
}

bool ended_well(AttemptResult result)
{
    return result == AttemptResult::upgraded || result == AttemptResult::verified;
}

} // namespace

bool port_broke_attempt(const UnitOutcome& outcome)
{
    const bool broke = outcome.result == UnitResult::failed || outcome.result == UnitResult::cut;
    return broke &&
           (port_broke_transfer(outcome.tool_words) || port_broke_transfer(outcome.detail));
}

int port_failures_since_success(const QList<AttemptRecord>& records, const QString& path)
{
    int failures = 0;
    QString station;
    for (auto record = records.crbegin(); record != records.crend(); ++record) {
        if (record->start.bus_path != path)
            continue;
        if (station.isEmpty())
            station = record->start.station;
        if (record->start.station != station)
            continue;
        const AttemptResult result = record->result();
        if (ended_well(result))
            break;
        const bool broke = result == AttemptResult::failed || result == AttemptResult::cut;
        if (broke && port_broke_transfer(record->end.tool_words))
            ++failures;
    }
    return failures;
}

int port_failures_in_a_row(const ListedUnit& unit, const UnitOutcome& outcome, int on_record)
{
    const int in_process = count_in_process(unit, outcome);
    return on_record >= 0 ? on_record : in_process;
}

void advise_other_port(UnitOutcome& outcome, int failures_in_a_row)
{
    if (!port_broke_attempt(outcome) || failures_in_a_row < 2)
        return;
    // In place of the fix the failure has of its own, as the window shows it: another try on
    // the same port would most likely break off again.
    outcome.fix = StatusTexts::port_advice().shown;
}
