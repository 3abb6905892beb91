#include "cli/unit_return.h"

#include "dfu/dfu_commands.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

// About as often as the window's worker lists the bus.
constexpr unsigned long poll_ms = 250;

} // namespace

bool wait_for_unit(const QString& serial, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The first listing comes after a pause: right after the write the unit may not have left.
    do {
        QThread::msleep(poll_ms);
        if (unit_listed(serial))
            return true;
    } while (!deadline.hasExpired());
    return false;
}

bool unit_listed(const QString& serial)
{
    const UnitListing listing = list_units();
    for (const ListedUnit& unit : listing.units) {
        if (unit.serial == serial)
            return true;
    }
    return false;
}
