#pragma once

#include "cli/unit_outcome.h"
#include "device/fw_info.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What "vfu upgrade" and "vfu verify" print: a line for each unit as it ends, or one JSON
// object at the end for scripts. The JSON keys are documented in the README.
QString outcome_line(const UnitOutcome& outcome);
QByteArray outcomes_json(const QList<UnitOutcome>& outcomes, const FW_Info& carried);
