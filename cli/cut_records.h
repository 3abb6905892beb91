#pragma once

#include "cli/unit_survey.h"
#include "records/attempt_record.h"

#include <QList>
#include <QString>

// What the records say of a unit's flash beyond its header. A write that broke off after the
// header's block leaves a unit whose header names the new revision over a flash that is not
// that firmware; only the records (or a read-back) tell.

// Whether the last attempt that changed or judged the unit's flash, among records of its
// serial (oldest first), was cut. Attempts that wrote nothing and matched nothing (a failed
// verification, a refusal, a failed identification) leave the flash as the cut left it; a
// serial that other connected units report counts the attempts at path only.
bool last_write_cut(const QList<AttemptRecord>& records, const QString& path, bool serial_shared);

// Marks the units whose header names the carried revision but whose last write on record in
// the user's store was cut. A store that does not exist or cannot be read marks none, and is
// neither made nor changed.
void mark_cut_units(QList<SurveyedUnit>& units);
