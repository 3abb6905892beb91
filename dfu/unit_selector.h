#pragma once

#include <QString>

// Which unit a tool run talks to: its USB serial and, where units may share a serial, its place
// on the bus ("1-2", as the tool lists it), which stays the same while the unit sits in the same
// port, also across the restart after a write. An empty field selects nothing: with both empty
// the tool chooses, and only one DFU device may be present.
struct UnitSelector
{
    UnitSelector() = default;
    // Implicit: a front end that works with one unit at a time names it by its serial alone.
    UnitSelector(const QString& serial, const QString& path = QString())
        : serial(serial), path(path)
    {
    }

    QString serial;
    QString path;
};
