#include "cli/unit_return.h"

#include "dfu/dfu_commands.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

// About as often as the window's worker lists the bus.
constexpr unsigned long poll_ms = 250;

} // namespace

bool wait_for_unit(const UnitSelector& unit, int timeout_ms, ListingLog log)
{
    const QDeadlineTimer deadline(timeout_ms);
    // The first listing comes after a pause: right after the write the unit may not have left.
    do {
        QThread::msleep(poll_ms);
        if (unit_listed(unit, log))
            return true;
    } while (!deadline.hasExpired());
    return false;
}

// Listed by its place, so that the tool opens no other unit: one that another job writes may be
// open to that job alone. A unit at that place that one of our runs holds is on the bus.
bool unit_listed(const UnitSelector& unit, ListingLog log)
{
    const UnitListing listing = list_units(unit, log);
    for (const ListedUnit& listed : listing.units) {
        if (listed.serial == unit.serial && (unit.path.isEmpty() || listed.path == unit.path))
            return true;
    }
    return !unit.path.isEmpty() && !listing.busy.isEmpty();
}
