#pragma once

#include <QMetaType>

// What keeps the program from working with a unit, as the window explains it: what a scan of
// the bus found, and what the worker found beyond the scan.
enum class UnitProblem : int
{
    none = 0,
    no_permission = 1,      // a unit is on the bus, but this user may not open it
    several_units = 2,      // more than one unit is connected
    unit_unreadable = 3,    // the unit could not be identified; it must be replugged
    tool_failed = 4,        // the listing did not run to its end
    upgrade_cut = 5,        // a download ended early: the unit must be written again
    units_share_serial = 6, // more than one unit, and two of them report the same serial
    read_protected = 7,     // the unit's option bytes set read-out protection
    erase_failed = 8        // an erase failed: the unit must be written again
};

Q_DECLARE_METATYPE(UnitProblem)
