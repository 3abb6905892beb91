#include "cli/cut_records.h"

#include "records/record_store.h"

#include <QFileInfo>

namespace {

// A failed or refused attempt that never reached the write, or whose write never began (it
// says the unit holds what it held), left the flash as it found it.
bool left_flash_alone(const AttemptRecord& record)
{
    if (!record.ended)
        return false;
    if (record.end.result != AttemptResult::failed && record.end.result != AttemptResult::refused)
        return false;
    return record.end.phases.write_ms < 0 ||
           record.end.revision_after == record.end.revision_before;
}

} // namespace

bool last_write_cut(const QList<AttemptRecord>& records, const QString& path, bool serial_shared)
{
    for (auto record = records.crbegin(); record != records.crend(); ++record) {
        if (serial_shared && record->start.bus_path != path)
            continue;
        if (left_flash_alone(*record))
            continue;
        return record->result() == AttemptResult::cut;
    }
    return false;
}

void mark_cut_units(QList<SurveyedUnit>& units)
{
    // Listing makes no records file: without one there is nothing on record.
    if (!QFileInfo::exists(RecordStore::default_path()))
        return;
    RecordStore store;
    if (!store.open())
        return;
    for (SurveyedUnit& unit : units) {
        if (unit.need != UnitNeed::current)
            continue;
        HistoryFilter filter;
        filter.serial = unit.serial;
        bool read = false;
        const QList<AttemptRecord> records = store.records(filter, &read);
        unit.written_in_part =
            read && last_write_cut(records, unit.path, !unit.same_serial_as.isEmpty());
    }
}
