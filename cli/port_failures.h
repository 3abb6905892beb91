#pragma once

#include "cli/unit_outcome.h"
#include "dfu/dfu_commands.h"
#include "records/attempt_record.h"

#include <QList>
#include <QString>

// Transfers that the connection broke off, one unit at one place on the bus: the second in a
// row says that the port, the cable or a hub is at fault rather than the unit.

// Whether the attempt ended because the connection broke a transfer off.
bool port_broke_attempt(const UnitOutcome& outcome);

// Among a unit's records (oldest first), the attempts at path on the station of the last of them
// that the connection broke off, since the last one there that ended well.
int port_failures_since_success(const QList<AttemptRecord>& records, const QString& path);

// Counts the attempt that has just ended and returns how many broke off in a row on the unit's
// port: on_record, the count by this station's records (earlier runs count too), when they could
// tell (0 or more), else by this process's attempts.
int port_failures_in_a_row(const ListedUnit& unit, const UnitOutcome& outcome, int on_record);

// The outcome with the advice to use another port, in place of its fix, after the second such
// attempt in a row.
void advise_other_port(UnitOutcome& outcome, int failures_in_a_row);
