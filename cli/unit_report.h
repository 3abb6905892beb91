#pragma once

#include "cli/unit_outcome.h"
#include "device/fw_info.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What "vfu upgrade" and "vfu verify" print: a line for each unit as it ends, or one JSON
// object at the end for scripts. The JSON keys are documented in the README.
QString outcome_line(const UnitOutcome& outcome);
// How the lines name a unit: its serial ("-" for none), with its place when another unit on
// the bus reports the same serial ("3276365E3336 (1-2)").
QString unit_label(const QString& serial, const QString& path, bool serial_shared);
// What to do about a unit whose flash is not the carried image: the command that writes it.
QString rewrite_fix(const QString& serial, bool serial_shared);
QByteArray outcomes_json(const QList<UnitOutcome>& outcomes, const FW_Info& carried);
