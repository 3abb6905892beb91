#include "cli/unit_return.h"

#include "dfu/dfu_commands.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

// About as often as the window's worker lists the bus.
constexpr unsigned long poll_ms = 250;

} // namespace

bool wait_for_unit(const UnitSelector& unit, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The first listing comes after a pause: right after the write the unit may not have left.
    do {
        QThread::msleep(poll_ms);
        if (unit_listed(unit))
            return true;
    } while (!deadline.hasExpired());
    return false;
}

bool unit_listed(const UnitSelector& unit)
{
    const UnitListing listing = list_units();
    for (const ListedUnit& listed : listing.units) {
        if (listed.serial == unit.serial && (unit.path.isEmpty() || listed.path == unit.path))
            return true;
    }
    return false;
}
